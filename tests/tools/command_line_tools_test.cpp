// kelp-train and kelp-predict run as a user runs them, in a scratch folder,
// and checked against the core called directly on the same data: the model
// file must be byte for byte the one the core writes, the -v accuracy the one
// cross_validate gives, the predictions those of predict_label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/classifier_file.h"
#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/prediction.h"
#include "core/regression_measures.h"
#include "core/svmlight_reader.h"
#include "core/svmlight_writer.h"
#include "core/training.h"
#include "core/training_options.h"
#include "support/capture_output.h"
#include "support/golden_usage.h"
#include "support/regression_data.h"
#include "support/sample_data.h"
#include "support/solver_types.h"
#include "support/tool_folder.h"

namespace {

class command_line_tools : public tool_folder {
 protected:
  command_line_tools() : tool_folder("kelp_tools_test") {}

  void SetUp() override {
    // Two classes, and three (labels 1, 2, 3 from the sample number).
    owned_samples two = owned_samples::random(120, 12, 5, 5);
    write_samples("two.svm", two.set);
    owned_samples three = owned_samples::random(90, 10, 6, 9);
    for (int i = 0; i < three.set.count; ++i) three.labels[i] = 1 + i % 3;
    write_samples("three.svm", three.set);
  }

  void write_samples(const std::string& name, const sample_set& set) const {
    std::string error;
    ASSERT_TRUE(write_svmlight_file(path(name).c_str(), set, &error)) << error;
  }
  // The data as the core sees it through the reader.
  svmlight_data load(const std::string& name, double bias) const {
    svmlight_data data;
    std::string error;
    EXPECT_TRUE(read_svmlight_file(path(name).c_str(), bias, &data, &error)) << error;
    return data;
  }
};

struct option_case {
  const char* arguments;  // before the file names
  const char* data;
  solver_params params;  // what the arguments mean, written out
  double bias;
};

int label_one[] = {1};
double triple[] = {3};

const option_case option_cases[] = {
    {"", "two.svm", {L2LOSS_SVM, 0.01, 1, 0, nullptr, nullptr}, 1},
    {"-s 0 -c 4", "two.svm", {L2_LR, 0.01, 4, 0, nullptr, nullptr}, 1},
    {"-s 1 -e 0.001 -B -1", "two.svm", {L2LOSS_SVM_DUAL, 0.001, 1, 0, nullptr, nullptr}, -1},
    {"-q -s 3 -w1 3", "two.svm", {L1LOSS_SVM_DUAL, 0.01, 1, 1, label_one, triple}, 1},
    {"-s 4 -B 2", "three.svm", {MCSVM_CS, 0.01, 1, 0, nullptr, nullptr}, 2},
    {"-s 5 -q", "three.svm", {L2_LS, 0.01, 1, 0, nullptr, nullptr}, 1},
    {"-s 7 -w1 3", "three.svm", {L1_LR, 0.01, 1, 1, label_one, triple}, 1},
    {"-s 8 -q -B -1 -e 0.001", "two.svm", {L1_L2LOSS_SVM, 0.001, 1, 0, nullptr, nullptr}, -1},
};

TEST_F(command_line_tools, TrainWritesTheModelTheCoreWrites) {
  for (const option_case& c : option_cases) {
    SCOPED_TRACE(c.arguments);
    tool_result trained =
        run(KELP_TRAIN_TOOL, std::string(c.arguments) + " " + c.data + " out.model");
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(trained.err, "");
    if (std::string(c.arguments).find("-q") != std::string::npos) {
      EXPECT_EQ(trained.out, "");  // no solver progress
    } else {
      EXPECT_NE(trained.out, "");
    }

    svmlight_data data = load(c.data, c.bias);
    captured_stream progress;  // the core's own progress is not under test here
    std::srand(1);
    classifier* model = train_classifier({&data.samples, &c.params});
    progress.finish();
    ASSERT_EQ(write_classifier_file(path("core.model").c_str(), model), 0);
    release_classifier(model);
    release_svmlight_data(&data);
    EXPECT_EQ(read("out.model"), read("core.model"));
  }
}

// A regression type reads the first tokens as real targets, to their last
// bit: the model file is the core's on the same rows with the very doubles
// written (%.17g), for each regression type. The rows are read as two.svm's.
TEST_F(command_line_tools, RegressionTypesTrainOnTheFilesExactTargets) {
  std::istringstream lines(read("two.svm"));
  std::vector<double> targets;
  std::string text, line;
  char target[32];
  for (int i = 0; std::getline(lines, line); ++i) {
    targets.push_back(std::ldexp(std::sin(i + 1.0), i % 40 - 20) * 3.1);  // no short decimal
    std::snprintf(target, sizeof target, "%.17g", targets.back());
    text += target + line.substr(line.find(' ')) + "\n";
  }
  write("two_real.svm", text);
  for (const char* arguments : {"-s 9 -p 0", "-s 9 -p 0.01 -B -1", "-s 10 -c 4", "-s 11 -p 0.2"}) {
    SCOPED_TRACE(arguments);
    tool_result trained =
        run(KELP_TRAIN_TOOL, std::string("-q ") + arguments + " two_real.svm out.model");
    ASSERT_EQ(trained.status, 0) << trained.err;

    train_options options;
    set_default_options(&options);
    const std::vector<std::string> tokens = split_at_white_space(arguments);
    std::vector<const char*> pointers;
    for (const std::string& token : tokens) pointers.push_back(token.c_str());
    ASSERT_EQ(walk_option_tokens(&options, front_end::kelp_train, static_cast<int>(pointers.size()),
                                 pointers.data())
                  .status,
              option_status::ok);
    set_default_tolerance(&options);
    svmlight_data data = load("two.svm", options.bias);
    ASSERT_EQ(static_cast<std::size_t>(data.samples.count), targets.size());
    sample_set set = data.samples;
    set.labels = nullptr;
    set.targets = targets.data();
    set.task = task_kind::regression;
    std::srand(1);
    classifier* model = train_classifier({&set, &options.params});
    ASSERT_EQ(write_classifier_file(path("core.model").c_str(), model), 0);
    release_classifier(model);
    release_svmlight_data(&data);
    release_params(&options.params);
    EXPECT_EQ(read("out.model"), read("core.model"));
  }
}

TEST_F(command_line_tools, CrossValidationAccuracyIsTheCoresAndWritesNoModel) {
  for (const option_case& c : option_cases) {
    SCOPED_TRACE(c.arguments);
    tool_result validated = run(KELP_TRAIN_TOOL, std::string("-v 4 ") + c.arguments + " " + c.data);
    ASSERT_EQ(validated.status, 0) << validated.err;

    svmlight_data data = load(c.data, c.bias);
    std::vector<int> predicted(data.samples.count);
    captured_stream progress;
    std::srand(1);
    cross_validate({&data.samples, &c.params}, 4, predicted.data());
    progress.finish();
    int correct = 0;
    for (int s = 0; s < data.samples.count; ++s) correct += predicted[s] == data.samples.labels[s];
    char line[64];
    std::snprintf(line, sizeof line, "Cross Validation Accuracy = %g%%\n",
                  100.0 * correct / data.samples.count);
    release_svmlight_data(&data);
    // Quiet runs print the accuracy line alone; others end with it.
    bool quiet = std::string(c.arguments).find("-q") != std::string::npos;
    if (quiet) {
      EXPECT_EQ(validated.out, line);
    }
    ASSERT_GE(validated.out.size(), std::string(line).size());
    EXPECT_EQ(validated.out.substr(validated.out.size() - std::string(line).size()), line);
    EXPECT_FALSE(std::ifstream(path(std::string(c.data) + ".model")).good());
  }
}

TEST_F(command_line_tools, DefaultModelNameIsTheBaseNamePlusModel) {
  std::system(("mkdir '" + path("sub") + "' && cp '" + path("two.svm") + "' '" + path("sub") + "'")
                  .c_str());
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q sub/two.svm").status, 0);
  EXPECT_NE(read("two.svm.model"), "");
}

// A hand-made model over 2 features with bias 1 and weights (1, -5 | bias 2).
// Row 1 has only feature 1: its bias must go at index 3, not after the row's
// own largest index (2 would meet the weight -5). Row 2 carries feature 3,
// which the model never saw: dropped, it must not meet the bias weight.
TEST_F(command_line_tools, PredictCutsRowsToTheModelAndPlacesTheBias) {
  write("hand.model",
        "solver_type L2LOSS_SVM\nnr_class 2\nlabel 1 -1\nnr_feature 2\nbias 1\n"
        "w\n1 \n-5 \n2 \n");
  write("cut.svm", "1 1:1\n-1 1:1 3:-10\n");
  tool_result predicted = run(KELP_PREDICT_TOOL, "cut.svm hand.model cut.out");
  ASSERT_EQ(predicted.status, 0) << predicted.err;
  EXPECT_EQ(read("cut.out"), "1\n1\n");
  EXPECT_EQ(predicted.out, "Accuracy = 50% (1/2)\n");
}

TEST_F(command_line_tools, PredictGivesTheCoresLabelsAndProbabilities) {
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q -s 0 three.svm lr.model").status, 0);
  // The training file as test file, with an extra feature the model never saw.
  write("wide.svm", read("three.svm") + "2 3:0.5 40:7\n");
  tool_result plain = run(KELP_PREDICT_TOOL, "wide.svm lr.model plain.out");
  tool_result with_b = run(KELP_PREDICT_TOOL, "-b 1 wide.svm lr.model prob.out");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(with_b.status, 0) << with_b.err;

  classifier* model = read_classifier_file(path("lr.model").c_str());
  ASSERT_NE(model, nullptr);
  svmlight_data data = load("wide.svm", -1);
  std::string labels, probabilities = "labels 1 2 3\n";
  int correct = 0;
  char number[64];
  for (int s = 0; s < data.samples.count; ++s) {
    std::vector<feature_entry> row;
    for (const feature_entry* e = data.samples.rows[s]; e->index != -1; ++e) {
      if (e->index <= model->nr_feature) row.push_back(*e);
    }
    row.push_back({model->nr_feature + 1, model->bias});
    row.push_back({-1, 0});
    int label = predict_label(model, row.data());
    labels += std::to_string(label) + "\n";
    correct += label == data.samples.labels[s];
    double p[3];
    probabilities += std::to_string(predict_probabilities(model, row.data(), p));
    for (double v : p) {
      std::snprintf(number, sizeof number, " %g", v);
      probabilities += number;
    }
    probabilities += "\n";
  }
  std::snprintf(number, sizeof number, "Accuracy = %g%% (%d/%d)\n",
                100.0 * correct / data.samples.count, correct, data.samples.count);
  release_svmlight_data(&data);
  release_classifier(model);
  EXPECT_EQ(read("plain.out"), labels);
  EXPECT_EQ(read("prob.out"), probabilities);
  EXPECT_EQ(plain.out, number);
  EXPECT_EQ(with_b.out, number);
}

TEST_F(command_line_tools, ProbabilitiesOnANonLogisticModelFallBackToLabels) {
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q two.svm svm.model").status, 0);
  ASSERT_EQ(run(KELP_PREDICT_TOOL, "two.svm svm.model plain.out").status, 0);
  tool_result with_b = run(KELP_PREDICT_TOOL, "-b 1 two.svm svm.model b.out");
  ASSERT_EQ(with_b.status, 0);
  EXPECT_EQ(with_b.err, "probability output is only supported for logistic regression\n");
  EXPECT_EQ(read("b.out"), read("plain.out"));
}

// A regression model's file: each line the value predict_value gives, in
// %.17g (read back as the same double), the two measure lines on stdout; -d 1,
// -b 1 (refused, as for any model without probabilities) and a parallel read
// change no byte of the output.
TEST_F(command_line_tools, PredictWritesARegressionModelsValuesAndMeasures) {
  write("svr.model",
        "solver_type L2R_L2LOSS_SVR\nnr_feature 3\nbias 1\nw\n0.1 \n-3 \n0.3333333333333333 \n"
        "1e-3 \n");
  std::string test_file;
  for (int i = 0; i < 200; ++i)
    test_file += std::to_string(0.37 * i - 20) + " 1:" + std::to_string(i % 7) + " 2:0." +
                 std::to_string(i % 9) + " 4:" + std::to_string(i) + "\n";
  write("targets.svm", test_file + "-1e-300\n");
  tool_result plain = run(KELP_PREDICT_TOOL, "targets.svm svr.model plain.out");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  classifier_ptr model(read_classifier_file(path("svr.model").c_str()));
  ASSERT_NE(model, nullptr);
  svmlight_data data;
  std::string error;
  ASSERT_TRUE(read_svmlight_file(path("targets.svm").c_str(), -1, &data, &error, nullptr, 0,
                                 nullptr, task_kind::regression))
      << error;
  std::vector<double> values;
  std::istringstream lines(read("plain.out"));
  for (int s = 0; s < data.samples.count; ++s) {
    std::vector<feature_entry> row;
    for (const feature_entry* e = data.samples.rows[s]; e->index != -1; ++e)
      if (e->index <= model->nr_feature) row.push_back(*e);
    row.push_back({model->nr_feature + 1, model->bias});
    row.push_back({-1, 0});
    values.push_back(predict_value(model.get(), row.data()));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "line " << s + 1;
    EXPECT_EQ(std::strtod(line.c_str(), nullptr), values.back()) << "line " << s + 1;
  }
  std::string rest;
  EXPECT_FALSE(std::getline(lines, rest)) << rest;
  EXPECT_EQ(plain.out, prediction_measure_lines(measure_regression(
                           data.samples.targets, values.data(), data.samples.count)));
  release_svmlight_data(&data);

  for (const char* options : {"-d 1", "-b 1", "-n 4"}) {
    SCOPED_TRACE(options);
    tool_result other = run(KELP_PREDICT_TOOL, std::string(options) + " targets.svm svr.model o");
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(read("o"), read("plain.out"));
    EXPECT_EQ(other.out, plain.out);
    EXPECT_EQ(other.err, options[1] == 'b'
                             ? "probability output is only supported for logistic regression\n"
                             : "");
  }
  // A target is a number, and an empty file measures nothing.
  write("word.svm", "1.5 1:1\nhigh 1:2\n");
  tool_result word = run(KELP_PREDICT_TOOL, "word.svm svr.model o");
  EXPECT_EQ(word.status, 1);
  EXPECT_NE(word.err.find("word.svm:2:"), std::string::npos) << word.err;
  write("empty.svm", "");
  tool_result empty = run(KELP_PREDICT_TOOL, "empty.svm svr.model o");
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(read("o"), "");
  EXPECT_EQ(empty.out,
            "Mean squared error = nan (regression)\nSquared correlation coefficient = nan "
            "(regression)\n");
}

// kelp-train -b 1 writes the sigmoids that train -b 1 puts in the struct (the
// same core entry after the same training), and kelp-predict -b 1 applies them.
TEST_F(command_line_tools, CalibratedModelsGiveProbabilitiesFromTheirSigmoids) {
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q -s 1 -b 1 three.svm cal.model").status, 0);
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q -s 1 three.svm plain.model").status, 0);
  const std::string calibrated = read("cal.model"), plain = read("plain.model");
  const std::size_t sigmoid_lines = calibrated.find("sigmoid_a ");
  ASSERT_NE(sigmoid_lines, std::string::npos);
  const std::size_t weights = calibrated.find("w\n", sigmoid_lines);
  // Only the two sigmoid lines differ from the uncalibrated model.
  EXPECT_EQ(calibrated.substr(0, sigmoid_lines) + calibrated.substr(weights), plain);

  tool_result with_b = run(KELP_PREDICT_TOOL, "-b 1 three.svm cal.model prob.out");
  ASSERT_EQ(with_b.status, 0) << with_b.err;
  EXPECT_EQ(with_b.err, "");
  classifier_ptr model(read_classifier_file(path("cal.model").c_str()));
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->sigmoid, nullptr);
  svmlight_data data = load("three.svm", -1);
  std::string expected = "labels 1 2 3\n";
  for (int s = 0; s < data.samples.count; ++s) {
    std::vector<feature_entry> row;  // the training file: every feature is the model's
    for (const feature_entry* e = data.samples.rows[s]; e->index != -1; ++e) row.push_back(*e);
    row.push_back({model->nr_feature + 1, model->bias});
    row.push_back({-1, 0});
    double p[3];
    expected += std::to_string(predict_probabilities(model.get(), row.data(), p));
    char number[64];
    for (double v : p) {
      std::snprintf(number, sizeof number, " %g", v);
      expected += number;
    }
    expected += "\n";
  }
  release_svmlight_data(&data);
  EXPECT_EQ(read("prob.out"), expected);
}

