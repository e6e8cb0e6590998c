#include "core/classifier_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_check.h"
#include "core/owned.h"
#include "support/capture_output.h"
#include "support/model_data.h"
#include "support/scratch_folder.h"
#include "support/solver_types.h"

namespace {

int weight_count(const classifier& model) {
  return weight_rows(model.nr_feature, model.bias) *
         weight_columns(model.nr_class, model.params.solver_type);
}

// "%.16g" keeps 16 significant digits: the rounding is at most half a unit of
// the 16th digit (relative 5e-16) and reading adds half an ulp (1.1e-16).
bool same_to_16_digits(double written, double read) {
  if (written == read) return true;
  if (std::isnan(written)) return std::isnan(read);
  return std::fabs(written - read) <=
         1e-15 * std::fabs(written) + std::numeric_limits<double>::denorm_min();
}

void expect_same_model(const classifier& expected, const classifier& got, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.params.solver_type, expected.params.solver_type);
  EXPECT_EQ(got.nr_class, expected.nr_class);
  EXPECT_EQ(got.nr_feature, expected.nr_feature);
  EXPECT_TRUE(same_to_16_digits(expected.bias, got.bias)) << expected.bias << " " << got.bias;
  ASSERT_TRUE(got.label != nullptr || got.nr_class == 0);
  for (int k = 0; k < expected.nr_class; ++k) EXPECT_EQ(got.label[k], expected.label[k]) << k;
  ASSERT_EQ(weight_count(got), weight_count(expected));
  for (int i = 0; i < weight_count(expected); ++i)
    EXPECT_TRUE(same_to_16_digits(expected.w[i], got.w[i]))
        << "weight " << i << ": " << expected.w[i] << " read as " << got.w[i];
}

// The model of the nine-line example: two-class L2_LR, labels 1 and -1, two
// features, bias 1.
classifier_ptr example_model() {
  return make_classifier(L2_LR, {1, -1}, 2, 1, {0.5, -0.25, 0.125});
}
// The model gets these names, one per class in label order.
void give_names(classifier* model, const std::vector<std::string>& names) {
  model->class_names = static_cast<char**>(std::malloc(names.size() * sizeof(char*) + 1));
  for (std::size_t k = 0; k < names.size(); ++k) model->class_names[k] = strdup(names[k].c_str());
}

std::vector<std::string> names_of(const classifier& model) {
  if (model.class_names == nullptr) return {};
  return std::vector<std::string>(model.class_names, model.class_names + model.nr_class);
}

const char* const example_text =
    "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\nw\n0.5 \n-0.25 \n0.125 \n";

class classifier_file : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return scratch_.path(name); }
  std::string contents(const std::string& file) const { return file_contents(file); }

  // Writes text as a model file and reads it back, capturing standard error.
  classifier_ptr read_text(const std::string& text, std::string* errors) {
    const std::string file = path("model");
    std::ofstream(file, std::ios::binary) << text;
    captured_stream stderr_capture(captured_stream::standard_error);
    classifier_ptr model(read_classifier_file(file.c_str()));
    *errors = stderr_capture.finish();
    return model;
  }

  classifier_ptr round_trip(const classifier& model, std::string* errors) {
    const std::string file = path("round_trip");
    EXPECT_EQ(write_classifier_file(file.c_str(), &model), 0);
    return read_text(contents(file), errors);
  }

 protected:
  scratch_folder scratch_{"kelp_classifier_file"};
  const std::string directory_ = scratch_.name();
};

