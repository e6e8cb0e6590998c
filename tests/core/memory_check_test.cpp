#include "core/memory_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/records.h"
#include "core/training.h"

namespace {

const double gib = 1024.0 * 1024.0 * 1024.0;

TEST(memory_check, refuses_only_what_exceeds_the_physical_memory) {
  scoped_physical_memory machine(2 * static_cast<std::uint64_t>(gib));
  struct {
    double bytes;
    const char* refusal;
  } cases[] = {
      {0, ""},
      {2 * gib, ""},  // exactly the physical memory still fits
      {2 * gib + 1, "arrays need 2.0 GiB, more than the 2.0 GiB of physical memory"},
      {3 * gib, "arrays need 3.0 GiB, more than the 2.0 GiB of physical memory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_refusal(c.bytes, "arrays"), c.refusal) << c.bytes;
    if (c.refusal[0] == '\0') {
      EXPECT_NO_THROW(require_memory(c.bytes, "arrays"));
    } else {
      try {
        require_memory(c.bytes, "arrays");
        ADD_FAILURE() << c.bytes << " bytes not refused";
      } catch (const std::bad_alloc& refusal) {  // handled wherever a failed allocation is
        EXPECT_STREQ(refusal.what(), c.refusal);
      }
    }
  }
}

TEST(memory_check, an_unknown_physical_memory_refuses_nothing) {
  scoped_physical_memory unknown(0);
  EXPECT_EQ(memory_refusal(1e300, "arrays"), "");
}

// The oracle is the kernel's own count: MemTotal is the physical memory less
// what the kernel reserved at boot, so a few percent below the page count.
TEST(memory_check, physical_memory_agrees_with_meminfo) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kib = 0;
  while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
  ASSERT_TRUE(meminfo >> kib) << "no MemTotal in /proc/meminfo";
  const double physical = static_cast<double>(physical_memory_bytes());
  EXPECT_GE(physical, kib * 1024);
  EXPECT_LE(physical, kib * 1024 * 1.1);
}

// Vectors of feature_count doubles per route: the weight columns, the
// one-versus-rest column buffer (when the classes are not exactly two and the
// type is not Crammer-Singer) and six trust-region work vectors (primal types).
TEST(memory_check, training_arrays_count_the_weights_and_the_solver_work_vectors) {
  struct {
    int type, nr_class;
    double vectors;
  } cases[] = {
      {L2LOSS_SVM, 2, 1 + 6}, {L2_LR, 3, 3 + 1 + 6},   {L2_LS, 1, 1 + 1 + 6},
      {L2_EXP, 2, 1 + 6},     {L2LOSS_SVM_DUAL, 2, 1}, {L1LOSS_SVM_DUAL, 5, 5 + 1},
      {MCSVM_CS, 2, 2},       {MCSVM_CS, 7, 7},        {L1LOSS_SVM_DUAL, 0, 0 + 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(training_dense_bytes(1000, c.nr_class, c.type), c.vectors * 1000 * sizeof(double))
        << "type " << c.type << ", " << c.nr_class << " classes";
  // Problems solved at once (parallel one-versus-rest) each hold a column and work vectors.
  EXPECT_EQ(training_dense_bytes(1000, 5, L2_LR, 3), (5 + 3 * (1 + 6)) * 1000 * sizeof(double));
  EXPECT_EQ(training_dense_bytes(1000, 5, L1LOSS_SVM_DUAL, 3), (5 + 3 * 1) * 1000 * sizeof(double));
}

// The samples carry no features at all; only the feature count is large, as
// with a file whose single entry has the index 2^31 - 1 and a bias of -1.
struct featureless_set {
  std::vector<int> labels;
  std::vector<feature_entry> end{{-1, 0}};
  std::vector<feature_entry*> rows;
  sample_set set{};
  featureless_set(std::vector<int> given, int feature_count) : labels(std::move(given)) {
    rows.assign(labels.size(), end.data());
    set =
        sample_set{static_cast<int>(labels.size()), feature_count, labels.data(), rows.data(), -1};
  }
};

// The machine is shrunk to 1 MiB, so that 200000 features (1.5 MiB a vector)
// stand for 2^31 - 1 on a real one: a broken check then allocates a few MiB,
// where the real count had the kernel kill the process at 22 GB resident.
const std::uint64_t small_machine = 1 << 20;
const int too_many_features = 200000;

TEST(memory_check, training_refuses_a_feature_count_beyond_memory_for_every_type) {
  scoped_physical_memory machine(small_machine);
  const std::vector<std::vector<int>> label_sets = {{1}, {1, -1}, {1, 2, 3}};
  for (int type = L2_LR; type <= L2_EXP; ++type) {
    for (const auto& labels : label_sets) {
      for (int threads : {0, 4}) {
        featureless_set data(labels, too_many_features);
        solver_params params{type, 0.1, 1, 0, nullptr, nullptr};
        try {
          classifier* model = train_classifier(&data.set, &params, threads);
          release_classifier(model);
          ADD_FAILURE() << "type " << type << " trained on " << too_many_features << " features";
        } catch (const allocation_refused& refusal) {
          const std::string text = refusal.what();
          EXPECT_EQ(text.rfind("the weight and work vectors of 200000 features need ", 0), 0u)
              << text;
          EXPECT_NE(text.find(" MiB, more than the 1.0 MiB of physical memory"), std::string::npos)
              << text;
        }
      }
    }
  }
}

TEST(memory_check, cross_validation_passes_the_refusal_on) {
  scoped_physical_memory machine(small_machine);
  featureless_set data({1, -1, 1, -1}, too_many_features);
  solver_params params{L2LOSS_SVM_DUAL, 0.1, 1, 0, nullptr, nullptr};
  std::vector<int> predicted(4);
  EXPECT_THROW(cross_validate(&data.set, &params, 2, predicted.data()), allocation_refused);
}

TEST(memory_check, training_within_memory_is_not_refused) {
  scoped_physical_memory machine(small_machine);
  featureless_set data({1, -1}, 1000);
  for (int type = L2_LR; type <= L2_EXP; ++type) {
    solver_params params{type, 0.1, 1, 0, nullptr, nullptr};
    classifier* model = nullptr;
    EXPECT_NO_THROW(model = train_classifier(&data.set, &params)) << "type " << type;
    if (model != nullptr) release_classifier(model);
  }
}

}  // namespace