// -d 1 writes, for every solver type, the label and the core's decision
// values at full precision (they read back as the same doubles), under a
// header naming each column's class; the reader's thread count changes nothing.
TEST_F(command_line_tools, DecisionValuesOfEveryModelTypeAreTheCoresExactly) {
  for (const char* data : {"two.svm", "three.svm"}) {
    for (int type : all_solver_types()) {
      SCOPED_TRACE(std::string(data) + " -s " + std::to_string(type));
      std::string options = "-q -s " + std::to_string(type) + " ";
      ASSERT_EQ(run(KELP_TRAIN_TOOL, options + data + " m.model").status, 0);
      tool_result scored = run(KELP_PREDICT_TOOL, std::string("-d 1 ") + data + " m.model d.out");
      ASSERT_EQ(scored.status, 0) << scored.err;
      EXPECT_EQ(scored.err, "");
      tool_result threaded =
          run(KELP_PREDICT_TOOL, std::string("-n 3 -d 1 ") + data + " m.model d3.out");
      EXPECT_EQ(threaded.out, scored.out);
      EXPECT_EQ(read("d3.out"), read("d.out"));

      classifier* model = read_classifier_file(path("m.model").c_str());
      ASSERT_NE(model, nullptr);
      const int columns = weight_columns(model->nr_class, model->params.solver_type);
      std::istringstream lines(read("d.out"));
      std::string header;
      std::getline(lines, header);
      std::string expected_header = "labels";
      for (int k = 0; k < columns; ++k) expected_header += " " + std::to_string(model->label[k]);
      EXPECT_EQ(header, expected_header);

      svmlight_data set = load(data, -1);
      for (int s = 0; s < set.samples.count; ++s) {
        std::vector<feature_entry> row;
        for (const feature_entry* e = set.samples.rows[s]; e->index != -1; ++e) row.push_back(*e);
        row.push_back({model->nr_feature + 1, model->bias});
        row.push_back({-1, 0});
        std::vector<double> values(columns);
        int label = decision_values(model, row.data(), values.data());
        int printed_label = 0;
        ASSERT_TRUE(lines >> printed_label);
        EXPECT_EQ(printed_label, label) << "row " << s;
        for (int k = 0; k < columns; ++k) {
          std::string number;
          lines >> number;
          EXPECT_EQ(std::strtod(number.c_str(), nullptr), values[k]) << "row " << s << " col " << k;
        }
      }
      std::string rest;
      EXPECT_FALSE(lines >> rest) << "more output than rows: " << rest;
      release_svmlight_data(&set);
      release_classifier(model);
    }
  }
}

