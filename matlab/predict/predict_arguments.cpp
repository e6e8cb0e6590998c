// The usage text and the option walk of predict.
#include <string>
#include <vector>

#include "core/prediction_rules.h"
#include "matlab/mex_arguments.h"
#include "matlab/predict/predict_frontend.h"

void print_predict_usage() {
  mexPrintf(
      "%s",
      "Usage: [predicted_label, accuracy, decision_values/prob_estimates] = "
      "predict(testing_label_vector, testing_instance_matrix, model, 'planora_options','col')\n"
      "planora_options:\n"
      "-b probability_estimates: whether to predict probability estimates, 0 or 1 (default 0)\n"
      "col:\n"
      "\tif 'col' is setted testing_instance_matrix is parsed in column format, otherwise is in "
      "row format");
}

bool parse_predict_options(const std::string& text, int* probability, std::string* failure) {
  std::vector<std::string> tokens = split_at_white_space(text);
  std::vector<const char*> pointers = token_pointers(tokens);
  predict_options options;
  set_default_predict_options(&options);
  options.probability = *probability;
  const int count = static_cast<int>(pointers.size());
  option_walk walk = refuse_words_after_options(
      walk_predict_option_tokens(&options, "b", count, pointers.data()), count, pointers.data());
  *probability = options.probability;
  // The walk points into tokens: its message is made while they live.
  *failure = option_failure_text(walk);
  return walk.status == option_status::ok;
}
