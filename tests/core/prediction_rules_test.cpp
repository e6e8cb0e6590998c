// The prediction rules both front ends share: the option walk of predict and
// kelp-predict, fitting a test instance to a model, and the two accuracy
// roundings.
#include "core/prediction_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/solver_types.h"

namespace {

struct predict_case {
  front_end end;
  const char* text;
  option_status status;
  int next, probability, decision, nr_thread;
  const char* message;  // option_failure_text
};

TEST(PredictionOptionWalk, EachFrontEndTakesItsLettersAndRefusesTheRest) {
  const std::vector<predict_case> cases = {
      {front_end::predict, "", option_status::ok, 0, 0, 0, 0, ""},
      {front_end::predict, "-b 1", option_status::ok, 2, 1, 0, 0, ""},
      {front_end::predict, "-bx 1 -b 0", option_status::ok, 4, 0, 0, 0,
       ""},                                                               // a later -b overrides
      {front_end::predict, "-b 2.9", option_status::ok, 2, 2, 0, 0, ""},  // truncated as atoi did
      {front_end::predict, "-b 1 file", option_status::not_an_option, 2, 1, 0, 0,
       "Error: file is not an option (options begin with '-')\n"},
      {front_end::predict, "-b", option_status::missing_value, 0, 0, 0, 0, ""},
      {front_end::predict, "-d 1", option_status::unknown_option, 2, 0, 0, 0,
       "Error: unknown option -d\n"},
      {front_end::predict, "-n 2", option_status::unknown_option, 2, 0, 0, 0,
       "Error: unknown option -n\n"},
      {front_end::predict, "- 1", option_status::unknown_option, 2, 0, 0, 0,
       "Error: unknown option -\n"},
      {front_end::predict, "-b abc", option_status::not_a_number, 2, 0, 0, 0,
       "Error: -b abc: the value is not a number\n"},
      {front_end::predict, "-b 1e10", option_status::out_of_range, 2, 0, 0, 0,
       "Error: -b 1e10: the value is outside the integer range\n"},
      {front_end::kelp_predict, "-d 1 -n 4 t.svm m.model out", option_status::ok, 4, 0, 1, 4, ""},
      {front_end::kelp_predict, "-b 1 -d 1 -d 0", option_status::ok, 6, 1, 0, 0,
       ""},  // -d 0 takes it back
      {front_end::kelp_predict, "-d 1 -b 1", option_status::conflicting_options, 4, 1, 1, 0,
       "Error: -d 1: decision values and probabilities cannot be written together\n"},
      {front_end::kelp_predict, "-n 0", option_status::bad_thread_count, 2, 0, 0, 0,
       "Error: -n 0: the thread count must be a whole number from 1 to 1024\n"},
      {front_end::kelp_predict, "-n x", option_status::not_a_number, 2, 0, 0, 0,
       "Error: -n x: the value is not a number\n"},
      {front_end::kelp_predict, "-n", option_status::missing_value, 0, 0, 0, 0,
       "Error: -n needs a thread count, a whole number from 1 to 1024\n"},
  };
  for (const predict_case& c : cases) {
    SCOPED_TRACE(std::string(c.end == front_end::predict ? "predict" : "kelp-predict") + ": '" +
                 c.text + "'");
    std::vector<std::string> tokens = split_at_white_space(c.text);
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) pointers.push_back(token.c_str());
    predict_options options;
    set_default_predict_options(&options);
    option_walk walk = walk_predict_option_tokens(
        &options, c.end, static_cast<int>(pointers.size()), pointers.data());
    EXPECT_EQ(walk.status, c.status);
    EXPECT_EQ(walk.next, c.next);
    EXPECT_EQ(option_failure_text(walk), c.message);
    if (c.status == option_status::ok || c.status == option_status::conflicting_options ||
        c.status == option_status::not_an_option) {
      EXPECT_EQ(options.probability, c.probability);
      EXPECT_EQ(options.decision, c.decision);
      EXPECT_EQ(options.nr_thread, c.nr_thread);
    }
  }
}

std::vector<feature_entry> entries(const feature_entry* begin, const feature_entry* end) {
  return std::vector<feature_entry>(begin, end);
}

bool same(const std::vector<feature_entry>& a, const std::vector<feature_entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].index != b[k].index) return false;
    if (a[k].index != -1 && a[k].value != b[k].value) return false;
  }
  return true;
}

