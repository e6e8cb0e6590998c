// train with -n when a worker thread runs out of memory: the user sees
// "Error: out of memory" and a 0x0 result, as in the serial mode, and the call
// leaves no array, no mxMalloc block and no allocation of its own behind. An
// operator new that fails on worker threads only, after a given number of
// their allocations, puts the failure at every stage of a task.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frontend_support.h"
#include "solvers/task_pool.h"
#include "support/capture_output.h"
#include "worker_failing_allocator.h"

namespace {

class train_parallel_failure : public frontend_test {};

// Twelve instances of three classes (labels 1, 2, 3) over four features.
standin::call_result train_three_classes(const char* options) {
  standin::array_ptr labels = standin::column({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
  std::vector<standin::stored_element> elements;
  for (std::size_t i = 0; i < 12; ++i) {
    elements.push_back({i, i % 3, 1.0 + 0.1 * static_cast<double>(i)});
    elements.push_back({i, 3, 0.5});
  }
  standin::array_ptr instances = standin::sparse(12, 4, elements);
  standin::array_ptr text = standin::text(options);
  captured_stream progress(captured_stream::standard_output);
  standin::call_result result =
      standin::call(mexFunction, 1, {labels.get(), instances.get(), text.get()});
  progress.finish();
  return result;
}

TEST_F(train_parallel_failure, worker_out_of_memory_prints_the_serial_message_and_leaks_nothing) {
  // One failing call first, so that the stand-in's own buffers (the printed
  // text) have their size before the counting starts.
  worker_allocations_left = 0;
  train_three_classes("-s 0 -n 4");
  worker_allocations_left = -1;
  for (const char* options :
       {"-s 0 -n 4", "-s 1 -n 4", "-s 2 -n 3", "-s 3 -n 64", "-s 1 -v 3 -n 4", "-s 0 -v 4 -n 64"}) {
    for (long after : {0L, 1L, 3L, 10L}) {
      SCOPED_TRACE(std::string(options) + ", failing worker allocation " + std::to_string(after));
      const long before = live_allocations.load();
      {
        worker_allocations_left = after;
        standin::call_result result = train_three_classes(options);
        worker_allocations_left = -1;
        EXPECT_EQ(result.printed, "Error: out of memory\n");
        ASSERT_EQ(result.outputs.size(), 1u);
        EXPECT_TRUE(is_empty_double(result.output(0)));
      }
      EXPECT_EQ(live_allocations.load(), before) << "allocations left behind";
    }
  }
}

// Without the injection the same calls train: the failures above are the
// workers' allocations, not the data's.
TEST_F(train_parallel_failure, the_same_calls_train_without_the_injection) {
  for (const char* options : {"-s 0 -n 4", "-s 1 -n 4", "-s 2 -n 3", "-s 3 -n 64"}) {
    standin::call_result result = train_three_classes(options);
    EXPECT_EQ(result.printed, "") << options;
    EXPECT_TRUE(mxIsStruct(result.output(0))) << options;
  }
}

}  // namespace
