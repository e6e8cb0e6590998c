// kelp-train -n as a user runs it: for every solver type on four-class data,
// -n 1, 4 and 64 write the same model file byte for byte, print the same
// progress text and the same -v accuracy, and the file is the one the core's
// parallel mode writes.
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

}  // namespace
