#include "tools/train_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/class_names.h"
#include "core/classifier_file.h"
#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/instance_file.h"
#include "core/instance_inputs.h"
#include "core/model_training.h"
#include "core/owned.h"
#include "core/prediction_rules.h"
#include "core/regression_measures.h"
#include "core/svmlight_reader.h"
#include "core/training.h"
#include "core/training_checks.h"
#include "core/training_options.h"
#include "core/usage_text.h"
#include "solvers/progress.h"
#include "tools/sigint_poll.h"

namespace {

execution execution_of(const training_run& run) {
  execution spread = execution_of_threads(run.options.nr_thread);
  spread.tasks = run.tasks;
  return spread;
}

int usage(const training_run& run) {
  std::fputs(run.usage.empty() ? usage_text(front_end::kelp_train).c_str() : run.usage.c_str(),
             stderr);
  return 1;
}

std::string default_model_path(const char* training_path) {
  const char* slash = std::strrchr(training_path, '/');
  return std::string(slash == nullptr ? training_path : slash + 1) + ".model";
}

// -o's file: a header naming the class of each score column (the columns of
// a model trained on the whole file, as kelp-predict -d 1 names them), then
// per sample, in file order, the label predicted by the fold model that did
// not train on it and its scores (%.17g, so that ranks and ties are the
// scores' own; -inf and nan as core/cross_validation.h explains). With -N the
// header and the lines give names for labels (core/prediction_rules.h).
bool write_out_of_fold_results(const char* path, const training_run& run,
                               const score_layout& layout, const std::vector<int>& labels,
                               const std::vector<double>& scores, std::string* reason) {
  const sample_set* samples = &run.data.samples;
  const bool named = run.options.class_names;
  const auto name = [&](int code) { return run.names.names[static_cast<std::size_t>(code) - 1]; };
  return write_file_atomically(
      path,
      [&](std::FILE* file) {
        if (named) {
          std::vector<std::string> column_names;
          for (int k = 0; k < layout.columns; ++k) column_names.push_back(name(layout.labels[k]));
          write_score_header(file, column_names);
        } else {
          write_score_header(file, layout.labels.data(), layout.columns);
        }
        for (int s = 0; s < samples->count; ++s) {
          const double* row = scores.data() + static_cast<std::size_t>(s) * layout.columns;
          if (named)
            write_score_line(file, name(labels[s]), row, layout.columns);
          else
            write_score_line(file, labels[s], row, layout.columns);
        }
        return std::ferror(file) == 0;
      },
      reason);
}

// A regression type's -o file: per sample, in file order, the value predicted
// by the fold model that did not train on it (%.17g), one a line. No header:
// there are no score columns to name, and a file of bare values is what a
// user reads back with load or a spreadsheet as it is.
bool write_out_of_fold_values(const char* path, const std::vector<double>& values,
                              std::string* reason) {
  return write_file_atomically(
      path,
      [&](std::FILE* file) {
        for (double value : values) write_value_line(file, value);
        return std::ferror(file) == 0;
      },
      reason);
}

bool report_result_failure(const char* path, bool written, const std::string& reason) {
  if (written) return false;
  std::fprintf(stderr, "Error: can't write the out-of-fold results to %s: %s\n", path,
               reason.c_str());
  return true;
}

}  // namespace

