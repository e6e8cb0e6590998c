// train through its mexFunction: every failure with its exact output and a
// 0x0 result, the struct of a trained model, cross-validation, repeatability.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/training.h"
#include "frontend_support.h"
#include "support/capture_output.h"
#include "support/golden_usage.h"
#include "support/sample_data.h"

namespace {

class train_entry : public frontend_test {};

using standin::array_ptr;

// Failures in the form of the call print this whole text, alone or after a specific message.
// Failures in the data or in a parameter's value print their message without it.
const std::string usage = golden_usage("train");

// Four instances of three features, two classes (first label 1).
const std::vector<std::vector<double>> dense = {{1, 0, 2}, {0, 1, 0}, {-1, 0, -2}, {0, -1, 1}};
// One label per row of dense. There are 4 instances but 3 features, so a matrix read along the
// wrong dimension shows up as a label count mismatch. Label 1 comes first, which fixes the
// expected class order {1, -1}.
const std::vector<double> labels = {1, 1, -1, -1};

// Runs train, keeping the solvers' progress on standard output out of the test log.
standin::call_result train(const std::vector<const mxArray*>& args) {
  // The capture must begin before the call. It takes only the process's standard output; command
  // window text is recorded separately and comes back in result.printed, so tests can expect ""
  // there although a solver wrote progress.
  captured_stream progress(captured_stream::standard_output);
  // The 1 is the number of outputs requested. A test that reads output(1) has to make its own call
  // with 2.
  standin::call_result result = standin::call(mexFunction, 1, args);
  progress.finish();
  return result;
}

// One row of the table. The arguments are a function, so the arrays are created when the case runs
// and not while the table is built. The printed text is compared whole, so an additional or
// missing line fails the case.
struct failure_case {
  const char* name;
  std::function<std::vector<array_ptr>()> arguments;
  std::string printed;
};

// Beside single failures, the table fixes how several combine. Of two bad parameters only the
// first is reported (-e 0 before -c 0), while a failed import does not stop the parameter check,
// so both of those messages appear, the import's first.
TEST_F(train_entry, every_failure_prints_its_message_and_returns_empty) {
  // These helpers make new arrays at each use. The cases capture them by reference, so they must
  // stay in the same scope as the table and its loop.
  auto y = [] { return standin::column(labels); };
  auto x = [] { return standin::sparse_from_rows(dense); };
  auto text = [](const char* t) { return standin::text(t); };
  // Expected for 2 labels against 4 rows, for 1 label against 4 rows, and for 4 labels against the
  // 3 columns that "col" turns into instances.
  const std::string mismatch = "Length of label vector does not match # of instances.\n";
  const std::string not_double = "Error: label vector and instance matrix must be double\n";

  const std::vector<failure_case> cases = {
      {"no arguments", [] { return array_list(); }, usage},
      {"five arguments",
       [&] {
         // train takes at most four arguments: labels, instances, option text and the "col" word.
         // Five is the smallest count above that.
         std::vector<array_ptr> five;
         for (int i = 0; i < 5; ++i) five.push_back(standin::scalar(1));
         return five;
       },
       usage},
      {"one double argument", [&] { return array_list(y()); }, usage},
      {"labels as a struct", [&] { return array_list(standin::struct_array(1, 1, {"y"}), x()); },
       not_double},
      {"instances as text", [&] { return array_list(y(), text("1234")); }, not_double},
      {"instances as a struct", [&] { return array_list(y(), standin::struct_array(1, 1, {"X"})); },
       not_double},
      {"type test before option test",
       [&] { return array_list(standin::struct_array(1, 1, {"y"}), x(), text("-b 1")); },
       not_double},
      {"option without value", [&] { return array_list(y(), x(), text("-c")); }, usage},
      {"-d is not a training option", [&] { return array_list(y(), x(), text("-d 1")); },
       "Error: unknown option -d\n" + usage},
      {"a word where an option belongs", [&] { return array_list(y(), x(), text("-C 4 -s 0 -q")); },
       "Error: 4 is not an option (options begin with '-'); -C takes a range only as low:high\n" +
           usage},
      {"4th argument not 'col'", [&] { return array_list(y(), x(), text(""), text("column")); },
       "Error: the 4th argument must be 'col' or left out, not 'column'\n" + usage},
      {"swapped: train(X, y)", [&] { return array_list(x(), y(), text("-q")); },
       "Error: the label vector (1st argument) is sparse: train takes a full vector of labels "
       "first and the instance matrix second, train(y, X)\n"},
      {"-v 1", [&] { return array_list(y(), x(), text("-v 1")); },
       "n-fold cross validation: n must >= 2\n" + usage},
      {"options not text", [&] { return array_list(y(), x(), standin::scalar(1)); },
       "Error: the option text (3rd argument) must be a character array\n" + usage},
      {"col word not text", [&] { return array_list(y(), x(), text(""), standin::scalar(1)); },
       "Error: the 4th argument ('col') must be a character array\n" + usage},
      {"label count",
       [&] {
         // Two labels against the four rows of dense.
         return array_list(standin::column({1, 2}), x());
       },
       mismatch},
      {"col reads 3 instances (columns) against 4 labels",
       [&] { return array_list(y(), x(), text(""), text("col")); }, mismatch},
      {"-c 0", [&] { return array_list(y(), x(), text("-c 0")); }, "Error: C <= 0\n"},
      {"-e 0 -c 0 reports the tolerance first",
       [&] { return array_list(y(), x(), text("-e 0 -c 0")); }, "Error: eps <= 0\n"},
      {"-s 12", [&] { return array_list(y(), x(), text("-s 12")); },
       "Error: unknown solver type\n"},
      {"-s -1", [&] { return array_list(y(), x(), text("-s -1")); },
       "Error: unknown solver type\n"},
      {"import failure and invalid parameters",
       [&] { return array_list(standin::column({1}), x(), text("-c 0")); },
       mismatch + "Error: C <= 0\n"},
      {"NaN label",
       [&] {
         // Four labels, so the length check passes and the value check is reached. The NaN is at
         // index 2, and the message counts from 1, hence instance 3.
         return array_list(standin::column({1, 1, std::nan(""), 1}), x());
       },
       "Error: label nan of instance 3 is not a number within the 32-bit integer range\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns the arrays until the end of this pass. args holds bare pointers into it, so it must not
    // be destroyed or changed before train returns.
    std::vector<array_ptr> owned = c.arguments();
    std::vector<const mxArray*> args;
    for (const array_ptr& a : owned) args.push_back(a.get());
    standin::call_result r = train(args);
    EXPECT_EQ(r.printed, c.printed);
    // Stops the test here if there is no output, since the next line reads output(0).
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_TRUE(is_empty_double(r.output(0)));
  }
}

// With no option text the solver type is 2 and the bias is 1, and both must be visible in the
// struct.
TEST_F(train_entry, two_arguments_train_with_the_defaults) {
  array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
  standin::call_result r = train({y.get(), x.get()});
  EXPECT_EQ(r.printed, "");
  const mxArray* model = r.output(0);
  ASSERT_TRUE(mxIsStruct(model));
  EXPECT_EQ(scalar_value(standin::field(model, "Parameters")), 2);
  EXPECT_EQ(scalar_value(standin::field(model, "nr_class")), 2);
  EXPECT_EQ(scalar_value(standin::field(model, "nr_feature")), 3);
  EXPECT_EQ(scalar_value(standin::field(model, "bias")), 1);
  EXPECT_EQ(standin::values(standin::field(model, "Label")), (std::vector<double>{1, -1}));
  // Three features plus one column for the bias term.
  EXPECT_EQ(mxGetN(standin::field(model, "w")), 4u);
}

// Shows how the size of w depends on solver type, class count and bias. Two classes need one row
// with -s 2 but two with -s 4; three classes with -s 1 need three. The bias adds a fourth column,
// which -B -1 removes.
TEST_F(train_entry, trained_struct_shapes) {
  struct shape_case {
    const char* options;
    std::vector<double> labels;
    // w has one row per weight vector and one column per feature, plus the bias column if there is
    // one.
    std::size_t nr_class, w_rows, w_cols;
  };
  const std::vector<shape_case> cases = {
      {"-s 2", {1, -1, 1, -1}, 2, 1, 4},
      {"-s 4", {1, -1, 1, -1}, 2, 2, 4},
      {"-s 1 -B -1", {3, 1, 2, 3}, 3, 3, 3},
  };
  array_ptr x = standin::sparse_from_rows(dense);
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.options);
    array_ptr y = standin::column(c.labels), o = standin::text(c.options);
    standin::call_result r = train({y.get(), x.get(), o.get()});
    ASSERT_TRUE(mxIsStruct(r.output(0)));
    EXPECT_EQ(scalar_value(standin::field(r.output(0), "nr_class")), c.nr_class);
    const mxArray* label = standin::field(r.output(0), "Label");
    EXPECT_EQ(mxGetM(label), c.nr_class);  // in order of first appearance
    // For the labels {3, 1, 2, 3} this expects 3, which a list sorted by value would not give.
    EXPECT_EQ(standin::values(label)[0], c.labels[0]);
    EXPECT_EQ(mxGetM(standin::field(r.output(0), "w")), c.w_rows);
    EXPECT_EQ(mxGetN(standin::field(r.output(0), "w")), c.w_cols);
  }
}