struct failure_case {
  const char* tool;
  const char* arguments;
  const char* message;  // stderr, without the usage text that may follow
  bool then_usage;
};

TEST_F(command_line_tools, EveryFailureExitsWithOneAndSaysWhy) {
  write("bad.svm", "1 1:1\n-1 5:1 3:2\n");
  write("bad.model", "solver_type L2_LR\neps 3\n");
  write("empty.svm", "# nothing\n");
  write("real.svm", "35.637 1:1\n-2.5 2:1\n");
  write("nan.svm", "1 1:1\nnan 2:1\n");
  write("one.weights", "1\n");
  write("one.folds", "2\n2\n");
  std::system(("mkdir '" + path("folder.model") + "'").c_str());
  ASSERT_EQ(run(KELP_TRAIN_TOOL, "-q two.svm good.model").status, 0);
  // Each of these read back and predicted with exit 0: the bias feature number
  // overflowed int, the cut model lost digits of its last weight, and the
  // second model after the first was never looked at.
  write("huge.model", "solver_type L2_LR\nnr_class 0\nlabel\nnr_feature 2147483647\nbias 1\nw\n");
  const std::string good = read("good.model");
  write("cut.model", good.substr(0, good.size() - 10));
  write("twice.model", good + good);
  const std::string train_usage = golden_usage("kelp-train");
  const std::string predict_usage = golden_usage("kelp-predict");
  const failure_case cases[] = {
      {KELP_TRAIN_TOOL, "", "", true},
      {KELP_TRAIN_TOOL, "-c", "", true},
      {KELP_TRAIN_TOOL, "-c 2", "", true},
      {KELP_TRAIN_TOOL, "two.svm a.model extra",
       "Error: the options end at two.svm, which leaves 3 file names where kelp-train takes a "
       "training file and at most a model file\n",
       true},
      // A range without its ':' is no range: 4 ended the options and was
      // opened as the training file.
      {KELP_TRAIN_TOOL, "-C 4 -s 0 two.svm",
       "Error: the options end at 4, which leaves 4 file names where kelp-train takes a training "
       "file and at most a model file; -C takes a range only as low:high\n",
       true},
      {KELP_TRAIN_TOOL, "-x 1 two.svm", "Error: unknown option -x\n", true},
      {KELP_TRAIN_TOOL, "-v abc two.svm", "Error: -v abc: the value is not a number\n", true},
      {KELP_TRAIN_TOOL, "-v 1 two.svm", "n-fold cross validation: n must >= 2\n", true},
      {KELP_TRAIN_TOOL, "-s abc two.svm", "Error: -s abc: the value is not a number\n", true},
      {KELP_TRAIN_TOOL, "-s 1e9 two.svm",
       "Error: -s 1e9: the value must be written in plain decimal digits\n", true},
      {KELP_TRAIN_TOOL, "-w99999999999 2 two.svm",
       "Error: -w99999999999 2: the class label 99999999999 is outside the integer range\n", true},
      {KELP_TRAIN_TOOL, "-n 0 two.svm",
       "Error: -n 0: the thread count must be a whole number from 1 to 1024\n", true},
      {KELP_TRAIN_TOOL, "-n two.svm", "Error: -n two.svm: the value is not a number\n", true},
      {KELP_TRAIN_TOOL, "-q", "", true},
      {KELP_TRAIN_TOOL, "-c 0 two.svm", "Error: C <= 0\n", false},
      {KELP_TRAIN_TOOL, "-B nan two.svm", "Error: bias nan is not a finite number\n", false},
      {KELP_TRAIN_TOOL, "-b 1 -v 3 two.svm",
       "Error: -b 1 trains a model for probability estimates and does not combine with -v or -C\n",
       false},
      {KELP_TRAIN_TOOL, "-B inf two.svm", "Error: bias inf is not a finite number\n", false},
      // The options of the other task, before the file is read.
      {KELP_TRAIN_TOOL, "-s 2 -p 0.5 none.svm",
       "Error: -p sets the epsilon of support vector regression (-s 9, 10 and 11) and does not "
       "apply to -s 2\n",
       false},
      {KELP_TRAIN_TOOL, "-s 9 -w1 2 none.svm",
       "Error: -w1 weights the cost of a class and does not apply to -s 9, a regression type\n",
       false},
      {KELP_TRAIN_TOOL, "-s 10 -b 1 none.svm",
       "Error: -b 1 trains a model for probability estimates and does not apply to -s 10, a "
       "regression type\n",
       false},
      {KELP_TRAIN_TOOL, "-s 11 -N none.svm",
       "Error: class names label classes and do not apply to -s 11, a regression type, whose "
       "targets are real numbers\n",
       false},
      // A regression type reads real targets (the file is read, then the
      // parameters refused); a classification type still refuses them.
      {KELP_TRAIN_TOOL, "-s 9 -p -1 real.svm", "Error: p < 0\n", false},
      {KELP_TRAIN_TOOL, "-s 11 -n 2 -p nan real.svm", "Error: p is not a finite number\n", false},
      {KELP_TRAIN_TOOL, "-s 10 -c 0 real.svm", "Error: C <= 0\n", false},
      {KELP_TRAIN_TOOL, "-s 9 nan.svm", "Error: nan.svm:2: target 'nan' is not finite\n", false},
      // A regression set's weights and folds are checked as a labelled set's.
      {KELP_TRAIN_TOOL, "-s 9 -W one.weights real.svm",
       "Error: 1 weights for 2 instances: give one per instance\n", false},
      {KELP_TRAIN_TOOL, "-s 10 -F one.folds real.svm",
       "Error: the folds hold 1 fold: cross-validation needs at least 2 folds\n", false},
      {KELP_TRAIN_TOOL, "real.svm", "Error: real.svm:1: label '35.637' is not a whole number\n",
       false},
      {KELP_TRAIN_TOOL, "-s 12 two.svm", "Error: unknown solver type\n", false},
      {KELP_TRAIN_TOOL, "none.svm", "Error: none.svm: cannot open: No such file or directory\n",
       false},
      {KELP_TRAIN_TOOL, "bad.svm", "Error: bad.svm:2: index 3 not ascending\n", false},
      {KELP_TRAIN_TOOL, "empty.svm", "Error: empty.svm holds no samples\n", false},
      // Of two faults the first named: the bias before any file, the file
      // before the parameters, the parameters before an empty set.
      {KELP_TRAIN_TOOL, "-B nan none.svm", "Error: bias nan is not a finite number\n", false},
      {KELP_TRAIN_TOOL, "-c 0 none.svm",
       "Error: none.svm: cannot open: No such file or directory\n", false},
      {KELP_TRAIN_TOOL, "-c 0 empty.svm", "Error: C <= 0\n", false},
      {KELP_TRAIN_TOOL, "two.svm no/such/dir.model",
       "Error: can't save model to file no/such/dir.model: No such file or directory\n", false},
      {KELP_PREDICT_TOOL, "", "", true},
      {KELP_PREDICT_TOOL, "-b", "", true},
      {KELP_PREDICT_TOOL, "two.svm good.model", "", true},
      {KELP_PREDICT_TOOL, "-x 1 two.svm good.model out", "Error: unknown option -x\n", true},
      {KELP_PREDICT_TOOL, "-b abc two.svm good.model out",
       "Error: -b abc: the value is not a number\n", true},
      {KELP_PREDICT_TOOL, "-d 1 -b 1 two.svm good.model out",
       "Error: -d 1: decision values and probabilities cannot be written together\n", true},
      {KELP_PREDICT_TOOL, "-n 0 two.svm good.model out",
       "Error: -n 0: the thread count must be a whole number from 1 to 1024\n", true},
      {KELP_PREDICT_TOOL, "-v 1 two.svm good.model out", "Error: unknown option -v\n", true},
      {KELP_PREDICT_TOOL, "two.svm folder.model out",
       "Error: can't read model file folder.model: Is a directory\n", false},
      {KELP_PREDICT_TOOL, "two.svm none.model out",
       "Error: can't open model file none.model: No such file or directory\n", false},
      {KELP_PREDICT_TOOL, "two.svm bad.model out",
       "unknown text in model file: [eps]\nError: can't read model file bad.model\n", false},
      {KELP_PREDICT_TOOL, "two.svm huge.model out",
       "nr_feature 2147483647 leaves no room for the bias feature (bias 1) in model file\n"
       "Error: can't read model file huge.model\n",
       false},
      {KELP_PREDICT_TOOL, "two.svm cut.model out",
       "model file ends before the line end of its weight block\n"
       "Error: can't read model file cut.model\n",
       false},
      {KELP_PREDICT_TOOL, "two.svm twice.model out",
       "text after the weight block in model file: [solver_type]\n"
       "Error: can't read model file twice.model\n",
       false},
      {KELP_PREDICT_TOOL, "bad.svm good.model out", "Error: bad.svm:2: index 3 not ascending\n",
       false},
      {KELP_PREDICT_TOOL, "two.svm good.model no/such/out",
       "Error: can't open output file no/such/out: No such file or directory\n", false},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    tool_result result = run(c.tool, c.arguments);
    EXPECT_EQ(result.status, 1);
    const std::string usage = std::string(c.tool) == KELP_TRAIN_TOOL ? train_usage : predict_usage;
    EXPECT_EQ(result.err, c.message + (c.then_usage ? usage : std::string()));
  }
}

