// The plain records every part of the core and both front ends exchange.
//
// A sparse row is a contiguous array of feature_entry ending with index -1;
// every index before the terminator is at least 1. When the data carry a bias
// (bias >= 0), each row ends, just before the terminator, with an entry whose
// value is the bias and whose index follows the last feature column: the core
// treats it like any other feature, so the bias weight is the last row of the
// weight matrix.
//
// Records and their arrays are allocated with malloc and released with free.
// The core never modifies or frees a sample_set it is given.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "solvers/solver_kinds.h"

struct feature_entry {
  int index;     // feature number from 1; -1 ends the row
  double value;  // unset in the terminating entry
};

// What a sample set's samples are to be fitted to: class labels, or real
// targets (which no solver fits yet).
enum class task_kind { classification, regression };

// A classification set uses labels; a regression set uses targets instead and
// may leave labels nullptr. Both use count, feature_count, rows, bias and
// weights. The trailing fields have defaults, so {count, feature_count,
// labels, rows, bias} makes an unweighted classification set.
struct sample_set {
  int count;             // number of samples
  int feature_count;     // feature columns, the bias column included when bias >= 0
  int* labels;           // count class labels
  feature_entry** rows;  // count rows; rows may share one storage block
  double bias;           // negative: the rows carry no bias entry
  // count weights, each >= 0 and finite, or nullptr: every weight 1. A weight
  // k acts as k copies of the sample (sample_cost below).
  double* weights = nullptr;
  double* targets = nullptr;  // count finite targets, or nullptr
  task_kind task = task_kind::classification;
};

// THE COST OF A SAMPLE, the one rule every solver reads. A two-class problem
// has a cost per side; its labels are +1 or -1, and a label > 0 is the
// positive side. Sample i's cost C_i is its side's cost (a multi-class
// problem: its class's cost), times weights[i] when the set has weights.
// Without weights C_i is that cost itself, the same bits as before weights.
//
// A weight of 0 takes the sample out of a primal objective's sums. The dual
// solvers need every C_i > 0 (the squared-hinge dual divides by C_i, and a
// variable boxed in [0, 0] never counts as converged): a caller leaves
// zero-weight samples out of the set it gives them, which is the same problem.
inline double weighted_cost(const sample_set& set, int i, double cost) {
  return set.weights == nullptr ? cost : cost * set.weights[i];
}
inline double sample_cost(const sample_set& set, int i, double positive_cost,
                          double negative_cost) {
  return weighted_cost(set, i, set.labels[i] > 0 ? positive_cost : negative_cost);
}

struct solver_params {
  int solver_type;     // a solver_kind value
  double eps;          // stopping tolerance, > 0
  double C;            // cost parameter, > 0
  int weight_count;    // number of per-class cost factors
  int* weight_labels;  // weight_count labels, or nullptr
  double* weights;     // weight_count factors, or nullptr
  // The regression types' insensitive zone: residuals within p cost nothing
  // (-p). The classification types never read it.
  double p = 0.1;
};

// A trained linear model. The weight matrix has weight_rows(nr_feature, bias)
// feature rows and weight_columns(nr_class, solver_type) columns, stored
// feature by feature with the column running fastest: the weight of feature j
// (1-based) in column k is w[(j - 1) * columns + k]. Column k belongs to
// label[k]; with a single column it scores label[0] (positive decision value)
// against label[1].
//
// params is a copy taken at training time: only its solver_type is read
// afterwards. Its weight arrays belong to the solver_params it was copied
// from and are never freed through the classifier.
//
// A model trained on class names (core/class_names.h) keeps them in
// class_names: nr_class malloc'ed strings in label order, label[k] being the
// code of class_names[k]; a model of numeric labels has nullptr. A model
// calibrated for probabilities (Platt's sigmoid per weight column) keeps
// sigmoid: 2 x columns doubles, column k's A then B, its probability
// 1 / (1 + exp(A f + B)) for the decision value f; nullptr without.
struct classifier {
  solver_params params;
  int nr_class;
  int nr_feature;  // without the bias column; below INT_MAX with a bias
  double* w;
  int* label;   // nr_class labels, or nullptr
  double bias;  // negative: no bias column
  char** class_names;
  double* sigmoid;
};

// Number of weight vectors: one for a regression type and for a two-class
// model unless its type has a column per class (solver_kinds.h), otherwise
// one per class.
int weight_columns(int nr_class, int solver_type);
// Length of each weight vector: the features plus the bias column if any.
// With a bias, nr_feature must be below INT_MAX (the bias is feature
// nr_feature + 1); every reader of models and data refuses more.
int weight_rows(int nr_feature, double bias);
// Whether the type minimises its primal objective by trust-region Newton,
// whose work vectors are weight-length.
bool is_primal_type(int solver_type);
// Whether the type fits real targets (its problem shape is regression).
bool is_regression_type(int solver_type);
// The two-class problems one training solves: one per class for
// one-versus-rest, one for two classes, for a type whose row solves all
// classes at once and for a regression type (its problem shape, solver_kinds.h).
int problem_count(int nr_class, int solver_type);

// The first rule the parameters break, as a constant text, or nullptr. The
// rules, in order: "eps <= 0", "C <= 0", "unknown solver type" (no row of solver_kinds),
// "eps is not a finite number" (NaN or +infinity), "C is not a finite number",
// "p < 0", "p is not a finite number" (the insensitive zone, read by the
// regression types alone),
// "class weight must be a positive number" (a factor that is <= 0, NaN or
// infinite), "C times the class weights of a label is not a positive finite
// number" (the product of C and every factor naming one label, the class's
// cost, overflows or underflows to 0). The sample set is not examined.
const char* validate_params(const sample_set* samples, const solver_params* params);

// Frees w, label, the class names and the sigmoids, then the record. Accepts
// arrays that are nullptr.
void release_classifier(classifier* model);
// Frees weight_labels and weights; leaves the record and its fields as they are.
void release_params(solver_params* params);

int classifier_nr_feature(const classifier* model);
int classifier_nr_class(const classifier* model);
// Copies the nr_class labels into out; leaves out untouched without a label array.
void classifier_labels(const classifier* model, int* out);

// malloc for count elements of T that throws std::bad_alloc instead of
// returning nullptr, so that a failed allocation is never dereferenced. A count
// of 0 still returns a block that free accepts.
template <class T>
T* allocate_array(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  void* block = std::malloc(count == 0 ? 1 : count * sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T*>(block);
}
