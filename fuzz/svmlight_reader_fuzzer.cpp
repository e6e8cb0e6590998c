// Arbitrary bytes as an SVMlight file, read in memory (the first byte picks
// the bias: bit 0 set, none). Besides the sanitizers' checks: a file that
// reads gives a set the core can take as it is (every row ended within the
// storage, indices from 1, ascending, within feature_count, finite values, the
// bias entry last), and a failure gives a message and nothing to release.
// Small sets are then trained, so that whatever the reader accepts trains.
// The same bytes parsed in chunks on threads (a count picked by the second
// byte) must give the serial result exactly: success, message, rows, labels.
// The targets mode likewise, to the bits of every target, and it reads every
// file the numeric mode reads, each label as its target.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/training.h"
#include "solvers/non_finite.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "svmlight_reader_fuzzer: %s\n", what);
  std::abort();
}

void check_set(const svmlight_data& data, double bias) {
  const sample_set& set = data.samples;
  const bool regression = set.task == task_kind::regression;
  if (set.count < 0 ||
      (set.count > 0 && ((regression ? set.targets : static_cast<void*>(set.labels)) == nullptr ||
                         set.rows == nullptr)))
    broken("count without arrays");
  if (regression && set.labels != nullptr) broken("a regression set with labels");
  for (int i = 0; regression && i < set.count; ++i)
    if (!std::isfinite(set.targets[i])) broken("non-finite target accepted");
  const int features = bias >= 0 ? set.feature_count - 1 : set.feature_count;
  if (features != data.max_index) broken("feature_count does not follow max_index");
  for (int i = 0; i < set.count; ++i) {
    int previous = 0;
    const feature_entry* entry = set.rows[i];
    for (; entry->index != -1; ++entry) {
      if (entry->index <= previous || entry->index > set.feature_count)
        broken("index out of order or beyond feature_count");
      if (!std::isfinite(entry->value)) broken("non-finite value accepted");
      const bool bias_entry = bias >= 0 && entry->index == set.feature_count;
      if (bias_entry && entry->value != bias) broken("bias entry without the bias");
      previous = entry->index;
    }
    if (bias >= 0 && previous != set.feature_count) broken("row without its bias entry");
  }
}

// Row b must hold row a's entries and no more.
void check_same_row(const feature_entry* a, const feature_entry* b, const char* differ,
                    const char* longer) {
  for (; a->index != -1; ++a, ++b)
    if (a->index != b->index || a->value != b->value) broken(differ);
  if (b->index != -1) broken(longer);
}

