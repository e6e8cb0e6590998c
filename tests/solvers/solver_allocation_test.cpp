// No solver allocates per step: a counting operator new shows that a solve's
// allocations do not grow with its number of steps, that the objectives'
// operations allocate nothing, and that a solve left by an exception releases
// what it allocated. A per-step l- or n-sized array (the Hessian
// product's scratch, the conjugate gradients' d and Hd) made a 10^6-row solve
// allocate and free 8 MB per product.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "solvers/crammer_singer.h"
#include "solvers/primal_objectives.h"
#include "solvers/row_blocks.h"
#include "solvers/sparse_rows.h"
#include "solvers/svm_dual.h"
#include "solvers/trust_region_newton.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
}  // namespace

// The replacements pair malloc with free themselves; GCC sees only the
// operator new / free pair once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p != nullptr) ++releases;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Allocations made by f, with its standard output captured into *output.
template <class body>
long allocations_of(body f, std::string* output) {
  captured_stream captured;
  const long before = allocations.load();
  f();
  const long made = allocations.load() - before;
  *output = captured.finish();
  return made;
}

template <class objective_type>
std::unique_ptr<function> make(const sample_set* set, row_block_executor* blocks) {
  return std::unique_ptr<function>(new objective_type(set, 1.5, 0.5, blocks));
}

// Runs the blocks one after the other on the calling thread, but says they
// may run at once, so the objectives take their blocked path with its
// partial vectors.
class inline_blocks : public row_block_executor {
 public:
  void run(int count, void (*body)(void*, int), void* context) override {
    for (int b = 0; b < count; ++b) body(context, b);
  }
  bool concurrent() const override { return true; }
};

TEST(SolverAllocations, ObjectivesAllocateNothingAfterConstruction) {
  owned_samples data = owned_samples::random(400, 20, 6, 3);
  ASSERT_GT(row_block_count(data.set), 1);
  inline_blocks blocked;
  struct {
    const char* name;
    std::unique_ptr<function> (*build)(const sample_set*, row_block_executor*);
  } cases[] = {{"logistic", make<l2_lr_fun>},
               {"squared hinge", make<l2loss_svm_fun>},
               {"squared error", make<l2_ls_fun>},
               {"exponential", make<l2_exp_fun>}};
  for (const auto& c : cases)
    for (row_block_executor* blocks :
         {static_cast<row_block_executor*>(nullptr), static_cast<row_block_executor*>(&blocked)}) {
      SCOPED_TRACE(std::string(c.name) + (blocks ? ", row blocks" : ", serial"));
      std::unique_ptr<function> f = c.build(&data.set, blocks);
      std::vector<double> w(20, 0.1), g(20), s(20, 0.2), Hs(20);
      std::string output;
      const long made = allocations_of(
          [&] {
            f->evaluate(w.data());
            f->gradient(w.data(), g.data());
            for (int k = 0; k < 5; ++k) f->hessian_times(s.data(), Hs.data());
            f->evaluate(s.data());  // a rejected trial between products
            f->hessian_times(s.data(), Hs.data());
          },
          &output);
      EXPECT_EQ(made, 0);
    }
}

TEST(SolverAllocations, TrustRegionAllocatesOncePerMinimisationWhateverItsSteps) {
  owned_samples data = owned_samples::random(300, 40, 6, 5);
  for (bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "minimize_from" : "minimize");
    l2_lr_fun f(&data.set, 2, 2);
    std::vector<double> w(40, 0.0);
    solve_summary summary;
    auto solve = [&](int limit) {
      std::fill(w.begin(), w.end(), 0.0);
      trust_region_newton solver(&f, 1e-8, limit);
      summary = warm ? solver.minimize_from(w.data()) : solver.minimize(w.data());
    };
    std::string none, full;
    const long setup = allocations_of([&] { solve(0); }, &none);
    const long whole = allocations_of([&] { solve(1000); }, &full);
    EXPECT_EQ(none, "");
    ASSERT_GE(summary.iterations, 3) << full;  // several steps, each with CG steps
    ASSERT_GE(summary.inner_steps, summary.iterations) << full;
    EXPECT_EQ(whole, setup) << full;
  }
}