TEST_F(train_entry, failed_allocation_is_reported_not_thrown) {
  // Thrown while the struct is being built: the classifier, the parameters'
  // arrays and the samples must still be freed (the sanitizer build checks).
  array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
  // A class weight makes the parameters own arrays, so the failing call has these to free as well.
  array_ptr o = standin::text("-w1 2");
  // Set only after the three arguments exist, so that the failure strikes inside train and not
  // while the test builds its input. The 0x0 result checked below shows that train can still
  // create an array after the failure.
  standin::throw_at_create(3);
  standin::call_result r = train({y.get(), x.get(), o.get()});
  EXPECT_EQ(r.printed, "Error: out of memory\n");
  EXPECT_TRUE(is_empty_double(r.output(0)));
}

TEST_F(train_entry, struct_weights_are_the_cores_on_the_same_rows) {
  // The same rows built independently of the importer, trained by the core
  // directly: the struct must carry exactly these weights.
  struct core_case {
    // The option text and the three values after it must describe the same training: one side goes
    // through the option parser, the other directly to the core.
    const char* options;
    int solver_type;
    double bias, C;
  };
  const std::vector<core_case> cases = {
      {"-s 1", 1, 1, 1}, {"-s 0 -B -1", 0, -1, 1}, {"-s 4 -c 2", 4, 1, 2}, {"-s 6", 6, 1, 1}};
  for (const core_case& c : cases) {
    SCOPED_TRACE(c.options);
    owned_samples samples = owned_samples::from_dense(dense, {1, 1, -1, -1}, c.bias);
    // No case sets the tolerance or class weights, so the values written here must equal what
    // train uses when those options are absent. Otherwise the weights could not agree bit for bit.
    solver_params params{c.solver_type, 0.01, c.C, 0, nullptr, nullptr};
    std::vector<double> expected;
    {
      captured_stream progress(captured_stream::standard_output);
      // Solvers may draw from rand, so the direct run must start from the same generator state
      // that train sets up for itself. Another seed could change the last bits of the weights.
      std::srand(1);
      classifier* model = train_classifier({&samples.set, &params});
      // The number of weights is vectors times entries per vector: for -s 4 with 2 classes, 3
      // features and a bias it is 2 * 4 = 8.
      std::size_t n =
          static_cast<std::size_t>(weight_columns(model->nr_class, model->params.solver_type) *
                                   weight_rows(model->nr_feature, model->bias));
      // The weights are copied out before release_classifier, because the model's array must not
      // be read after it.
      expected.assign(model->w, model->w + n);
      release_classifier(model);
      progress.finish();
    }

    array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
    array_ptr o = standin::text(c.options);
    standin::call_result r = train({y.get(), x.get(), o.get()});
    ASSERT_TRUE(mxIsStruct(r.output(0)));
    // Both sides are compared as flat sequences. This also fixes the storage order: the
    // column-major values of the struct's w follow the core's array element by element.
    EXPECT_TRUE(same_bits(standin::values(standin::field(r.output(0), "w")), expected));
  }
}

