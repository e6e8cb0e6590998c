// n-fold cross-validation over a sample set.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

// fold_count >= 2; predicted_labels has samples->count entries, entry s
// receiving the predicted label of sample s.
void cross_validate(const sample_set* samples, const solver_params* params, int fold_count,
                    int* predicted_labels);
