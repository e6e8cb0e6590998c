// train on inputs a careful user still sends by mistake: every one must give
// its message and a 0x0 result (never a crash, a hang or a silent misreading),
// or, for inputs that have an answer (no instances, very many columns), train.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frontend_support.h"
#include "support/capture_output.h"

namespace {

class train_bad_input : public frontend_test {};

using standin::array_ptr;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

standin::call_result train(const std::vector<const mxArray*>& args) {
  captured_stream progress(captured_stream::standard_output);
  standin::call_result result = standin::call(mexFunction, 1, args);
  progress.finish();
  return result;
}

const std::vector<double> labels = {1, 1, -1, -1};

// Four instances of three features; value goes to instance 3, feature 2.
array_ptr instances_with(double value) {
  return standin::sparse(4, 3, {{0, 0, 1}, {1, 1, 1}, {2, 1, value}, {3, 2, -1}});
}

struct bad_case {
  const char* name;
  std::function<std::vector<array_ptr>()> arguments;
  std::string printed;
};

TEST_F(train_bad_input, each_prints_its_message_and_returns_empty) {
  auto y = [] { return standin::column(labels); };
  auto x = [] { return instances_with(2); };
  auto text = [](const char* t) { return standin::text(t); };
  const std::string complex = "Error: label vector and instance matrix must be real, not complex\n";
  const std::string weight = "Error: class weight must be a positive number\n";

  const std::vector<bad_case> cases = {
      // The value array holds only the real parts: read as it is, a complex
      // matrix would train on them and lose the imaginary parts unseen.
      {"complex instances", [&] { return array_list(y(), standin::as_complex(x())); }, complex},
      {"complex labels", [&] { return array_list(standin::as_complex(y()), x()); }, complex},
      // NaN and infinite values trained NaN weights (or ran a dual solver to
      // its pass limit); the message names the place in the user's terms.
      {"NaN value", [&] { return array_list(y(), instances_with(nan)); },
       "Error: instance 3 has the value nan at feature 2; feature values must be finite\n"},
      {"infinite value", [&] { return array_list(y(), instances_with(inf)); },
       "Error: instance 3 has the value inf at feature 2; feature values must be finite\n"},
      {"negative infinite value in column format",
       [&] {
         return array_list(y(), standin::sparse(3, 4, {{1, 2, -inf}}), text(""), text("col"));
       },
       "Error: instance 3 has the value -inf at feature 2; feature values must be finite\n"},
      {"-B nan", [&] { return array_list(y(), x(), text("-B nan")); },
       "Error: bias nan is not a finite number\n"},
      {"-B inf", [&] { return array_list(y(), x(), text("-B inf")); },
       "Error: bias inf is not a finite number\n"},
      {"-c nan", [&] { return array_list(y(), x(), text("-c nan")); },
       "Error: C is not a finite number\n"},
      {"-c 1e999", [&] { return array_list(y(), x(), text("-c 1e999")); },
       "Error: C is not a finite number\n"},
      {"-e nan", [&] { return array_list(y(), x(), text("-e nan")); },
       "Error: eps is not a finite number\n"},
      // +infinity is the tolerance not given, which an unknown type keeps.
      {"-s 12 -e inf", [&] { return array_list(y(), x(), text("-s 12 -e inf")); },
       "Error: unknown solver type\n"},
      // A zero factor made the squared-hinge dual divide 0.5 by a zero cost.
      {"-w1 0", [&] { return array_list(y(), x(), text("-s 1 -w1 0")); }, weight},
      {"-w-1 -2", [&] { return array_list(y(), x(), text("-w-1 -2")); }, weight},
      {"-w1 nan", [&] { return array_list(y(), x(), text("-w1 2 -w1 nan")); }, weight},
      // The options of the other task, refused before anything is trained.
      {"-p with a classification type", [&] { return array_list(y(), x(), text("-s 1 -p 0.5")); },
       "Error: -p sets the epsilon of support vector regression (-s 9, 10 and 11) and does not "
       "apply to -s 1\n"},
      {"-wi with a regression type", [&] { return array_list(y(), x(), text("-s 9 -w1 2")); },
       "Error: -w1 weights the cost of a class and does not apply to -s 9, a regression type\n"},
      {"-b 1 with a regression type", [&] { return array_list(y(), x(), text("-s 11 -b 1")); },
       "Error: -b 1 trains a model for probability estimates and does not apply to -s 11, a "
       "regression type\n"},
      {"class names with a regression type",
       [&] {
         return array_list(standin::cellstr({"a", "a", "b", "b"}), x(), text("-s 10"));
       },
       "Error: class names label classes and do not apply to -s 10, a regression type, whose "
       "targets are real numbers\n"},
      {"-p -1", [&] { return array_list(y(), x(), text("-s 9 -p -1")); }, "Error: p < 0\n"},
      {"-p nan", [&] { return array_list(y(), x(), text("-s 10 -p nan")); },
       "Error: p is not a finite number\n"},
      {"NaN target",
       [&] {
         return array_list(standin::column({1, nan, 0, 0}), x(), text("-s 9"));
       },
       "Error: target nan of instance 2 is not a finite number\n"},
      {"import failure and non-finite cost",
       [&] { return array_list(y(), instances_with(nan), text("-c nan")); },
       "Error: instance 3 has the value nan at feature 2; feature values must be finite\n"
       "Error: C is not a finite number\n"},
      // The bias is checked among the import's checks, before the values.
      {"bad bias and values, non-finite cost",
       [&] { return array_list(y(), instances_with(nan), text("-B nan -c nan")); },
       "Error: bias nan is not a finite number\nError: C is not a finite number\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<array_ptr> owned = c.arguments();
    std::vector<const mxArray*> args;
    for (const array_ptr& a : owned) args.push_back(a.get());
    standin::call_result r = train(args);
    EXPECT_EQ(r.printed, c.printed);
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_TRUE(is_empty_double(r.output(0)));
  }
}

TEST_F(train_bad_input, minus_infinite_bias_means_no_bias) {
  array_ptr y = standin::column(labels), x = instances_with(2), options = standin::text("-B -inf");
  standin::call_result r = train({y.get(), x.get(), options.get()});
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(mxGetN(standin::field(r.output(0), "w")), 3u);
}

TEST_F(train_bad_input, no_instances_train_a_model_without_classes) {
  struct {
    const char* name;
    std::size_t rows, cols;
    const char* col_word;
  } cases[] = {{"0 x 3 rows", 0, 3, ""}, {"3 x 0 columns", 3, 0, "col"}, {"0 x 0", 0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    array_ptr y = standin::column({}), x = standin::sparse(c.rows, c.cols, {});
    array_ptr options = standin::text(""), word = standin::text(c.col_word);
    standin::call_result r = train({y.get(), x.get(), options.get(), word.get()});
    EXPECT_EQ(r.printed, "");
    ASSERT_TRUE(mxIsStruct(r.output(0)));
    EXPECT_EQ(scalar_value(standin::field(r.output(0), "nr_class")), 0);
    EXPECT_EQ(mxGetM(standin::field(r.output(0), "w")), 0u);

    // Cross-validation of nothing has no accuracy: 0 / 0.
    array_ptr folds = standin::text("-v 2");
    standin::call_result cv = train({y.get(), x.get(), folds.get(), word.get()});
    EXPECT_EQ(cv.printed, "");
    EXPECT_TRUE(std::isnan(scalar_value(cv.output(0))));
  }
}

// The import sizes its one entry block from the stored elements, and counts
// the rows of an instances x 10^7 matrix in one walk over its columns: nothing
// of size instances x features is ever built.
TEST_F(train_bad_input, ten_million_columns_with_few_non_zeros_train) {
  const std::size_t columns = 10000000;
  array_ptr y = standin::column(labels);
  array_ptr x = standin::sparse(4, columns,
                                {{0, 0, 1}, {1, columns - 1, -1}, {2, 0, -1}, {3, columns - 1, 1}});
  array_ptr options = standin::text("-s 1");
  standin::call_result r = train({y.get(), x.get(), options.get()});
  EXPECT_EQ(r.printed, "");
  ASSERT_TRUE(mxIsStruct(r.output(0)));
  EXPECT_EQ(scalar_value(standin::field(r.output(0), "nr_feature")), columns);
  const std::vector<double> w = standin::values(standin::field(r.output(0), "w"));
  ASSERT_EQ(w.size(), columns + 1);
  EXPECT_GT(w[0], 0);            // feature 1 marks the first class
  EXPECT_LT(w[columns - 1], 0);  // the last one the second
}

}  // namespace