TEST_F(train_entry, cross_validation_returns_the_accuracy_only) {
  // Four copies of one point, three labelled 1: leaving out a 1 trains on a
  // majority of 1s and predicts 1; leaving out the -1 trains on 1s alone. So
  // exactly 3 of 4 are right, whatever the folds' order.
  array_ptr y = standin::column({1, 1, -1, 1});
  // Four instances and -v 4 leave exactly one instance in each fold.
  array_ptr x = standin::sparse_from_rows({{1}, {1}, {1}, {1}});
  for (const char* options : {"-v 4", "-v 4 -s 1", "-v 4 -s 0 -B -1"}) {
    array_ptr o = standin::text(options);
    standin::call_result r = train({y.get(), x.get(), o.get()});
    EXPECT_EQ(r.printed, "") << options;
    // With -v the output is a 1x1 number and not a model struct.
    EXPECT_EQ(mxGetM(r.output(0)), 1u);
    EXPECT_EQ(mxGetN(r.output(0)), 1u);
    // The accuracy is a percentage: 3 of 4 right gives 75, not 0.75.
    EXPECT_EQ(scalar_value(r.output(0)), 75.0) << options;
  }
}

// -q discards the solvers' progress (standard output) and nothing else: the
// result is the same, the front end's messages and the core's warnings stay.
TEST_F(train_entry, quiet_silences_the_solvers_only) {
  array_ptr y = standin::column(labels);
  array_ptr x = standin::sparse_from_rows(dense);
  // Used in place of train because that helper throws the progress away, and here the contents of
  // both streams are the thing under test. The texts are returned through out and err, which are
  // overwritten on each run.
  auto run = [&](const std::string& options, std::string* out, std::string* err) {
    array_ptr o = standin::text(options);
    captured_stream progress(captured_stream::standard_output);
    captured_stream warnings(captured_stream::standard_error);
    standin::call_result r = standin::call(mexFunction, 1, {y.get(), x.get(), o.get()});
    *err = warnings.finish();
    *out = progress.finish();
    return r;
  };
  std::string out, err, quiet_out, quiet_err;
  // Covers two plain trainings, a cross-validation and a training that produces a warning, since
  // label 7 does not occur in the data.
  for (const char* options : {"-s 1", "-s 0", "-s 4 -v 2", "-s 3 -w7 2"}) {
    SCOPED_TRACE(options);
    standin::call_result loud = run(options, &out, &err);
    standin::call_result quiet = run(std::string("-q ") + options, &quiet_out, &quiet_err);
    // Without this check, an empty quiet_out would prove nothing: the solver has to be one that
    // does print when -q is absent.
    EXPECT_NE(out, "");
    EXPECT_EQ(quiet_out, "");
    EXPECT_EQ(err, "");  // the warning of -w7 is in the command window
    EXPECT_EQ(quiet_err, "");
    EXPECT_EQ(quiet.printed, loud.printed);
    // Cross-validation returns a number and has no w field, so a null field selects the scalar
    // comparison below.
    const char* field = std::string(options).find("-v") == std::string::npos ? "w" : nullptr;
    if (field != nullptr) {
      EXPECT_TRUE(same_bits(standin::values(standin::field(quiet.output(0), field)),
                            standin::values(standin::field(loud.output(0), field))));
    } else {
      EXPECT_EQ(scalar_value(quiet.output(0)), scalar_value(loud.output(0)));
    }
  }
  // The loop only compares quiet with loud, which would also hold if both had lost the warning.
  // These two runs therefore check the exact text under -q, for a warning and for an error.
  standin::call_result warned = run("-q -s 3 -w7 2", &quiet_out, &quiet_err);
  EXPECT_EQ(warned.printed, "warning: class label 7 specified in weight is not found\n");
  standin::call_result refused = run("-q -c 0", &quiet_out, &quiet_err);
  EXPECT_EQ(refused.printed, "Error: C <= 0\n");
}

