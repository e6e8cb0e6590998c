// The benchmark's data file and the one objective every contestant is scored by.
//
// FILE (".bin", little-endian, written by peers_data, read by every driver:
// C++, R readBin, numpy fromfile, Octave fread):
//
//   char[8]  "KELPCSR1"
//   int64    rows, columns (feature columns, no bias column), nonzeros
//   int32    labels[rows]
//   int64    row_start[rows + 1]      offsets into the two arrays below
//   int32    column[nonzeros]         1-based, ascending within a row
//   float64  value[nonzeros]
//
// The bias is never stored: each driver appends its own bias column, so the
// data bytes are the same for everyone.
//
// A regression set has a TARGETS FILE beside it, PREFIX.train.targets for
// PREFIX.train.bin (the .bin keeps its labels field, all 0, so a reader of the
// classification files needs no change):
//
//   char[8]  "KELPTGT1"
//   int64    rows
//   float64  target[rows]
//
// OBJECTIVES, on our scale (C not divided by N; the bias weight regularised
// like any other, as every solver here treats it):
//
//   types 0        ½‖w‖² + C Σ log(1 + e^(−m_i))
//   types 1, 2     ½‖w‖² + C Σ max(0, 1 − m_i)²
//   type 3         ½‖w‖² + C Σ max(0, 1 − m_i)
//   type 4         ½ Σ_k ‖w_k‖² + C Σ_i [max_k (w_k·x_i + [k ≠ y_i]) − w_(y_i)·x_i]
//   type 7         ‖w‖₁ + C Σ log(1 + e^(−m_i))
//   type 8         ‖w‖₁ + C Σ max(0, 1 − m_i)²
//
//   types 9, 10    ½‖w‖² + C Σ max(0, |t_i − w·x_i| − p)²
//   type 11        ½‖w‖² + C Σ max(0, |t_i − w·x_i| − p)
//
// with m_i = y_i w·x_i and y_i = +1 for the positive label, −1 otherwise, and
// t_i the targets (p = 0 with type 9: ridge regression).
// Weights are dim = columns + 1 numbers a class (bias last, bias value 1).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct peer_data {
  std::int64_t rows = 0, columns = 0, nonzeros = 0;
  std::vector<int> labels;
  std::vector<std::int64_t> row_start;
  std::vector<int> column;  // 1-based
  std::vector<double> value;
  std::vector<double> targets;  // a regression set's; empty for a classification set

  double row_dot(std::int64_t i, const double* w, double bias_weight) const {
    double sum = bias_weight;  // bias value 1
    for (std::int64_t k = row_start[i]; k < row_start[i + 1]; ++k)
      sum += value[k] * w[column[k] - 1];
    return sum;
  }
};

inline void write_peer_data(const std::string& path, const peer_data& d) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error(path + ": cannot create");
  std::int64_t header[3] = {d.rows, d.columns, d.nonzeros};
  bool ok = std::fwrite("KELPCSR1", 1, 8, f) == 8 &&
            std::fwrite(header, sizeof header, 1, f) == 1 &&
            std::fwrite(d.labels.data(), sizeof(int), d.rows, f) == static_cast<size_t>(d.rows) &&
            std::fwrite(d.row_start.data(), 8, d.rows + 1, f) == static_cast<size_t>(d.rows + 1) &&
            std::fwrite(d.column.data(), 4, d.nonzeros, f) == static_cast<size_t>(d.nonzeros) &&
            std::fwrite(d.value.data(), 8, d.nonzeros, f) == static_cast<size_t>(d.nonzeros);
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error(path + ": write failed");
}

inline peer_data read_peer_data(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(path + ": cannot open");
  peer_data d;
  char magic[8];
  std::int64_t header[3];
  if (std::fread(magic, 1, 8, f) != 8 || std::memcmp(magic, "KELPCSR1", 8) != 0 ||
      std::fread(header, sizeof header, 1, f) != 1) {
    std::fclose(f);
    throw std::runtime_error(path + ": not a KELPCSR1 file");
  }
  d.rows = header[0];
  d.columns = header[1];
  d.nonzeros = header[2];
  d.labels.resize(d.rows);
  d.row_start.resize(d.rows + 1);
  d.column.resize(d.nonzeros);
  d.value.resize(d.nonzeros);
  bool ok = std::fread(d.labels.data(), 4, d.rows, f) == static_cast<size_t>(d.rows) &&
            std::fread(d.row_start.data(), 8, d.rows + 1, f) == static_cast<size_t>(d.rows + 1) &&
            std::fread(d.column.data(), 4, d.nonzeros, f) == static_cast<size_t>(d.nonzeros) &&
            std::fread(d.value.data(), 8, d.nonzeros, f) == static_cast<size_t>(d.nonzeros);
  std::fclose(f);
  if (!ok) throw std::runtime_error(path + ": truncated");
  return d;
}

// PREFIX.train.targets for PREFIX.train.bin.
inline std::string targets_path(const std::string& bin_path) {
  const std::string suffix = ".bin";
  if (bin_path.size() > suffix.size() && bin_path.compare(bin_path.size() - 4, 4, suffix) == 0)
    return bin_path.substr(0, bin_path.size() - 4) + ".targets";
  return bin_path + ".targets";
}

inline void write_peer_targets(const std::string& path, const std::vector<double>& targets) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error(path + ": cannot create");
  const std::int64_t rows = static_cast<std::int64_t>(targets.size());
  bool ok = std::fwrite("KELPTGT1", 1, 8, f) == 8 && std::fwrite(&rows, 8, 1, f) == 1 &&
            std::fwrite(targets.data(), 8, targets.size(), f) == targets.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error(path + ": write failed");
}

