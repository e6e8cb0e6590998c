// peers_data: writes the benchmark's train and test files (peer_data.h format).
//
//   peers_data generate ROWS TEST_ROWS FEATURES NONZEROS CLASSES SEED PREFIX
//       text-like rows from bench/generated_problem.h (power-law columns,
//       unit-length rows); the first ROWS go to PREFIX.train.bin, the next
//       TEST_ROWS to PREFIX.test.bin, so both come from one distribution.
//   peers_data convert FILE.svm TRAIN_PERCENT PREFIX
//       an SVMlight file; its first TRAIN_PERCENT % of rows are the training set
//       (data/names.svm is shuffled, so a leading block is a fair sample).
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 9) {
      int rows = std::atoi(argv[2]), test_rows = std::atoi(argv[3]);
      std::string prefix = argv[8];
      peer_data train, test;
      {
        generated_problem p = generate_problem(
            rows + test_rows, std::atoi(argv[4]), std::atoi(argv[5]),
            static_cast<std::uint32_t>(std::atoi(argv[7])), false, std::atoi(argv[6]));
        train = slice(p.set, 0, rows, p.set.feature_count);
        test = slice(p.set, rows, rows + test_rows, p.set.feature_count);
      }
      write_peer_data(prefix + ".train.bin", train);
      write_peer_data(prefix + ".test.bin", test);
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peers_data: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: peers_data generate ROWS TEST_ROWS FEATURES NONZEROS CLASSES SEED PREFIX\n"
               "       peers_data convert FILE.svm TRAIN_PERCENT PREFIX\n");
  return 2;
}
