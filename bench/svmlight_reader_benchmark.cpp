// Reading an SVMlight file of 10^6 rows x 50 non-zeros (about 650 MB): the
// whole read (file to sample_set) and the parse alone over bytes already in
// memory, both in MB/s of text (bytes_per_second), serially (threads 0) and
// in chunks on 1, 2, 4, 8 threads and every core. Rates are of the wall
// time, since the worker threads' CPU time is not the caller's. The file is generated once
// into /tmp from generate_problem (power-law columns over 10^5 features,
// values with 6 significant digits, as data files usually carry) and reused by
// later runs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/svmlight_reader.h"
#include "generated_problem.h"

namespace {

const int rows = 1000000;
const int features = 100000;
const int nonzeros_per_row = 50;
const char* const path = "/tmp/kelp_svmlight_bench_1000000x50.svm";

void write_file() {
  generated_problem problem = generate_problem(rows, features, nonzeros_per_row, 11, false);
  std::string partial = std::string(path) + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) std::abort();
  for (int i = 0; i < problem.set.count; ++i) {
    std::fprintf(file, "%+d", problem.set.labels[i]);
    for (const feature_entry* e = problem.set.rows[i]; e->index != -1; ++e) {
      std::fprintf(file, " %d:%.6g", e->index, e->value);
    }
    std::fputc('\n', file);
  }
  if (std::fclose(file) != 0 || std::rename(partial.c_str(), path) != 0) std::abort();
}

std::size_t file_size() {
  struct stat status;
  if (stat(path, &status) != 0) {
    write_file();
    if (stat(path, &status) != 0) std::abort();
  }
  return static_cast<std::size_t>(status.st_size);
}

void report(benchmark::State& state, const svmlight_data& data, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["rows"] = data.samples.count;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_read_file(benchmark::State& state) {
  const int nr_thread = static_cast<int>(state.range(0));
  const std::size_t bytes = file_size();
  svmlight_data data{};
  std::string error;
  for (auto _ : state) {
    release_svmlight_data(&data);
    if (!read_svmlight_file(path, 1, &data, &error, nullptr, nr_thread)) {
      state.SkipWithError(error.c_str());
    }
  }
  report(state, data, bytes);
  release_svmlight_data(&data);
}

void BM_parse_in_memory(benchmark::State& state) {
  const int nr_thread = static_cast<int>(state.range(0));
  const std::size_t bytes = file_size();
  std::unique_ptr<char[]> text(new char[bytes]);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr || std::fread(text.get(), 1, bytes, file) != bytes) std::abort();
  std::fclose(file);
  svmlight_data data{};
  std::string error;
  for (auto _ : state) {
    release_svmlight_data(&data);
    if (!parse_svmlight(text.get(), bytes, path, 1, &data, &error, nullptr, nr_thread)) {
      state.SkipWithError(error.c_str());
    }
  }
  report(state, data, bytes);
  release_svmlight_data(&data);
}

void thread_counts(benchmark::internal::Benchmark* benchmark) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int nr_thread : {0, 1, 2, 4, 8}) {
    if (nr_thread < cores) benchmark->Arg(nr_thread);
  }
  benchmark->Arg(cores > 1 ? cores : 2);
  benchmark->ArgName("threads");
}

BENCHMARK(BM_read_file)
    ->Apply(thread_counts)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();
BENCHMARK(BM_parse_in_memory)
    ->Apply(thread_counts)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