// A path that cannot be written was found after the whole training, and
// named without a reason; now before the data are read (no progress text
// without -q), with the reason, and with nothing left behind.
TEST_F(command_line_tools, OutputThatCannotBeWrittenIsRefusedBeforeTraining) {
  ASSERT_EQ(std::system(("mkdir '" + path("folder") + "'").c_str()), 0);
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"-s 0 two.svm folder", "Error: can't save model to file folder: Is a directory\n"},
      {"-s 0 two.svm no/such/m.model",
       "Error: can't save model to file no/such/m.model: No such file or directory\n"},
      {"-s 0 -v 3 -o folder two.svm",
       "Error: can't write the out-of-fold results to folder: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    tool_result result = run(KELP_TRAIN_TOOL, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
  tool_result listed = run("/bin/ls", "-A . folder");
  EXPECT_EQ(listed.out, ".:\nfolder\nthree.svm\ntool.err\ntool.out\ntwo.svm\n\nfolder:\n");
}

// -o's file against the core: the header names the whole file's classes in
// first-appearance order (one for two classes but -s 4), then each sample's
// out-of-fold label and scores, exactly as cross_validate_with_scores gives them.
TEST_F(command_line_tools, OutOfFoldFileHoldsTheCoresLabelsAndScores) {
  for (const option_case& c : option_cases) {
    SCOPED_TRACE(c.arguments);
    tool_result validated =
        run(KELP_TRAIN_TOOL, std::string("-v 4 -o oof.txt ") + c.arguments + " " + c.data);
    ASSERT_EQ(validated.status, 0) << validated.err;

    svmlight_data data = load(c.data, c.bias);
    const sample_set& set = data.samples;
    std::vector<int> classes;
    for (int s = 0; s < set.count; ++s)
      if (std::find(classes.begin(), classes.end(), set.labels[s]) == classes.end())
        classes.push_back(set.labels[s]);
    const int columns = classes.size() == 2 && c.params.solver_type != MCSVM_CS
                            ? 1
                            : static_cast<int>(classes.size());
    std::vector<int> predicted(set.count);
    std::vector<double> scores(static_cast<std::size_t>(set.count) * columns);
    captured_stream progress;
    std::srand(1);
    cross_validate_with_scores({&set, &c.params}, 4, predicted.data(), scores.data());
    progress.finish();
    std::string expected = "labels";
    for (int k = 0; k < columns; ++k) expected += " " + std::to_string(classes[k]);
    expected += "\n";
    int correct = 0;
    char number[40];
    for (int s = 0; s < set.count; ++s) {
      expected += std::to_string(predicted[s]);
      for (int k = 0; k < columns; ++k) {
        std::snprintf(number, sizeof number, " %.17g", scores[s * columns + k]);
        expected += number;
      }
      expected += "\n";
      correct += predicted[s] == set.labels[s];
    }
    char line[64];
    std::snprintf(line, sizeof line, "Cross Validation Accuracy = %g%%\n",
                  100.0 * correct / set.count);
    release_svmlight_data(&data);
    EXPECT_EQ(read("oof.txt"), expected);
    ASSERT_GE(validated.out.size(), std::string(line).size());
    EXPECT_EQ(validated.out.substr(validated.out.size() - std::string(line).size()), line);
  }
}

