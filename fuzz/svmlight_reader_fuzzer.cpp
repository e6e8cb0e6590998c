// Arbitrary bytes as an SVMlight file, read in memory (the first byte picks
// the bias: bit 0 set, none). Besides the sanitizers' checks: a file that
// reads gives a set the core can take as it is (every row ended within the
// storage, indices from 1, ascending, within feature_count, finite values, the
// bias entry last), and a failure gives a message and nothing to release.
// Small sets are then trained, so that whatever the reader accepts trains.
// The same bytes parsed in chunks on threads (a count picked by the second
// byte) must give the serial result exactly: success, message, rows, labels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  if (set.count < 0 || (set.count > 0 && (set.labels == nullptr || set.rows == nullptr)))
    broken("count without arrays");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const double bias = (data[0] & 1) ? 1 : -1;
  svmlight_data set{};
  std::string error;
  const char* text = reinterpret_cast<const char*>(data + 1);
  if (!parse_svmlight(text, size - 1, "fuzz", bias, &set, &error)) {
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