// The search's lines and the core's warnings went to the process's streams,
// where the host's user sees nothing and evalc captures nothing. In the
// parallel mode the folds' warnings come from worker threads, which must not
// call the host (the stand-in stops on that): the calling thread prints them,
// in the serial order.
TEST_F(train_entry, search_lines_and_warnings_reach_the_command_window) {
  array_ptr y = standin::column(labels);
  array_ptr x = standin::sparse_from_rows(dense);
  const std::string warning = "warning: class label 7 specified in weight is not found\n";
  for (const char* threads : {"", " -n 3"}) {
    for (const char* quiet : {"", " -q"}) {
      const std::string options = std::string("-s 1 -C 0.5:2 -v 2 -w7 2") + threads + quiet;
      SCOPED_TRACE(options);
      array_ptr o = standin::text(options);
      captured_stream out(captured_stream::standard_output);
      captured_stream err(captured_stream::standard_error);
      // Two outputs are requested because the search returns its table of C values and accuracies
      // as the second one.
      standin::call_result r = standin::call(mexFunction, 2, {y.get(), x.get(), o.get()});
      const std::string progress = out.finish();
      EXPECT_EQ(err.finish(), "");
      // The range 0.5:2 must give three rows. The indexing below relies on this, so the test stops
      // if the count differs.
      ASSERT_EQ(mxGetM(r.output(1)), 3u);
      const std::vector<double> table = standin::values(r.output(1));
      std::string expected;
      // The expected text is built from the returned table, so the printed lines and the table
      // must agree. The table is column-major with 3 rows: for k = 1 the C is table[1] and its
      // accuracy is table[4].
      for (std::size_t k = 0; k < 3; ++k) {
        expected += warning + warning;  // one per fold
        char line[100];
        std::snprintf(line, sizeof line, "C = %g: cross-validation accuracy = %g%%\n", table[k],
                      table[3 + k]);
        // -q removes the search's own lines but keeps the warnings. A quiet run therefore expects
        // just the 3 * 2 = 6 warning lines.
        if (*quiet == '\0') expected += line;
      }
      EXPECT_EQ(r.printed, expected);
      // The search's lines must appear only in the command window and not a second time on
      // standard output.
      EXPECT_EQ(progress.find("C = "), std::string::npos);
      EXPECT_EQ(progress.empty(), *quiet != '\0');  // the solvers' progress stays on stdout
    }
  }
}

