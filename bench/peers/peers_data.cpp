// peers_data: writes the benchmark's train and test files (peer_data.h format).
//
//   peers_data generate ROWS TEST_ROWS FEATURES NONZEROS CLASSES SEED PREFIX
//       text-like rows from bench/generated_problem.h (power-law columns,
//       unit-length rows); the first ROWS go to PREFIX.train.bin, the next
//       TEST_ROWS to PREFIX.test.bin, so both come from one distribution.
//       PREFIX.train.targets and PREFIX.test.targets hold real targets for
//       the regression types: a hidden w·x plus noise, both drawn from their
//       own generator after the rows, so the .bin files are those of before.
//   peers_data convert FILE.svm TRAIN_PERCENT PREFIX
//       an SVMlight file; its first TRAIN_PERCENT % of rows are the training set
//       (data/names.svm is shuffled, so a leading block is a fair sample).
//   peers_data convert-targets FILE.svm TRAIN_PERCENT PREFIX
//       the same for a regression file (data/sotu.svm): its real targets go to
//       the .targets files, the .bin files get labels 0.
//   peers_data svmlight FILE.bin FILE.svm
//       a .bin set back as SVMlight text (its labels, no bias entry), for the
//       whole-process runs of kelp-train and kelp-predict.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/generated_problem.h"
#include "bench/peers/peer_data.h"
#include "core/svmlight_reader.h"
#include "core/svmlight_writer.h"

namespace {

// Rows [first, last) of a row set whose rows end with index -1.
peer_data slice(const sample_set& s, int first, int last, std::int64_t columns) {
  peer_data d;
  d.rows = last - first;
  d.columns = columns;
  d.row_start.push_back(0);
  for (int i = first; i < last; ++i) {
    d.labels.push_back(s.labels ? s.labels[i] : 0);  // a regression set has targets instead
    if (s.targets) d.targets.push_back(s.targets[i]);
    for (const feature_entry* e = s.rows[i]; e->index != -1; ++e) {
      d.column.push_back(e->index);
      d.value.push_back(e->value);
    }
    d.row_start.push_back(static_cast<std::int64_t>(d.column.size()));
  }
  d.nonzeros = static_cast<std::int64_t>(d.column.size());
  return d;
}

// Targets w·x + noise_sd·noise for every row, w ~ N(0, 1) per column; the
// rows are unit length, so w·x has variance about 1.
std::vector<double> hidden_targets(const sample_set& s, int features, std::uint32_t seed,
                                   double noise_sd) {
  std::mt19937_64 generator(seed ^ 0x7a3e9d1bu);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> w(features);
  for (double& v : w) v = normal(generator);
  std::vector<double> targets(s.count);
  for (int i = 0; i < s.count; ++i) {
    double sum = 0;
    for (const feature_entry* e = s.rows[i]; e->index != -1; ++e) sum += w[e->index - 1] * e->value;
    targets[i] = sum + noise_sd * normal(generator);
  }
  return targets;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 9) {
      int rows = std::atoi(argv[2]), test_rows = std::atoi(argv[3]);
      std::string prefix = argv[8];
      peer_data train, test;
      std::vector<double> targets;
      {
        const std::uint32_t seed = static_cast<std::uint32_t>(std::atoi(argv[7]));
        generated_problem p = generate_problem(rows + test_rows, std::atoi(argv[4]),
                                               std::atoi(argv[5]), seed, false, std::atoi(argv[6]));
        train = slice(p.set, 0, rows, p.set.feature_count);
        test = slice(p.set, rows, rows + test_rows, p.set.feature_count);
        targets = hidden_targets(p.set, p.set.feature_count, seed, 0.3);
      }
      write_peer_data(prefix + ".train.bin", train);
      write_peer_data(prefix + ".test.bin", test);
      write_peer_targets(prefix + ".train.targets",
                         std::vector<double>(targets.begin(), targets.begin() + rows));
      write_peer_targets(prefix + ".test.targets",
                         std::vector<double>(targets.begin() + rows, targets.end()));
      std::printf("%s: %lld + %lld rows, %lld columns, %lld + %lld non-zeros\n", prefix.c_str(),
                  (long long)train.rows, (long long)test.rows, (long long)train.columns,
                  (long long)train.nonzeros, (long long)test.nonzeros);
      return 0;
    }
    if ((mode == "convert" || mode == "convert-targets") && argc == 5) {
      const bool regression = mode == "convert-targets";
      svmlight_data data{};
      std::string error;
      if (!read_svmlight_file(argv[2], -1, &data, &error, nullptr, 0, nullptr,
                              regression ? task_kind::regression : task_kind::classification)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      int rows =
          static_cast<int>(static_cast<long long>(data.samples.count) * std::atoi(argv[3]) / 100);
      std::string prefix = argv[4];
      const peer_data train = slice(data.samples, 0, rows, data.max_index);
      const peer_data test = slice(data.samples, rows, data.samples.count, data.max_index);
      write_peer_data(prefix + ".train.bin", train);
      write_peer_data(prefix + ".test.bin", test);
      if (regression) {
        write_peer_targets(prefix + ".train.targets", train.targets);
        write_peer_targets(prefix + ".test.targets", test.targets);
      }
      std::printf("%s: %d + %d rows, %d columns%s\n", prefix.c_str(), rows,
                  data.samples.count - rows, data.max_index, regression ? ", real targets" : "");
      release_svmlight_data(&data);
      return 0;
    }
    if (mode == "svmlight" && argc == 4) {
      const peer_data d = read_peer_data(argv[2]);
      std::vector<feature_entry> entries;
      entries.reserve(static_cast<std::size_t>(d.nonzeros + d.rows));
      std::vector<std::int64_t> starts;
      for (std::int64_t i = 0; i < d.rows; ++i) {
        starts.push_back(static_cast<std::int64_t>(entries.size()));
        for (std::int64_t k = d.row_start[i]; k < d.row_start[i + 1]; ++k)
          entries.push_back({d.column[k], d.value[k]});
        entries.push_back({-1, 0.0});
      }
      std::vector<feature_entry*> rows;
      for (std::int64_t start : starts) rows.push_back(&entries[start]);
      std::vector<int> labels(d.labels);
      const sample_set set{static_cast<int>(d.rows), static_cast<int>(d.columns), labels.data(),
                           rows.data(), -1};
      std::string error;
      if (!write_svmlight_file(argv[3], set, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peers_data: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: peers_data generate ROWS TEST_ROWS FEATURES NONZEROS CLASSES SEED PREFIX\n"
               "       peers_data convert FILE.svm TRAIN_PERCENT PREFIX\n"
               "       peers_data convert-targets FILE.svm TRAIN_PERCENT PREFIX\n"
               "       peers_data svmlight FILE.bin FILE.svm\n");
  return 2;
}
