#include "solvers/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "solvers/task_text.h"

namespace {

// How often the waiting caller asks the host whether the user wants to stop:
// often enough to feel immediate, rare enough to cost nothing.
constexpr std::chrono::milliseconds poll_interval(20);

enum task_status : char { pending, ended, failed };

}  // namespace

struct task_pool::shared_state {
  explicit shared_state(const solve_context& context) : caller(context) {}

  const solve_context caller;
  std::mutex mutex;
  std::condition_variable work_ready;  // workers wait here for a task
  std::condition_variable task_ended;  // the caller waits here
  std::vector<std::thread> workers;
  bool shutting_down = false;

  // The batch being run; guarded by mutex except where noted.
  const pool_task* task = nullptr;
  int count = 0;
  int next = 0;     // the next task to start
  int running = 0;  // tasks started and not ended
  bool stopping = false;
  std::exception_ptr failure;
  std::vector<task_status> status;
  // Written by the task's own worker outside the lock, read by the caller
  // only after status says it ended.
  std::vector<task_text> texts;
  // Raised on an interrupt or a failure; the tasks' interrupt polls read it.
  std::atomic<bool> cancel{false};

  bool can_start() const { return task != nullptr && !stopping && next < count; }
  bool all_ended() const { return (stopping || next >= count) && running == 0; }

  void stop_with(std::exception_ptr reason) {  // under mutex
    if (!failure) failure = std::move(reason);
    stopping = true;
    cancel.store(true);
  }

  // The share of the pool's threads each worker's tasks may have for pools
  // of their own (1 when the workers use them all).
  int nested_threads = 0;

  // Task i's context on a worker: its text into texts[i], std::rand's draws
  // as on any thread that set up no generator, the relay of the caller's
  // interrupt, and the caller's task seed, as if it ran on the caller's thread.
  solve_context child(int i) {
    solve_context context;
    context.sink = texts[i].sink();
    context.poll = relayed_interrupt(&cancel);
    context.worker = true;
    context.thread_budget = nested_threads;
    context.task_seed = caller.task_seed;
    return context;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work_ready.wait(lock, [this] { return shutting_down || can_start(); });
      if (shutting_down) return;
      const int i = next++;
      ++running;
      lock.unlock();
      std::exception_ptr thrown;
      try {
        (*task)(i, child(i));
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      --running;
      status[i] = thrown ? failed : ended;
      if (thrown) stop_with(thrown);
      task_ended.notify_all();
    }
  }
};

task_pool::task_pool(const solve_context& caller, int nr_thread, int max_tasks)
    : state_(new shared_state(caller)) {
  // A pool inside a task would multiply the threads: nested runs go inline.
  // One worker would only make the caller wait for it: one thread runs inline.
  // Inside a task, a pool gets the task's share of the threads, so that fewer
  // tasks than threads (three classes on 15) still keep every thread busy.
  const int total = caller.pool_threads(nr_thread);
  int wanted = std::min(total, max_tasks);
  if (wanted <= 1) wanted = 0;
  state_->nested_threads = wanted > 0 ? total / wanted : 0;
  state_->workers.reserve(static_cast<std::size_t>(wanted));
  for (int k = 0; k < wanted; ++k) {
    try {
      state_->workers.emplace_back([state = state_.get()] { state->work(); });
    } catch (...) {
      // No thread (std::system_error) or no memory for one (std::bad_alloc):
      // fewer threads give the same results, only later. Letting it escape
      // would destroy the threads already started while they are joinable.
      break;
    }
  }
}

task_pool::~task_pool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->shutting_down = true;
  }
  state_->work_ready.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
}

int task_pool::size() const { return static_cast<int>(state_->workers.size()); }

void task_pool::run(int count, const pool_task& task) {
  if (count <= 0) return;
  shared_state& s = *state_;
  if (s.workers.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i, s.caller);
    return;
  }

  // A request made before the batch: tasks that end before the first wait is
  // over would otherwise never see it.
  s.caller.throw_if_interrupted();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status.assign(static_cast<std::size_t>(count), pending);
    s.texts.clear();
    s.texts.resize(static_cast<std::size_t>(count));
    s.failure = nullptr;
    s.stopping = false;
    s.cancel.store(false);
    s.next = 0;
    s.running = 0;
    s.count = count;
    s.task = &task;
  }
  s.work_ready.notify_all();

  // Wait, replaying finished text in task order, polling the host meanwhile.
  // Nothing may leave this loop early: the workers are still using task.
  int replayed = 0;
  for (;;) {
    bool done;
    int ready = replayed;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.task_ended.wait_for(lock, poll_interval, [&] {
        return s.all_ended() || (replayed < count && s.status[replayed] == ended);
      });
      done = s.all_ended();
      while (ready < count && s.status[ready] == ended) ++ready;
    }
    for (; replayed < ready; ++replayed) {
      try {
        s.texts[replayed].replay(s.caller);
      } catch (...) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop_with(std::current_exception());
        ready = replayed = count;  // no more text once the caller's sink failed
      }
    }
    if (done) break;
    if (!s.cancel.load() && s.caller.interrupt_requested()) {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stop_with(std::make_exception_ptr(interrupted_error()));
    }
  }

  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.task = nullptr;
    failure = std::move(s.failure);
    s.failure = nullptr;
    s.texts.clear();
  }
  if (failure) std::rethrow_exception(failure);
}

void run_tasks(const solve_context& caller, int count, int nr_thread, const pool_task& task) {
  task_pool pool(caller, nr_thread, count);
  pool.run(count, task);
}
