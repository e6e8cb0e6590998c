// The usage text and the option walk of predict.
#include <cstdlib>
#include <string>
#include <vector>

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

predict_option_status parse_predict_options(const std::string& text, int* probability) {
  std::vector<std::string> tokens = split_at_spaces(text);
  for (std::size_t i = 0; i < tokens.size(); i += 2) {
    if (tokens[i][0] != '-') break;
    if (i + 1 >= tokens.size()) return predict_option_status::missing_value;
    if (tokens[i][1] != 'b') return predict_option_status::unknown_option;
    *probability = std::atoi(tokens[i + 1].c_str());
  }
  return predict_option_status::ok;
}