// The targets mode over any bytes: the chunked parse gives the serial result,
// to the bits of each target. Whether it read; the serial read is in *serial
// (released by the caller).
bool check_targets_mode(const char* text, std::size_t size, double bias, int chunks,
                        svmlight_data* serial_read) {
  svmlight_data& serial = *serial_read;
  svmlight_data chunked{};
  std::string error, chunked_error;
  const bool read = parse_svmlight_chunks(text, size, "fuzz", bias, &serial, &error, nullptr, 1, 1,
                                          nullptr, task_kind::regression);
  const bool chunked_read =
      parse_svmlight_chunks(text, size, "fuzz", bias, &chunked, &chunked_error, nullptr, 2, chunks,
                            nullptr, task_kind::regression);
  if (read != chunked_read || error != chunked_error)
    broken("a chunked targets parse reported otherwise");
  if (!read && (error.empty() || serial.samples.targets != nullptr))
    broken("a failed targets parse without a message, or with arrays");
  if (read) {
    check_set(serial, bias);
    if (chunked.samples.count != serial.samples.count)
      broken("a chunked targets parse counted otherwise");
    const std::size_t count = static_cast<std::size_t>(serial.samples.count);
    if (count > 0 &&
        std::memcmp(chunked.samples.targets, serial.samples.targets, count * sizeof(double)) != 0)
      broken("chunked targets differ");
    for (std::size_t i = 0; i < count; ++i)
      check_same_row(serial.samples.rows[i], chunked.samples.rows[i], "chunked target rows differ",
                     "a chunked target row runs longer");
  }
  release_svmlight_data(&chunked);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const double bias = (data[0] & 1) ? 1 : -1;
  svmlight_data set{};
  std::string error;
  const char* text = reinterpret_cast<const char*>(data + 1);
  svmlight_data targets{};
  const bool targets_read =
      check_targets_mode(text, size - 1, bias, size > 1 ? 2 + data[1] % 13 : 2, &targets);
  if (!parse_svmlight(text, size - 1, "fuzz", bias, &set, &error)) {
    release_svmlight_data(&targets);
    if (error.empty()) broken("failure without a message");
    if (size > 1) {
      svmlight_data chunked{};
      std::string chunked_error;
      if (parse_svmlight_chunks(text, size - 1, "fuzz", bias, &chunked, &chunked_error, nullptr, 2,
                                2 + data[1] % 13) ||
          chunked_error != error)
        broken("a chunked parse reported otherwise");
    }
    if (set.samples.labels != nullptr || set.samples.rows != nullptr || set.entries != nullptr)
      broken("failure left arrays behind");
    return 0;
  }
  check_set(set, bias);
  // Every whole label is a finite real: the targets mode reads the file too.
  if (!targets_read || targets.samples.count != set.samples.count)
    broken("the targets mode failed where the numeric one read");
  for (int i = 0; i < set.samples.count; ++i) {
    if (targets.samples.targets[i] != set.samples.labels[i]) broken("a target is not its label");
    check_same_row(set.samples.rows[i], targets.samples.rows[i], "target rows differ",
                   "a target row runs longer");
  }
  release_svmlight_data(&targets);
  if (size > 1) {
    svmlight_data chunked{};
    std::string chunked_error;
    const int chunks = 2 + data[1] % 13;
    if (!parse_svmlight_chunks(text, size - 1, "fuzz", bias, &chunked, &chunked_error, nullptr, 2,
                               chunks))
      broken("a chunked parse failed where the serial one read");
    if (chunked.samples.count != set.samples.count ||
        chunked.samples.feature_count != set.samples.feature_count)
      broken("a chunked parse counted otherwise");
    for (int i = 0; i < set.samples.count; ++i) {
      if (chunked.samples.labels[i] != set.samples.labels[i]) broken("chunked labels differ");
      check_same_row(set.samples.rows[i], chunked.samples.rows[i], "chunked rows differ",
                     "a chunked row runs longer");
    }
    release_svmlight_data(&chunked);
  }
  // The names mode reads every line the numeric mode reads, to the same rows,
  // with the same names in chunks as serially.
  {
    svmlight_data named{}, chunked{};
    std::vector<std::string> names, chunked_names;
    std::string named_error;
    if (!parse_svmlight_chunks(text, size - 1, "fuzz", bias, &named, &named_error, nullptr, 1, 1,
                               &names) ||
        !parse_svmlight_chunks(text, size - 1, "fuzz", bias, &chunked, &named_error, nullptr, 2,
                               size > 1 ? 2 + data[1] % 13 : 2, &chunked_names))
      broken("the names mode failed where the numeric one read");
    if (named.samples.count != set.samples.count ||
        names.size() != std::size_t(named.samples.count) || chunked_names != names)
      broken("the names mode counted otherwise");
    for (int i = 0; i < set.samples.count; ++i)
      check_same_row(set.samples.rows[i], named.samples.rows[i], "names mode rows differ",
                     "a names mode row runs longer");
    release_svmlight_data(&named);
    release_svmlight_data(&chunked);
  }
  const int type = data[0] >> 1 & 7;
  // Crammer-Singer may run its whole pass limit (100000 passes over every
  // sample and class) on badly scaled values: 38 samples of 15 classes took
  // 23 s under the fuzzer's instrumentation and timed out, 4 of 4 classes take
  // under 2 s.
  const int train_limit = type == MCSVM_CS ? 4 : 64;
  if (set.samples.count <= train_limit && set.samples.feature_count <= 4096) {
    solver_params params{type == 7 ? 1 : type, 0.1, 1, 0, nullptr, nullptr};
    // Values near the double range overflow the solvers' sums; that ends the
    // training with non_finite_error, the documented outcome.
    try {
      classifier* model = train_classifier({&set.samples, &params});
      release_classifier(model);
    } catch (const non_finite_error&) {
    }
  }
  release_svmlight_data(&set);
  return 0;
}
