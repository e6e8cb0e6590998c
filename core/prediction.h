// Applying a classifier to one sparse row (ended by index -1).
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

// Writes weight_columns scores into values and returns the predicted label.
int decision_values(const classifier* model, const feature_entry* row, double* values);
int predict_label(const classifier* model, const feature_entry* row);
// L2_LR only: writes nr_class probabilities into out and returns the label;
// any other solver type returns 0 and writes nothing.
int predict_probabilities(const classifier* model, const feature_entry* row, double* out);