TEST_F(classifier_file, WritesTheDocumentedLinesByteForByte) {
  struct {
    const char* what;
    classifier_ptr model;
    const char* text;
  } cases[] = {
      {"two-class L2_LR with bias", example_model(), example_text},
      // No bias column: two weight lines of three columns, feature by feature.
      {"three-class L2_LS without bias",
       make_classifier(L2_LS, {3, 1, 2}, 2, -1, {1, 2, 3, 4, 5, 6.5}),
       "solver_type L2_LS\nnr_class 3\nlabel 3 1 2\nnr_feature 2\nbias -1\nw\n1 2 3 \n4 5 6.5 \n"},
      // Crammer-Singer keeps one column per class even for two classes.
      {"two-class MCSVM_CS", make_classifier(MCSVM_CS, {2, 4}, 1, 0, {0.1, -0.1, 1e-300, 2.5e+300}),
       "solver_type MCSVM_CS\nnr_class 2\nlabel 2 4\nnr_feature 1\nbias 0\nw\n"
       "0.1 -0.1 \n1e-300 2.5e+300 \n"},
      {"sixteen digits", make_classifier(L2LOSS_SVM, {1, 2}, 1, -1, {1.0 / 3}),
       "solver_type L2LOSS_SVM\nnr_class 2\nlabel 1 2\nnr_feature 1\nbias -1\nw\n"
       "0.3333333333333333 \n"},
  };
  for (const auto& c : cases) {
    const std::string file = path("written");
    ASSERT_EQ(write_classifier_file(file.c_str(), c.model.get()), 0) << c.what;
    EXPECT_EQ(contents(file), c.text) << c.what;
  }
}

// A calibrated model (-b 1) adds its two sigmoid lines before w, in %.17g so
// that the probabilities read back are the ones it gave.
TEST_F(classifier_file, SigmoidsAreWrittenBeforeTheWeightsAndReadBackExactly) {
  classifier_ptr two = make_classifier(L2LOSS_SVM, {1, 2}, 1, -1, {0.5});
  two->sigmoid = allocate_array<double>(2);
  two->sigmoid[0] = -1.0 / 3;
  two->sigmoid[1] = 0.25;
  const std::string file = path("calibrated");
  ASSERT_EQ(write_classifier_file(file.c_str(), two.get()), 0);
  EXPECT_EQ(contents(file),
            "solver_type L2LOSS_SVM\nnr_class 2\nlabel 1 2\nnr_feature 1\nbias -1\n"
            "sigmoid_a -0.33333333333333331\nsigmoid_b 0.25\nw\n0.5 \n");

  classifier_ptr three = make_classifier(MCSVM_CS, {3, 1, 2}, 1, 1, {1, 2, 3, 4, 5, 6});
  three->sigmoid = allocate_array<double>(6);
  for (int i = 0; i < 6; ++i) three->sigmoid[i] = (i % 2 == 0 ? -1 : 1) * std::exp(i - 2.5);
  for (const classifier* model : {two.get(), three.get()}) {
    std::string errors;
    classifier_ptr read = round_trip(*model, &errors);
    ASSERT_NE(read, nullptr) << errors;
    expect_same_model(*model, *read, "calibrated");
    const int columns = weight_columns(model->nr_class, model->params.solver_type);
    ASSERT_NE(read->sigmoid, nullptr);
    EXPECT_EQ(std::vector<double>(read->sigmoid, read->sigmoid + 2 * columns),
              std::vector<double>(model->sigmoid, model->sigmoid + 2 * columns));
  }
  // Any place in the header once the type and the class count are known.
  std::string errors;
  classifier_ptr moved = read_text(
      "nr_class 2\nsolver_type L2LOSS_SVM\nsigmoid_b 0.25\nlabel 1 2\nsigmoid_a -2\n"
      "nr_feature 1\nbias -1\nw\n0.5 \n",
      &errors);
  ASSERT_NE(moved, nullptr) << errors;
  ASSERT_NE(moved->sigmoid, nullptr);
  EXPECT_EQ(moved->sigmoid[0], -2);
  EXPECT_EQ(moved->sigmoid[1], 0.25);
  // An old model has none.
  classifier_ptr old_model = read_text(example_text, &errors);
  ASSERT_NE(old_model, nullptr);
  EXPECT_EQ(old_model->sigmoid, nullptr);
}

