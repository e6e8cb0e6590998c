// predict through its mexFunction: the failures in their order, the option
// -b, the feature limit in both formats, output shapes and values against
// scores computed here from the model's weights, and the output slots.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/regression_measures.h"
#include "frontend_support.h"
#include "support/golden_usage.h"
#include "support/solver_types.h"

namespace {

using standin::array_ptr;

class predict_entry : public frontend_test {};

// Read once, when the namespace's constants are initialised. Most option failures below expect
// this text appended after their own message, while the data and model failures expect the message
// alone.
const std::string usage = golden_usage("predict");

// A classifier struct as train makes it; w is weight_columns x n, column-major.
array_ptr model(int type, int nr_feature, double bias, const std::vector<double>& labels,
                std::size_t w_rows, const std::vector<double>& w) {
  // nr_class comes from the number of labels and the column count from w.size() / w_rows, so
  // w_rows must not be zero and must divide the size of w: 8 weights with w_rows 2 make a 2 x 4
  // matrix. Empty labels with an empty w give nr_class 0 and a 1 x 0 matrix, which the tests of a
  // model without classes rely on. A bias of -1 stands for no bias.
  return standin::structure(array_list_named(
      {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"},
      array_list(standin::scalar(type), standin::scalar(static_cast<double>(labels.size())),
                 standin::scalar(nr_feature), standin::scalar(bias), standin::column(labels),
                 standin::full(w_rows, w.size() / w_rows, w))));
}

// Two classes, 3 features and a bias: a score reads off which weights it met.
array_ptr primal_model(int type = 2) { return model(type, 3, 1, {1, -1}, 1, {1, 10, 100, 1000}); }

// The arrays are borrowed as raw pointers, so the caller's array_ptr owners must outlive the call.
// nlhs is the number of outputs asked for, which decides how many slots the result has.
standin::call_result predict(int nlhs, const std::vector<const mxArray*>& args) {
  return standin::call(mexFunction, nlhs, args);
}

// One call that must be refused, with the exact text it must print.
struct failure_case {
  const char* name;
  // A function rather than the arrays themselves, so that each case builds fresh arguments inside
  // the loop, under its own trace.
  std::function<std::vector<array_ptr>()> arguments;
  std::string printed;
};

// Several cases are wrong in two ways at once, and the one message they expect fixes which check
// comes first. Reordering the checks in predict changes the message of such a case even though the
// call still fails.
TEST_F(predict_entry, every_failure_prints_its_message_and_returns_three_empty) {
  // These builders form the valid call that the cases then spoil: two labels, two instances of
  // three features, and a model that fits them. Changing one argument at a time keeps the expected
  // message tied to that argument.
  auto y = [] { return standin::column({1, -1}); };
  auto x = [] { return standin::sparse_from_rows({{1, 0, 0}, {0, 0, 1}}); };
  auto m = [] { return primal_model(); };
  auto text = [](const char* t) { return standin::text(t); };
  const std::string not_double = "Error: label vector and instance matrix must be double\n";
  const std::string mismatch = "Length of label vector does not match # of instances.\n";
  const std::string complex = "Error: label vector and instance matrix must be real, not complex\n";
  // A struct with two of the six fields: it passes the test for being a struct and fails only when
  // the model is read from it.
  auto damaged = [] {
    return standin::structure(array_list_named({"Parameters", "nr_class"},
                                               array_list(standin::scalar(2), standin::scalar(2))));
  };
  // The lambdas capture the builders by reference, which holds because the table and the loop
  // share their scope. In the NUL case the string is given its length, 9, since a plain literal
  // would end at the NUL and leave "-b 0"; the position reported, 5, counts from 1.
  const std::vector<failure_case> cases = {
      {"two arguments", [&] { return array_list(y(), x()); }, usage},
      {"six arguments", [&] { return array_list(y(), x(), m(), text(""), text("col"), text("")); },
       usage},
      {"instances as text", [&] { return array_list(y(), text("12"), m()); }, not_double},
      {"labels as a struct",
       [&] { return array_list(standin::struct_array(1, 1, {"y"}), x(), m()); }, not_double},
      // Only the real parts are in the value array: a complex matrix would be
      // predicted from them with its imaginary parts dropped unseen.
      {"complex instances", [&] { return array_list(y(), standin::as_complex(x()), m()); },
       complex},
      {"complex labels, before the model test",
       [&] { return array_list(standin::as_complex(y()), x(), standin::scalar(1)); }, complex},
      {"type test before model test",
       [&] { return array_list(standin::struct_array(1, 1, {"y"}), x(), standin::scalar(1)); },
       not_double},
      {"model as a number", [&] { return array_list(y(), x(), standin::scalar(1)); },
       "model file should be a struct array\n"},
      {"-b alone", [&] { return array_list(y(), x(), m(), text("-b")); }, usage},
      {"unknown option", [&] { return array_list(y(), x(), m(), text("-c 1")); },
       "Error: unknown option -c\n" + usage},
      // Words after the options and a 5th argument other than 'col' used to
      // be dropped: the row layout, without probabilities.
      {"col in the option text's place", [&] { return array_list(y(), x(), m(), text("col")); },
       "Error: col is not an option (options begin with '-')\n" + usage},
      {"a word after the options", [&] { return array_list(y(), x(), m(), text("-b 1 xyz")); },
       "Error: xyz is not an option (options begin with '-')\n" + usage},
      {"options split by tabs and line feeds",
       [&] { return array_list(y(), x(), m(), text("-b\t0\n-x 1")); },
       "Error: unknown option -x\n" + usage},
      {"5th argument not 'col'",
       [&] { return array_list(y(), x(), m(), text(""), text("column")); },
       "Error: the 5th argument must be 'col' or left out, not 'column'\n" + usage},
      {"a NUL in the option text",
       [&] { return array_list(y(), x(), m(), standin::text(std::string("-b 0\0-b 1", 9))); },
       "Error: the option text (4th argument) holds a NUL character (char(0)) at position 5\n" +
           usage},
      {"option text not text", [&] { return array_list(y(), x(), m(), standin::scalar(1)); },
       "Error: the option text (4th argument) must be a character array\n" + usage},
      {"col word not text, read before the types",
       [&] {
         // Both the labels and the 5th argument are wrong here. The message names the 5th, so the
         // option words are read before the types of the labels and instances are tested.
         return array_list(standin::struct_array(1, 1, {"y"}), x(), m(), text(""),
                           standin::scalar(1));
       },
       "Error: the 5th argument ('col') must be a character array\n" + usage},
      {"damaged model", [&] { return array_list(y(), x(), damaged()); },
       "Error: can't read model: the model struct must have 6 fields (Parameters, nr_class, "
       "nr_feature, bias, Label, w)\n"},
      {"label count", [&] { return array_list(standin::column({1}), x(), m()); }, mismatch},
      {"instances of three dimensions",
       [&] {
         return array_list(y(), standin::as_pages(standin::full(2, 4, {1, 0, 0, 1, 1, 1, 0, 2})),
                           m());
       },
       "Error: the instance matrix must have two dimensions, not 3\n"},
      {"1xN label row of another length tests the length first",
       [&] {
         // Three labels in a row against two instances: the shape alone would be acceptable, as a
         // label row of the right length is, so it is the count that is reported.
         return array_list(standin::row_vector({1, -1, 1}), x(), m());
       },
       mismatch},
      {"0x1 labels are not the unlabelled []",
       [&] { return array_list(standin::full(0, 1, {}), x(), m()); }, mismatch},
      {"Nx2 labels",
       [&] {
         // Two rows match the two instances, so the length test passes and the column test is
         // reached. With another row count this case would print the mismatch message instead.
         return array_list(standin::full(2, 2, {1, -1, 1, -1}), x(), m());
       },
       "label (1st argument) should be a vector (# of column is 1).\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    // owned keeps the arrays alive until the end of this pass; args holds bare pointers into it
    // and would dangle if the vector were a temporary.
    std::vector<array_ptr> owned = c.arguments();
    std::vector<const mxArray*> args;
    for (const array_ptr& a : owned) args.push_back(a.get());
    standin::call_result r = predict(3, args);
    // The whole printed text is compared, so a second message or a missing usage text fails the
    // case as well.
    EXPECT_EQ(r.printed, c.printed);
    // An assertion that stops the test, because the loop below indexes three slots.
    ASSERT_EQ(r.outputs.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) EXPECT_TRUE(is_empty_double(r.output(s))) << "slot " << s;
  }
}

struct scores_case {
  const char* name;
  // In the column format an instance is a column of this matrix, so {{1}, {2}, {3}} is one
  // instance with three features and not three instances.
  std::vector<std::vector<double>> rows;  // the test matrix as the user passes it
  bool column_format;
  // Also sets how many labels are passed, so its length must equal the number of instances in the
  // matrix.
  std::vector<double> scores;  // expected decision values, one per instance
};

// Features 1, 2, 3 score 1*1 + 2*10 + 3*100 + 1000 = 1321, and features 1, 2 alone score 1 + 20 +
// 1000 = 1021. Feature 4 is the telling one: the bias weight sits at that index, so an instance
// whose only value is 7 at feature 4 would gain 7000 if the feature were kept. It must score the
// bare 1000.
TEST_F(predict_entry, feature_limit_is_the_models_in_both_formats) {
  // Weights 1, 10, 100 for features 1-3 and 1000 for the bias: each score shows
  // which features were kept and where the bias entry landed.
  const std::vector<scores_case> cases = {
      {"row format drops features 4 and 5",
       {{1, 2, 3, 4, 5}, {0, 0, 0, 7, 0}},
       false,
       {1321, 1000}},
      {"row format, fewer columns than features", {{1, 2}}, false, {1021}},
      {"col, as many rows as features", {{1}, {2}, {3}}, true, {1321}},
      {"col, fewer rows: bias still at feature 4", {{1}, {2}}, true, {1021}},
      {"col, more rows: features beyond dropped",
       {{1, 0}, {2, 0}, {3, 0}, {4, 9}, {5, 0}},
       true,
       {1321, 1000}},
      {"an empty instance meets only the bias", {{0, 0, 0}}, false, {1000}},
  };
  array_ptr m = primal_model();
  // The layout word is the 5th argument, so an empty option text has to fill the 4th place.
  array_ptr none = standin::text(""), col = standin::text("col");
  for (const scores_case& c : cases) {
    SCOPED_TRACE(c.name);
    array_ptr x = standin::sparse_from_rows(c.rows);
    // The label values do not matter to the scores; only their number has to match the instances.
    array_ptr y = standin::column(std::vector<double>(c.scores.size(), 1));
    standin::call_result r = c.column_format
                                 ? predict(3, {y.get(), x.get(), m.get(), none.get(), col.get()})
                                 : predict(3, {y.get(), x.get(), m.get()});
    EXPECT_EQ(r.printed, "");
    // The sums are whole numbers that a double holds exactly, so plain equality is right here and
    // no tolerance is needed.
    EXPECT_EQ(standin::values(r.output(2)), c.scores);
    EXPECT_EQ(mxGetN(r.output(2)), 1u);
  }
}

// The model has two features and two weights, with bias -1. The score is 1*1 + 2*10 = 21: feature
// 3 lies beyond the model and is dropped, and nothing is added for a bias.
TEST_F(predict_entry, without_bias_no_bias_entry_is_added) {
  array_ptr m = model(2, 2, -1, {1, -1}, 1, {1, 10});
  array_ptr x = standin::sparse_from_rows({{1, 2, 3}}), y = standin::column({1});
  EXPECT_EQ(standin::values(predict(3, {y.get(), x.get(), m.get()}).output(2)),
            std::vector<double>{21});
}

// Maps a score to the probability of the first class: 0 gives 0.5, and logistic(-s) equals 1 -
// logistic(s), which is why the second class takes the remainder.
double logistic(double score) { return 1 / (1 + std::exp(-score)); }

TEST_F(predict_entry, probability_option_values) {
  // Two-class logistic model, one feature, no bias: score = 0.5 * x.
  array_ptr m = model(0, 1, -1, {1, -1}, 1, {0.5});
  // The scores are 0.5*2 = 1 and 0.5*-4 = -2, one on each side of zero, so both labels are
  // predicted.
  array_ptr x = standin::sparse_from_rows({{2}, {-4}}), y = standin::column({1, -1});
  // Column-major, like the output: the first two values are class 1 for both instances, the last
  // two are class -1. The entries of one instance therefore lie two apart.
  const std::vector<double> probabilities = {logistic(1), logistic(-2), 1 - logistic(1),
                                             1 - logistic(-2)};
  struct option_case {
    const char* text;
    bool probabilities;
  };
  // Any nonzero value switches probabilities on, a negative one included, so the -1 after -b is
  // taken as its value and not as another option. Only the letter after the dash counts, which
  // lets -bx act as -b, and the last of repeated options wins.
  const std::vector<option_case> cases = {
      {"-b 1", true},  {"-b 2", true},       {"-b -1", true},     {"-bx 1", true},
      {"-b 0", false}, {"-b 1 -b 0", false}, {"-b 0 -b 1", true}, {"", false}};
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.text);
    array_ptr o = standin::text(c.text);
    standin::call_result r = predict(3, {y.get(), x.get(), m.get(), o.get()});
    EXPECT_EQ(r.printed, "");
    // The predicted labels are the same with and without probabilities; the option changes only
    // the third output.
    EXPECT_EQ(standin::values(r.output(0)), (std::vector<double>{1, -1}));
    const mxArray* third = r.output(2);
    if (c.probabilities) {
      // Two columns, one per class, against the single column of decision values. The size is
      // asserted first because p is indexed below.
      ASSERT_EQ(mxGetN(third), 2u);
      std::vector<double> p = standin::values(third);
      for (std::size_t k = 0; k < p.size(); ++k) EXPECT_DOUBLE_EQ(p[k], probabilities[k]);
      // p[0] and p[2] are the two classes of instance 1, p[1] and p[3] those of instance 2.
      EXPECT_DOUBLE_EQ(p[0] + p[2], 1.0);
      EXPECT_DOUBLE_EQ(p[1] + p[3], 1.0);
    } else {
      EXPECT_EQ(standin::values(third), (std::vector<double>{1, -2}));
    }
  }
}

// The request is answered with a message but is no failure: prediction goes on and fills the
// outputs with decision values, here 1 + 1000 = 1001.
TEST_F(predict_entry, probabilities_only_for_logistic_regression) {
  array_ptr m = primal_model(2);
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}}), y = standin::column({1});
  array_ptr o = standin::text("-b 1");
  standin::call_result r = predict(3, {y.get(), x.get(), m.get(), o.get()});
  EXPECT_EQ(r.printed, "probability output is only supported for logistic regression\n");
  EXPECT_EQ(standin::values(r.output(2)), std::vector<double>{1001});  // decision values
}

