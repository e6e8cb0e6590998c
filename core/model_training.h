// What both training front ends (train, kelp-train) do once a call is checked
// and asks for a model: train it, calibrate it with -b 1 and give it its class
// names, in that order, so that the two front ends cannot come to differ.
#pragma once

#include "core/class_names.h"
#include "core/cross_validation.h"
#include "core/training.h"
#include "core/training_options.h"

// The model of request (train_classifier); with options.probability, its
// sigmoids over folds (the caller's, or nullptr: the internal split;
// core/probability_calibration.h); with names, their names for its codes.
// Released with release_classifier; throws as train_classifier does. An L1
// type's training then says on the result channel (silent under -q) how
// sparse the model is: "Non-zero weights: %lld of %lld\n", the weight
// matrix's entries that are not 0 (every column counted) of all its entries.
// A regression type's training prints nothing beyond the solver's progress;
// its options never hold -b 1 or names (the checks refuse them first).
classifier* train_model(const training_request& request, const train_options& options,
                        const fold_split* folds, const class_name_table* names);
