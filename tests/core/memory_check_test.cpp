#include "core/memory_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/parallel_memory.h"
#include "core/prediction.h"
#include "core/training.h"
#include "solvers/records.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

const double gib = 1024.0 * 1024.0 * 1024.0;

TEST(memory_check, refuses_only_what_exceeds_the_physical_memory) {
  scoped_physical_memory machine(2 * static_cast<std::uint64_t>(gib));
  struct {
    double bytes;
    const char* refusal;
  } cases[] = {
      {0, ""},
      {2 * gib, ""},  // exactly the physical memory still fits
      {2 * gib + 1, "arrays need 2.0 GiB, more than the 2.0 GiB of physical memory"},
      {3 * gib, "arrays need 3.0 GiB, more than the 2.0 GiB of physical memory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_refusal(c.bytes, "arrays"), c.refusal) << c.bytes;
    if (c.refusal[0] == '\0') {
      EXPECT_NO_THROW(require_memory(c.bytes, "arrays"));
    } else {
      try {
        require_memory(c.bytes, "arrays");
        ADD_FAILURE() << c.bytes << " bytes not refused";
      } catch (const std::bad_alloc& refusal) {  // handled wherever a failed allocation is
        EXPECT_STREQ(refusal.what(), c.refusal);
      }
    }
  }
}

TEST(memory_check, an_unknown_physical_memory_refuses_nothing) {
  scoped_physical_memory unknown(0);
  EXPECT_EQ(memory_refusal(1e300, "arrays"), "");
}

// The oracle is the kernel's own count: MemTotal is the physical memory less
// what the kernel reserved at boot, so a few percent below the page count.
TEST(memory_check, physical_memory_agrees_with_meminfo) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kib = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
  ASSERT_TRUE(meminfo >> kib) << "no MemTotal in /proc/meminfo";
  const double physical = static_cast<double>(physical_memory_bytes());
  EXPECT_GE(physical, kib * 1024);
  EXPECT_LE(physical, kib * 1024 * 1.1);
}

