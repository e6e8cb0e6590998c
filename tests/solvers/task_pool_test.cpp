#include "solvers/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "solvers/interrupt.h"
#include "solvers/progress.h"
#include "solvers/solve_context.h"

namespace {

// The caller's sink: what it received, on which channel, and whether any
// thread but the caller's wrote to it (a host's printing function must only
// ever be called on the host's thread).
struct recording_sink {
  std::string text;
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> foreign_write{false};

  static void write(void* context, text_channel channel, const char* data, std::size_t length) {
    auto* self = static_cast<recording_sink*>(context);
    if (std::this_thread::get_id() != self->owner) self->foreign_write = true;
    self->text += channel == text_channel::progress ? "P:" : "W:";
    self->text.append(data, length);
  }
  progress_sink sink() { return {write, this}; }
  solve_context context() {
    solve_context caller;
    caller.sink = sink();
    return caller;
  }
};

// A task that writes on both channels, more than a short buffer holds.
void talkative_task(int i, const solve_context& context) {
  context.emit(text_channel::progress, "task %d starts\n", i);
  context.emit(text_channel::warning, "warning %d\n", i);
  context.emit(text_channel::progress, "%s task %d ends\n", std::string(300, '.').c_str(), i);
}

std::string text_of_run(int count, int nr_thread) {
  recording_sink recorder;
  run_tasks(recorder.context(), count, nr_thread, talkative_task);
  EXPECT_FALSE(recorder.foreign_write) << "a worker wrote to the caller's sink";
  return recorder.text;
}

const int thread_counts[] = {1, 2, 4, 15, 64};

TEST(task_pool, runs_every_task_exactly_once_for_every_thread_count) {
  for (int count : {0, 1, 2, 7, 100}) {
    for (int threads : thread_counts) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      run_tasks(solve_context(), count, threads,
                [&](int i, const solve_context&) { ++runs[static_cast<std::size_t>(i)]; });
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1)
            << "task " << i << " of " << count << " on " << threads << " threads";
    }
  }
}

TEST(task_pool, output_is_the_serial_output_for_every_thread_count) {
  const std::string serial = text_of_run(23, 1);
  ASSERT_NE(serial.find("P:task 22 starts\nW:warning 22\nP:"), std::string::npos);
  for (int threads : thread_counts) EXPECT_EQ(text_of_run(23, threads), serial) << threads;
}

TEST(task_pool, pool_runs_repeated_batches_on_the_same_workers) {
  task_pool pool(solve_context(), 4);
  EXPECT_EQ(pool.size(), 4);
  std::atomic<long> sum{0};
  for (int batch = 0; batch < 50; ++batch)
    pool.run(64, [&](int i, const solve_context&) { sum += i; });
  EXPECT_EQ(sum, 50L * (63 * 64 / 2));
}

// A pool made under a task's context gets the task's share of the threads:
// ten tasks on 15 threads nest inline, three on 15 nest on 5 threads each, and
// a nested pool's own tasks then nest inline.
TEST(task_pool, nested_pools_get_their_tasks_share_of_the_threads) {
  struct nesting {
    int outer_tasks, threads, nested_workers;
  };
  for (nesting n : {nesting{10, 15, 0}, nesting{3, 15, 5}, nesting{2, 4, 2}, nesting{8, 4, 0}}) {
    std::atomic<int> wrong_size{0}, inner_runs{0}, deeper_workers{0};
    const solve_context root;
    std::atomic<int> not_workers{0};
    run_tasks(root, n.outer_tasks, n.threads, [&](int, const solve_context& task) {
      if (!task.worker) ++not_workers;
      task_pool inner(task, n.threads);
      if (inner.size() != n.nested_workers) ++wrong_size;
      inner.run(5, [&](int, const solve_context& inner_task) {
        ++inner_runs;
        task_pool deeper(inner_task, n.threads);
        deeper_workers += deeper.size();
      });
    });
    EXPECT_FALSE(root.worker);
    EXPECT_EQ(not_workers, 0);
    EXPECT_EQ(wrong_size, 0) << n.outer_tasks << " tasks on " << n.threads;
    EXPECT_EQ(inner_runs, 5 * n.outer_tasks);
    EXPECT_EQ(deeper_workers, 0);
  }
}

// A failure in one task reaches the caller as itself, after every thread has
// ended; the text of the failed task is dropped, that of the tasks before it
// comes out whole and in order, and the pool is usable again.
TEST(task_pool, failed_task_rethrows_on_the_caller_and_stops_the_rest) {
  for (int threads : {2, 4, 64}) {
    recording_sink recorder;
    task_pool pool(recorder.context(), threads);
    std::atomic<int> started{0};
    // The tasks after the failing one are long solver runs: they poll until
    // told to stop, so none can end before the failure is seen (which made
    // the count below depend on the scheduler).
    EXPECT_THROW(pool.run(1000,
                          [&](int i, const solve_context& task) {
                            ++started;
                            talkative_task(i, task);
                            if (i == 3) throw std::bad_alloc();
                            while (i > 3) {
                              task.throw_if_interrupted();
                              std::this_thread::yield();
                            }
                          }),
                 std::bad_alloc);
    // Tasks 0 .. 3 and at most one more per worker.
    EXPECT_LE(started, 4 + threads) << "tasks kept starting after the failure";
    EXPECT_EQ(recorder.text.find("task 3 starts"), std::string::npos);
    EXPECT_EQ(text_of_run(3, 1), recorder.text.substr(0, text_of_run(3, 1).size()));
    EXPECT_FALSE(recorder.foreign_write);

    std::atomic<int> runs{0};
    pool.run(10, [&](int, const solve_context&) { ++runs; });
    EXPECT_EQ(runs, 10);
  }
}

// The host's poll is called only on the caller's thread; the workers see its
// request through the relay and unwind as interrupted_error.
std::thread::id host_thread;
std::atomic<bool> poll_on_worker{false};
std::atomic<bool> user_pressed_stop{false};

bool host_poll() {
  if (std::this_thread::get_id() != host_thread) poll_on_worker = true;
  return user_pressed_stop.load();
}

TEST(task_pool, host_interrupt_reaches_the_workers_through_the_relay) {
  host_thread = std::this_thread::get_id();
  user_pressed_stop = false;
  solve_context host;
  host.poll = plain_interrupt_poll<host_poll>();
  std::atomic<int> waiting{0};
  EXPECT_THROW(run_tasks(host, 8, 4,
                         [&](int i, const solve_context& task) {
                           ++waiting;
                           if (i == 0) user_pressed_stop = true;  // the user's Ctrl-C
                           // A solver loop: polls between passes until told to stop.
                           for (;;) {
                             task.throw_if_interrupted();
                             std::this_thread::yield();
                           }
                         }),
               interrupted_error);
  EXPECT_FALSE(poll_on_worker) << "the host's poll ran on a worker thread";
  EXPECT_GE(waiting, 1);
}

}  // namespace