TEST_F(classifier_file, RoundTripKeepsHeaderAndWeightsForEverySolverType) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> weight(-1e3, 1e3);
  const std::vector<std::vector<int>> label_sets = {{1, -1}, {5, -2, 9}};
  const int nr_feature = 4;
  for (int type : all_solver_types()) {
    for (const auto& labels : label_sets) {
      for (double bias : {1.0, 0.7071067811865476, -1.0}) {
        classifier shape{};
        shape.params.solver_type = type;
        shape.nr_class = static_cast<int>(labels.size());
        shape.nr_feature = nr_feature;
        shape.bias = bias;
        std::vector<double> w(weight_count(shape));
        for (double& value : w) value = weight(random);  // 17 significant digits
        w[0] = -0.0;
        w[1] = 1e-310;  // subnormal
        classifier_ptr model = make_classifier(type, labels, nr_feature, bias, w);
        const std::string what = std::string(find_solver_kind(type)->name) + ", " +
                                 std::to_string(labels.size()) + " classes, bias " +
                                 std::to_string(bias);
        std::string errors;
        classifier_ptr read = round_trip(*model, &errors);
        ASSERT_NE(read, nullptr) << what << ": " << errors;
        EXPECT_EQ(errors, "") << what;
        expect_same_model(*model, *read, what);
        // Only solver_type of the parameters is stored.
        EXPECT_EQ(read->params.eps, 0);
        EXPECT_EQ(read->params.C, 0);
        EXPECT_EQ(read->params.weight_count, 0);
        EXPECT_EQ(read->params.weight_labels, nullptr);
        EXPECT_EQ(read->params.weights, nullptr);
      }
    }
  }
}

// train makes a model without classes from data without instances; the reader
// refused the "nr_class 0" and empty label line the writer gives it.
TEST_F(classifier_file, ModelWithoutClassesReadsBack) {
  for (double bias : {-1.0, 1.0}) {
    classifier_ptr model = make_classifier(L2LOSS_SVM, {}, 3, bias, {});
    const std::string file = path("no_classes");
    ASSERT_EQ(write_classifier_file(file.c_str(), model.get()), 0);
    const std::string rows = bias < 0 ? "\n\n\n" : "\n\n\n\n";
    EXPECT_EQ(contents(file), "solver_type L2LOSS_SVM\nnr_class 0\nlabel\nnr_feature 3\nbias " +
                                  std::string(bias < 0 ? "-1" : "1") + "\nw\n" + rows);
    std::string errors;
    classifier_ptr read = round_trip(*model, &errors);
    ASSERT_NE(read, nullptr) << errors;
    expect_same_model(*model, *read, "bias " + std::to_string(bias));
  }
}

// A regression model has no classes: its file has no class lines, and it
// reads back as train makes it (nr_class 0, no label array, one column),
// weights to 16 digits, for every regression type with and without bias.
TEST_F(classifier_file, RegressionModelHasNoClassLinesAndReadsBack) {
  classifier_ptr model = make_regression_model(L2R_L2LOSS_SVR, 2, 1, {0.5, -1.0 / 3, 2.5e-300});
  const std::string file = path("regression");
  ASSERT_EQ(write_classifier_file(file.c_str(), model.get()), 0);
  EXPECT_EQ(contents(file),
            "solver_type L2R_L2LOSS_SVR\nnr_feature 2\nbias 1\nw\n0.5 \n-0.3333333333333333 \n"
            "2.5e-300 \n");
  for (int type : regression_solver_types()) {
    for (double bias : {1.0, -1.0}) {
      const std::vector<double> w = {-0.0, 1e-310, 123.456789012345678, bias < 0 ? 7 : -7.5};
      classifier_ptr written = make_regression_model(type, bias < 0 ? 4 : 3, bias, w);
      std::string errors;
      classifier_ptr read = round_trip(*written, &errors);
      const std::string what =
          std::string(find_solver_kind(type)->name) + " bias " + std::to_string(bias);
      ASSERT_NE(read, nullptr) << what << ": " << errors;
      expect_same_model(*written, *read, what);
      EXPECT_EQ(read->label, nullptr) << what;
      EXPECT_EQ(weight_count(*read), 4) << what;
    }
  }
}