// A two-class model has one weight row and so one score column, except for type 4, which keeps a
// row per class even for two classes. With three classes there are three columns, for scores and
// probabilities alike.
TEST_F(predict_entry, output_shapes_follow_the_weight_columns) {
  // Three classes, two features, no bias; rows of w are the classes' weights.
  const std::vector<double> three_w = {1, 0, -1, 0, 1, -1};  // w = [1 0; 0 1; -1 -1]
  struct shape_case {
    const char* name;
    array_ptr model;
    const char* options;
    std::size_t columns;
    // Left empty for the probability case, whose values are computed in the loop instead.
    std::vector<double> third;  // column-major, 2 instances
  };
  // The type 4 weights read row by row as 1, 10, 100, 1000 and -1, -10, -100, 0, so instance 1
  // scores 1001 and -1, instance 2 scores 1010 and -10. A plain array is initialised in place,
  // whereas a vector's initializer list would have to copy each array_ptr.
  shape_case cases[] = {
      {"two-class primal", primal_model(2), "", 1, {1001, 1010}},
      {"two-class Crammer-Singer",
       model(4, 3, 1, {1, -1}, 2, {1, -1, 10, -10, 100, -100, 1000, 0}),
       "",
       2,
       {1001, 1010, -1, -10}},
      {"three classes", model(3, 2, -1, {5, 6, 7}, 3, three_w), "", 3, {1, 0, 0, 1, -1, -1}},
      {"three-class probabilities", model(0, 2, -1, {5, 6, 7}, 3, three_w), "-b 1", 3, {}},
  };
  array_ptr x2 = standin::sparse_from_rows({{1, 0}, {0, 1}});
  array_ptr x3 = standin::sparse_from_rows({{1, 0, 0}, {0, 1, 0}});
  array_ptr y = standin::column({1, 1});
  for (shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    array_ptr o = standin::text(c.options);
    // The column count also tells the models apart: those with three columns have two features,
    // the others three, and each gets unit instances of its own width.
    const mxArray* x = c.columns == 3 ? x2.get() : x3.get();
    standin::call_result r = predict(3, {y.get(), x, c.model.get(), o.get()});
    EXPECT_EQ(mxGetM(r.output(0)), 2u);
    EXPECT_EQ(mxGetN(r.output(0)), 1u);
    EXPECT_EQ(mxGetM(r.output(1)) * mxGetN(r.output(1)), 1u);
    // Both dimensions are asserted before the values are indexed by position.
    ASSERT_EQ(mxGetM(r.output(2)), 2u);
    ASSERT_EQ(mxGetN(r.output(2)), c.columns);
    std::vector<double> third = standin::values(r.output(2));
    if (!c.third.empty()) {
      EXPECT_EQ(third, c.third);
    }
    // The largest of the three scores picks the label: instance 1 scores 1, 0, -1 and gets 5,
    // instance 2 scores 0, 1, -1 and gets 6. Normalised probabilities keep that order.
    if (c.columns == 3) {
      EXPECT_EQ(standin::values(r.output(0)), (std::vector<double>{5, 6}));
    }
    if (c.third.empty()) {
      // Scores 1, 0, -1 for instance 1: logistic values normalised to sum to 1.
      double a = logistic(1), b = logistic(0), d = logistic(-1), sum = a + b + d;
      // Two instances per column put the three classes of instance 1 at 0, 2 and 4. The sum is
      // about 0.731 + 0.5 + 0.269 = 1.5, so the first probability is about 0.487.
      EXPECT_DOUBLE_EQ(third[0], a / sum);
      EXPECT_DOUBLE_EQ(third[2], b / sum);
      EXPECT_DOUBLE_EQ(third[4], d / sum);
      EXPECT_DOUBLE_EQ(third[1] + third[3] + third[5], 1.0);
    }
  }
}