// The options through the shared walk, then one or two file names. False
// after printing why (and the usage text where the command line is at fault).
bool read_command_line(int argc, char** argv, training_run* run) {
  option_walk walk = walk_option_tokens(&run->options, front_end::kelp_train, argc - 1, argv + 1);
  if (walk.status != option_status::ok) {
    std::fputs(option_failure_text(walk).c_str(), stderr);
    usage(*run);
    return false;
  }
  set_default_tolerance(&run->options);
  run->inputs.has_weights = run->options.weight_path != nullptr;
  run->inputs.has_folds = run->options.fold_path != nullptr;
  take_given_folds(run->inputs, &run->options);  // -F alone cross-validates, so -o needs no -v
  if (run->options.result_path != nullptr &&
      (!run->options.cv_enabled || run->options.search_cost)) {
    std::fputs("Error: -o writes the out-of-fold results of -v n; give -v n, without -C\n", stderr);
    return false;
  }
  const int first_file = 1 + walk.next;
  const int file_count = argc - first_file;
  // Options after a file name, or a word where a value was meant ("-C 4"),
  // end the options early; named, rather than read as files.
  if (file_count > 2) {
    std::fprintf(stderr,
                 "Error: the options end at %s, which leaves %d file names where kelp-train takes "
                 "a training file and at most a model file%s\n",
                 argv[first_file], file_count, bare_range_hint(walk).c_str());
    usage(*run);
    return false;
  }
  if (file_count < 1) {
    usage(*run);
    return false;
  }
  const std::string problem = training_options_problem(run->options);
  if (!problem.empty()) {
    std::fprintf(stderr, "Error: %s\n", problem.c_str());
    return false;
  }
  run->training_path = argv[first_file];
  run->model_path = file_count == 2 ? argv[first_file + 1] : default_model_path(run->training_path);
  return true;
}

// The solvers' progress goes to standard output unless -q; the core's
// warnings reach standard error either way. SIGINT ends the run.
solve_context solver_context(const train_options& options) {
  solve_context context = sigint_context();
  if (options.quiet) context.sink = quiet_sink();
  return context;
}

// The file the run will write, tried before the data are read and trained on,
// so that a bad path costs no training; the write itself reports what happens
// to the path later.
bool output_is_writable(const training_run& run) {
  const train_options& options = run.options;
  if (options.search_cost) return true;  // writes nothing
  std::string reason;
  if (!options.cv_enabled) {
    if (can_write_file(run.model_path.c_str(), &reason)) return true;
    std::fprintf(stderr, "Error: can't save model to file %s: %s\n", run.model_path.c_str(),
                 reason.c_str());
    return false;
  }
  if (options.result_path == nullptr || can_write_file(options.result_path, &reason)) return true;
  std::fprintf(stderr, "Error: can't write the out-of-fold results to %s: %s\n",
               options.result_path, reason.c_str());
  return false;
}

int run_kelp_train(int argc, char** argv) {
  std::srand(call_random_seed);  // as MATLAB's train: folds and solver orderings repeat exactly
  training_run run;
  if (!read_command_line(argc, argv, &run) || !output_is_writable(run) || !load_training_set(&run))
    return 1;
  if (run.options.search_cost) return report_cost_search(&run);
  return run.options.cv_enabled ? report_cross_validation(&run) : train_and_save(&run);
}

int save_model(const training_run& run, const classifier* model) {
  std::string reason;
  if (write_classifier_file(run.model_path.c_str(), model, &reason) != 0) {
    std::fprintf(stderr, "Error: can't save model to file %s: %s\n", run.model_path.c_str(),
                 reason.c_str());
    return 1;
  }
  return 0;
}

// Reads the training file and checks the request with it (core/training_checks.h).
bool load_training_set(training_run* run) {
  std::string error;
  if (!load_instance_files(run)) return false;
  std::vector<std::string> label_names;
  // A regression type reads the first tokens as its real targets.
  const task_kind task = is_regression_type(run->options.params.solver_type)
                             ? task_kind::regression
                             : task_kind::classification;
  if (!read_svmlight_file(run->training_path, run->options.bias, &run->data, &error, nullptr,
                          run->options.nr_thread, run->options.class_names ? &label_names : nullptr,
                          task)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return false;
  }
  if (run->options.class_names) {
    run->names = make_class_name_table(label_names);
    encode_class_names(run->names, label_names, run->data.samples.labels);
  }
  error = training_set_problem(front_end::kelp_train, run->options, run->data.samples,
                               run->training_path);
  if (error.empty())
    error = instance_inputs_problem(run->inputs, run->data.samples.count, run->options);
  if (!error.empty()) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return false;
  }
  attach_instance_inputs(&run->inputs, &run->data.samples, &run->options);
  return true;
}