// A file of the other kind, by hand: class lines in a regression file (a
// later solver_type may make them so), or none in a classification file.
// The writer refuses a regression model with what its file cannot hold.
TEST_F(classifier_file, RegressionFileWithClassesAndClassificationFileWithoutAreRefused) {
  const std::string tail = "nr_feature 1\nbias -1\nw\n0.5 \n";
  struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"solver_type L2R_L1LOSS_SVR_DUAL\nnr_class 2\nlabel 1 -1\n" + tail,
       "model file of regression type L2R_L1LOSS_SVR_DUAL has a nr_class line\n"},
      {"solver_type L2R_L2LOSS_SVR\nnr_class 0\n" + tail,
       "model file of regression type L2R_L2LOSS_SVR has a nr_class line\n"},
      {"nr_class 2\nlabel 1 -1\nsolver_type L2_LR\nsolver_type L2R_L2LOSS_SVR_DUAL\n" + tail,
       "model file of regression type L2R_L2LOSS_SVR_DUAL has a nr_class line\n"},
      {"solver_type L2_LR\n" + tail, "model file lacks nr_class before w\n"},
      {"solver_type L2R_L2LOSS_SVR\nsolver_type L2LOSS_SVM\n" + tail,
       "model file lacks nr_class before w\n"},
  };
  for (const auto& c : cases) {
    std::string errors;
    EXPECT_EQ(read_text(c.text, &errors), nullptr) << c.text;
    EXPECT_EQ(errors, c.message) << c.text;
  }

  const std::string file = path("kept");
  std::ofstream(file) << "old";
  classifier_ptr with_labels = make_classifier(L2R_L2LOSS_SVR, {1, -1}, 1, -1, {0.5});
  classifier_ptr with_sigmoid = make_regression_model(L2R_L2LOSS_SVR, 1, -1, {0.5});
  with_sigmoid->sigmoid = allocate_array<double>(2);
  with_sigmoid->sigmoid[0] = -1;
  with_sigmoid->sigmoid[1] = 0;
  for (const classifier* model : {with_labels.get(), with_sigmoid.get()}) {
    std::string reason;
    EXPECT_EQ(write_classifier_file(file.c_str(), model, &reason), -1);
    EXPECT_EQ(reason,
              "the model is of a regression type but has classes, which its file cannot hold");
    EXPECT_EQ(contents(file), "old");
  }
}

// Prediction numbers the bias feature nr_feature + 1: every int feature
// number is free to a model without bias, all but the last to one with.
TEST_F(classifier_file, ModelWithoutClassesMayClaimEveryFeatureNumberTheBiasLeaves) {
  for (const char* tail :
       {"nr_feature 2147483647\nbias -1\nw\n", "nr_feature 2147483646\nbias 1\nw\n"}) {
    std::string errors;
    classifier_ptr read =
        read_text(std::string("solver_type L2_LR\nnr_class 0\nlabel\n") + tail, &errors);
    ASSERT_NE(read, nullptr) << tail << errors;
    EXPECT_EQ(weight_count(*read), 0);
  }
}

TEST_F(classifier_file, ReadsKeysInAnyOrderAndWeightsSpreadOverLinesInAnyWay) {
  const char* const texts[] = {
      example_text,
      "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\nw\n0.5 -0.25 0.125\n",
      "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\nw 0.5\n\n\t-0.25\n\n  "
      "0.125\n",
      // Blank lines and spaces after the block are white space like any other.
      "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\nw\n0.5 \n-0.25 \n0.125 \n"
      "\n \t\n\n   ",
      "solver_type L2_LR\r\nnr_class 2\r\nlabel 1 -1\r\nnr_feature 2\r\nbias 1\r\nw\r\n"
      "0.5 \r\n-0.25 \r\n0.125 \r\n",
      "bias 1\nnr_feature 2\nnr_class 2\nlabel\n1\n-1\nsolver_type L2_LR\nw\n5e-1 -2.5E-1 0.125\n",
      // A later line overrides an earlier one; the label line uses the nr_class before it.
      "solver_type MCSVM_CS\nnr_class 3\nlabel 7 8 9\nnr_class 2\nlabel 1 -1\nbias -1\n"
      "nr_feature 9\nsolver_type L2_LR\nnr_feature 2\nbias 1\nw\n0.5 -0.25 0.125\n",
  };
  classifier_ptr expected = example_model();
  for (const char* text : texts) {
    std::string errors;
    classifier_ptr read = read_text(text, &errors);
    ASSERT_NE(read, nullptr) << text << "\n" << errors;
    EXPECT_EQ(errors, "") << text;
    expect_same_model(*expected, *read, text);
  }
}