// With the single weight 1 and no bias the score is the feature itself, so the predictions are 1,
// -1, -1, -1 throughout and only the given labels vary.
TEST_F(predict_entry, accuracy_counts_exact_matches) {
  array_ptr m = model(2, 1, -1, {1, -1}, 1, {1});
  array_ptr x = standin::sparse_from_rows({{2}, {-1}, {-3}, {-1}});
  struct accuracy_case {
    std::vector<double> given;
    double accuracy;
  };
  // Labels are compared as they are, without rounding or taking the sign: 1.5 and -1.5 match
  // nothing, which leaves 2 of 4 right, or 50. In the last case the zeros match nothing and only
  // the third label counts, giving 25.
  const std::vector<accuracy_case> cases = {
      {{1, 1, -1, -1}, 75}, {{1, -1, -1, -1}, 100}, {{1.5, -1.5, -1, -1}, 50}, {{0, 0, -1, 0}, 25}};
  for (const accuracy_case& c : cases) {
    array_ptr y = standin::column(c.given);
    // The labels 0, 0, -1, 0 are the telling case in this form: their one nonzero belongs to
    // instance 3 and has to meet the third prediction, not the first.
    array_ptr sparse_y =
        standin::sparse_from_rows({{c.given[0]}, {c.given[1]}, {c.given[2]}, {c.given[3]}});
    // Given labels in a sparse vector count alike: they are read by position.
    EXPECT_EQ(scalar_value(predict(3, {sparse_y.get(), x.get(), m.get()}).output(1)), c.accuracy);
    standin::call_result r = predict(3, {y.get(), x.get(), m.get()});
    EXPECT_EQ(standin::values(r.output(0)), (std::vector<double>{1, -1, -1, -1}));
    EXPECT_EQ(scalar_value(r.output(1)), c.accuracy);
  }
}

