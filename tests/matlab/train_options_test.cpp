// parse_train_options over the option text and the word col: defaults, the
// token walk, failures and their messages, and no state kept between calls.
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
  result.status = parse_train_options(nrhs, prhs, &result.options);
  result.printed = standin::printed_text();
  for (int i = 0; i < result.options.params.weight_count; ++i)
    result.weights.emplace_back(result.options.params.weight_labels[i],
                                result.options.params.weights[i]);
  release_params(&result.options.params);
  return result;
}

parsed parse_text(const std::string& text) { return parse(standin::text(text).get()); }

struct option_case {
  const char* text;
  int solver_type;
  double C, eps, bias;
  bool cv;
  int folds;
  std::vector<std::pair<int, double>> weights;
};

TEST_F(option_parsing, accepted_option_texts_set_these_fields) {
  const std::vector<option_case> cases = {
      {"", 2, 1, 0.01, 1, false, 0, {}},
      {"    ", 2, 1, 0.01, 1, false, 0, {}},
      {"-c 4 -e 0.5", 2, 4, 0.5, 1, false, 0, {}},
      {"  -s 0   -B -1  ", 0, 1, 0.01, -1, false, 0, {}},
      {"-s\t0\n-c 5\r\n", 0, 5, 0.01, 1, false, 0, {}},  // any white space separates
      {"\t-c\v2\f", 2, 2, 0.01, 1, false, 0, {}},
      {"-cost 3", 2, 3, 0.01, 1, false, 0, {}},  // only the second character counts
      {"-c 2 -c 3 -v 3 -v 5", 2, 3, 0.01, 1, true, 5, {}},
      {"-w1 2 -w-1 0.5 -w1 3", 2, 1, 0.01, 1, false, 0, {{1, 2}, {-1, 0.5}, {1, 3}}},
      {"-w 2", 2, 1, 0.01, 1, false, 0, {{0, 2}}},  // an empty label converts to 0
      {"-e 1e999", 2, 1, 0.01, 1, false, 0, {}},    // overflows to +inf: not given
      {"-s 7", 7, 1, not_given, 1, false, 0, {}},   // left for validate_params to refuse
      {"-c 0 -e -1", 2, 0, -1, 1, false, 0, {}},    // wrong but parseable: not refused here
      {"-B 0", 2, 1, 0.01, 0, false, 0, {}},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    parsed p = parse_text(c.text);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.printed, "");
    EXPECT_EQ(p.options.params.solver_type, c.solver_type);
    EXPECT_EQ(p.options.params.C, c.C);
    EXPECT_EQ(p.options.params.eps, c.eps);
    EXPECT_EQ(p.options.bias, c.bias);
    EXPECT_EQ(p.options.cv_enabled, c.cv);
    if (c.cv) {
      EXPECT_EQ(p.options.fold_count, c.folds);
    }
    EXPECT_EQ(p.weights, c.weights);
    EXPECT_FALSE(p.options.column_format);
  }
}

TEST_F(option_parsing, every_known_solver_type_defaults_to_tolerance_0_01) {
  for (int type : all_solver_types()) {
    parsed p = parse_text("-s " + std::to_string(type));
    EXPECT_EQ(p.options.params.eps, 0.01) << "type " << type;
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

struct rejected_case {
  const char* text;
  const char* printed;  // the parser's own message; the entry point adds the usage text
};

TEST_F(option_parsing, rejected_option_texts_print_their_message) {
  const std::vector<rejected_case> cases = {
      {"-e 0.5 -c", ""},  // an option token that is the last token
      {"-b 1", "Error: unknown option -b\n"},
      {"- 1", "Error: unknown option -\n"},
      {"-S 2", "Error: unknown option -S\n"},        // letters are case-sensitive
      {"-o out.txt", "Error: unknown option -o\n"},  // kelp-train's, not train's
      {"-q -out out.txt", "Error: unknown option -out\n"},
      {"-v 1", "n-fold cross validation: n must >= 2\n"},
      {"-v x", "Error: -v x: the value is not a number\n"},
      {"-n x", "Error: -n x: the value is not a number\n"},
      // A word where an option belongs used to end the walk, and the options
      // after it were dropped without a word.
      {"-s 0 xyz -c 5", "Error: xyz is not an option (options begin with '-')\n"},
      {"col", "Error: col is not an option (options begin with '-')\n"},
      {"-C 4 -s 0 -q",
       "Error: 4 is not an option (options begin with '-'); -C takes a range only as low:high\n"},
      {"-q 5", "Error: 5 is not an option (options begin with '-')\n"},
  };
  for (const rejected_case& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    parsed p = parse_text(c.text);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.printed, c.printed);
  }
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

TEST_F(option_parsing, name_value_arguments_are_refused_as_such) {
  const std::string message =
      "Error: train takes no name-value arguments ('Learner', ...): its options are one text, "
      "such as '-s 0 -c 4', and its 4th argument is 'col'\n";
  parsed p = parse(standin::text("Learner").get(), standin::text("logistic").get());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.printed, message);
  EXPECT_EQ(p.options.params.solver_type, 2);
  p = parse(standin::text("Learner").get(), standin::scalar(0).get());  // a numeric value
  EXPECT_EQ(p.printed, message);
}

TEST_F(option_parsing, failed_parse_keeps_weight_pairs_for_release) {
  // The pairs read before the failure are still owned by the parameters, so
  // the caller's release_params frees them (the sanitizer build sees a leak otherwise).
  parsed p = parse_text("-w1 2 -w2 3 -x 1");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.weights.size(), 2u);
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
