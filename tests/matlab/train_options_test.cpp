// parse_train_options, what it adds to the core's option walk: the option text and
// the word col read from their arrays, the defaults of every call, the
// argument faults and the printing of the walk's messages.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frontend_support.h"
#include "matlab/train/train_frontend.h"
#include "support/solver_types.h"

namespace {

class option_parsing : public frontend_test {};

using standin::array_ptr;

const double not_given = std::numeric_limits<double>::infinity();

struct parsed {
  int status;
  std::string printed;
  train_options options;
  std::vector<std::pair<int, double>> weights;
};

// Parses with the given 3rd and 4th arguments (null: fewer arguments).
parsed parse(const mxArray* options_text, const mxArray* col_word = nullptr) {
  array_ptr labels = standin::scalar(1), instances = standin::scalar(1);
  const mxArray* prhs[4] = {labels.get(), instances.get(), options_text, col_word};
  int nrhs = col_word != nullptr ? 4 : options_text != nullptr ? 3 : 2;
  parsed result{};
  standin::clear_printed();
  instance_inputs inputs;
  result.status = parse_train_options(nrhs, prhs, &result.options, &inputs);
  result.printed = standin::printed_text();
  for (int i = 0; i < result.options.params.weight_count; ++i)
    result.weights.emplace_back(result.options.params.weight_labels[i],
                                result.options.params.weights[i]);
  release_params(&result.options.params);
  return result;
}

parsed parse_text(const std::string& text) { return parse(standin::text(text).get()); }

// What the core's walk does with each text is tested in
// tests/core/training_options_test.cpp; here, that the text of the 3rd
// argument reaches it as train's walk, with the tolerance default after it,
// and that its verdict is printed through mexPrintf.
TEST_F(option_parsing, the_option_text_goes_through_trains_walk) {
  parsed p = parse_text("-s 0 -c 5\t-B -1 -w1 2 -v 3");
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.printed, "");
  EXPECT_EQ(p.options.params.solver_type, 0);
  EXPECT_EQ(p.options.params.C, 5);
  EXPECT_EQ(p.options.params.eps, 0.01);
  EXPECT_EQ(p.options.bias, -1);
  EXPECT_EQ(p.weights, (std::vector<std::pair<int, double>>{{1, 2}}));
  EXPECT_TRUE(p.options.cv_enabled);
  EXPECT_EQ(p.options.fold_count, 3);
  // left for the request check
  EXPECT_EQ(parse_text("-s " + std::to_string(unknown_solver_type())).options.params.eps,
            not_given);

  const std::pair<const char*, const char*> refused[] = {
      {"-e 0.5 -c", ""},                       // a missing value: the usage text alone follows
      {"-d 1", "Error: unknown option -d\n"},  // kelp-predict's
      {"-o out.txt", "Error: unknown option -o\n"},  // kelp-train's, not train's
      {"-s 0 xyz -c 5", "Error: xyz is not an option (options begin with '-')\n"},
  };
  for (const auto& c : refused) {
    parsed r = parse_text(c.first);
    EXPECT_EQ(r.status, 1) << c.first;
    EXPECT_EQ(r.printed, c.second) << c.first;
    EXPECT_EQ(r.options.result_path, nullptr) << c.first;  // it would point into freed tokens
  }
}

TEST_F(option_parsing, two_arguments_give_every_default) {
  parsed p = parse(nullptr);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.options.params.solver_type, 2);
  EXPECT_EQ(p.options.params.C, 1);
  EXPECT_EQ(p.options.params.eps, 0.01);
  EXPECT_EQ(p.options.params.weight_count, 0);
  EXPECT_EQ(p.options.bias, 1);
  EXPECT_FALSE(p.options.column_format);
  EXPECT_FALSE(p.options.cv_enabled);
}

TEST_F(option_parsing, a_nul_in_the_option_text_is_refused_not_taken_as_its_end) {
  // "-q" and then NUL: as C text the type that follows was dropped.
  parsed p = parse_text(std::string("-q\0 -s 0", 8));
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.printed,
            "Error: the option text (3rd argument) holds a NUL character (char(0)) at position "
            "3\n");
  p = parse(standin::text("").get(), standin::text(std::string("col\0", 4)).get());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.printed,
            "Error: the 4th argument ('col') holds a NUL character (char(0)) at position 4\n");
}

TEST_F(option_parsing, an_unknown_name_is_refused_by_name) {
  const std::string message =
      "Error: train takes no name-value argument 'Learner': its names are 'Weights' and "
      "'Folds'\n";
  parsed p = parse(standin::text("Learner").get(), standin::text("logistic").get());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.printed, message);
  EXPECT_EQ(p.options.params.solver_type, 2);
  p = parse(standin::text("Learner").get(), standin::scalar(0).get());  // a numeric value
  EXPECT_EQ(p.printed, message);
}

TEST_F(option_parsing, the_fourth_argument_is_col_or_nothing) {
  for (const std::string word : {"col", ""}) {
    parsed p = parse(standin::text("-q").get(), standin::text(word).get());
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.printed, "");
    EXPECT_EQ(p.options.column_format, word == "col") << "'" << word << "'";
  }
  // Any other word used to keep the row layout without a word.
  for (const std::string word : {"column", "COL", "col ", " col", "co"}) {
    parsed p = parse(standin::text("-q").get(), standin::text(word).get());
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.printed, "Error: the 4th argument must be 'col' or left out, not '" + word + "'\n");
  }
}

TEST_F(option_parsing, nothing_carries_over_from_an_earlier_parse) {
  parse(standin::text("-s 0 -w1 2 -v 3 -B -1").get(), standin::text("col").get());
  parsed p = parse(standin::text("").get());
  EXPECT_EQ(p.options.params.solver_type, 2);
  EXPECT_TRUE(p.weights.empty());
  EXPECT_FALSE(p.options.cv_enabled);
  EXPECT_FALSE(p.options.column_format);
  EXPECT_EQ(p.options.bias, 1);
}

TEST_F(option_parsing, long_option_texts_are_read_whole) {
  // 1500 pairs: 3000 tokens in over 9000 characters, then the cost at the very end.
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "-w" + std::to_string(i) + " 1.5 ";
  text += "-c 7";
  parsed p = parse_text(text);
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.weights.size(), 1500u);
  EXPECT_EQ(p.weights.back(), std::make_pair(1499, 1.5));
  EXPECT_EQ(p.options.params.C, 7);
}

TEST_F(option_parsing, non_text_option_arguments_are_rejected) {
  struct non_text_case {
    array_ptr options, word;
    const char* printed;
  };
  non_text_case cases[] = {
      {standin::scalar(1), nullptr,
       "Error: the option text (3rd argument) must be a character array\n"},
      {standin::text(""), standin::scalar(1),
       "Error: the 4th argument ('col') must be a character array\n"},
      {standin::char_matrix(2, 2, "-c12"), nullptr,
       "Error: the option text (3rd argument) must be a single row of characters\n"},
  };
  for (const non_text_case& c : cases) {
    parsed p = parse(c.options.get(), c.word.get());
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.printed, c.printed);
  }
}

}  // namespace