// A names model, Label {2, 1} for {"yes", "no"}: x's rows score 2 and -0.5
// against Label(1).
array_ptr named_model() {
  // The names go with Label by position and not by label value. The row {1, 0, 0} scores 1 + 1 =
  // 2, picks Label(1) = 2 and answers "yes", though the second name is "no". The row {0, 0, 1}
  // scores -1.5 + 1 = -0.5 and answers "no".
  return standin::structure(array_list_named(
      {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w", "ClassNames"},
      array_list(standin::scalar(2), standin::scalar(2), standin::scalar(3), standin::scalar(1),
                 standin::column({2, 1}), standin::full(1, 4, {1, 10, -1.5, 1}),
                 standin::cellstr({"yes", "no"}))));
}

// The names come back as a column of names; a test name the model lacks is
// never predicted, so it counts wrong, even against a model that has no
// classes and predicts the label 0.
TEST_F(predict_entry, a_names_model_predicts_names_and_compares_names) {
  array_ptr m = named_model();
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}, {0, 0, 1}});
  // The char matrix is filled column by column: "yneos " in 2 x 3 reads as the rows "yes" and "no
  // ", and the padding blank must be ignored for the accuracy to be 100.
  struct given_case {
    const char* name;
    array_ptr labels;
    double accuracy;
  } cases[] = {
      {"cellstr", standin::cellstr({"yes", "no"}), 100},
      {"a name the model lacks", standin::cellstr({"yes", "maybe"}), 50},
      {"char matrix, blank-padded", standin::char_matrix(2, 3, "yneos "), 100},
      {"unlabelled", standin::full(0, 0, {}), std::nan("")},
  };
  for (given_case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::call_result r = predict(3, {c.labels.get(), x.get(), m.get()});
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(standin::cell_texts(r.output(0)), (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(mxGetN(r.output(0)), 1u);
    const double accuracy = scalar_value(r.output(1));
    // NaN is unequal to itself, so the unlabelled case needs the second half of the condition.
    EXPECT_TRUE(accuracy == c.accuracy || (std::isnan(c.accuracy) && std::isnan(accuracy)));
    EXPECT_EQ(standin::values(r.output(2)), (std::vector<double>{2, -0.5}));
  }
  // nr_class is 0, and Label, w and ClassNames are all empty, so there is no name to answer with.
  array_ptr no_classes = standin::structure(array_list_named(
      {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w", "ClassNames"},
      array_list(standin::scalar(0), standin::scalar(0), standin::scalar(3), standin::scalar(1),
                 standin::full(0, 0, {}), standin::full(0, 0, {}), standin::cellstr({}))));
  // The empty name looks like the empty text that comes back as the prediction, yet it must not
  // count as a match: the accuracy is 0 and not 50.
  array_ptr unknown = standin::cellstr({"", "x"});
  standin::call_result r = predict(2, {unknown.get(), x.get(), no_classes.get()});
  EXPECT_EQ(standin::cell_texts(r.output(0)), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(scalar_value(r.output(1)), 0);
}

// The values 2 and 1 are the very labels stored in the named model, and they are still refused:
// what decides is whether the model has ClassNames, not whether the numbers would fit.
TEST_F(predict_entry, names_and_numbers_are_not_mixed) {
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}, {0, 0, 1}});
  array_ptr names = standin::cellstr({"yes", "no"}), numbers = standin::column({2, 1});
  array_ptr named = named_model(), numeric = primal_model();
  standin::call_result r = predict(3, {numbers.get(), x.get(), named.get()});
  EXPECT_EQ(r.printed,
            "Error: the model has class names (ClassNames): the labels (1st argument) must be a "
            "cellstr or a char matrix of names, or [] when unknown, not numbers\n");
  for (std::size_t s = 0; s < 3; ++s) EXPECT_TRUE(is_empty_double(r.output(s)));
  r = predict(3, {names.get(), x.get(), numeric.get()});
  EXPECT_EQ(r.printed,
            "Error: the model has numeric labels: the labels (1st argument) must be numbers, or "
            "[] when unknown, not class names\n");
  for (std::size_t s = 0; s < 3; ++s) EXPECT_TRUE(is_empty_double(r.output(s)));
}

