// Interrupting a training run through the poll, as Ctrl-C does in the host:
// every solver type must stop at the poll that asks (no further work, no
// further poll) and unwind with interrupted_error, leaking nothing (the
// sanitizer build runs this too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/cross_validation.h"
#include "core/training.h"
#include "solvers/interrupt.h"
#include "support/capture_output.h"
#include "support/contexts.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

int polls = 0;
int stop_at = 0;  // the poll that asks to stop; 0: none does
bool counting_poll() { return ++polls == stop_at; }

enum class run_kind { two_classes, three_classes, cross_validation };

struct run_result {
  int polls;
  bool interrupted;
};

run_result run(int type, run_kind kind, int stop) {
  owned_samples data = owned_samples::random(150, 20, 6, 17);
  if (kind != run_kind::two_classes)
    for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + i % 3;
  solver_params params{type, 0.001, 1, 0, nullptr, nullptr};
  polls = 0;
  stop_at = stop;
  std::srand(1);  // the same folds and orderings, so the same polls, in every run
  const solve_context polled = polled_context<counting_poll>();
  captured_stream progress;
  run_result result{0, false};
  try {
    if (kind == run_kind::cross_validation) {
      std::vector<int> predicted(data.set.count);
      cross_validate(under(polled, {&data.set, &params}), 3, predicted.data());
    } else {
      release_classifier(train_classifier(under(polled, {&data.set, &params})));
    }
  } catch (const interrupted_error&) {
    result.interrupted = true;
  }
  progress.finish();
  result.polls = polls;
  return result;
}

TEST(interrupted_training, every_solver_type_stops_at_the_poll_that_asks) {
  for (int type : all_solver_types()) {
    for (run_kind kind :
         {run_kind::two_classes, run_kind::three_classes, run_kind::cross_validation}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", run " << static_cast<int>(kind));
      const run_result whole = run(type, kind, 0);
      ASSERT_FALSE(whole.interrupted);
      ASSERT_GE(whole.polls, 2) << "the run never polls between passes";
      for (int stop : {1, whole.polls / 2, whole.polls}) {
        const run_result cut = run(type, kind, stop);
        EXPECT_TRUE(cut.interrupted) << "asked at poll " << stop << " of " << whole.polls;
        EXPECT_EQ(cut.polls, stop) << "went on polling after the request";
      }
    }
  }
}

// In the parallel mode only the caller's thread may call the host's poll; it
// relays the request to the workers, whose solvers then stop. Every type, one
// problem and one-versus-rest, training and cross-validation.
TEST(interrupted_training, the_parallel_mode_relays_the_request_to_its_workers) {
  owned_samples data = owned_samples::random(150, 20, 6, 17);
  for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + i % 3;
  for (int type : all_solver_types()) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    solver_params params{type, 0.001, 1, 0, nullptr, nullptr};
    polls = 0;
    stop_at = 1;
    const solve_context polled = polled_context<counting_poll>();
    captured_stream progress;
    EXPECT_THROW(release_classifier(train_classifier(
                     under(polled, {&data.set, &params, execution_of_threads(4)}))),
                 interrupted_error);
    polls = 0;
    std::vector<int> predicted(data.set.count);
    EXPECT_THROW(cross_validate(under(polled, {&data.set, &params, execution_of_threads(4)}), 3,
                                predicted.data()),
                 interrupted_error);
    progress.finish();
  }
}

// Without a poll, or with one that never asks, the run is the one it always
// was: same weights bit for bit.
TEST(interrupted_training, a_poll_that_never_asks_changes_nothing) {
  owned_samples data = owned_samples::random(150, 20, 6, 17);
  for (int type : all_solver_types()) {
    solver_params params{type, 0.001, 1, 0, nullptr, nullptr};
    captured_stream progress;
    std::srand(1);
    classifier* plain = train_classifier({&data.set, &params});
    std::vector<double> plain_w(plain->w, plain->w + data.set.feature_count);
    release_classifier(plain);
    polls = 0;
    stop_at = 0;
    const solve_context polling = polled_context<counting_poll>();
    std::srand(1);
    classifier* polled = train_classifier(under(polling, {&data.set, &params}));
    std::vector<double> polled_w(polled->w, polled->w + data.set.feature_count);
    release_classifier(polled);
    progress.finish();
    EXPECT_EQ(polled_w, plain_w) << "type " << type;
  }
}

}  // namespace