// Reads the targets file of d's .bin (bin_path) into d.targets.
inline void read_peer_targets(const std::string& bin_path, peer_data* d) {
  const std::string path = targets_path(bin_path);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(path + ": cannot open (a regression set needs its targets)");
  char magic[8];
  std::int64_t rows = -1;
  bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, "KELPTGT1", 8) == 0 &&
            std::fread(&rows, 8, 1, f) == 1 && rows == d->rows;
  if (ok) {
    d->targets.resize(rows);
    ok = std::fread(d->targets.data(), 8, rows, f) == static_cast<size_t>(rows);
  }
  std::fclose(f);
  if (!ok) throw std::runtime_error(path + ": not the KELPTGT1 targets of its .bin");
}

inline bool is_regression_benchmark_type(int type) { return type >= 9 && type <= 11; }

// The distinct labels in order of first appearance: the order train_classifier
// numbers classes in, so labels_in_order[0] is the positive class of a
// two-class problem.
inline std::vector<int> labels_in_order(const peer_data& d) {
  std::vector<int> seen;
  for (int y : d.labels)
    if (std::find(seen.begin(), seen.end(), y) == seen.end()) seen.push_back(y);
  return seen;
}

// A trained model in the common form: class_labels.size() columns of dim
// weights each, column-major (w[k * dim + j]); a two-class model has one
// column scoring class_labels[0] against the rest.
struct peer_model {
  std::vector<int> class_labels;
  int dim = 0;
  std::vector<double> w;
};

// Predicted values of d's rows: one weight column, bias weight last.
inline std::vector<double> predicted_values(const peer_data& d, const peer_model& m) {
  std::vector<double> out(d.rows);
  for (std::int64_t i = 0; i < d.rows; ++i) out[i] = d.row_dot(i, m.w.data(), m.w[d.columns]);
  return out;
}

inline double regression_objective(const peer_data& d, const peer_model& m, int type, double C,
                                   double p) {
  double squares = 0;
  for (double v : m.w) squares += v * v;
  const std::vector<double> predicted = predicted_values(d, m);
  double loss = 0;
  for (std::int64_t i = 0; i < d.rows; ++i) {
    const double outside = std::max(0.0, std::fabs(d.targets[i] - predicted[i]) - p);
    loss += type == 11 ? outside : outside * outside;
  }
  return 0.5 * squares + C * loss;
}

inline double primal_objective(const peer_data& d, const peer_model& m, int type, double C) {
  const int dim = m.dim;
  const bool lasso = type == 7 || type == 8;
  double squares = 0, magnitudes = 0;
  for (double v : m.w) squares += v * v, magnitudes += std::fabs(v);
  const double regulariser = lasso ? magnitudes : 0.5 * squares;
  double loss = 0;
  const std::int64_t columns = d.columns;
  if (type == 4) {
    const int k = static_cast<int>(m.class_labels.size());
    std::vector<double> scores(k);
    for (std::int64_t i = 0; i < d.rows; ++i) {
      int own = -1;
      for (int c = 0; c < k; ++c) {
        scores[c] = d.row_dot(i, &m.w[static_cast<size_t>(c) * dim],
                              m.w[c * static_cast<size_t>(dim) + columns]);
        if (m.class_labels[c] == d.labels[i]) own = c;
      }
      double worst = -INFINITY;
      for (int c = 0; c < k; ++c) worst = std::max(worst, scores[c] + (c == own ? 0.0 : 1.0));
      loss += worst - (own >= 0 ? scores[own] : 0.0);
    }
  } else {
    const int positive = m.class_labels[0];
    for (std::int64_t i = 0; i < d.rows; ++i) {
      double margin = d.row_dot(i, m.w.data(), m.w[columns]) * (d.labels[i] == positive ? 1 : -1);
      if (type == 0 || type == 7) {
        loss += margin >= 0 ? std::log1p(std::exp(-margin)) : std::log1p(std::exp(margin)) - margin;
      } else if (type == 3) {
        loss += std::max(0.0, 1 - margin);
      } else {
        double h = std::max(0.0, 1 - margin);
        loss += h * h;
      }
    }
  }
  return regulariser + C * loss;
}

// The weights that are not 0, the bias weight among them.
inline std::int64_t nonzero_weights(const peer_model& m) {
  return std::count_if(m.w.begin(), m.w.end(), [](double v) { return v != 0; });
}

// Percentage of rows whose predicted class is their label.
inline double accuracy(const peer_data& d, const peer_model& m) {
  const int dim = m.dim;
  const int k = static_cast<int>(m.class_labels.size());
  std::int64_t right = 0;
  for (std::int64_t i = 0; i < d.rows; ++i) {
    int predicted;
    if (k == 1 || (k == 2 && m.w.size() == static_cast<size_t>(dim))) {
      double score = d.row_dot(i, m.w.data(), m.w[d.columns]);
      predicted = score > 0 ? m.class_labels[0] : (k == 2 ? m.class_labels[1] : 0);
    } else {
      int best = 0;
      double best_score = -INFINITY;
      for (int c = 0; c < k; ++c) {
        double s = d.row_dot(i, &m.w[static_cast<size_t>(c) * dim],
                             m.w[static_cast<size_t>(c) * dim + d.columns]);
        if (s > best_score) best_score = s, best = c;
      }
      predicted = m.class_labels[best];
    }
    right += predicted == d.labels[i];
  }
  return d.rows ? 100.0 * right / d.rows : 0.0;
}