// A 0 x 1 label column is accepted here because its length equals the number of instances, whereas
// against two instances it is a mismatch. The scores keep their one column, as the width comes
// from the model and not from the data.
TEST_F(predict_entry, no_instances_give_empty_outputs_and_nan_accuracy) {
  array_ptr m = primal_model();
  array_ptr x = standin::sparse(0, 3, {}), y = standin::full(0, 1, {});
  standin::call_result r = predict(3, {y.get(), x.get(), m.get()});
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(mxGetM(r.output(0)), 0u);
  EXPECT_EQ(mxGetM(r.output(2)), 0u);
  EXPECT_EQ(mxGetN(r.output(2)), 1u);
  EXPECT_TRUE(std::isnan(scalar_value(r.output(1))));
}

// What users naturally pass: each form predicts exactly as the double sparse
// matrix with an N x 1 label column does.
TEST_F(predict_entry, accepted_forms_predict_as_the_double_sparse_form) {
  // The scores are 1 + 200 + 1000 = 1201, then 1000, as feature 4 is beyond the model, then 10 +
  // 1000 = 1010.
  const std::vector<std::vector<double>> rows = {{1, 0, 2, 0}, {0, 0, 0, 3}, {0, 1, 0, 0}};
  std::vector<double> column_major;
  // The outer loop runs over the columns because standin::full takes its values column by column.
  for (std::size_t j = 0; j < 4; ++j)
    for (std::size_t i = 0; i < 3; ++i) column_major.push_back(rows[i][j]);
  // All three scores are positive, so the label 1 is predicted each time and one label in three is
  // right. An accuracy that is neither 0 nor 100 makes the comparison of the second output mean
  // more.
  const std::vector<double> given = {1, -1, -1};
  // Builds a new array at each call, since every case owns and converts its own.
  auto full = [&] { return standin::full(3, 4, column_major); };
  array_ptr m = primal_model();
  array_ptr sparse = standin::sparse_from_rows(rows), y = standin::column(given);
  standin::call_result expected = predict(3, {y.get(), sparse.get(), m.get()});
  struct form_case {
    const char* name;
    array_ptr labels, instances;
  };
  form_case cases[] = {
      {"full double", standin::column(given), full()},
      {"single", standin::column(given), standin::converted(full(), mxSINGLE_CLASS)},
      {"uint16", standin::column(given), standin::converted(full(), mxUINT16_CLASS)},
      {"int32 labels", standin::converted(standin::column(given), mxINT32_CLASS), full()},
      {"label row", standin::row_vector(given), standin::sparse_from_rows(rows)},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::call_result r = predict(3, {c.labels.get(), c.instances.get(), m.get()});
    EXPECT_EQ(r.printed, "");
    for (std::size_t s = 0; s < 3; ++s)
      EXPECT_TRUE(same_bits(standin::values(r.output(s)), standin::values(expected.output(s))))
          << "output " << s;
  }
  // A logical matrix holds ones where the values were: compare with that.
  array_ptr ones = standin::sparse_from_rows({{1, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}});
  // The values 2 and 3 become ones, so the scores cannot equal those of the forms above: row 1 now
  // scores 1 + 100 + 1000 = 1101 instead of 1201.
  array_ptr logical = standin::converted(full(), mxLOGICAL_CLASS);
  EXPECT_EQ(standin::values(predict(3, {y.get(), logical.get(), m.get()}).output(2)),
            standin::values(predict(3, {y.get(), ones.get(), m.get()}).output(2)));
}

