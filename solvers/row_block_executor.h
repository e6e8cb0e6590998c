// How the row blocks of the parallel mode run: the driver hands the objectives
// an executor (its task pool), tests one that runs the blocks in an order of
// their choosing.
#pragma once

// Runs body(context, b) for b = 0 .. count - 1 and returns when all have run;
// the calls may be concurrent when concurrent() says so.
class row_block_executor {
 public:
  virtual void run(int count, void (*body)(void* context, int block), void* context) = 0;
  virtual bool concurrent() const = 0;

 protected:
  ~row_block_executor() = default;
};

// body(b) for b = 0 .. count - 1 on executor.
template <class block_body>
void run_blocks(row_block_executor* executor, int count, block_body& body) {
  executor->run(
      count, [](void* context, int b) { (*static_cast<block_body*>(context))(b); }, &body);
}
