#include "solvers/interrupt.h"

namespace {

thread_local bool (*thread_poll)() = nullptr;
thread_local const std::atomic<bool>* thread_flag = nullptr;

bool read_thread_flag() {
  return thread_flag != nullptr && thread_flag->load(std::memory_order_relaxed);
}

}  // namespace

void set_interrupt_poll(bool (*poll)()) { thread_poll = poll; }

bool (*current_interrupt_poll())() { return thread_poll; }

bool interrupt_requested() { return thread_poll != nullptr && thread_poll(); }

void throw_if_interrupted() {
  if (interrupt_requested()) throw interrupted_error();
}

scoped_interrupt_poll::scoped_interrupt_poll(bool (*poll)()) : previous_(thread_poll) {
  thread_poll = poll;
}

scoped_interrupt_poll::~scoped_interrupt_poll() { thread_poll = previous_; }

interrupt_flag_poll::interrupt_flag_poll(const std::atomic<bool>* flag)
    : previous_poll_(thread_poll), previous_flag_(thread_flag) {
  thread_flag = flag;
  thread_poll = read_thread_flag;
}

interrupt_flag_poll::~interrupt_flag_poll() {
  thread_poll = previous_poll_;
  thread_flag = previous_flag_;
}
