// train (kelpfit's mexFunction) through the extension-interface stand-in, with
// arbitrary bytes as the option text. The first byte picks the call's shape:
//   bit 0      a 4th argument, the word col (bit 1 set) or another text
//   bits 2-3   the data: two classes, three classes, no instances, or labels
//              that do not match the instances
//   bit 4      only two arguments (the text is then not passed)
//   bits 5-6   the parallel mode: none, or "-n 1 ", "-n 4 ", "-n 64 " before
//              the text, so every shape and option mix also runs on threads
// Besides the sanitizers' and the stand-in's checks: the result is always
// there, a struct, a 0x0 or 1x1 double (an error, a -v accuracy) or a 1x2 one
// (-C's best cost and accuracy), and nothing the call made outlives it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "train_call_fuzzer: %s\n", what);
  std::abort();
}

struct data_set {
  standin::array_ptr labels, instances;
};

data_set data_for(int choice) {
  using standin::sparse;
  switch (choice) {
    case 0:
      return {standin::column({1, 1, -1, -1, 1}),
              sparse(5, 3, {{0, 0, 1}, {1, 1, 2}, {2, 0, -1}, {3, 2, -2}, {4, 1, 0.5}})};
    case 1:
      return {standin::column({1, 2, 3, 1, 2, 3}),
              sparse(6, 4, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 0, 2}, {4, 1, 2}, {5, 3, 1}})};
    case 2:
      return {standin::column({}), sparse(0, 3, {})};
    default:
      return {standin::column({1, -1}), sparse(3, 2, {{0, 0, 1}, {2, 1, 1}})};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static bool configured = (standin::abort_on_misuse(true), true);
  (void)configured;
  const std::uint8_t shape = data[0];
  static const char* const thread_options[] = {"", "-n 1 ", "-n 4 ", "-n 64 "};
  const std::string text = thread_options[(shape >> 5) & 3] +
                           std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    data_set set = data_for((shape >> 2) & 3);
    standin::array_ptr options = standin::text(text);
    standin::array_ptr word = standin::text((shape & 2) ? "col" : "row");
    std::vector<const mxArray*> args = {set.labels.get(), set.instances.get()};
    if (!(shape & 16)) args.push_back(options.get());
    if (!(shape & 16) && (shape & 1)) args.push_back(word.get());

    standin::call_result result = standin::call(mexFunction, 1, args);
    const mxArray* out = result.output(0);
    if (out == nullptr) broken("no result");
    if (!mxIsStruct(out)) {
      const std::size_t rows = mxGetM(out), columns = mxGetN(out);
      const bool shaped =
          (rows == 0 && columns == 0) || (rows == 1 && (columns == 1 || columns == 2));
      if (!mxIsDouble(out) || mxIsSparse(out) || !shaped) broken("odd result");
    }
  }
  if (standin::live_arrays() != 0) broken("arrays left alive after the call");
  if (standin::live_blocks() != 0) broken("mxMalloc blocks not freed");
  return 0;
}