// -C prints a line per cost (not under -q) and the best, the core's search,
// and writes no model.
TEST_F(command_line_tools, CostSearchPrintsTheCoresTableAndBest) {
  for (int type : {L2_LR, L1_LR})
    for (const char* quiet : {"", "-q "}) {
      SCOPED_TRACE(std::string(quiet) + "-s " + std::to_string(type));
      tool_result searched = run(KELP_TRAIN_TOOL, std::string(quiet) + "-s " +
                                                      std::to_string(type) + " -C 0.25:4 two.svm");
      ASSERT_EQ(searched.status, 0) << searched.err;
      svmlight_data data = load("two.svm", 1);
      const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      captured_stream progress;
      std::srand(1);
      const cost_search_result result =
          search_cost(&data.samples, &params, {5, 0.25, 4, execution{}});
      const std::string core_text = progress.finish();
      release_svmlight_data(&data);
      ASSERT_EQ(result.costs.size(), 5u);
      char best[100];
      std::snprintf(best, sizeof best, "Best C = %g, cross-validation accuracy = %g%%\n",
                    result.best_cost, result.best_accuracy);
      EXPECT_EQ(searched.out, (*quiet != '\0' ? std::string() : core_text) + best);
      EXPECT_FALSE(std::ifstream(path("two.svm.model")).good());
    }
}