TEST_F(train_entry, identical_calls_give_identical_results) {
  owned_samples data = owned_samples::random(60, 8, 4, 7);
  std::vector<std::vector<double>> rows;
  std::vector<double> y_values;
  // Turns the generated samples back into dense rows and labels, so that they pass through the
  // importer like a user's matrix.
  for (int i = 0; i < data.set.count; ++i) {
    rows.push_back(dense_row(data.set, i));
    y_values.push_back(data.set.labels[i]);
  }
  array_ptr y = standin::column(y_values), x = standin::sparse_from_rows(rows);
  // The dual solvers and the folds draw from rand: reseeding makes them repeat.
  for (const char* options : {"-s 1", "-s 3", "-s 4", "-v 5 -s 1"}) {
    array_ptr o = standin::text(options);
    standin::call_result first = train({y.get(), x.get(), o.get()});
    // Moves the generator on, so that equal results cannot come from a state that merely happened
    // to be the same.
    std::rand();  // disturb the generator between the calls
    standin::call_result second = train({y.get(), x.get(), o.get()});
    const mxArray* a = first.output(0);
    const mxArray* b = second.output(0);
    // The -v case returns an accuracy and the others a struct, so the values to compare are chosen
    // by the kind of output.
    if (mxIsStruct(a))
      EXPECT_TRUE(same_bits(standin::values(standin::field(a, "w")),
                            standin::values(standin::field(b, "w"))))
          << options;
    else
      EXPECT_TRUE(same_bits(standin::values(a), standin::values(b))) << options;
  }
}

// The first call sets a different solver, no bias, a class weight and column format; the second
// passes no options and must show the defaults again.
TEST_F(train_entry, options_do_not_leak_into_the_next_call) {
  array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
  array_ptr o = standin::text("-s 0 -B -1 -w1 3"), col = standin::text("col");
  // The transpose of dense, as {feature, instance, value}: {2, 0, 2} is the 2 in the third place
  // of the first row.
  array_ptr xt = standin::sparse(
      3, 4, {{0, 0, 1}, {2, 0, 2}, {1, 1, 1}, {0, 2, -1}, {2, 2, -2}, {1, 3, -1}, {2, 3, 1}});
  train({y.get(), xt.get(), o.get(), col.get()});
  // If the "col" setting had survived, x would be read as 3 instances against 4 labels and the
  // call would return no struct.
  standin::call_result r = train({y.get(), x.get()});
  ASSERT_TRUE(mxIsStruct(r.output(0)));
  EXPECT_EQ(scalar_value(standin::field(r.output(0), "Parameters")), 2);
  EXPECT_EQ(scalar_value(standin::field(r.output(0), "bias")), 1);
  EXPECT_EQ(scalar_value(standin::field(r.output(0), "nr_feature")), 3);  // row format again
}

TEST_F(train_entry, column_format_trains_like_row_format) {
  array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
  array_ptr xt = standin::sparse(
      3, 4, {{0, 0, 1}, {2, 0, 2}, {1, 1, 1}, {0, 2, -1}, {2, 2, -2}, {1, 3, -1}, {2, 3, 1}});
  // The word "col" is read only as the fourth argument, so an empty option text has to fill the
  // third place.
  array_ptr none = standin::text(""), col = standin::text("col");
  standin::call_result by_rows = train({y.get(), x.get()});
  // Read after the row-format call, so that any transposition done there is not charged to the
  // column-format call.
  int transposes = standin::transpose_count();
  standin::call_result by_columns = train({y.get(), xt.get(), none.get(), col.get()});
  EXPECT_EQ(standin::transpose_count(), transposes);  // col reads the matrix as it is
  EXPECT_TRUE(same_bits(standin::values(standin::field(by_rows.output(0), "w")),
                        standin::values(standin::field(by_columns.output(0), "w"))));
}

