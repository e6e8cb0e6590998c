#include "core/cross_validation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/owned.h"
#include "core/prediction.h"
#include "core/training.h"
#include "solvers/sparse_rows.h"

namespace {

void shuffle(int* order, int count) {
  for (int i = 0; i < count; ++i) order[i] = i;
  shuffle_prefix(order, count);
}

// floor(f * count / fold_count); the product is formed in 64 bits, since
// f * count overflows an int once count passes about 2^31 / fold_count.
int fold_bound(int f, int count, int fold_count) {
  return static_cast<int>(static_cast<std::int64_t>(f) * count / fold_count);
}

}  // namespace

void cross_validate(const sample_set* samples, const solver_params* params, int fold_count,
                    int* predicted_labels) {
  const int count = samples->count;
  malloc_array<int> order = new_malloc_array<int>(count);
  shuffle(order.get(), count);
  // With fold_count >= count every non-empty fold holds one sample, in shuffled
  // order, exactly as with count folds. The empty ones would each train on the
  // whole set and predict nothing: -v 2000000000 on a few samples spent 8 GB on
  // bounds and then two billion trainings, a call that never returned.
  fold_count = std::min(fold_count, count);
  if (fold_count == 0) return;  // no sample, nothing to predict
  malloc_array<int> bounds = new_malloc_array<int>(static_cast<std::size_t>(fold_count) + 1);
  for (int f = 0; f <= fold_count; ++f) bounds[f] = fold_bound(f, count, fold_count);

  for (int f = 0; f < fold_count; ++f) {
    const int begin = bounds[f], end = bounds[f + 1];
    const int training_count = count - (end - begin);
    malloc_array<int> labels = new_malloc_array<int>(training_count);
    malloc_array<feature_entry*> rows = new_malloc_array<feature_entry*>(training_count);
    int placed = 0;
    auto take = [&](int position) {
      const int s = order[position];
      labels[placed] = samples->labels[s];
      rows[placed] = samples->rows[s];
      ++placed;
    };
    for (int j = 0; j < begin; ++j) take(j);
    for (int j = end; j < count; ++j) take(j);

    const sample_set training{training_count, samples->feature_count, labels.get(), rows.get(),
                              samples->bias};
    classifier_ptr model(train_classifier(&training, params));
    for (int j = begin; j < end; ++j) {
      const int s = order[j];
      predicted_labels[s] = predict_label(model.get(), samples->rows[s]);
    }
  }
}
