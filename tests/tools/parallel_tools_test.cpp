// kelp-train -n as a user runs it: for every solver type on four-class data,
// -n 1, 4 and 64 write the same model file byte for byte, print the same
// progress text and the same -v accuracy, and the file is the one the core's
// parallel mode writes. kelp-predict -n writes the serial mode's file and
// prints its text, for every kind of model and output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/classifier_file.h"
#include "core/owned.h"
#include "core/svmlight_reader.h"
#include "core/svmlight_writer.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "support/sample_data.h"
#include "support/solver_types.h"
#include "support/tool_folder.h"

namespace {

class parallel_tools : public tool_folder {
 protected:
  parallel_tools() : tool_folder("kelp_parallel_tools") {}

  void SetUp() override {
    owned_samples data = owned_samples::random(240, 15, 6, 13);
    // Four classes, in mixed order.
    for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + (i * 5 + i / 7) % 4;
    std::string error;
    ASSERT_TRUE(write_svmlight_file(path("four.svm").c_str(), data.set, &error)) << error;
    for (int i = 0; i < data.set.count; ++i) data.labels[i] = data.labels[i] % 2 == 0 ? 1 : -1;
    ASSERT_TRUE(write_svmlight_file(path("two.svm").c_str(), data.set, &error)) << error;
  }

  // kelp-train in the scratch folder; returns its standard output.
  std::string train(const std::string& arguments) const {
    const tool_result trained = run(KELP_TRAIN_TOOL, arguments);
    EXPECT_EQ(trained.status, 0) << arguments << ": " << trained.err;
    return trained.out;
  }
};

TEST_F(parallel_tools, every_thread_count_writes_the_same_model_and_prints_the_same_text) {
  for (int type : all_solver_types()) {
    SCOPED_TRACE("type " + std::to_string(type));
    const std::string options = "-s " + std::to_string(type);
    const std::string printed = train(options + " -n 1 four.svm one.model");
    const std::string model = read("one.model");
    ASSERT_NE(model, "");
    const std::string accuracy = train(options + " -q -v 5 -n 1 four.svm");
    ASSERT_NE(accuracy.find("Cross Validation Accuracy = "), std::string::npos);
    for (const char* threads : {"4", "64"}) {
      SCOPED_TRACE(std::string("-n ") + threads);
      EXPECT_EQ(train(options + " -n " + threads + " four.svm many.model"), printed);
      EXPECT_EQ(read("many.model"), model);
      EXPECT_EQ(train(options + " -q -v 5 -n " + threads + " four.svm"), accuracy);
    }

    // The tool's file is the core's parallel model.
    svmlight_data data;
    std::string error;
    ASSERT_TRUE(read_svmlight_file(path("four.svm").c_str(), 1, &data, &error)) << error;
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    {
      solve_context silent;
      silent.sink = quiet_sink();
      classifier_ptr core_model(train_classifier(
          {&data.samples, &params, execution_of_threads(4), nullptr, 0, nullptr, &silent}));
      ASSERT_EQ(write_classifier_file(path("core.model").c_str(), core_model.get()), 0);
    }
    release_svmlight_data(&data);
    EXPECT_EQ(read("core.model"), model);
  }
}

struct prediction_case {
  const char* training;  // kelp-train's options and file
  const char* options;   // kelp-predict's
};

// 20000 test rows of four classes (and 16 features, one the models never
// saw): kelp-predict makes its lines in chunks of a few thousand rows, so
// every case spans several chunks, and those with four score columns (13
// chunks) several rounds of them at -n 2 and 3.
TEST_F(parallel_tools, every_thread_count_predicts_the_serial_modes_file_and_text) {
  owned_samples tests = owned_samples::random(20000, 16, 6, 29);
  for (int i = 0; i < tests.set.count; ++i) tests.labels[i] = 1 + (i * 3 + i / 11) % 4;
  std::string error;
  ASSERT_TRUE(write_svmlight_file(path("tests.svm").c_str(), tests.set, &error)) << error;
  const prediction_case cases[] = {
      {"-s 2 two.svm", ""},
      {"-s 2 two.svm", "-d 1"},
      {"-s 0 two.svm", "-b 1"},
      {"-s 0 four.svm", "-b 1"},
      {"-s 4 four.svm", "-d 1"},
      {"-s 1 -b 1 four.svm", "-b 1"},  // calibrated: its sigmoids' probabilities
      {"-s 3 four.svm", "-b 1"},       // refused: the message, then the labels
      {"-N -s 2 four.svm", ""},        // class names
      {"-N -s 0 four.svm", "-d 1"},
      {"-s 9 four.svm", ""},  // regression: one value a line and the two measures
      {"-s 10 four.svm", "-d 1"},
      {"-s 11 four.svm", ""},
  };
  for (const prediction_case& c : cases) {
    SCOPED_TRACE(std::string(c.training) + " | " + c.options);
    train(std::string("-q ") + c.training + " m.model");
    const std::string files = std::string(" tests.svm m.model ");
    const tool_result serial = run(KELP_PREDICT_TOOL, c.options + files + "serial.out");
    ASSERT_EQ(serial.status, 0) << serial.err;
    const std::string written = read("serial.out");
    ASSERT_NE(written, "");
    for (const char* threads : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(std::string("-n ") + threads);
      const tool_result parallel =
          run(KELP_PREDICT_TOOL, std::string(c.options) + " -n " + threads + files + "n.out");
      ASSERT_EQ(parallel.status, 0) << parallel.err;
      EXPECT_EQ(parallel.out, serial.out);
      EXPECT_EQ(parallel.err, serial.err);
      EXPECT_EQ(read("n.out"), written);
    }
  }
}

}  // namespace