TEST_F(classifier_file, MalformedFilesGiveNoneWithOneMessage) {
  const std::string header = "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\n";
  const std::string weights = "w\n0.5 \n-0.25 \n0.125 \n";
  const std::string long_word(100, 'k');
  struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"solver_type l2_lr\nnr_class 2\n", "unknown solver type.\n"},
      {"eps 0.1\n" + header + weights, "unknown text in model file: [eps]\n"},
      // The word buffer holds 80 characters: a longer word comes in pieces.
      {long_word + "\n", "unknown text in model file: [" + long_word.substr(0, 80) + "]\n"},
      // End of file inside the header ends the loop instead of re-reading the last word.
      {"", "model file ends before the weight block\n"},
      {"solver_type L2_LR\nnr_class 2\n", "model file ends before the weight block\n"},
      {"solver_type", "model file ends before the value of solver_type\n"},
      {"solver_type L2_LR\nbias\n", "model file ends before the value of bias\n"},
      {"nr_class 3\nlabel 1 2", "model file ends after 2 of 3 labels\n"},
      // Values are whole words: "%d" alone would read 2 from "2x" and wrap 2^32 + 2 to 2.
      {"nr_class two\n", "invalid value of nr_class in model file: [two]\n"},
      {"nr_class 2x\n", "invalid value of nr_class in model file: [2x]\n"},
      {"nr_class 4294967298\n", "nr_class out of range in model file: [4294967298]\n"},
      {"nr_class -3\n", "nr_class out of range in model file: [-3]\n"},
      {"nr_feature -1\n", "nr_feature out of range in model file: [-1]\n"},
      {"bias one\n", "invalid value of bias in model file: [one]\n"},
      {"nr_class 2\nlabel 1 x\n", "invalid value of label in model file: [x]\n"},
      {"nr_class 2\nlabel 1 -2147483649\n", "label out of range in model file: [-2147483649]\n"},
      // Without nr_class the label line would allocate and read an unset count.
      {"label 1 -1\nnr_class 2\n", "label line before nr_class in model file\n"},
      // A label array of 2 under nr_class 3 would be read past its end later on.
      {"solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_class 3\nnr_feature 2\nbias 1\n" + weights,
       "model file has 2 labels for nr_class 3\n"},
      {header + "w\n0.5 \n-0.25 \n", "model file ends after 2 of 3 weights\n"},
      {header + "w\n0.5 abc 0.125\n", "invalid weight 2 of 3 in model file\n"},
      // n x columns must stay within int: bias row on INT_MAX features, or 2 columns.
      {"solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2147483647\nbias 1\nw\n",
       "model file weight matrix too large: 2147483648 rows x 1 columns\n"},
      {"solver_type MCSVM_CS\nnr_class 2\nlabel 1 -1\nnr_feature 1500000000\nbias -1\nw\n",
       "model file weight matrix too large: 1500000000 rows x 2 columns\n"},
      // The largest accepted matrix, claimed by a short file: fails at the end of
      // the file, having allocated only for what was there.
      {"solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2147483647\nbias -1\nw\n1 2\n",
       "model file ends after 2 of 2147483647 weights\n"},
      // Without classes there are no weights, but prediction still numbers the
      // bias feature nr_feature + 1, which overflowed int.
      {"solver_type L2_LR\nnr_class 0\nlabel\nnr_feature 2147483647\nbias 1\nw\n",
       "nr_feature 2147483647 leaves no room for the bias feature (bias 1) in model file\n"},
      {"solver_type L2_LR\nnr_class 0\nlabel\nbias 0\nnr_feature 2147483647\nw\n",
       "nr_feature 2147483647 leaves no room for the bias feature (bias 0) in model file\n"},
      // A names block: its count is nr_class's, so it needs nr_class before it.
      {"class_names\na\nb\nnr_class 2\n", "class_names line before nr_class in model file\n"},
      {"nr_class 3\nlabel 1 2 3\nclass_names\na\nb\n",
       "model file ends after 2 of 3 class names\n"},
      {"nr_class 2\nclass_names", "model file ends after class_names\n"},
      {"nr_class 2\nclass_names a\nb\n", "text after class_names in model file: [a]\n"},
      {"solver_type L2_LR\nnr_class 2\nlabel 1 -1\nclass_names\na\nb\nnr_class 3\n"
       "label 1 -1 2\nnr_feature 2\nbias 1\n" +
           weights,
       "model file has 2 class names for nr_class 3\n"},
      {"nr_class 3\nclass_names\na\nb\na\n", "class name [a] appears twice in model file\n"},
      // Names the writer could not write back as they were read.
      {std::string("nr_class 2\nclass_names\na\0b\nc\n", 29),
       "class name 1 in model file holds a NUL byte\n"},
      {"nr_class 2\nclass_names\na\nb\rc\n",
       "class name 2 in model file holds a line break; class names are one line of text each\n"},
      // Sigmoids pair with columns: their count must be the final column count.
      {"solver_type L2LOSS_SVM\nsigmoid_a -1\n",
       "sigmoid_a line before nr_class and "
       "solver_type in model file\n"},
      {"solver_type L2LOSS_SVM\nnr_class 3\nsigmoid_b 1 x\n",
       "invalid value of sigmoid_b in model file: [x]\n"},
      {"solver_type L2LOSS_SVM\nnr_class 3\nsigmoid_a 1 2",
       "model file ends after 2 of 3 values "
       "of sigmoid_a\n"},
      {"solver_type L2LOSS_SVM\n" + header.substr(18) + "sigmoid_a -1\n" + weights,
       "model file has sigmoid_a without sigmoid_b\n"},
      {"solver_type L2LOSS_SVM\nnr_class 3\nsigmoid_a 1 2 3\nsigmoid_b 1 2 3\n" +
           header.substr(18) + weights,
       "model file has 3 values of sigmoid_a for 1 weight columns\n"},
  };
  // The largest matrix must not meet the physical-memory refusal on a small machine.
  scoped_physical_memory large_machine(std::uint64_t{1} << 40);
  for (const auto& c : cases) {
    std::string errors;
    classifier_ptr read = read_text(c.text, &errors);
    EXPECT_EQ(read, nullptr) << c.text;
    EXPECT_EQ(errors, c.message) << c.text;
  }
}