// A model of 3 features: features 4 and 9 of a longer test vocabulary are
// dropped, and the bias goes at 4 (the model's bias weight), not after the
// instance's own largest feature.
TEST(RowFitting, FeaturesBeyondTheModelAreDroppedAndTheBiasTakesNrFeaturePlusOne) {
  struct fit_case {
    const char* name;
    row_fit fit;
    std::vector<feature_entry> row;  // ended by -1
    std::vector<feature_entry> fitted;
  };
  const std::vector<fit_case> cases = {
      {"longer row, bias",
       {3, 0.5},
       {{1, 1}, {3, 2}, {4, 7}, {9, 8}, {-1, 0}},
       {{1, 1}, {3, 2}, {4, 0.5}, {-1, 0}}},
      {"shorter row, bias", {3, 1}, {{2, -1}, {-1, 0}}, {{2, -1}, {4, 1}, {-1, 0}}},
      {"no bias", {3, -1}, {{1, 1}, {5, 2}, {-1, 0}}, {{1, 1}, {-1, 0}}},
      {"empty row", {3, 2}, {{-1, 0}}, {{4, 2}, {-1, 0}}},
      {"model without features", {0, 1}, {{1, 3}, {-1, 0}}, {{1, 1}, {-1, 0}}},
  };
  for (const fit_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stored = c.row.size() - 1;
    std::vector<feature_entry> out(fitted_row_capacity(stored, c.fit));
    feature_entry* end = fit_row(c.fit, c.row.data(), out.data());
    ASSERT_LE(static_cast<std::size_t>(end - out.data()), out.size());
    EXPECT_TRUE(same(entries(out.data(), end), c.fitted));

    // The same instance as a sparse column: 0-based rows and values.
    std::vector<std::size_t> rows;
    std::vector<double> values;
    for (std::size_t k = 0; k < stored; ++k) {
      rows.push_back(static_cast<std::size_t>(c.row[k].index - 1));
      values.push_back(c.row[k].value);
    }
    std::vector<feature_entry> column_out(fitted_row_capacity(stored, c.fit));
    feature_entry* column_end =
        fit_sparse_column(c.fit, rows.data(), values.data(), stored, column_out.data());
    EXPECT_TRUE(same(entries(column_out.data(), column_end), c.fitted));
  }
}

TEST(RowFitting, RowCapacityIsBoundedByTheInstanceNotByAHugeNrFeature) {
  // A model struct may claim 2^31 - 2 features without a weight to show for
  // them: a row is still sized by what the instance stores.
  EXPECT_EQ(fitted_row_capacity(3, row_fit{2147483646, 1}), 5u);
  EXPECT_EQ(fitted_row_capacity(30, row_fit{4, 1}), 6u);
  EXPECT_EQ(fitted_row_capacity(30, row_fit{-5, 1}), 2u);
}

// kelp-predict -d 1 and kelp-train -o share this layout; each score must read
// back as the same double.
TEST(ScoreFile, HeaderNamesTheColumnsAndScoresReadBackExactly) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int labels[] = {3, -1, 7};
  const double scores[] = {0.1, -1.0 / 3, -HUGE_VAL};
  write_score_header(file, labels, 3);
  write_score_line(file, -1, scores, 3);
  write_score_header(file, labels, 1);  // a two-class model: the first label's score
  write_score_line(file, 3, scores, 1);
  std::rewind(file);
  char text[256] = {};
  std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, length),
            "labels 3 -1 7\n-1 0.10000000000000001 -0.33333333333333331 -inf\nlabels 3\n3 "
            "0.10000000000000001\n");
  EXPECT_EQ(std::strtod("-0.33333333333333331", nullptr), -1.0 / 3);
}

// A names model's files give names where labels stand; a name that is not one
// field of a line split at blanks is quoted as CSV quotes it.
TEST(ScoreFile, NamesStandForLabelsQuotedWhereTheyAreNotOneField) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"setosa", "setosa"},
      {"a\"b", "a\"b"},
      {"-1", "-1"},
      {"", "\"\""},
      {"in side", "\"in side\""},
      {"\ttab", "\"\ttab\""},
      {"\"q\"", "\"\"\"q\"\"\""},
      {"tail ", "\"tail \""},
  };
  for (const auto& c : cases) EXPECT_EQ(score_file_name(c.name), c.written) << c.name;

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const double scores[] = {0.5, -2};
  write_score_header(file, std::vector<std::string>{"in side", "b"});
  write_score_line(file, std::string("b"), scores, 2);
  std::rewind(file);
  char text[256] = {};
  std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, length), "labels \"in side\" b\nb 0.5 -2\n");
}

TEST(Probabilities, OnlyTheLogisticTypesHaveThem) {
  for (int type : all_solver_types()) {
    classifier model{};
    model.params.solver_type = type;
    const char* refusal = probability_refusal(&model);
    if (find_solver_kind(type)->probabilities) {
      EXPECT_EQ(refusal, nullptr);
    } else {
      ASSERT_NE(refusal, nullptr) << "type " << type;
      EXPECT_STREQ(refusal, "probability output is only supported for logistic regression\n");
    }
  }
}

TEST(Accuracy, EachFrontEndKeepsItsRounding) {
  // 1/3: dividing first and multiplying first differ in the last bit.
  EXPECT_EQ(prediction_accuracy(1, 3), 1.0 / 3 * 100);
  int labels[] = {1, 2, 3};
  int predicted[] = {1, 1, 1};
  sample_set set{3, 1, labels, nullptr, -1};
  EXPECT_EQ(cross_validation_accuracy(&set, predicted), 100.0 / 3);
  EXPECT_NE(100.0 / 3, 1.0 / 3 * 100);
  EXPECT_TRUE(std::isnan(prediction_accuracy(0, 0)));
  EXPECT_EQ(cross_validation_accuracy_line(87.5), "Cross Validation Accuracy = 87.5%\n");
}

}  // namespace
