// Arbitrary bytes as a classifier file. Besides the sanitizers' own checks
// (reads past an array, leaks, undefined behaviour), a file that reads must
// give a whole model: labels and every weight present, and a model that the
// writer accepts and that reads back with the same header and the same
// weights to 16 significant digits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/classifier_file.h"
#include "core/owned.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "classifier_file_fuzzer: %s\n", what);
  std::abort();
}

classifier_ptr read_bytes(const char* bytes, std::size_t size) {
  static char empty = 0;
  std::FILE* stream = fmemopen(size == 0 ? &empty : const_cast<char*>(bytes), size, "r");
  if (stream == nullptr) broken("fmemopen failed");
  classifier_ptr model(read_classifier_stream(stream));
  std::fclose(stream);
  return model;
}

// "%.16g" rounds to 16 digits (relative 5e-16) and reading adds half an ulp.
// The largest doubles round up past the range of double and read back as
// infinity: a limit of the format, accepted here.
bool same_to_16_digits(double written, double read) {
  if (written == read) return true;
  if (std::isnan(written)) return std::isnan(read);
  if (std::isinf(read) && std::signbit(read) == std::signbit(written))
    return std::fabs(written) >= 1.7976931348623155e308;
  return std::fabs(written - read) <= 1e-15 * std::fabs(written) + 5e-324;
}

long long weight_count(const classifier& model) {
  return static_cast<long long>(weight_rows(model.nr_feature, model.bias)) *
         weight_columns(model.nr_class, model.params.solver_type);
}

// Touches every label and weight, so that a short array is caught here.
void check_whole(const classifier& model) {
  // A model without classes (nr_class 0) is a whole model too: its arrays are
  // empty, but present.
  // A regression model has no classes and no label array, but its weights.
  const bool regression = is_regression_type(model.params.solver_type);
  if (model.nr_class < 0 || model.nr_feature < 0 || (model.label == nullptr && !regression) ||
      model.w == nullptr)
    broken("model read with a bad count or a missing array");
  if (regression && (model.nr_class != 0 || model.label != nullptr ||
                     model.class_names != nullptr || model.sigmoid != nullptr))
    broken("regression model read with classes");
  volatile long long label_sum = 0;
  for (int k = 0; k < model.nr_class; ++k) label_sum = label_sum + model.label[k];
  volatile double weight_sum = 0;
  for (long long i = 0; i < weight_count(model); ++i) weight_sum = weight_sum + model.w[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  classifier_ptr first = read_bytes(reinterpret_cast<const char*>(data), size);
  if (first == nullptr) return 0;
  check_whole(*first);
  // A model without classes writes one empty line per feature row, so one
  // that claims two billion features takes a 2 GB write (and timed out here).
  // Such a model has no weight to compare; the write is checked up to a size
  // that a file of weights could also reach.
  if (first->nr_class == 0 && first->nr_feature > (1 << 20)) return 0;

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out == nullptr) broken("open_memstream failed");
  const int written = write_classifier_stream(out, first.get());
  std::fclose(out);
  if (written != 0) broken("writer refused a model the reader accepted");
  classifier_ptr second = read_bytes(text, length);
  std::free(text);
  if (second == nullptr) broken("a written model did not read back");

  if (second->params.solver_type != first->params.solver_type ||
      second->nr_class != first->nr_class || second->nr_feature != first->nr_feature ||
      !same_to_16_digits(first->bias, second->bias))
    broken("header changed on a write and read");
  for (int k = 0; k < first->nr_class; ++k)
    if (second->label[k] != first->label[k]) broken("label changed on a write and read");
  for (long long i = 0; i < weight_count(*first); ++i)
    if (!same_to_16_digits(first->w[i], second->w[i])) broken("weight changed on a write and read");
  if ((first->class_names == nullptr) != (second->class_names == nullptr))
    broken("class names lost or gained on a write and read");
  for (int k = 0; first->class_names != nullptr && k < first->nr_class; ++k)
    if (std::strcmp(first->class_names[k], second->class_names[k]) != 0)
      broken("class name changed on a write and read");
  return 0;
}
