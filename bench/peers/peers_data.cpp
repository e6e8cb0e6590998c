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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench/generated_problem.h"
#include "bench/peers/peer_data.h"
#include "core/svmlight_reader.h"

namespace {

// Rows [first, last) of a row set whose rows end with index -1.
peer_data slice(const sample_set& s, int first, int last, std::int64_t columns) {
  peer_data d;
  d.rows = last - first;
  d.columns = columns;
  d.row_start.push_back(0);
  for (int i = first; i < last; ++i) {
    d.labels.push_back(s.labels[i]);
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

// The rows and targets of an SVMlight file whose first field is a real
// target. The project's reader takes only whole labels outside the front
// ends' regression path, and the benchmark needs nothing but the numbers, so
// this reads them itself: "TARGET INDEX:VALUE ... [# comment]".
peer_data read_regression_svmlight(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  peer_data d;
  d.row_start.push_back(0);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    double target;
    if (!(fields >> target)) continue;
    std::string pair;
    while (fields >> pair) {
      const size_t colon = pair.find(':');
      if (colon == std::string::npos) throw std::runtime_error(path + ": bad entry " + pair);
      const int index = std::stoi(pair.substr(0, colon));
      d.column.push_back(index);
      d.value.push_back(std::stod(pair.substr(colon + 1)));
      d.columns = std::max<std::int64_t>(d.columns, index);
    }
    d.targets.push_back(target);
    d.labels.push_back(0);
    d.row_start.push_back(static_cast<std::int64_t>(d.column.size()));
  }
  d.rows = static_cast<std::int64_t>(d.targets.size());
  d.nonzeros = static_cast<std::int64_t>(d.column.size());
  return d;
}

// Rows [first, last) of d.
peer_data rows_of(const peer_data& d, std::int64_t first, std::int64_t last) {
  peer_data out;
  out.rows = last - first;
  out.columns = d.columns;
  out.labels.assign(d.labels.begin() + first, d.labels.begin() + last);
  out.targets.assign(d.targets.begin() + first, d.targets.begin() + last);
  const std::int64_t base = d.row_start[first];
  for (std::int64_t i = first; i <= last; ++i) out.row_start.push_back(d.row_start[i] - base);
  out.column.assign(d.column.begin() + base, d.column.begin() + d.row_start[last]);
  out.value.assign(d.value.begin() + base, d.value.begin() + d.row_start[last]);
  out.nonzeros = static_cast<std::int64_t>(out.column.size());
  return out;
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
    if (mode == "convert" && argc == 5) {
      svmlight_data data{};
      std::string error;
      if (!read_svmlight_file(argv[2], -1, &data, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      int rows =
          static_cast<int>(static_cast<long long>(data.samples.count) * std::atoi(argv[3]) / 100);
      std::string prefix = argv[4];
      write_peer_data(prefix + ".train.bin", slice(data.samples, 0, rows, data.max_index));
      write_peer_data(prefix + ".test.bin",
                      slice(data.samples, rows, data.samples.count, data.max_index));
      std::printf("%s: %d + %d rows, %d columns\n", prefix.c_str(), rows, data.samples.count - rows,
                  data.max_index);
      release_svmlight_data(&data);
      return 0;
    }
    if (mode == "convert-targets" && argc == 5) {
      const peer_data all = read_regression_svmlight(argv[2]);
      const std::int64_t rows = all.rows * std::atoi(argv[3]) / 100;
      const std::string prefix = argv[4];
      const peer_data train = rows_of(all, 0, rows), test = rows_of(all, rows, all.rows);
      write_peer_data(prefix + ".train.bin", train);
      write_peer_data(prefix + ".test.bin", test);
      write_peer_targets(prefix + ".train.targets", train.targets);
      write_peer_targets(prefix + ".test.targets", test.targets);
      std::printf("%s: %lld + %lld rows, %lld columns, real targets\n", prefix.c_str(),
                  (long long)train.rows, (long long)test.rows, (long long)all.columns);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peers_data: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: peers_data generate ROWS TEST_ROWS FEATURES NONZEROS CLASSES SEED PREFIX\n"
               "       peers_data convert FILE.svm TRAIN_PERCENT PREFIX\n"
               "       peers_data convert-targets FILE.svm TRAIN_PERCENT PREFIX\n");
  return 2;
}
