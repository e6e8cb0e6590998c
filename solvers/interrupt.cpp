/*
 * Adapts an atomic flag to the poll's untyped context.
 */
#include "solvers/interrupt.h"

namespace {

bool read_flag(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

}  // namespace

interrupt_poll relayed_interrupt(const std::atomic<bool>* flag) {
  // Const is dropped only to fit void*; read_flag restores it.
  return {read_flag, const_cast<std::atomic<bool>*>(flag)};
}
