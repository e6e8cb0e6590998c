// Arbitrary bytes as a training option text, through the core's token walk,
// the tolerance default and validate_params, as every front end runs them.
// Besides the sanitizers' checks: an accepted text leaves parameters that are
// valid or refused with one of the known texts and a thread count in range, a
// text the walk refuses has its message, and still leaves its weight arrays
// releasable (a leak shows at exit).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/option_text.h"
#include "core/training_options.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "train_options_fuzzer: %s\n", what);
  std::abort();
}

const char* const known_texts[] = {"eps <= 0", "C <= 0", "unknown solver type",
                                   "eps is not a finite number", "C is not a finite number",
                                   "class weight must be a positive number", "p < 0",
                                   "p is not a finite number",
                                   // One text in two pieces (parenthesised: not a missing comma).
                                   ("C times the class weights of a label is not a positive "
                                    "finite number")};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The front ends refuse a NUL before the walk (argv cannot hold one): the
  // walk sees text up to the first null.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  std::vector<std::string> tokens = split_at_white_space(text);
  std::vector<const char*> pointers;
  for (const std::string& token : tokens) pointers.push_back(token.c_str());

  train_options options;
  set_default_options(&options);
  const int count = static_cast<int>(pointers.size());
  option_walk walk = walk_option_tokens(&options, front_end::kelp_train, count, pointers.data());
  if (walk.next < 0 || walk.next > count) broken("walk stopped outside the tokens");
  // Every refusal has its message (a missing value may have none) naming the option.
  std::string message = option_failure_text(walk);
  if (walk.status != option_status::ok && walk.status != option_status::missing_value &&
      message.empty())
    broken("a refused walk without a message");
  // MATLAB's train refuses what is left after the options, by name.
  const option_walk whole = refuse_words_after_options(walk, count, pointers.data());
  if ((whole.status == option_status::ok) !=
      (walk.status == option_status::ok && walk.next == count))
    broken("words after the options accepted, or a whole text refused");
  if (whole.status == option_status::not_an_option &&
      option_failure_text(whole).find(pointers[walk.next]) == std::string::npos)
    broken("a word after the options not named");
  if (walk.status == option_status::ok) {
    if (walk.next < count && pointers[walk.next][0] == '-') broken("stopped at an option token");
    if (options.nr_thread < 0 || options.nr_thread > max_thread_count)
      broken("thread count outside 0 .. max_thread_count accepted");
    set_default_tolerance(&options);
    if (options.cv_enabled && options.fold_count < 2) broken("fold count below 2 accepted");
    if (options.params.weight_count < 0 ||
        (options.params.weight_count > 0 &&
         (options.params.weight_labels == nullptr || options.params.weights == nullptr)))
      broken("weight arrays do not match their count");
    const char* invalid = validate_params(nullptr, &options.params);
    if (invalid == nullptr) {
      const solver_params& p = options.params;
      if (!(p.eps > 0) || !std::isfinite(p.eps) || !(p.C > 0) || !std::isfinite(p.C) ||
          !(p.p >= 0) || !std::isfinite(p.p) || find_solver_kind(p.solver_type) == nullptr)
        broken("invalid parameters passed validate_params");
      for (int i = 0; i < p.weight_count; ++i)
        if (!(p.weights[i] > 0) || !std::isfinite(p.weights[i])) broken("bad weight passed");
    } else {
      bool known = false;
      for (const char* k : known_texts) known = known || std::strcmp(k, invalid) == 0;
      if (!known) broken("validate_params returned an unknown text");
    }
  }
  release_params(&options.params);
  return 0;
}
