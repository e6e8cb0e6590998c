// predict (kelpcast's mexFunction) through the extension-interface stand-in,
// with arbitrary bytes as the option text. The first byte picks the call's shape:
//   bits 0-1   the number of output slots, 0 to 3
//   bit 2      a 5th argument: the word col (bit 3 set) or another text
//   bits 4-5   the model: logistic two-class, Crammer-Singer three-class,
//              primal two-class without bias, or a struct missing fields
//   bit 6      only three arguments (the text is then not passed)
// Besides the sanitizers' and the stand-in's checks (no output beyond the
// slots provided): every slot is set, and nothing the call made outlives it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "standin.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "predict_call_fuzzer: %s\n", what);
  std::abort();
}

standin::array_ptr model(int type, double nr_feature, double bias, std::vector<double> labels,
                         std::size_t w_rows, std::vector<double> w) {
  std::vector<std::pair<std::string, standin::array_ptr>> fields;
  fields.emplace_back("Parameters", standin::scalar(type));
  fields.emplace_back("nr_class", standin::scalar(static_cast<double>(labels.size())));
  fields.emplace_back("nr_feature", standin::scalar(nr_feature));
  fields.emplace_back("bias", standin::scalar(bias));
  fields.emplace_back("Label", standin::column(labels));
  fields.emplace_back("w", standin::full(w_rows, w.size() / w_rows, w));
  return standin::structure(std::move(fields));
}

standin::array_ptr model_for(int choice) {
  switch (choice) {
    case 0:
      return model(0, 3, 1, {1, -1}, 1, {1, -2, 0.5, 0.1});
    case 1:
      return model(4, 3, 1, {3, 1, 2}, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.1, 0.2, 0.3});
    case 2:
      return model(2, 2, -1, {-1, 1}, 1, {2, -1});
    default: {
      std::vector<std::pair<std::string, standin::array_ptr>> fields;
      fields.emplace_back("Parameters", standin::scalar(0));
      return standin::structure(std::move(fields));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static bool configured = (standin::abort_on_misuse(true), true);
  (void)configured;
  const std::uint8_t shape = data[0];
  const int nlhs = shape & 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    standin::array_ptr labels = standin::column({1, -1, 2});
    standin::array_ptr instances =
        standin::sparse(3, 4, {{0, 0, 1}, {0, 3, 2}, {1, 1, -1}, {2, 2, 0.5}});
    standin::array_ptr classifier = model_for((shape >> 4) & 3);
    standin::array_ptr options = standin::text(text);
    standin::array_ptr word = standin::text((shape & 8) ? "col" : "row");
    std::vector<const mxArray*> args = {labels.get(), instances.get(), classifier.get()};
    if (!(shape & 64)) {
      args.push_back(options.get());
      if (shape & 4) args.push_back(word.get());
    }
    standin::call_result result = standin::call(mexFunction, nlhs, args);
    for (std::size_t s = 0; s < result.outputs.size(); ++s)
      if (result.output(s) == nullptr) broken("an output slot left unset");
  }
  if (standin::live_arrays() != 0) broken("arrays left alive after the call");
  if (standin::live_blocks() != 0) broken("mxMalloc blocks not freed");
  return 0;
}