// A model file may claim more weights than the machine holds; read in full it
// would fail only after gigabytes, so it is refused before the first weight.
TEST_F(classifier_file, WeightsBeyondThePhysicalMemoryAreRefusedBeforeReading) {
  scoped_physical_memory machine(1 << 20);
  const std::string text =
      "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 200000\nbias -1\nw\n1 2\n";
  std::string errors;
  EXPECT_EQ(read_text(text, &errors), nullptr);
  EXPECT_EQ(errors,
            "the weights of a model of 200000 features need 1.5 MiB, more than the 1.0 MiB of "
            "physical memory\n");
}

// The variant with an error text prints nothing and names the file and the
// line the reader stopped on: the failing word's, or for a file that ended
// early its last line with text.
TEST_F(classifier_file, ErrorTextNamesFileAndLine) {
  const std::string header = "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\n";
  struct {
    std::string text;
    std::string message;  // after "<path>:"
  } cases[] = {
      {"solver_type L2_LR\n\neps 0.1\n", "3: unknown text in model file: [eps]"},
      {"nr_class 2\nlabel 1 x\n", "2: invalid value of label in model file: [x]"},
      {header + "w\n0.5 \n-0.25 \n\n\n", "8: model file ends after 2 of 3 weights"},
      {header + "w\n0.5 \n\n  abc 0.125\n", "9: invalid weight 2 of 3 in model file"},
      {"", "1: model file ends before the weight block"},
  };
  const std::string file = path("model");
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.text;
    captured_stream stderr_capture(captured_stream::standard_error);
    std::string error;
    EXPECT_EQ(read_classifier_file(file.c_str(), &error), nullptr) << c.text;
    EXPECT_EQ(stderr_capture.finish(), "");
    EXPECT_EQ(error, file + ":" + c.message) << c.text;
  }
  std::string error;
  classifier_ptr read(read_classifier_file(path("absent").c_str(), &error));
  EXPECT_EQ(error, path("absent") + ": cannot open: No such file or directory");
  read.reset(read_classifier_file(directory_.c_str(), &error));
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(error, directory_ + ": cannot read: Is a directory");
  std::ofstream(file, std::ios::binary) << example_text;
  read.reset(read_classifier_file(file.c_str(), &error));
  ASSERT_NE(read, nullptr) << error;
  EXPECT_EQ(error, "");
  expect_same_model(*example_model(), *read, "example");
}

