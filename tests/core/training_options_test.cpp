// The training option walk of the core, as both front ends run it: each
// accepted text with every field it sets, each refused text with the message
// the front ends print before their usage text, where the walk stops, and
// what train refuses besides.
#include "core/training_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/training_checks.h"
#include "support/solver_types.h"

namespace {

const double not_given = std::numeric_limits<double>::infinity();

struct walked {
  option_walk walk;
  std::string message;
  train_options options;
  std::vector<std::pair<int, double>> weights;
};

walked walk_text(const std::string& text, front_end end = front_end::kelp_train) {
  std::vector<std::string> tokens = split_at_white_space(text);
  std::vector<const char*> pointers;
  for (const std::string& token : tokens) pointers.push_back(token.c_str());
  walked result{};
  set_default_options(&result.options);
  result.walk =
      walk_option_tokens(&result.options, end, static_cast<int>(pointers.size()), pointers.data());
  result.message = option_failure_text(result.walk);
  if (result.walk.status == option_status::ok) set_default_tolerance(&result.options);
  for (int i = 0; i < result.options.params.weight_count; ++i)
    result.weights.emplace_back(result.options.params.weight_labels[i],
                                result.options.params.weights[i]);
  release_params(&result.options.params);
  return result;
}

struct accepted_case {
  const char* text;
  int next;  // the first token left to the caller
  int solver_type;
  double C, eps, bias;
  int folds;  // 0: no cross-validation
  bool quiet;
  int nr_thread;
  std::vector<std::pair<int, double>> weights;
};

TEST(TrainingOptionWalk, AcceptedTextsSetExactlyTheseFields) {
  const double big = 1e300;
  const std::vector<accepted_case> cases = {
      {"", 0, 2, 1, 0.01, 1, 0, false, 0, {}},
      {"-c 4 -e 0.5", 4, 2, 4, 0.5, 1, 0, false, 0, {}},
      {"-s 0 xyz -c 5", 2, 0, 1, 0.01, 1, 0, false, 0, {}},  // stops at xyz
      {"-cost 3", 2, 2, 3, 0.01, 1, 0, false, 0, {}},        // only the second character counts
      {"-w1 2 -w-1 0.5 -w1 3", 6, 2, 1, 0.01, 1, 0, false, 0, {{1, 2}, {-1, 0.5}, {1, 3}}},
      {"-w 2", 2, 2, 1, 0.01, 1, 0, false, 0, {{0, 2}}},  // no label written: label 0
      {"-w1.9 2", 2, 2, 1, 0.01, 1, 0, false, 0, {{1, 2}}},
      // Numbers read as they always did, whatever their form.
      {"-e 1e999", 2, 2, 1, 0.01, 1, 0, false, 0, {}},  // +inf: not given
      {"-v 2.9", 2, 2, 1, 0.01, 1, 2, false, 0, {}},
      {"-s 2.9 -c +1e1 -B -0.5", 6, 2, 10, 0.01, -0.5, 0, false, 0, {}},
      {"-c 0x10 -e .25", 4, 2, 16, 0.25, 1, 0, false, 0, {}},
      {"-c 1e300", 2, 2, big, 0.01, 1, 0, false, 0, {}},
      {"-B -inf", 2, 2, 1, 0.01, -not_given, 0, false, 0, {}},
      {"-s -2147483648", 2, -2147483647 - 1, 1, not_given, 1, 0, false, 0, {}},
      {"-s +1.", 2, 1, 1, 0.01, 1, 0, false, 0, {}},
      // Flags take no value; -n takes a thread count.
      {"-q", 1, 2, 1, 0.01, 1, 0, true, 0, {}},
      {"-q -c 2", 3, 2, 2, 0.01, 1, 0, true, 0, {}},
      {"-c 2 -q", 3, 2, 2, 0.01, 1, 0, true, 0, {}},
      {"-quiet 5", 1, 2, 1, 0.01, 1, 0, true, 0, {}},  // -q, then the walk stops at 5
      {"-n 1", 2, 2, 1, 0.01, 1, 0, false, 1, {}},
      {"-n 4.0 -q -n 64", 5, 2, 1, 0.01, 1, 0, true, 64, {}},
      {"-n 1024", 2, 2, 1, 0.01, 1, 0, false, 1024, {}},
      {"-c 0 -e -1", 4, 2, 0, -1, 1, 0, false, 0, {}},  // wrong but numbers: validate_params' part
      {"-c 2 -c 3 -v 3 -v 5", 8, 2, 3, 0.01, 1, 5, false, 0, {}},  // a later one overrides
      {"-s 7", 2, 7, 1, 0.01, 1, 0, false, 0, {}},
      {"-s 99", 2, 99, 1, not_given, 1, 0, false, 0, {}},  // no such type: no tolerance either
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    walked w = walk_text(c.text);
    ASSERT_EQ(w.walk.status, option_status::ok) << w.message;
    EXPECT_EQ(w.walk.next, c.next);
    EXPECT_EQ(w.message, "");
    EXPECT_EQ(w.options.params.solver_type, c.solver_type);
    EXPECT_EQ(w.options.params.C, c.C);
    EXPECT_EQ(w.options.params.eps, c.eps);
    EXPECT_EQ(w.options.bias, c.bias);
    EXPECT_EQ(w.options.cv_enabled, c.folds != 0);
    if (c.folds != 0) {
      EXPECT_EQ(w.options.fold_count, c.folds);
    }
    EXPECT_EQ(w.options.quiet, c.quiet);
    EXPECT_EQ(w.options.nr_thread, c.nr_thread);
    EXPECT_EQ(w.weights, c.weights);
  }
}

struct refused_case {
  const char* text;
  option_status status;
  const char* message;  // printed before the usage text
};

TEST(TrainingOptionWalk, RefusedTextsNameTheOptionAndTheValue) {
  const char* thread_rule = "a whole number from 1 to 1024\n";
  const std::vector<refused_case> cases = {
      // The classic refusals keep their messages.
      {"-e 0.5 -c", option_status::missing_value, ""},
      {"-x", option_status::missing_value, ""},
      {"-v 1", option_status::bad_fold_count, "n-fold cross validation: n must >= 2\n"},
      // Unknown options are named, and so is a value that is not a number,
      // whichever option it belongs to.
      {"-d 1", option_status::unknown_option, "Error: unknown option -d\n"},
      {"- 1", option_status::unknown_option, "Error: unknown option -\n"},
      {"-S 2", option_status::unknown_option, "Error: unknown option -S\n"},  // case counts
      {"-v x", option_status::not_a_number, "Error: -v x: the value is not a number\n"},
      {"-v nan", option_status::not_a_number, "Error: -v nan: the value is not a number\n"},
      {"-n four", option_status::not_a_number, "Error: -n four: the value is not a number\n"},
      {"-n nan", option_status::not_a_number, "Error: -n nan: the value is not a number\n"},
      {"-n -q", option_status::not_a_number,  // -n takes the next token
       "Error: -n -q: the value is not a number\n"},
      // Values that atoi and atof took as 0 or as their numeric prefix.
      {"-s abc", option_status::not_a_number, "Error: -s abc: the value is not a number\n"},
      {"-B abc", option_status::not_a_number, "Error: -B abc: the value is not a number\n"},
      {"-c 2x", option_status::not_a_number, "Error: -c 2x: the value is not a number\n"},
      {"-e -", option_status::not_a_number, "Error: -e -: the value is not a number\n"},
      {"-w1 two", option_status::not_a_number, "Error: -w1 two: the value is not a number\n"},
      {"-s 9 -p 0.1x", option_status::not_a_number, "Error: -p 0.1x: the value is not a number\n"},
      {"-wone 2", option_status::not_a_number,
       "Error: -wone 2: the class label one is not a number\n"},
      // Whole numbers beyond int, which atoi wrapped.
      {"-w99999999999 2", option_status::out_of_range,
       "Error: -w99999999999 2: the class label 99999999999 is outside the integer range\n"},
      {"-s 2147483648", option_status::out_of_range,
       "Error: -s 2147483648: the value is outside the integer range\n"},
      {"-v 1e10", option_status::out_of_range,
       "Error: -v 1e10: the value is outside the integer range\n"},
      {"-s nan", option_status::not_a_number, "Error: -s nan: the value is not a number\n"},
      // Whole numbers that atoi read by their leading digits (1e9 as 1, 0x10 as 0).
      {"-s 1e9", option_status::not_decimal,
       "Error: -s 1e9: the value must be written in plain decimal digits\n"},
      {"-v 1e9", option_status::not_decimal,
       "Error: -v 1e9: the value must be written in plain decimal digits\n"},
      {"-s 0x10", option_status::not_decimal,
       "Error: -s 0x10: the value must be written in plain decimal digits\n"},
      {"-w1e1 2", option_status::not_decimal,
       "Error: -w1e1 2: the class label 1e1 must be written in plain decimal digits\n"},
      // Every way a thread count can be wrong.
      {"-n", option_status::missing_value,
       "Error: -n needs a thread count, a whole number from 1 to 1024\n"},
      {"-n 0", option_status::bad_thread_count, nullptr},
      {"-n -2", option_status::bad_thread_count, nullptr},
      {"-n 2.5", option_status::bad_thread_count, nullptr},
      {"-n 1025", option_status::bad_thread_count, nullptr},
      {"-n 1e99", option_status::bad_thread_count, nullptr},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    walked w = walk_text(c.text);
    EXPECT_EQ(w.walk.status, c.status);
    if (c.status == option_status::bad_thread_count) {
      const std::string value = std::string(c.text).substr(3);
      EXPECT_EQ(w.message, "Error: -n " + value + ": the thread count must be " + thread_rule);
    } else if (c.message != nullptr) {
      EXPECT_EQ(w.message, c.message);
    }
  }
}

TEST(TrainingOptionWalk, AFailedWalkKeepsTheWeightPairsItReadForRelease) {
  std::vector<const char*> tokens = {"-w1", "2", "-w2", "3", "-s", "abc"};
  train_options options;
  set_default_options(&options);
  option_walk walk = walk_option_tokens(&options, front_end::kelp_train,
                                        static_cast<int>(tokens.size()), tokens.data());
  EXPECT_EQ(walk.status, option_status::not_a_number);
  EXPECT_EQ(options.params.weight_count, 2);
  EXPECT_EQ(options.params.solver_type, 2);  // a refused value leaves the field as it was
  release_params(&options.params);
}

TEST(TrainingOptionWalk, TheCallerGetsEveryTokenAfterTheOptions) {
  // kelp-train's command line: the file names follow the options, and a
  // value that begins with '-' is still a value.
  std::vector<const char*> tokens = {"-q", "-B", "-1", "-n", "3", "data.svm", "-c", "4"};
  train_options options;
  set_default_options(&options);
  option_walk walk = walk_option_tokens(&options, front_end::kelp_train,
                                        static_cast<int>(tokens.size()), tokens.data());
  EXPECT_EQ(walk.status, option_status::ok);
  EXPECT_EQ(walk.next, 5);
  EXPECT_EQ(options.bias, -1);
  EXPECT_EQ(options.params.C, 1);
  release_params(&options.params);
}

TEST(OptionText, AnyWhiteSpaceSeparatesTokens) {
  // Tabs and line feeds used to be part of a token: "-q\t-s\t1" was one
  // flag, -q, and trained type 2.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"-q\t-s\t1", {"-q", "-s", "1"}},
      {"\n -c 4\r\n-e\v0.5\f", {"-c", "4", "-e", "0.5"}},
      {" \t\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_at_white_space(c.first), c.second) << c.first;
  walked w = walk_text("-q\t-s\t1");
  EXPECT_EQ(w.walk.status, option_status::ok);
  EXPECT_TRUE(w.options.quiet);
  EXPECT_EQ(w.options.params.solver_type, 1);
}

// MATLAB's train takes no words after its options: the first one is named,
// with a pointer to -C's range form when it follows a bare -C. It reads
// kelp-train's -o and refuses it last, so a fault before it in the text is
// the one named, as it always was.
TEST(TrainingOptionWalk, TrainRefusesWordsAfterTheOptionsAndThenKelpTrainsO) {
  struct {
    const char* text;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"-C 4 -s 0 -q",
       "Error: 4 is not an option (options begin with '-'); -C takes a range only as low:high\n"},
      {"-C 4:8 -s 0 -q", nullptr},
      {"-s 0 -C", nullptr},
      {"Learner", "Error: Learner is not an option (options begin with '-')\n"},
      {"-s 0 xyz -c 5", "Error: xyz is not an option (options begin with '-')\n"},
      {"-q 1", "Error: 1 is not an option (options begin with '-')\n"},
      {"-c 2 -q -C x",
       "Error: x is not an option (options begin with '-'); -C takes a range only "
       "as low:high\n"},
      {"-C -q 4", "Error: 4 is not an option (options begin with '-')\n"},
      {"-o out.txt", "Error: unknown option -o\n"},
      {"-q -out a -o b", "Error: unknown option -o\n"},  // the last one
      {"-q -out a", "Error: unknown option -out\n"},
      {"-o out.txt xyz", "Error: xyz is not an option (options begin with '-')\n"},
      {"-o out.txt -v 1", "n-fold cross validation: n must >= 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> tokens = split_at_white_space(c.text);
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) pointers.push_back(token.c_str());
    train_options options;
    set_default_options(&options);
    const int count = static_cast<int>(pointers.size());
    option_walk walk = walk_option_tokens(&options, front_end::train, count, pointers.data());
    release_params(&options.params);
    EXPECT_EQ(walk.status == option_status::ok, c.message == nullptr);
    EXPECT_EQ(option_failure_text(walk), c.message == nullptr ? "" : c.message);
  }
}

TEST(TrainingOptionWalk, EveryKnownSolverTypeDefaultsToItsTolerance) {
  for (int type : all_solver_types()) {
    walked w = walk_text("-s " + std::to_string(type));
    EXPECT_EQ(w.options.params.eps, find_solver_kind(type)->default_eps) << "type " << type;
  }
}

TEST(NumberText, ExactNumberTextReadsBackAsTheSameValue) {
  const std::vector<std::pair<double, std::string>> cases = {
      {2147483648.0, "2147483648"}, {-0.5, "-0.5"},         {1e300, "1e+300"},   {0.1, "0.1"},
      {std::nan(""), "nan"},        {-std::nan(""), "nan"}, {-HUGE_VAL, "-inf"}, {100, "100"}};
  for (const auto& c : cases) EXPECT_EQ(exact_number_text(c.first), c.second);
  double third = 1.0 / 3;
  EXPECT_EQ(std::strtod(exact_number_text(third).c_str(), nullptr), third);
}

// -C takes its range only from a next token that is not an option and holds a
// ':', so a kelp-train file name after -C stays a file name.
TEST(TrainingOptionWalk, CostSearchTakesARangeOnlyWhenOneFollows) {
  struct {
    const char* text;
    int next;
    double low, high;  // 0: not given
    int folds;
  } cases[] = {
      {"-C", 1, 0, 0, 0},           {"-C data.svm", 1, 0, 0, 0},     {"-C 0.25:64", 2, 0.25, 64, 0},
      {"-C :64 -v 3", 4, 0, 64, 3}, {"-C 0.01: -q", 3, 0.01, 0, 0},  {"-C :", 2, 0, 0, 0},
      {"-C 2:2", 2, 2, 2, 0},       {"-C 0x10:1e3", 2, 16, 1000, 0}, {"-v 4 -C -c 3", 5, 0, 0, 4},
      {"-C 1:8 -C", 3, 0, 0, 0},  // a later -C starts over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    walked w = walk_text(c.text);
    ASSERT_EQ(w.walk.status, option_status::ok) << w.message;
    EXPECT_EQ(w.walk.next, c.next);
    EXPECT_TRUE(w.options.search_cost);
    EXPECT_EQ(w.options.search_low, c.low);
    EXPECT_EQ(w.options.search_high, c.high);
    EXPECT_EQ(w.options.cv_enabled, c.folds != 0);
    if (c.folds != 0) {
      EXPECT_EQ(w.options.fold_count, c.folds);
    }
  }
  EXPECT_FALSE(walk_text("-c 2").options.search_cost);
}

TEST(TrainingOptionWalk, BadCostRangesAreRefusedWithTheRule) {
  const char* rule =
      ": the cost range must be low:high with finite costs 0 < low <= high (either side may be "
      "left out)\n";
  struct {
    const char* text;
    option_status status;
  } cases[] = {
      {"-C 4:1", option_status::bad_cost_range},   {"-C 0:1", option_status::bad_cost_range},
      {"-C 1:0", option_status::bad_cost_range},   {"-C :-2", option_status::bad_cost_range},
      {"-C inf:", option_status::bad_cost_range},  {"-C 1:inf", option_status::bad_cost_range},
      {"-C nan:1", option_status::bad_cost_range}, {"-C a:1", option_status::not_a_number},
      {"-C 1:2:3", option_status::not_a_number},   {"-C 1:x", option_status::not_a_number},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("options '") + c.text + "'");
    walked w = walk_text(c.text);
    EXPECT_EQ(w.walk.status, c.status);
    if (c.status == option_status::bad_cost_range) {
      EXPECT_EQ(w.message, std::string("Error: ") + c.text + rule);
    } else {
      EXPECT_EQ(w.message, std::string("Error: ") + c.text + ": the value is not a number\n");
    }
  }
  // A search needs two folds at least, as -v always did.
  for (const char* text : {"-C -v 1", "-v 1 -C"}) {
    EXPECT_EQ(walk_text(text).message, "n-fold cross validation: n must >= 2\n") << text;
  }
}

