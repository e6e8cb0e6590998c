// The usage text and the option walk of predict.
#include <string>
#include <vector>

#include "core/prediction_rules.h"
#include "core/usage_text.h"
#include "matlab/mex_arguments.h"
#include "matlab/predict/predict_frontend.h"

void print_predict_usage() { mexPrintf("%s", usage_text(front_end::predict).c_str()); }

bool parse_predict_options(const std::string& text, int* probability, std::string* failure) {
  std::vector<std::string> tokens = split_at_white_space(text);
  std::vector<const char*> pointers = token_pointers(tokens);
  predict_options options;
  set_default_predict_options(&options);
  options.probability = *probability;
  const int count = static_cast<int>(pointers.size());
  option_walk walk =
      walk_predict_option_tokens(&options, front_end::predict, count, pointers.data());
  *probability = options.probability;
  // The walk points into tokens: its message is made while they live.
  *failure = option_failure_text(walk);
  return walk.status == option_status::ok;
}