int report_cross_validation(training_run* run) {
  const sample_set* samples = &run->data.samples;
  const char* result_path = run->options.result_path;
  const bool regression = is_regression_type(run->options.params.solver_type);
  std::vector<int> predicted(regression ? 0 : samples->count);
  std::vector<double> values(regression ? samples->count : 0);
  score_layout layout;
  std::vector<double> scores;
  {
    const solve_context context = solver_context(run->options);
    const training_request request{
        samples, &run->options.params, execution_of(*run), nullptr, 0, nullptr, &context};
    const fold_split split = split_for(request, run->options.fold_count, given_split(run->inputs));
    if (regression) {
      cross_validate_values(request, split, values.data());
    } else if (result_path == nullptr) {
      cross_validate(request, split, predicted.data());
    } else {
      layout = whole_set_layout(samples, run->options.params.solver_type);
      scores.resize(static_cast<std::size_t>(samples->count) * layout.columns);
      cross_validate_with_scores(request, split, predicted.data(), scores.data());
    }
  }
  std::string reason;
  if (regression) {
    std::fputs(cross_validation_measure_lines(
                   measure_regression(samples->targets, values.data(), samples->count))
                   .c_str(),
               stdout);
    if (result_path != nullptr && run->writes_files &&
        report_result_failure(result_path, write_out_of_fold_values(result_path, values, &reason),
                              reason))
      return 1;
    return 0;
  }
  double accuracy = cross_validation_accuracy(samples, predicted.data());
  std::fputs(cross_validation_accuracy_line(accuracy).c_str(), stdout);
  if (result_path != nullptr && run->writes_files &&
      report_result_failure(
          result_path,
          write_out_of_fold_results(result_path, *run, layout, predicted, scores, &reason), reason))
    return 1;
  return 0;
}

// -C: one line per cost (the search's own, unless -q), then the best.
int report_cost_search(training_run* run) {
  const sample_set* samples = &run->data.samples;
  cost_search_settings settings = search_settings(run->options);
  const solve_context context = solver_context(run->options);
  settings.context = &context;
  settings.folds = given_split(run->inputs);
  settings.run.tasks = run->tasks;
  const std::string problem = cost_grid_problem(samples, &run->options.params, settings);
  if (!problem.empty()) {
    std::fprintf(stderr, "Error: %s\n", problem.c_str());
    return 1;
  }
  const cost_search_result result = search_cost(samples, &run->options.params, settings);
  if (is_regression_type(run->options.params.solver_type))
    std::printf("Best C = %g, cross-validation mean squared error = %g\n", result.best_cost,
                result.best_mean_squared_error);
  else
    std::printf("Best C = %g, cross-validation accuracy = %g%%\n", result.best_cost,
                result.best_accuracy);
  return 0;
}

// Reads -W's and -F's files, before the training file so that a bad line
// costs no read of the data.
bool load_instance_files(training_run* run) {
  std::string error;
  if ((run->inputs.has_weights &&
       !read_instance_values(run->options.weight_path, &run->inputs.weights, &error)) ||
      (run->inputs.has_folds &&
       !read_instance_values(run->options.fold_path, &run->inputs.folds, &error))) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return false;
  }
  return true;
}

int train_and_save(training_run* run) {
  classifier_ptr model;
  {
    const solve_context context = solver_context(run->options);
    const training_request request{&run->data.samples,
                                   &run->options.params,
                                   execution_of(*run),
                                   nullptr,
                                   0,
                                   nullptr,
                                   &context};
    model.reset(train_model(request, run->options, given_split(run->inputs),
                            run->options.class_names ? &run->names : nullptr));
  }
  const int status = run->writes_files ? save_model(*run, model.get()) : 0;
  model.reset();
  return status;
}