// -o names kelp-train's file of out-of-fold results.
TEST(TrainingOptionWalk, ResultPathIsTheTokenAfterO) {
  walked w = walk_text("-v 5 -o results.txt data.svm");
  ASSERT_EQ(w.walk.status, option_status::ok);
  EXPECT_EQ(w.walk.next, 4);
  EXPECT_NE(w.options.result_path, nullptr);
  EXPECT_EQ(walk_text("-v 5").options.result_path, nullptr);
}

}  // namespace

// -p is read as any real option and remembered as given, since only the
// regression types take it; its value's rule is validate_params'.
TEST(TrainingOptionWalk, PSetsTheInsensitiveZoneAndSaysItWasGiven) {
  const struct {
    const char* text;
    double p;
    bool given;
    const char* invalid;  // validate_params' text, or nullptr
  } cases[] = {
      {"-s 9", 0.1, false, nullptr},
      {"-s 9 -p 0", 0, true, nullptr},
      {"-s 11 -p 2.5e-3", 2.5e-3, true, nullptr},
      {"-s 10 -p 1 -p 0.25", 0.25, true, nullptr},  // a later one overrides
      {"-s 9 -p -0.5", -0.5, true, "p < 0"},
      {"-s 9 -p -0", 0, true, nullptr},
      {"-s 9 -p nan", std::nan(""), true, "p is not a finite number"},
      {"-s 9 -p 1e999", not_given, true, "p is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> tokens = split_at_white_space(c.text);
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) pointers.push_back(token.c_str());
    for (front_end end : {front_end::train, front_end::kelp_train}) {
      train_options options;
      set_default_options(&options);
      ASSERT_EQ(
          walk_option_tokens(&options, end, static_cast<int>(pointers.size()), pointers.data())
              .status,
          option_status::ok);
      set_default_tolerance(&options);
      if (std::isnan(c.p))
        EXPECT_TRUE(std::isnan(options.params.p));
      else
        EXPECT_EQ(options.params.p, c.p);
      EXPECT_EQ(options.p_given, c.given);
      const char* invalid = validate_params(nullptr, &options.params);
      EXPECT_STREQ(invalid, c.invalid);
      release_params(&options.params);
    }
  }
}