// predict([], X, model): unlabelled data still give labels and scores; with no
// labels there is no accuracy to report.
TEST_F(predict_entry, unlabelled_data_give_labels_scores_and_nan_accuracy) {
  array_ptr m = primal_model();
  array_ptr none = standin::text(""), col = standin::text("col");
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}, {0, 0, 1}});
  // The transpose of x, for the column format: the same two instances, now as columns.
  array_ptr xt = standin::sparse_from_rows({{1, 0}, {0, 0}, {0, 1}});
  // The 0 x 0 shape is what marks data as unlabelled; a 0 x 1 column is taken as a label vector of
  // length zero.
  array_ptr y = standin::column({1, 1}), unlabelled = standin::full(0, 0, {});
  // The reference run: labels may change the accuracy but neither the predicted labels nor the
  // scores.
  standin::call_result labelled = predict(3, {y.get(), x.get(), m.get()});
  for (bool column_format : {false, true}) {
    SCOPED_TRACE(column_format ? "col" : "rows");
    standin::call_result r =
        column_format ? predict(3, {unlabelled.get(), xt.get(), m.get(), none.get(), col.get()})
                      : predict(3, {unlabelled.get(), x.get(), m.get()});
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(standin::values(r.output(0)), standin::values(labelled.output(0)));
    EXPECT_EQ(standin::values(r.output(2)), standin::values(labelled.output(2)));
    EXPECT_TRUE(std::isnan(scalar_value(r.output(1))));
  }
  // [] with no instances at all is unlabelled too (it used to be refused).
  array_ptr empty = standin::sparse(0, 3, {});
  standin::call_result r = predict(3, {unlabelled.get(), empty.get(), m.get()});
  EXPECT_EQ(r.printed, "");
  EXPECT_TRUE(std::isnan(scalar_value(r.output(1))));
}

// The transpose went through the host by name (a user's transpose.m answered
// it); predict now reads the matrix itself in both formats.
TEST_F(predict_entry, prediction_makes_no_call_into_the_host) {
  array_ptr m = primal_model();
  array_ptr x = standin::sparse_from_rows({{1, 2, 3, 4}, {0, 0, 0, 1}}),
            y = standin::column({1, 1});
  standin::call_result before = predict(3, {y.get(), x.get(), m.get()});
  // Read after the first prediction, so the final comparison covers the second call alone.
  const int transposes = standin::transpose_count();
  // Two guards work together: a transpose through the host would now fail, and the counter would
  // show the attempt even if predict recovered from the failure.
  standin::set_transpose_fails(true);
  standin::call_result r = predict(3, {y.get(), x.get(), m.get()});
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(standin::values(r.output(2)), (std::vector<double>{1321, 1000}));
  EXPECT_EQ(standin::values(r.output(2)), standin::values(before.output(2)));
  EXPECT_EQ(standin::transpose_count(), transposes);
}