// A regression type's -v prints the core's two measures, -o writes the core's
// out-of-fold values one a line (no header), -C the search's lines and best
// by mean squared error; -n gives the same bits for every thread count.
TEST_F(command_line_tools, RegressionSelectionIsTheCoresMeasuresValuesAndSearch) {
  const regression_samples made = random_regression(70, 8, 4, 17, -1);
  {
    std::ofstream file(path("targets.svm"));
    char number[40];
    for (int s = 0; s < made.set.count; ++s) {
      std::snprintf(number, sizeof number, "%.17g", made.targets[s]);
      file << number;
      for (const feature_entry* e = made.set.rows[s]; e->index != -1; ++e) {
        std::snprintf(number, sizeof number, " %d:%.17g", e->index, e->value);
        file << number;
      }
      file << "\n";
    }
  }
  svmlight_data data;
  std::string error;
  ASSERT_TRUE(read_svmlight_file(path("targets.svm").c_str(), 1, &data, &error, nullptr, 0, nullptr,
                                 task_kind::regression))
      << error;
  const sample_set& set = data.samples;
  for (int type : regression_solver_types())
    for (int threads : {0, 1, 2, 3, 8}) {
      const std::string options = "-q -s " + std::to_string(type) +
                                  (threads > 0 ? " -n " + std::to_string(threads) : std::string()) +
                                  " -c 2 -p 0.2";
      SCOPED_TRACE(options);
      solver_params params{type, find_solver_kind(type)->default_eps, 2, 0, nullptr, nullptr};
      params.p = 0.2;
      const execution mode = execution_of_threads(threads);
      std::vector<double> values(static_cast<std::size_t>(set.count));
      captured_stream progress;
      std::srand(1);
      cross_validate_values({&set, &params, mode}, 4, values.data());
      progress.finish();
      captured_stream search_progress;
      std::srand(1);
      const cost_search_result result = search_cost(&set, &params, {5, 0.25, 4, mode});
      const std::string search_text = search_progress.finish();

      tool_result validated = run(KELP_TRAIN_TOOL, options + " -v 4 -o oof.txt targets.svm");
      ASSERT_EQ(validated.status, 0) << validated.err;
      EXPECT_EQ(validated.out, cross_validation_measure_lines(
                                   measure_regression(set.targets, values.data(), set.count)));
      std::string expected;
      char number[40];
      for (double value : values) {
        std::snprintf(number, sizeof number, "%.17g\n", value);
        expected += number;
      }
      EXPECT_EQ(read("oof.txt"), expected);

      tool_result searched = run(KELP_TRAIN_TOOL, options + " -C 0.25:4 targets.svm");
      ASSERT_EQ(searched.status, 0) << searched.err;
      char best[100];
      std::snprintf(best, sizeof best, "Best C = %g, cross-validation mean squared error = %g\n",
                    result.best_cost, result.best_mean_squared_error);
      EXPECT_EQ(searched.out, best);
      tool_result loud = run(KELP_TRAIN_TOOL, options.substr(3) + " -C 0.25:4 targets.svm");
      EXPECT_EQ(loud.out, search_text + best);
    }
  release_svmlight_data(&data);
}

