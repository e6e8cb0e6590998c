// The classifier struct as a user might damage it, read by struct_to_classifier
// and then by predict (kelpcast's mexFunction) through the stand-in. The bytes
// describe the struct:
//   byte 0       field count (low 3 bits); bit 3: a 1x2 struct array with no
//                values; bit 4: -b 1; bit 5: column format
//   per field    kind (low 3 bits: full double, sparse double, complex double,
//                logical, char, nested struct, unset, long double row), then
//                rows and columns (2 bits each), then one byte per value from
//                a table of awkward numbers (the last entry takes 8 raw bytes)
// Besides the sanitizers' and the stand-in's checks (no field read beyond
// the struct): a struct that reads gives a whole classifier, and predict sets
// every slot and leaves nothing alive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "matlab/model_struct.h"
#include "standin.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "model_struct_fuzzer: %s\n", what);
  std::abort();
}

struct byte_reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  double value() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double table[] = {
        0, 1,    2, 3, -1, 0.5, nan, inf, -inf, 1e9, 2147483647.0, 2147483648.0, -2147483649.0,
        4, 1e300};
    const std::uint8_t pick = next() % 16;
    if (pick < 15) return table[pick];
    double raw = 0;
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) b = next();
    std::memcpy(&raw, bytes, 8);
    return raw;
  }
};

standin::array_ptr field_from(byte_reader& in) {
  const int kind = in.next() % 8;
  const std::uint8_t dims = in.next();
  std::size_t m = dims & 3, n = (dims >> 2) & 3;
  if (kind == 7) m = 1, n = 1 + (dims >> 2);  // long enough for a real w
  std::vector<double> values(m * n);
  for (double& v : values) v = in.value();
  switch (kind) {
    case 0:
    case 7:
      return standin::full(m, n, values);
    case 1: {
      std::vector<standin::stored_element> elements;
      for (std::size_t k = 0; k < values.size(); ++k)
        if (values[k] != 0) elements.push_back({k % m, k / m, values[k]});
      return standin::sparse(m, n, elements);
    }
    case 2:
      return standin::as_complex(standin::full(m, n, values));
    case 3: {
      std::vector<bool> flags;
      for (double v : values) flags.push_back(v != 0);
      return standin::logical(m, n, flags);
    }
    case 4:
      return standin::char_matrix(m, n, std::string(m * n, '2'));
    case 5:
      return standin::structure({});
    default:
      return nullptr;
  }
}

// Touches every label and weight, so that a short array is caught here.
void check_whole(const classifier& model) {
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
  const long long weights = static_cast<long long>(weight_rows(model.nr_feature, model.bias)) *
                            weight_columns(model.nr_class, model.params.solver_type);
  volatile double weight_sum = 0;
  for (long long i = 0; i < weights; ++i) weight_sum = weight_sum + model.w[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool configured = (standin::abort_on_misuse(true), true);
  (void)configured;
  byte_reader in{data, size};
  const std::uint8_t shape = in.next();
  const int field_count = shape & 7;
  static const char* const names[] = {"Parameters", "nr_class", "nr_feature", "bias",
                                      "Label",      "w",        "extra"};
  {
    standin::array_ptr model_struct;
    if (shape & 8) {
      model_struct = standin::struct_array(
          1, 2, std::vector<std::string>(names, names + std::min(field_count, 7)));
    } else {
      std::vector<std::pair<std::string, standin::array_ptr>> fields;
      for (int f = 0; f < field_count; ++f) fields.emplace_back(names[f], field_from(in));
      model_struct = standin::structure(std::move(fields));
    }

    {
      standin::call_scope scope;
      classifier* model = static_cast<classifier*>(std::malloc(sizeof(classifier)));
      if (model == nullptr) broken("out of memory");
      if (struct_to_classifier(model, model_struct.get()) == nullptr) check_whole(*model);
      release_classifier(model);
    }

    standin::array_ptr labels = standin::column({1, -1});
    standin::array_ptr instances = standin::sparse(2, 5, {{0, 0, 1}, {0, 4, 2}, {1, 2, -1}});
    standin::array_ptr options = standin::text((shape & 16) ? "-b 1" : "-b 0");
    standin::array_ptr word = standin::text((shape & 32) ? "col" : "");
    standin::call_result result = standin::call(
        mexFunction, 3,
        {labels.get(), instances.get(), model_struct.get(), options.get(), word.get()});
    for (std::size_t s = 0; s < result.outputs.size(); ++s)
      if (result.output(s) == nullptr) broken("an output slot left unset");
  }
  if (standin::live_arrays() != 0) broken("arrays left alive after the call");
  if (standin::live_blocks() != 0) broken("mxMalloc blocks not freed");
  return 0;
}