// train makes a model without classes from data without instances; predict
// reads it back and answers the label 0 with no scores, instead of refusing a
// struct that train itself produced.
TEST_F(predict_entry, a_model_without_classes_predicts_label_zero) {
  array_ptr m = model(0, 3, 1, {}, 1, {});  // logistic regression, so -b 1 applies
  // The prediction is 0 for both instances, so the labels 0 and 1 give one match in two, an
  // accuracy of 50.
  array_ptr x = standin::sparse(2, 3, {{0, 0, 1.0}}), y = standin::column({0, 1});
  for (const char* options : {"", "-b 1"}) {
    SCOPED_TRACE(options);
    array_ptr text = standin::text(options);
    standin::call_result r = predict(3, {y.get(), x.get(), m.get(), text.get()});
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(standin::values(r.output(0)), (std::vector<double>{0, 0}));
    EXPECT_EQ(scalar_value(r.output(1)), 50);
    EXPECT_EQ(mxGetM(r.output(2)), 2u);
    // One row per instance but no columns, as there is no class to score; asking for probabilities
    // changes nothing in that.
    EXPECT_EQ(mxGetN(r.output(2)), 0u);
  }
}

// A model without classes has no weights, so nothing bounds its nr_feature by
// the size of w: the instance row used to be sized nr_feature + 2 entries, 32 GB
// for this struct. It is now sized by the longest test instance.
TEST_F(predict_entry, a_huge_nr_feature_without_weights_allocates_no_huge_row) {
  // With the bias column added this makes 2147483647, the largest value of a 32-bit signed int; a
  // larger nr_feature would push that sum out of range.
  array_ptr m = model(0, 2147483646, 1, {}, 1, {});
  array_ptr x = standin::sparse(2, 3, {{0, 0, 1.0}, {1, 2, 2.0}}), y = standin::column({0, 1});
  standin::call_result r = predict(3, {y.get(), x.get(), m.get()});
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(standin::values(r.output(0)), (std::vector<double>{0, 0}));
}

TEST_F(predict_entry, only_the_provided_slots_are_written) {
  // The stand-in fails the test on any write past max(nlhs, 1) slots.
  array_ptr m = primal_model();
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}}), y = standin::column({1});
  // Two labels for one instance, so the call fails on the length and the failure path is tried for
  // each nlhs too.
  array_ptr bad = standin::column({1, 2});
  // Zero outputs still leave one slot to write, the one MATLAB shows as ans, hence the max(nlhs,
  // 1) below.
  for (int nlhs : {0, 1, 2, 3}) {
    SCOPED_TRACE(nlhs);
    standin::call_result r = predict(nlhs, {y.get(), x.get(), m.get()});
    ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
    EXPECT_EQ(standin::values(r.output(0)), std::vector<double>{1});
    if (nlhs >= 2) {
      EXPECT_EQ(scalar_value(r.output(1)), 100);
    }
    standin::call_result failed = predict(nlhs, {bad.get(), x.get(), m.get()});
    ASSERT_EQ(failed.outputs.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
    // The failure path has to respect the same limit: it empties the slots that exist and no
    // others.
    for (const array_ptr& output : failed.outputs) EXPECT_TRUE(is_empty_double(output.get()));
  }
}

TEST_F(predict_entry, failed_allocation_is_reported_not_thrown) {
  array_ptr m = primal_model();
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}}), y = standin::column({1});
  // Armed after the inputs are built, so that their creation does not use up the count. The first
  // output already exists when the second fails, yet the caller must get three empty arrays and no
  // half-filled result.
  standin::throw_at_create(2);  // the second output of predict_batch
  standin::call_result r = predict(3, {y.get(), x.get(), m.get()});
  EXPECT_EQ(r.printed, "Error: out of memory\n");
  for (std::size_t s = 0; s < 3; ++s) EXPECT_TRUE(is_empty_double(r.output(s)));
}

// A regression model as train makes it: nr_class and Label empty, w 1 x n.
// Three features and a bias: a value reads off which weights it met.
array_ptr regression_model(int type = L2R_L2LOSS_SVR) {
  // Built separately from model(), which would store a scalar nr_class of 0 and a Label column
  // instead of the two 0 x 0 fields.
  return standin::structure(
      array_list_named({"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"},
                       array_list(standin::scalar(type), standin::full(0, 0, {}),
                                  standin::scalar(3), standin::scalar(1), standin::full(0, 0, {}),
                                  standin::full(1, 4, {1, 10, 100, 0.5}))));
}

