#include "core/model_training.h"

#include "core/owned.h"
#include "core/probability_calibration.h"

classifier* train_model(const training_request& request, const train_options& options,
                        const fold_split* folds, const class_name_table* names) {
  classifier_ptr model(train_classifier(request));
  if (options.probability != 0) calibrate_probabilities(request, model.get(), folds);
  if (names != nullptr) attach_class_names(model.get(), *names);
  return model.release();
}