// A model cut short (head -c -10) read back with a changed last weight, and
// one followed by junk or by a second model read back as the first: the
// writer's last line end, then white space alone, is what marks a whole file.
TEST_F(classifier_file, WeightBlockMustEndAtALineEndFollowedByWhiteSpaceOnly) {
  const std::string whole = example_text;
  const std::string empty_model =
      "solver_type L2_LR\nnr_class 0\nlabel\nnr_feature 2\nbias -1\nw\n\n\n";
  struct {
    std::string text;
    std::string message;  // after "<path>:"
  } cases[] = {
      {whole.substr(0, whole.size() - 3),
       "9: model file ends before the line end of its weight block"},  // "0.12"
      {whole.substr(0, whole.size() - 1),
       "9: model file ends before the line end of its weight block"},  // "0.125 "
      {"solver_type L2_LR\nnr_class 0\nlabel\nnr_feature 2\nbias -1\nw",
       "6: model file ends before the line end of its weight block"},
      {whole + "junk\n", "10: text after the weight block in model file: [junk]"},
      {whole + "\n\n  7\n", "12: text after the weight block in model file: [7]"},
      {whole + whole, "10: text after the weight block in model file: [solver_type]"},
      {whole.substr(0, whole.size() - 1) + "0.5\n",
       "9: text after the weight block in model file: [0.5]"},
      {empty_model + "w\n", "9: text after the weight block in model file: [w]"},
  };
  const std::string file = path("model");
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.text;
    std::string error;
    classifier_ptr read(read_classifier_file(file.c_str(), &error));
    EXPECT_EQ(read, nullptr) << c.text;
    EXPECT_EQ(error, file + ":" + c.message) << c.text;
  }
  // Followed by white space of any kind, the whole file still reads, as does
  // a model without classes, whose block is its empty lines.
  for (const std::string& text : {whole + "\n\n", whole + "  \t\r\n \n ", empty_model}) {
    std::ofstream(file, std::ios::binary) << text;
    std::string error;
    classifier_ptr read(read_classifier_file(file.c_str(), &error));
    EXPECT_NE(read, nullptr) << text << error;
  }
}

TEST_F(classifier_file, EveryKeyMustComeBeforeTheWeightBlock) {
  const std::string lines[] = {"solver_type L2_LR\n", "nr_class 2\n", "label 1 -1\n",
                               "nr_feature 2\n", "bias 1\n"};
  struct {
    std::vector<int> omitted;  // lines left out
    const char* key;           // the key reported missing
  } cases[] = {
      {{0}, "solver_type"}, {{1, 2}, "nr_class"}, {{2}, "label"},
      {{3}, "nr_feature"},  {{4}, "bias"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int line = 0; line < 5; ++line)
      if (std::find(c.omitted.begin(), c.omitted.end(), line) == c.omitted.end())
        text += lines[line];
    text += "w\n0.5 \n-0.25 \n0.125 \n";
    std::string errors;
    classifier_ptr read = read_text(text, &errors);
    EXPECT_EQ(read, nullptr) << c.key;
    EXPECT_EQ(errors, std::string("model file lacks ") + c.key + " before w\n");
  }
}

TEST_F(classifier_file, FilesThatCannotBeOpenedOrWrittenFail) {
  {
    captured_stream stderr_capture(captured_stream::standard_error);
    EXPECT_EQ(read_classifier_file(path("absent").c_str()), nullptr);
    EXPECT_EQ(stderr_capture.finish(), "");  // nothing printed
  }
  classifier_ptr model = example_model();
  EXPECT_EQ(write_classifier_file(path("no/such/folder").c_str(), model.get()), -1);
  // /dev/full opens, then the buffered text fails on flush at close.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(write_classifier_file("/dev/full", model.get()), -1);
  }
}

