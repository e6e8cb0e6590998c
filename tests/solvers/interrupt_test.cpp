/*
 * Checks how a solve_context turns a poll into a stop: no request without a poll, an exception
 * once the poll returns true, and a flag that carries the request to another thread. The tests
 * share one call counter, so those that read it reset it first.
 */
#include "solvers/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "solvers/solve_context.h"

namespace {

int polls = 0;
// Returns false twice after a reset, then true from the third call on.
bool count_and_ask() { return ++polls >= 3; }

TEST(interrupt_poll, a_context_without_a_poll_is_never_interrupted) {
  const solve_context root;
  EXPECT_FALSE(root.interrupt_requested());
  EXPECT_NO_THROW(root.throw_if_interrupted());
}

TEST(interrupt_poll, throws_interrupted_error_once_the_poll_asks) {
  polls = 0;
  solve_context context;
  context.poll = plain_interrupt_poll<count_and_ask>();
  EXPECT_NO_THROW(context.throw_if_interrupted());
  EXPECT_NO_THROW(context.throw_if_interrupted());
  try {
    context.throw_if_interrupted();
    FAIL() << "the third poll asked to stop";
  } catch (const std::exception& stop) {
    EXPECT_STREQ(stop.what(), "interrupted");
    EXPECT_NE(dynamic_cast<const interrupted_error*>(&stop), nullptr);
  }
}

// A host's poll belongs to the host's thread: another thread's context sees a
// request only through the relay flag.
TEST(interrupt_poll, other_threads_see_the_host_request_only_through_the_flag) {
  polls = 0;
  solve_context host;
  host.poll = plain_interrupt_poll<count_and_ask>();
  std::atomic<bool> flag{false};
  bool before = true, after = false;
  // The main thread raises flag only after checked is set, so before is read while flag is still
  // false. The join orders both plain bools before the expectations.
  std::atomic<bool> checked{false};
  std::thread worker([&] {
    solve_context relayed;
    relayed.poll = relayed_interrupt(&flag);
    before = relayed.interrupt_requested();
    checked.store(true);
    while (!flag.load()) std::this_thread::yield();
    after = relayed.interrupt_requested();
  });
  while (!checked.load()) std::this_thread::yield();
  flag.store(true);
  worker.join();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(polls, 0);  // the worker never called the host's poll
}

}  // namespace