TEST(SolverAllocations, DualSolversAllocateOncePerSolveWhateverTheirPasses) {
  owned_samples two_class = owned_samples::random(300, 40, 6, 7, 0.2);
  owned_samples three_class = owned_samples::random(300, 40, 6, 8);
  for (int i = 0; i < three_class.set.count; ++i) three_class.labels[i] = i % 3;
  const std::vector<double> costs = {1, 2, 0.5};
  struct {
    const char* name;
    std::function<solve_summary(double eps)> solve;
  } cases[] = {
      {"hinge dual",
       [&](double eps) {
         std::vector<double> w(40);
         return solve_svm_dual(&two_class.set, w.data(), eps, 1, 1, dual_loss::hinge);
       }},
      {"squared hinge dual",
       [&](double eps) {
         std::vector<double> w(40);
         return solve_svm_dual(&two_class.set, w.data(), eps, 1, 1, dual_loss::squared_hinge);
       }},
      {"Crammer-Singer",
       [&](double eps) {
         std::vector<double> w(40 * 3);
         return crammer_singer_solver(&three_class.set, 3, costs.data(), eps, 100000)
             .optimize(w.data());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string loose, tight;
    solve_summary few_passes, many_passes;
    std::srand(1);
    const long few = allocations_of([&] { few_passes = c.solve(1e3); }, &loose);
    std::srand(1);
    const long many = allocations_of([&] { many_passes = c.solve(1e-6); }, &tight);
    ASSERT_EQ(few_passes.iterations, 1) << loose;
    ASSERT_GE(many_passes.iterations, 20) << tight;
    EXPECT_EQ(many, few);
  }
}

// An interrupt or a failure raised inside a pass (the host's interrupt poll, a
// throwing objective) leaves the solver by an exception: everything it
// allocated must be released on the way out.
struct stop_signal {};

int draw_until_stopped(void* context) {
  int& left = *static_cast<int*>(context);
  if (--left < 0) throw stop_signal();
  return left;
}

class throws_at_product : public function {
 public:
  throws_at_product(function& inner, int products) : inner(inner), left(products) {}
  double evaluate(const double* w) override { return inner.evaluate(w); }
  void gradient(const double* w, double* g) override { inner.gradient(w, g); }
  void hessian_times(const double* s, double* Hs) override {
    if (--left < 0) throw stop_signal();
    inner.hessian_times(s, Hs);
  }
  int dimension() override { return inner.dimension(); }
  function& inner;
  int left;
};

TEST(SolverAllocations, ExceptionInsideAPassReleasesEverything) {
  owned_samples two_class = owned_samples::random(300, 40, 6, 7, 0.2);
  owned_samples three_class = owned_samples::random(300, 40, 6, 8);
  for (int i = 0; i < three_class.set.count; ++i) three_class.labels[i] = i % 3;
  const std::vector<double> costs = {1, 2, 0.5};
  std::vector<double> w(40 * 3), alpha(300 * 3);
  l2_lr_fun logistic(&two_class.set, 1, 1);
  int draws_left = 0;
  solve_context stopping;
  stopping.random = {draw_until_stopped, &draws_left};
  struct {
    const char* name;
    std::function<void()> solve;
  } cases[] = {
      {"hinge dual",
       [&] { solve_svm_dual(&two_class.set, w.data(), 1e-6, 1, 1, dual_loss::hinge, stopping); }},
      {"squared hinge dual, warm",
       [&] {
         solve_svm_dual_from_alpha(&two_class.set, w.data(), alpha.data(), 1e-6, 1, 1,
                                   dual_loss::squared_hinge, stopping);
       }},
      {"Crammer-Singer",
       [&] {
         crammer_singer_solver(&three_class.set, 3, costs.data(), 1e-6, 100000, stopping)
             .optimize(w.data());
       }},
      {"trust region",
       [&] {
         throws_at_product failing(logistic, 7);
         trust_region_newton(&failing, 1e-8, 1000).minimize(w.data());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draws_left = 1000;  // a few passes in
    std::fill(alpha.begin(), alpha.end(), 0.1);
    std::string output;
    long live_before = 0, live_after = 0;
    bool stopped = false;
    allocations_of(
        [&] {
          live_before = allocations.load() - releases.load();
          try {
            c.solve();
          } catch (const stop_signal&) {
            stopped = true;
          }
          live_after = allocations.load() - releases.load();
        },
        &output);
    EXPECT_TRUE(stopped) << output;
    EXPECT_EQ(live_after, live_before);
  }
}

}  // namespace
