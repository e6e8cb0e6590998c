// Row blocks run last to first: a result that depended on the order the
// blocks run in would show it. concurrent() is what the caller asks it to
// claim, so both of the row blocks' paths (partial vectors, or one added in
// place) can be run in reverse.
#pragma once

#include "solvers/row_block_executor.h"

class reverse_executor final : public row_block_executor {
 public:
  explicit reverse_executor(bool concurrent) : concurrent_(concurrent) {}
  void run(int count, void (*body)(void*, int), void* context) override {
    for (int b = count - 1; b >= 0; --b) body(context, b);
  }
  bool concurrent() const override { return concurrent_; }

 private:
  bool concurrent_;
};
