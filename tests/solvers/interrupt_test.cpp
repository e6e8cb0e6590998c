#include "solvers/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

int polls = 0;
bool count_and_ask() { return ++polls >= 3; }
bool never() { return false; }

TEST(interrupt_poll, a_thread_without_a_poll_is_never_interrupted) {
  set_interrupt_poll(nullptr);
  EXPECT_FALSE(interrupt_requested());
  EXPECT_NO_THROW(throw_if_interrupted());
}

TEST(interrupt_poll, throws_interrupted_error_once_the_poll_asks) {
  polls = 0;
  scoped_interrupt_poll guard(count_and_ask);
  EXPECT_NO_THROW(throw_if_interrupted());
  EXPECT_NO_THROW(throw_if_interrupted());
  try {
    throw_if_interrupted();
    FAIL() << "the third poll asked to stop";
  } catch (const std::exception& stop) {
    EXPECT_STREQ(stop.what(), "interrupted");
    EXPECT_NE(dynamic_cast<const interrupted_error*>(&stop), nullptr);
  }
}

TEST(interrupt_poll, scoped_poll_restores_the_previous_one) {
  set_interrupt_poll(never);
  {
    scoped_interrupt_poll guard(count_and_ask);
    EXPECT_EQ(current_interrupt_poll(), &count_and_ask);
  }
  EXPECT_EQ(current_interrupt_poll(), &never);
  set_interrupt_poll(nullptr);
}

// A host's poll belongs to the host's thread: another thread does not inherit
// it, and sees a request only through the relay flag.
TEST(interrupt_poll, other_threads_see_the_host_request_only_through_the_flag) {
  scoped_interrupt_poll host(count_and_ask);
  std::atomic<bool> flag{false};
  bool inherited = true, before = true, after = false;
  std::atomic<bool> checked{false};
  std::thread worker([&] {
    inherited = current_interrupt_poll() != nullptr;
    interrupt_flag_poll relay(&flag);
    before = interrupt_requested();
    checked.store(true);
    while (!flag.load()) std::this_thread::yield();
    after = interrupt_requested();
  });
  while (!checked.load()) std::this_thread::yield();
  flag.store(true);
  worker.join();
  EXPECT_FALSE(inherited);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(current_interrupt_poll(), &count_and_ask);
}

}  // namespace