// Vectors of feature_count doubles per route: the weight columns, the
// one-versus-rest column buffer (when the classes are not exactly two and the
// type is not Crammer-Singer) and six trust-region work vectors (primal types).
TEST(memory_check, training_arrays_count_the_weights_and_the_solver_work_vectors) {
  struct {
    int type, nr_class;
    double vectors;
  } cases[] = {
      {L2LOSS_SVM, 2, 1 + 6}, {L2_LR, 3, 3 + 1 + 6},   {L2_LS, 1, 1 + 1 + 6},
      {L2_EXP, 2, 1 + 6},     {L2LOSS_SVM_DUAL, 2, 1}, {L1LOSS_SVM_DUAL, 5, 5 + 1},
      {MCSVM_CS, 2, 2},       {MCSVM_CS, 7, 7},        {L1LOSS_SVM_DUAL, 0, 0 + 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(training_dense_bytes(1000, c.nr_class, c.type), c.vectors * 1000 * sizeof(double))
        << "type " << c.type << ", " << c.nr_class << " classes";
  // Problems solved at once (parallel one-versus-rest) each hold a column and work vectors.
  EXPECT_EQ(training_dense_bytes(1000, 5, L2_LR, 3), (5 + 3 * (1 + 6)) * 1000 * sizeof(double));
  EXPECT_EQ(training_dense_bytes(1000, 5, L1LOSS_SVM_DUAL, 3), (5 + 3 * 1) * 1000 * sizeof(double));
}

// The samples carry no features at all; only the feature count is large, as
// with a file whose single entry has the index 2^31 - 1 and a bias of -1.
struct featureless_set {
  std::vector<int> labels;
  std::vector<feature_entry> end{{-1, 0}};
  std::vector<feature_entry*> rows;
  sample_set set{};
  featureless_set(std::vector<int> given, int feature_count) : labels(std::move(given)) {
    rows.assign(labels.size(), end.data());
    set =
        sample_set{static_cast<int>(labels.size()), feature_count, labels.data(), rows.data(), -1};
  }
};

// The machine is shrunk to 1 MiB, so that 200000 features (1.5 MiB a vector)
// stand for 2^31 - 1 on a real one: a broken check then allocates a few MiB,
// where the real count had the kernel kill the process at 22 GB resident.
const std::uint64_t small_machine = 1 << 20;
const int too_many_features = 200000;

TEST(memory_check, training_refuses_a_feature_count_beyond_memory_for_every_type) {
  scoped_physical_memory machine(small_machine);
  const std::vector<std::vector<int>> label_sets = {{1}, {1, -1}, {1, 2, 3}};
  for (int type : all_solver_types()) {
    for (const auto& labels : label_sets) {
      for (int threads : {0, 4}) {
        featureless_set data(labels, too_many_features);
        solver_params params{type, 0.1, 1, 0, nullptr, nullptr};
        try {
          classifier* model = train_classifier({&data.set, &params, execution_of_threads(threads)});
          release_classifier(model);
          ADD_FAILURE() << "type " << type << " trained on " << too_many_features << " features";
        } catch (const allocation_refused& refusal) {
          const std::string text = refusal.what();
          const bool l1 = find_solver_kind(type)->family == solver_family::l1_coordinate_descent;
          const char* what = l1 ? "the weight and work vectors of 200000 features and the samples "
                                  "by feature (0 entries) need "
                                : "the weight and work vectors of 200000 features need ";
          EXPECT_EQ(text.rfind(what, 0), 0u) << text;
          EXPECT_NE(text.find(" MiB, more than the 1.0 MiB of physical memory"), std::string::npos)
              << text;
        }
      }
    }
  }
}

// The L1 types also hold the samples by feature, 12 bytes an entry: over
// 10^5 entries of 20 features overflow the 1 MiB machine for them alone.
TEST(memory_check, the_l1_types_count_the_samples_by_feature) {
  scoped_physical_memory machine(small_machine);
  const owned_samples data = owned_samples::random(12000, 20, 20, 3);
  std::size_t entries = 0;
  for (int i = 0; i < data.set.count; ++i)
    for (const feature_entry* e = data.set.rows[i]; e->index != -1; ++e) ++entries;
  ASSERT_GT(entries * 12, small_machine);
  for (int type : all_solver_types()) {
    const bool l1 = find_solver_kind(type)->family == solver_family::l1_coordinate_descent;
    solver_params params{type, 0.1, 1, 0, nullptr, nullptr};
    std::string refusal;
    try {
      classifier_ptr(train_classifier({&data.set, &params}));
    } catch (const allocation_refused& refused) {
      refusal = refused.what();
    }
    const std::string named =
        " and the samples by feature (" + std::to_string(entries) + " entries) need ";
    EXPECT_EQ(refusal.find(named) != std::string::npos, l1) << "type " << type << ": " << refusal;
  }
}

TEST(memory_check, cross_validation_passes_the_refusal_on) {
  scoped_physical_memory machine(small_machine);
  featureless_set data({1, -1, 1, -1}, too_many_features);
  solver_params params{L2LOSS_SVM_DUAL, 0.1, 1, 0, nullptr, nullptr};
  std::vector<int> predicted(4);
  EXPECT_THROW(cross_validate({&data.set, &params}, 2, predicted.data()), allocation_refused);
}

TEST(memory_check, training_within_memory_is_not_refused) {
  scoped_physical_memory machine(small_machine);
  featureless_set data({1, -1}, 1000);
  for (int type : all_solver_types()) {
    solver_params params{type, 0.1, 1, 0, nullptr, nullptr};
    classifier* model = nullptr;
    EXPECT_NO_THROW(model = train_classifier({&data.set, &params})) << "type " << type;
    if (model != nullptr) release_classifier(model);
  }
}

// The parallel mode counted one problem while it ran several: at 2e8
// features one logistic problem needs 10.4 GiB, under this machine's 23.5, but
// -v 10 -n 10 trained ten folds at once, about 104 GiB, and the kernel killed
// the process. Shrunk here to 1 MiB and thousands of features: a vector of
// 5000 features is 40000 bytes, 10000 features 80000.
struct parallel_case {
  const char* name;
  int type, classes, features, folds, threads;  // folds 0: one training
  parallel_plan plan;
  const char* reduced;  // what the warning says runs at once; "": no warning
};
const parallel_case parallel_cases[] = {
    // Dual, two classes: a fold holds its one weight vector (80000 bytes);
    // 13 fit in 1 MiB, so do all 10.
    {"dual folds fit", L2LOSS_SVM_DUAL, 2, 10000, 10, 10, {10, 1}, ""},
    // Dual, three classes: weights, and a column for each class at once on a
    // fold's share of the threads (5 of 10 for two folds): 6 x 80000 a fold;
    // two fit.
    {"dual folds", L1LOSS_SVM_DUAL, 3, 10000, 10, 10, {2, 3}, "2 folds at once, not 10"},
    // Logistic: weights, column-free two classes, six work vectors and one
    // row-block vector: 8 x 80000 a fold; one fits.
    {"logistic folds", L2_LR, 2, 10000, 10, 10, {1, 1}, "1 fold at once, not 10"},
    // One training, five classes: weights 5 x 40000, a class 8 x 40000; two
    // fit (the whole training was refused: five at once need 1.5 MiB).
    {"classes", L2_LR, 5, 5000, 0, 5, {1, 2}, "2 one-versus-rest classes at once, not 5"},
    // Four folds of five classes on 8 threads: no two folds fit, in the one
    // fold two of its classes.
    {"folds and classes",
     L2_LR,
     5,
     5000,
     4,
     8,
     {1, 2},
     "1 fold at once, not 4, 2 one-versus-rest classes at once in it, not 5"},
    // Crammer-Singer has no per-problem vectors: a fold is its 3 x 80000 weights.
    {"crammer-singer folds", MCSVM_CS, 3, 10000, 6, 6, {4, 1}, "4 folds at once, not 6"},
};

// The one line a case's plan says, or "".
std::string warning_of(const parallel_case& c) {
  if (c.reduced[0] == '\0') return "";
  return "warning: -n " + std::to_string(c.threads) + " runs " + c.reduced +
         ": more would need more than the 1.0 MiB of physical memory\n";
}

owned_samples wide_set(int classes, int features) {
  owned_samples data = owned_samples::random(60, features, 4, 11);
  if (classes > 2)
    for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + i % classes;
  data.link();
  return data;
}

TEST(memory_check, the_parallel_mode_runs_as_many_trainings_and_classes_at_once_as_fit) {
  for (const parallel_case& c : parallel_cases) {
    SCOPED_TRACE(c.name);
    const owned_samples data = wide_set(c.classes, c.features);
    const solver_params params{c.type, 0.1, 1, 0, nullptr, nullptr};
    scoped_physical_memory machine(small_machine);
    captured_stream warnings(captured_stream::standard_error);
    const parallel_plan plan =
        plan_parallel_training(solve_context(), &data.set, &params, c.folds == 0 ? 1 : c.folds,
                               execution_of_threads(c.threads));
    const std::string said = warnings.finish();
    EXPECT_EQ(plan.trainings_at_once, c.plan.trainings_at_once);
    EXPECT_EQ(plan.problems_at_once, c.plan.problems_at_once);
    EXPECT_EQ(said, warning_of(c));
  }
}

// Fewer at once changes no result (each fold and class draws from its own
// generator), and the one line is said once per call, not once per fold; the
// serial mode says nothing.
TEST(memory_check, fewer_at_once_gives_the_same_labels_and_one_warning_line) {
  for (const parallel_case& c : parallel_cases) {
    SCOPED_TRACE(c.name);
    const owned_samples data = wide_set(c.classes, c.features);
    const solver_params params{c.type, 0.1, 1, 0, nullptr, nullptr};
    const int folds = c.folds == 0 ? 3 : c.folds;
    auto labels_with = [&](std::uint64_t memory, int threads, std::string* said) {
      scoped_physical_memory machine(memory);
      captured_stream progress(captured_stream::standard_output);
      captured_stream warnings(captured_stream::standard_error);
      std::vector<int> predicted(data.set.count);
      if (c.folds == 0) {
        classifier_ptr model(train_classifier({&data.set, &params, execution_of_threads(threads)}));
        for (int i = 0; i < data.set.count; ++i)
          predicted[i] = predict_label(model.get(), data.set.rows[i]);
      } else {
        cross_validate({&data.set, &params, execution_of_threads(threads)}, folds,
                       predicted.data());
      }
      *said = warnings.finish();
      progress.finish();
      return predicted;
    };
    std::string unlimited_text, small_text, serial_text;
    const std::vector<int> unlimited = labels_with(0, c.threads, &unlimited_text);
    const std::vector<int> small = labels_with(small_machine, c.threads, &small_text);
    labels_with(small_machine, 0, &serial_text);
    EXPECT_EQ(small, unlimited);
    EXPECT_EQ(unlimited_text, "");
    EXPECT_EQ(serial_text, "");
    EXPECT_EQ(small_text, warning_of(c));
  }
}

// The search over C keeps every fold's warm starts from its first cost to its
// last: two weight-length vectors a fold for the trust-region types. Five
// folds at 10000 features hold 800000 bytes, and a training beside them
// (560000) no longer fits in 1 MiB, in the serial mode too.
TEST(memory_check, the_search_counts_the_warm_starts_of_every_fold) {
  const owned_samples data = wide_set(2, 10000);
  const solver_params primal{L2LOSS_SVM, 0.1, 1, 0, nullptr, nullptr};
  scoped_physical_memory machine(small_machine);
  for (int threads : {0, 5}) {
    SCOPED_TRACE(threads);
    try {
      search_cost(&data.set, &primal, {5, 1, 2, execution_of_threads(threads)});
      ADD_FAILURE() << "the search was not refused";
    } catch (const allocation_refused& refusal) {
      EXPECT_STREQ(refusal.what(),
                   threads == 0 ? "the weight and work vectors of 10000 features need 1.3 MiB, "
                                  "more than the 1.0 MiB of physical memory"
                                : "the weight and work vectors of 10000 features need 1.4 MiB, "
                                  "more than the 1.0 MiB of physical memory");
    }
  }
  // The dual types keep per-sample values only: their search is not refused.
  const solver_params dual{L2LOSS_SVM_DUAL, 0.1, 1, 0, nullptr, nullptr};
  captured_stream progress(captured_stream::standard_output);
  EXPECT_NO_THROW(search_cost(&data.set, &dual, {5, 1, 2, execution_of_threads(5)}));
  progress.finish();
}

}  // namespace
