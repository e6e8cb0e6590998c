// A solve's context: its text, its draws and its interrupt poll belong to it
// alone, so that two solves at once on two threads keep them apart.
#include "solvers/solve_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "solvers/crammer_singer.h"
#include "solvers/svm_dual.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {

TEST(solve_context, a_root_context_writes_formatted_text_to_standard_output_unchanged) {
  captured_stream output;
  const solve_context root;
  root.emit(text_channel::progress, "%s%d", "nSV = ", 4);
  root.emit(text_channel::result, ".");
  // Longer than the formatting's first buffer.
  root.emit(text_channel::progress, "%s|", std::string(300, 'x').c_str());
  EXPECT_EQ(output.finish(), "nSV = 4." + std::string(300, 'x') + "|");
}

// One solve's own context: its text, a generator of its own that counts its
// draws, and a poll that asks to stop at poll stop_at (0: never).
struct own_context {
  std::string text;
  std::minstd_rand generator;
  long draws = 0;
  int polls = 0;
  int stop_at = 0;

  explicit own_context(unsigned seed, int stop) : generator(seed), stop_at(stop) {}

  static void write(void* self, text_channel, const char* data, std::size_t length) {
    static_cast<own_context*>(self)->text.append(data, length);
  }
  static int draw(void* self) {
    auto* own = static_cast<own_context*>(self);
    ++own->draws;
    return static_cast<int>(own->generator());
  }
  static bool poll(void* self) {
    auto* own = static_cast<own_context*>(self);
    return ++own->polls == own->stop_at;
  }
  solve_context context() {
    solve_context made;
    made.sink = {write, this};
    made.random = {draw, this};
    made.poll = {poll, this};
    return made;
  }
};

struct outcome {
  std::string text;
  std::vector<double> w;
  long draws;
  int polls;
  bool interrupted;
  bool operator==(const outcome& o) const {
    return text == o.text && w == o.w && draws == o.draws && polls == o.polls &&
           interrupted == o.interrupted;
  }
};

// The two-class dual runs to its end; Crammer-Singer is interrupted at its
// fourth poll.
outcome dual_solve(const sample_set& set) {
  own_context own(5, 0);
  outcome result{"", std::vector<double>(set.feature_count), 0, 0, false};
  solve_svm_dual(&set, result.w.data(), 1e-4, 1, 2, dual_loss::hinge, own.context());
  result.text = own.text;
  result.draws = own.draws;
  result.polls = own.polls;
  return result;
}

outcome interrupted_solve(const sample_set& set) {
  own_context own(9, 4);
  outcome result{"", std::vector<double>(set.feature_count * 3), 0, 0, false};
  const std::vector<double> costs = {1, 2, 0.5};
  try {
    crammer_singer_solver(&set, 3, costs.data(), 1e-6, 100000, own.context())
        .optimize(result.w.data());
  } catch (const interrupted_error&) {
    result.interrupted = true;
  }
  result.text = own.text;
  result.draws = own.draws;
  result.polls = own.polls;
  return result;
}

TEST(solve_context, two_solves_at_once_keep_their_text_draws_and_interrupts_apart) {
  const owned_samples two = owned_samples::random(400, 30, 6, 21);
  owned_samples three = owned_samples::random(400, 30, 6, 22);
  for (int i = 0; i < three.set.count; ++i) three.labels[i] = i % 3;

  // Alone, one after the other, and with std::rand's stream left untouched.
  std::srand(7);
  const int first_rand = std::rand();
  std::srand(7);
  const outcome dual_alone = dual_solve(two.set);
  const outcome interrupted_alone = interrupted_solve(three.set);
  ASSERT_FALSE(dual_alone.interrupted);
  ASSERT_TRUE(interrupted_alone.interrupted);
  ASSERT_EQ(interrupted_alone.polls, 4);
  ASSERT_GT(dual_alone.draws, 0);
  ASSERT_NE(dual_alone.text.find("optimization finished"), std::string::npos);
  EXPECT_EQ(std::rand(), first_rand) << "a solve drew from std::rand";

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> ready{0};
    outcome dual_together, interrupted_together;
    auto together = [&](outcome* out, auto solve) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      *out = solve();
    };
    std::thread first(together, &dual_together, [&] { return dual_solve(two.set); });
    std::thread second(together, &interrupted_together,
                       [&] { return interrupted_solve(three.set); });
    first.join();
    second.join();
    EXPECT_TRUE(dual_together == dual_alone);
    EXPECT_TRUE(interrupted_together == interrupted_alone);
  }
}

}  // namespace