// An L1 type's training ends with the model's non-zero weights, every column
// of a one-versus-rest model counted; -q hides the line.
TEST_F(command_line_tools, L1TrainingEndsWithItsNonZeroWeights) {
  for (const char* type : {"-s 7 ", "-s 8 "}) {
    SCOPED_TRACE(type);
    tool_result trained = run(KELP_TRAIN_TOOL, std::string(type) + "three.svm m.model");
    ASSERT_EQ(trained.status, 0) << trained.err;
    classifier* model = read_classifier_file(path("m.model").c_str());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->nr_class, 3);
    const int entries = weight_rows(model->nr_feature, model->bias) * 3;
    const int nonzeros = entries - static_cast<int>(std::count(model->w, model->w + entries, 0.0));
    release_classifier(model);
    const std::string line =
        "Non-zero weights: " + std::to_string(nonzeros) + " of " + std::to_string(entries) + "\n";
    ASSERT_GE(trained.out.size(), line.size());
    EXPECT_EQ(trained.out.substr(trained.out.size() - line.size()), line);
    EXPECT_EQ(run(KELP_TRAIN_TOOL, std::string("-q ") + type + "three.svm m.model").out, "");
  }
}

// -c 1e100 on the names data and feature values of 1e150 gave w = 0 and
// about 45% accuracy with exit status 0; the one hint was a progress line
// that -q hides. -s 4 -c 1e300 -w1 1e300 passed the parameter check (each
// factor finite, their product not) and printed "Objective value = -nan".
// Now each run ends with exit status 1, the reason and no model file, in
// every mode.
TEST_F(command_line_tools, OverflowingCostsAndValuesExitWithOneAndSayWhy) {
  write("huge.svm", "1 1:1e150 2:3e149\n-1 1:-2e149 3:1e150\n1 2:1e150 3:5e149\n-1 1:-1e150\n");
  const std::string overflow =
      "is not a finite number at C = 1e+200: the costs or the feature values are too large\n";
  const std::string refused =
      "Error: C times the class weights of a label is not a positive finite number";
  const struct {
    const char* arguments;
    std::string message;
  } cases[] = {
      {"-s 0 -c 1e200 two.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 2 -c 1e200 -n 3 three.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 5 -c 1e200 -v 3 two.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 6 -c 1e200 -v 3 -n 3 three.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 0 -C 1e200:1e200 two.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 2 -C 1e200:1e200 -n 2 two.svm", "Error: the objective's curvature " + overflow},
      {"-q -s 2 huge.svm",
       "Error: the objective's curvature is not a finite number at C = 1: the costs or the "
       "feature values are too large\n"},
      {"-s 4 -c 1e300 -w1 1e300 three.svm", refused + "\n"},
      {"-q -s 3 -w1 1e308 -C 1:4 two.svm", refused + " at C = 4, an end of the -C range\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    tool_result result = run(KELP_TRAIN_TOOL, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(std::ifstream(path("two.svm.model")).good());
    EXPECT_FALSE(std::ifstream(path("three.svm.model")).good());
    EXPECT_FALSE(std::ifstream(path("huge.svm.model")).good());
  }
}

TEST_F(command_line_tools, SelectionFailuresExitWithOneAndSayWhy) {
  const std::string usage = golden_usage("kelp-train");
  const std::string rule =
      ": the cost range must be low:high with finite costs 0 < low <= high (either side may be "
      "left out)\n";
  const std::string o_rule =
      "Error: -o writes the out-of-fold results of -v n; give -v n, without -C\n";
  const struct {
    const char* arguments;
    std::string message;  // stderr, without the usage text that may follow
    bool then_usage;
  } cases[] = {
      {"-C 4:1 two.svm", "Error: -C 4:1" + rule, true},
      {"-C :0 two.svm", "Error: -C :0" + rule, true},
      {"-C 1:x two.svm", "Error: -C 1:x: the value is not a number\n", true},
      {"-C -v 1 two.svm", "n-fold cross validation: n must >= 2\n", true},
      {"-C 1e-300:1e300 two.svm",
       "Error: the cost range 1e-300:1e+300 holds 1994 costs (factor 2); at most 100 are "
       "searched: give a narrower -C low:high\n",
       false},
      {"-o oof.txt two.svm", o_rule, false},
      {"-C -v 3 -o oof.txt two.svm", o_rule, false},
      {"-v 3 -q -o no/such/oof.txt two.svm",
       "Error: can't write the out-of-fold results to no/such/oof.txt: No such file or "
       "directory\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    tool_result result = run(KELP_TRAIN_TOOL, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message + (c.then_usage ? usage : std::string()));
  }
}

}  // namespace