// Every name reads back as it was written, however it looks: blanks around
// and inside, the empty name, words of the file's own keys, non-ASCII and
// control bytes; and a file gone through a CRLF conversion reads the same.
TEST_F(classifier_file, ClassNamesReadBackExactly) {
  const std::vector<std::vector<std::string>> name_sets = {
      {"setosa", "versicolor", "virginica"},
      {"", " "},
      {"  leading", "trailing  ", "in side", "\ttab"},
      {"w", "nr_class 3", "class_names", "label 1 2"},
      {"\xc3\xa9t\xc3\xa9", "\xff\x01\x7f", "#", "-1"},
  };
  for (const auto& names : name_sets) {
    std::vector<int> labels;
    for (std::size_t k = 0; k < names.size(); ++k) labels.push_back(static_cast<int>(k) + 1);
    const int type = names.size() == 2 ? L2_LR : MCSVM_CS;
    classifier shape{};
    shape.params.solver_type = type;
    shape.nr_class = static_cast<int>(names.size());
    shape.nr_feature = 2;
    shape.bias = 1;
    std::vector<double> w(weight_count(shape));
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0.5 * static_cast<double>(i) - 1;
    classifier_ptr model = make_classifier(type, labels, 2, 1, w);
    give_names(model.get(), names);
    const std::string what = "names from [" + names[0] + "]";
    std::string errors;
    classifier_ptr read = round_trip(*model, &errors);
    ASSERT_NE(read, nullptr) << what << ": " << errors;
    expect_same_model(*model, *read, what);
    EXPECT_EQ(names_of(*read), names) << what;
    std::string crlf;
    for (char c : contents(path("round_trip")))
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    read = read_text(crlf, &errors);
    ASSERT_NE(read, nullptr) << what << " in CRLF: " << errors;
    EXPECT_EQ(names_of(*read), names) << what << " in CRLF";
  }
  // The block's place and form, byte for byte; a model without names has none
  // (WritesTheDocumentedLinesByteForByte), and one without classes an empty one.
  classifier_ptr model = example_model();
  give_names(model.get(), {" yes", ""});
  const std::string file = path("named");
  ASSERT_EQ(write_classifier_file(file.c_str(), model.get()), 0);
  EXPECT_EQ(contents(file),
            "solver_type L2_LR\nnr_class 2\nlabel 1 -1\nclass_names\n yes\n\nnr_feature 2\n"
            "bias 1\nw\n0.5 \n-0.25 \n0.125 \n");
  classifier_ptr empty = make_classifier(L2LOSS_SVM, {}, 3, -1, {});
  give_names(empty.get(), {});
  std::string errors;
  classifier_ptr read = round_trip(*empty, &errors);
  ASSERT_NE(read, nullptr) << errors;
  EXPECT_NE(read->class_names, nullptr);
  EXPECT_EQ(read->nr_class, 0);
}

// An unknown solver type has no name to write and a missing label
// array would be dereferenced; both are refused before an existing file is truncated.
TEST_F(classifier_file, WriterRefusesRecordsItCannotWriteAndKeepsTheOldFile) {
  const std::string file = path("kept");
  std::ofstream(file) << "old";
  classifier_ptr unknown_type = example_model();
  unknown_type->params.solver_type = unknown_solver_type();
  classifier_ptr no_labels = example_model();
  std::free(no_labels->label);
  no_labels->label = nullptr;
  // A name with a line break would read back as two names.
  classifier_ptr broken_name = example_model();
  give_names(broken_name.get(), {"one\ntwo", "three"});
  classifier_ptr carriage_return = example_model();
  give_names(carriage_return.get(), {"one", "two\r"});
  for (const classifier* model :
       {unknown_type.get(), no_labels.get(), broken_name.get(), carriage_return.get()}) {
    EXPECT_EQ(write_classifier_file(file.c_str(), model), -1);
    EXPECT_EQ(contents(file), "old");
  }
}

}  // namespace
