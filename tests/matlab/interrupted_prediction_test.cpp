// Ctrl-C during a long predict: the row loop polls every 65536 rows and stops
// at the poll that asks, storing no output and freeing its rows (the stand-in
// counts the arrays; the sanitizer build the rest).
#include <gtest/gtest.h>

#include <vector>

#include "frontend_support.h"
#include "matlab/predict/predict_frontend.h"
#include "solvers/interrupt.h"
#include "support/contexts.h"
#include "support/model_data.h"

namespace {

int polls = 0;
int stop_at = 0;
bool counting_poll() { return ++polls == stop_at; }

class interrupted_prediction : public frontend_test {};

TEST_F(interrupted_prediction, predict_stops_at_the_poll_that_asks_and_stores_nothing) {
  const std::size_t count = 150000;  // polls at rows 0, 65536 and 131072
  std::vector<standin::stored_element> entries;
  for (std::size_t i = 0; i < count; ++i) entries.push_back({i, i % 3, 1.0});
  standin::array_ptr x = standin::sparse(count, 3, entries);
  standin::array_ptr y = standin::column(std::vector<double>(count, 1));
  classifier_ptr model = make_classifier(2, {1, -1}, 3, -1, {1, -1, 2});
  const mxArray* prhs[] = {y.get(), x.get()};
  for (int stop : {0, 1, 2, 3}) {
    SCOPED_TRACE(stop);
    polls = 0;
    stop_at = stop;
    standin::call_scope scope;
    mxArray* plhs[3] = {nullptr, nullptr, nullptr};
    bool interrupted = false;
    try {
      predict_batch(polled_context<counting_poll>(), plhs, 3, prhs, model.get(), 0, false);
    } catch (const interrupted_error&) {
      interrupted = true;
    }
    EXPECT_EQ(interrupted, stop != 0);
    EXPECT_EQ(polls, stop != 0 ? stop : 3);
    for (mxArray* output : plhs) EXPECT_EQ(output != nullptr, stop == 0);
  }
}

}  // namespace
