// kelp-train -N and kelp-predict on a names model, run as a user runs them and
// checked against an independent oracle: the same data with each name replaced
// by its code (its place in sorted order) through the numeric tools. Names and
// codes must give the same models, folds, predictions and accuracies, with
// names written where the labels stood.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/svmlight_writer.h"
#include "support/sample_data.h"
#include "support/tool_folder.h"

namespace {

// Every line's first token mapped (lines without a mapping keep theirs).
std::string relabelled(const std::string& text, const std::map<std::string, std::string>& to) {
  std::istringstream lines(text);
  std::string line, result;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    const std::string first = line.substr(0, blank);
    const auto found = to.find(first);
    result += (found == to.end() ? first : found->second) +
              (blank == std::string::npos ? "" : line.substr(blank)) + "\n";
  }
  return result;
}

class class_names_tools : public tool_folder {
 protected:
  class_names_tools() : tool_folder("kelp_class_names_tools") {}

  void SetUp() override {
    // Numeric labels 1, 2, 3 whose names sort another way: zeta, alpha, mu
    // have the codes 3, 1, 2. The oracle's file carries the codes.
    owned_samples three = owned_samples::random(90, 10, 6, 9);
    for (int i = 0; i < three.set.count; ++i) three.labels[i] = 1 + i % 3;
    std::string error;
    ASSERT_TRUE(write_svmlight_file(path("three.svm").c_str(), three.set, &error)) << error;
    write("names.svm", relabelled(read("three.svm"), {{"1", "zeta"}, {"2", "alpha"}, {"3", "mu"}}));
    write("codes.svm", relabelled(read("three.svm"), {{"1", "3"}, {"2", "1"}, {"3", "2"}}));
  }

  void expect_runs(const char* tool, const std::string& arguments, tool_result* result = nullptr) {
    tool_result got = run(tool, arguments);
    EXPECT_EQ(got.status, 0) << arguments << ": " << got.err;
    if (result != nullptr) *result = got;
  }

  const std::map<std::string, std::string> code_names_{{"1", "alpha"}, {"2", "mu"}, {"3", "zeta"}};
};

// The model of names is the model of codes plus its names, in label order;
// -wN weighs the N-th name in sorted order; -v's accuracy and -o's file are
// those of the codes, names for labels.
TEST_F(class_names_tools, TrainingOnNamesIsTrainingOnTheirCodes) {
  for (const char* options : {"-q -s 1", "-q -s 4 -w1 3", "-q -s 0 -n 3"}) {
    SCOPED_TRACE(options);
    expect_runs(KELP_TRAIN_TOOL, std::string(options) + " -N names.svm names.model");
    expect_runs(KELP_TRAIN_TOOL, std::string(options) + " codes.svm codes.model");
    std::string expected = read("codes.model");
    const std::size_t after_label = expected.find("\n", expected.find("label ")) + 1;
    // Codes in first-appearance order 3, 1, 2: zeta, alpha, mu.
    expected.insert(after_label, "class_names\nzeta\nalpha\nmu\n");
    EXPECT_EQ(read("names.model"), expected);

    tool_result names, codes;
    expect_runs(KELP_TRAIN_TOOL, std::string(options) + " -N -v 4 -o names.oof names.svm", &names);
    expect_runs(KELP_TRAIN_TOOL, std::string(options) + " -v 4 -o codes.oof codes.svm", &codes);
    EXPECT_EQ(names.out, codes.out);
    std::string oof = relabelled(read("codes.oof"), code_names_);
    oof.replace(0, oof.find('\n'), "labels zeta alpha mu");  // a header of its own
    EXPECT_EQ(read("names.oof"), oof);
  }
}

// kelp-predict reads a names model's test labels as names: the predictions
// are the codes' with names for labels, and a name the model lacks (omega)
// counts wrong, as a label no class has does.
TEST_F(class_names_tools, PredictionOnNamesIsPredictionOnTheirCodes) {
  expect_runs(KELP_TRAIN_TOOL, "-q -s 0 -N names.svm names.model");
  expect_runs(KELP_TRAIN_TOOL, "-q -s 0 codes.svm codes.model");
  const std::string extra = "omega 1:1 4:2\nmu 2:1\n";
  write("names_test.svm", read("names.svm") + extra);
  write("codes_test.svm", read("codes.svm") + relabelled(extra, {{"omega", "99"}, {"mu", "2"}}));
  for (const char* options : {"", "-b 1", "-d 1", "-n 2 -d 1"}) {
    SCOPED_TRACE(options);
    tool_result names, codes;
    expect_runs(KELP_PREDICT_TOOL, std::string(options) + " names_test.svm names.model names.out",
                &names);
    expect_runs(KELP_PREDICT_TOOL, std::string(options) + " codes_test.svm codes.model codes.out",
                &codes);
    EXPECT_EQ(names.out, codes.out);  // omega counted wrong as 99 is
    std::string expected = relabelled(read("codes.out"), code_names_);
    if (std::string(options) != "")
      expected.replace(0, expected.find('\n'), "labels zeta alpha mu");
    EXPECT_EQ(read("names.out"), expected);
  }
}

// Names that are no single field (a model of train on a cellstr may hold any)
// are quoted as CSV quotes them, in the header and in the lines.
TEST_F(class_names_tools, NamesThatAreNotOneFieldAreQuoted) {
  write("hand.model",
        "solver_type L2LOSS_SVM\nnr_class 2\nlabel 1 2\nclass_names\nin side\n\"q\"\nnr_feature 1\n"
        "bias -1\nw\n1 \n");
  write("test.svm", "x 1:1\n\"q\" 1:-1\n");
  tool_result predicted;
  expect_runs(KELP_PREDICT_TOOL, "-d 1 test.svm hand.model out.txt", &predicted);
  EXPECT_EQ(read("out.txt"), "labels \"in side\"\n\"in side\" 1\n\"\"\"q\"\"\" -1\n");
  EXPECT_EQ(predicted.out, "Accuracy = 50% (1/2)\n");
  // A model without classes answers 0, which no name has: the empty name.
  write("empty.model",
        "solver_type L2LOSS_SVM\nnr_class 0\nlabel\nclass_names\nnr_feature 1\nbias -1\nw\n\n");
  expect_runs(KELP_PREDICT_TOOL, "test.svm empty.model out.txt", &predicted);
  EXPECT_EQ(read("out.txt"), "\"\"\n\"\"\n");
}

}  // namespace