// What users naturally pass: full, logical, single or integer matrices and
// label rows. Each trains exactly the model of the double sparse form.
TEST_F(train_entry, accepted_forms_train_as_the_double_sparse_form) {
  // Full matrices are stored column by column, so the outer loop runs over features: 1, 0, -1, 0,
  // then 0, 1, 0, -1, then 2, 0, -2, 1.
  std::vector<double> column_major;
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < 4; ++i) column_major.push_back(dense[i][j]);
  auto full = [&] { return standin::full(4, 3, column_major); };
  auto y = [] { return standin::column(labels); };
  struct form_case {
    const char* name;
    std::function<std::vector<array_ptr>()> given, reference;
  };
  auto reference = [&] { return array_list(y(), standin::sparse_from_rows(dense)); };
  // Converting to logical keeps only whether a value is non-zero, so the row {-1, 0, -2} becomes
  // {1, 0, 1}. Logical forms must be compared with a model trained on such rows, not on dense
  // itself.
  auto logical_reference = [&] {
    std::vector<std::vector<double>> rows = dense;
    for (auto& row : rows)
      for (double& v : row) v = v != 0;
    return array_list(y(), standin::sparse_from_rows(rows));
  };
  // The conversions to single, int32 and int8 lose nothing because the data and labels are small
  // whole numbers. Fractional data would be changed by the integer types and need a reference of
  // its own.
  const std::vector<form_case> cases = {
      {"full double", [&] { return array_list(y(), full()); }, reference},
      {"single", [&] { return array_list(y(), standin::converted(full(), mxSINGLE_CLASS)); },
       reference},
      {"int32", [&] { return array_list(y(), standin::converted(full(), mxINT32_CLASS)); },
       reference},
      {"int8 labels", [&] { return array_list(standin::converted(y(), mxINT8_CLASS), full()); },
       reference},
      {"label row", [&] { return array_list(standin::row_vector(labels), full()); }, reference},
      {"full logical", [&] { return array_list(y(), standin::converted(full(), mxLOGICAL_CLASS)); },
       logical_reference},
      {"sparse logical",
       [&] {
         return array_list(y(),
                           standin::converted(standin::sparse_from_rows(dense), mxLOGICAL_CLASS));
       },
       logical_reference},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each form is tried with two solver types, with and without a bias, and through
    // cross-validation.
    for (const char* options : {"-s 1", "-s 4 -B -1", "-v 2"}) {
      SCOPED_TRACE(options);
      std::vector<array_ptr> given = c.given(), expected = c.reference();
      array_ptr o = standin::text(options);
      standin::call_result a = train({given[0].get(), given[1].get(), o.get()});
      standin::call_result b = train({expected[0].get(), expected[1].get(), o.get()});
      EXPECT_EQ(a.printed, "");
      // The reference decides which comparison applies. If it is a struct, the given form must be
      // one too before its fields are read.
      if (mxIsStruct(b.output(0))) {
        ASSERT_TRUE(mxIsStruct(a.output(0)));
        EXPECT_TRUE(same_bits(standin::values(standin::field(a.output(0), "w")),
                              standin::values(standin::field(b.output(0), "w"))));
        EXPECT_EQ(standin::values(standin::field(a.output(0), "Label")),
                  standin::values(standin::field(b.output(0), "Label")));
      } else {
        EXPECT_TRUE(same_bits(standin::values(a.output(0)), standin::values(b.output(0))));
      }
    }
  }
}

TEST_F(train_entry, call_leaves_no_allocation_behind) {
  array_ptr y = standin::column(labels), x = standin::sparse_from_rows(dense);
  // Weights for both classes give the call parameter arrays that it must release as well.
  array_ptr o = standin::text("-w1 2 -w-1 0.5");
  // Counted once the three arguments exist, so the same number is expected again when only they
  // remain.
  const std::size_t arguments = standin::live_arrays();
  {
    // The inner block destroys the result, and with it the model struct, before the counts are
    // taken. Otherwise the returned arrays would count as left behind.
    standin::call_result r = train({y.get(), x.get(), o.get()});
    EXPECT_TRUE(mxIsStruct(r.output(0)));
  }
  EXPECT_EQ(standin::live_arrays(), arguments);
  // The arguments account for none of these blocks, so the expected number is zero and not a value
  // remembered from before the call.
  EXPECT_EQ(standin::live_blocks(), 0u);
}

}  // namespace