// The predicted values, [MSE; squared correlation] against the targets, and
// the decision values (the values again), in both layouts and for every
// regression type; -b 1 is answered as for any model without probabilities.
TEST_F(predict_entry, a_regression_model_predicts_values_and_measures) {
  // Values 1.5, 10.5, 200.5 (the third row's feature 4 is beyond the model).
  array_ptr x = standin::sparse_from_rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 7}});
  // The same instances as columns. The 7 at feature 4 would add 7 * 0.5 = 3.5 to the third value
  // if it met the bias weight.
  array_ptr x_columns = standin::sparse_from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 7}});
  array_ptr y = standin::column({1.25, 11, 200.5});
  const std::vector<double> values = {1.5, 10.5, 200.5};
  const std::vector<double> targets = {1.25, 11, 200.5};
  // The expected measures come from the core function itself, so the loop checks that predict
  // hands it the right targets and values and returns the results in order. The arithmetic is
  // checked by hand after the loop.
  const regression_measures expected = measure_regression(targets.data(), values.data(), 3);
  for (int type : regression_solver_types()) {
    for (const char* options : {"", "-b 1"}) {
      for (bool columns : {false, true}) {
        SCOPED_TRACE(std::to_string(type) + " '" + options + "' col " + std::to_string(columns));
        array_ptr m = regression_model(type);
        // An empty 5th argument selects the row layout, just as leaving it out does.
        array_ptr o = standin::text(options), layout = standin::text(columns ? "col" : "");
        standin::call_result r = predict(
            3, {y.get(), columns ? x_columns.get() : x.get(), m.get(), o.get(), layout.get()});
        EXPECT_EQ(r.printed,
                  *options == '\0'
                      ? ""
                      : "probability output is only supported for logistic regression\n");
        ASSERT_EQ(mxGetM(r.output(0)), 3u);
        ASSERT_EQ(mxGetN(r.output(0)), 1u);
        EXPECT_EQ(standin::values(r.output(0)), values);
        // A regression model returns two measures in a column here, where a classifier returns the
        // scalar accuracy.
        ASSERT_EQ(mxGetM(r.output(1)), 2u);
        ASSERT_EQ(mxGetN(r.output(1)), 1u);
        EXPECT_TRUE(same_bits(standin::values(r.output(1)),
                              {expected.mean_squared_error, expected.squared_correlation}));
        EXPECT_EQ(mxGetN(r.output(2)), 1u);
        EXPECT_EQ(standin::values(r.output(2)), values);
      }
    }
  }
  // The errors are 0.25, -0.5 and 0, with squares 0.0625, 0.25 and 0. These are exact in binary,
  // so a single division remains to be rounded and equality can be asked for.
  EXPECT_EQ(expected.mean_squared_error, (0.0625 + 0.25) / 3);
  EXPECT_GT(expected.squared_correlation, 0.99);
}

// Unlabelled ([]) gives NaN measures; targets are any finite reals in the
// shapes labels take; names, a non-finite target or a wrong count are refused.
TEST_F(predict_entry, a_regression_model_takes_finite_real_targets) {
  array_ptr m = regression_model();
  array_ptr x = standin::sparse_from_rows({{1, 0, 0}, {0, 1, 0}});
  array_ptr none = standin::full(0, 0, {});
  standin::call_result unlabelled = predict(3, {none.get(), x.get(), m.get()});
  EXPECT_EQ(standin::values(unlabelled.output(0)), (std::vector<double>{1.5, 10.5}));
  // The output keeps its 2 x 1 shape without targets, so a caller can index both measures and
  // finds NaN in each.
  ASSERT_EQ(mxGetM(unlabelled.output(1)), 2u);
  EXPECT_TRUE(std::isnan(standin::values(unlabelled.output(1))[0]));
  EXPECT_TRUE(std::isnan(standin::values(unlabelled.output(1))[1]));

  array_ptr row_targets = standin::row_vector({1.5, 10.5});
  standin::call_result exact = predict(3, {row_targets.get(), x.get(), m.get()});
  // The targets equal the predictions exactly, so the mean squared error is exactly 0; a row of
  // targets is read like a column.
  EXPECT_EQ(standin::values(exact.output(1))[0], 0);

  // Each case has to name its own reason: the position of a bad target counts from 1, and the
  // infinite one is reported with its sign.
  struct refusal {
    const char* name;
    array_ptr targets;
    std::string printed;
  } cases[] = {
      {"names", standin::cellstr({"a", "b"}),
       "Error: the model is a regression model: the targets (1st argument) must be real numbers, "
       "or [] when unknown, not class names\n"},
      {"NaN", standin::column({1, std::nan("")}),
       "Error: target 2 (1st argument) is nan: the targets must be finite numbers\n"},
      {"infinite", standin::column({-HUGE_VAL, 1}),
       "Error: target 1 (1st argument) is -inf: the targets must be finite numbers\n"},
      {"three targets", standin::column({1, 2, 3}),
       "Length of label vector does not match # of instances.\n"},
  };
  for (refusal& c : cases) {
    SCOPED_TRACE(c.name);
    standin::call_result r = predict(3, {c.targets.get(), x.get(), m.get()});
    EXPECT_EQ(r.printed, c.printed);
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(is_empty_double(r.output(slot))) << slot;
  }
}

}  // namespace
