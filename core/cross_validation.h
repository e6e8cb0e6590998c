// n-fold cross-validation over a sample set.
//
// METHOD. Shuffle the sample numbers with exactly count draws of rand():
// for i = 0 .. count-1, swap order[i] with order[i + rand() % (count - i)] (the
// last draw swaps a position with itself), all before any training. Fold f
// covers the shuffled positions bounds[f] .. bounds[f+1]-1 with
// bounds[f] = floor(f * count / fold_count), so fold sizes differ by at most
// one. More folds than samples are taken as count folds: every fold then holds
// one sample, as the non-empty ones would anyway, and no fold is empty (an
// empty one would train on the whole set to predict nothing). Each fold trains a
// classifier (train_classifier) on the samples before the fold, then those
// after it, in shuffled order (that order decides which class comes first,
// hence which is the positive side of a two-class fold), and predicts each of
// its own samples by the rule of predict_label.
//
// REQUIRES. The parameters have passed validate_params; fold_count >= 2;
// predicted_labels has room for samples->count ints. The set is only read.
//
// ENSURES. predicted_labels[s] is written exactly once for every sample s.
// When the set holds a single sample, its fold has no training samples and
// the classifier has no classes: the sample is then predicted as 0 (correct
// only if its label happens to be 0).
//
// RANDOMNESS. The generator advances by the count draws of the shuffle and by
// whatever the fold trainings draw; seed it (srand) for a repeatable run.
//
// OUTPUT. The solvers' progress and the driver's warnings, once per fold.
// A failed allocation propagates as std::bad_alloc without leaking.
#pragma once

#include "core/records.h"

void cross_validate(const sample_set* samples, const solver_params* params, int fold_count,
                    int* predicted_labels);
