/*
 * Turns a checked request into a finished model: training first, then the optional sigmoids and
 * class names, which are both added to the trained model, and last a sparsity line for the L1
 * solvers.
 */
#include "core/model_training.h"

#include "core/owned.h"
#include "core/probability_calibration.h"
#include "solvers/solver_kinds.h"

classifier* train_model(const training_request& request, const train_options& options,
                        const fold_split* folds, const class_name_table* names) {
  // Owned here so that an exception from the calibration or the naming still releases the model.
  classifier_ptr model(train_classifier(request));
  if (options.probability != 0) calibrate_probabilities(request, model.get(), folds);
  if (names != nullptr) attach_class_names(model.get(), *names);
  const solver_kind_info* kind = find_solver_kind(model->params.solver_type);
  if (kind != nullptr && kind->family == solver_family::l1_coordinate_descent) {
    // Widened before multiplying, so that many features times many classes do not overflow int.
    const long long entries = static_cast<long long>(weight_rows(model->nr_feature, model->bias)) *
                              weight_columns(model->nr_class, model->params.solver_type);
    context_of(request).emit(text_channel::result, "Non-zero weights: %lld of %lld\n",
                             nonzero_weight_count(model.get()), entries);
  }
  return model.release();
}