// The options of one task given with a type of the other: each refused by
// name before any data are read, the first fault named; the rest of the
// checks follow as before. An unknown type is validate_params' to name.
TEST(TrainingChecks, OptionsOfTheOtherTaskAreRefusedBeforeTheData) {
  const struct {
    const char* text;
    const char* problem;  // training_options_problem's text, "" for none
  } cases[] = {
      {"-s 2 -p 0.5",
       "-p sets the epsilon of support vector regression (-s 9, 10 and 11) and does not apply to "
       "-s 2"},
      {"-s 0 -p 0.1",
       "-p sets the epsilon of support vector regression (-s 9, 10 and 11) and "
       "does not apply to -s 0"},  // the default value, given
      {"-p 0 -s 12", ""},          // no such type: validate_params says so
      {"-s 9 -w1 2",
       "-w1 weights the cost of a class and does not apply to -s 9, a regression "
       "type"},
      {"-s 11 -w-1 0.5 -w2 3",
       "-w-1 weights the cost of a class and does not apply to -s 11, a "
       "regression type"},
      {"-s 10 -b 1",
       "-b 1 trains a model for probability estimates and does not apply to -s 10, a regression "
       "type"},
      {"-s 9 -b 1 -v 5",  // the task's refusal first
       "-b 1 trains a model for probability estimates and does not apply to -s 9, a regression "
       "type"},
      {"-s 9 -N",
       "class names label classes and do not apply to -s 9, a regression type, whose "
       "targets are real numbers"},
      {"-s 9 -p 0 -B 1 -v 3 -C -n 2 -q", ""},
      {"-s 1 -N -w1 2 -b 1", ""},
      {"-s 9 -B nan", "bias nan is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> tokens = split_at_white_space(c.text);
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) pointers.push_back(token.c_str());
    train_options options;
    set_default_options(&options);
    ASSERT_EQ(walk_option_tokens(&options, front_end::kelp_train, static_cast<int>(pointers.size()),
                                 pointers.data())
                  .status,
              option_status::ok);
    EXPECT_EQ(training_options_problem(options), c.problem);
    release_params(&options.params);
  }
}
