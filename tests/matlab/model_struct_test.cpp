// The classifier struct: its layout, the exact round trip, and damaged
// structs refused with a text instead of being read past their fields.
#include "matlab/model_struct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/class_names.h"
#include "core/memory_check.h"
#include "core/owned.h"
#include "frontend_support.h"
#include "support/model_data.h"
#include "support/solver_types.h"

namespace {

// The refusal of a type the table lacks names the table's range.
std::string type_range_error() {
  // unknown_solver_type() is taken as the first number past the table, so the highest accepted
  // type is one less. The damage cases below pass that same number as a type that must be refused.
  return "field 1 (Parameters) must be a real double solver type from 0 to " +
         std::to_string(unknown_solver_type() - 1);
}

// Adds nothing of its own. It exists so that each test here ends in frontend_test's TearDown,
// which fails the test if an array or an mxMalloc block is still alive.
class struct_conversion : public frontend_test {};

using standin::array_ptr;

// Weights that all differ and step by a quarter, so they are exact in binary and a misplaced one
// shows up in a plain comparison: counting(4) is -1, -0.75, -0.5, -0.25.
std::vector<double> counting(std::size_t n) {
  std::vector<double> w(n);
  for (std::size_t k = 0; k < n; ++k) w[k] = 0.25 * static_cast<double>(k) - 1.0;
  return w;
}

// Converts inside a call scope, as one call from the host would. The struct is handed to keep
// while the scope is still open, and the caller gets it as an owning pointer. A null return from
// classifier_to_struct means success.
array_ptr to_struct(const classifier* model) {
  standin::call_scope scope;
  mxArray* plhs[1] = {nullptr};
  EXPECT_EQ(classifier_to_struct(plhs, model), nullptr);
  return standin::keep(plhs[0]);
}

// Returns the refusal text, or an empty string for success, since a std::string cannot be built
// from a null pointer. The model comes back even after a refusal, so a test can look at what was
// left in it, and its release is exercised on a partly filled record too.
std::pair<std::string, classifier_ptr> from_struct(const mxArray* model_struct) {
  classifier_ptr model(allocate_array<classifier>(1));
  const char* error = struct_to_classifier(model.get(), model_struct);
  return {error == nullptr ? "" : error, std::move(model)};
}

// w_rows is the number of weight vectors and w_cols the number of weights in each: nr_feature,
// plus one when the bias is not negative. So 3 features with bias 1 give 4, and 5 features with
// bias -1 give 5.
struct layout_case {
  const char* name;
  int type, nr_feature;
  double bias;
  std::vector<int> labels;
  std::size_t w_rows, w_cols;
};

// Two classes need a single weight vector, except under type 4, which keeps one for each class;
// three classes keep three. The bias of 0.5 shows that a value other than 1 also adds the extra
// weight and is stored as given.
const std::vector<layout_case> layouts = {
    {"two-class primal", 2, 3, 1, {1, -1}, 1, 4},
    {"two-class Crammer-Singer", 4, 3, 1, {1, -1}, 2, 4},
    {"three-class without bias", 0, 5, -1, {3, 1, 2}, 3, 5},
    {"bias 0.5", 1, 2, 0.5, {-1, 1}, 1, 3},
};

TEST_F(struct_conversion, struct_has_the_six_fields_and_shapes) {
  for (const layout_case& c : layouts) {
    SCOPED_TRACE(c.name);
    classifier_ptr model =
        make_classifier(c.type, c.labels, c.nr_feature, c.bias, counting(c.w_rows * c.w_cols));
    array_ptr s = to_struct(model.get());
    // Asserted rather than expected, because the lookups below go by these names.
    ASSERT_EQ(
        standin::field_names(s.get()),
        (std::vector<std::string>{"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"}));
    EXPECT_EQ(scalar_value(standin::field(s.get(), "Parameters")), c.type);
    EXPECT_EQ(scalar_value(standin::field(s.get(), "nr_class")), c.labels.size());
    EXPECT_EQ(scalar_value(standin::field(s.get(), "nr_feature")), c.nr_feature);
    EXPECT_EQ(scalar_value(standin::field(s.get(), "bias")), c.bias);
    const mxArray* label = standin::field(s.get(), "Label");
    EXPECT_EQ(mxGetM(label), c.labels.size());
    EXPECT_EQ(mxGetN(label), 1u);
    EXPECT_EQ(standin::values(label), std::vector<double>(c.labels.begin(), c.labels.end()));
    const mxArray* w = standin::field(s.get(), "w");
    // The shape must hold before the loop below, which computes its indices from c.w_rows and
    // c.w_cols and would otherwise read outside matlab_w.
    ASSERT_EQ(mxGetM(w), c.w_rows);
    ASSERT_EQ(mxGetN(w), c.w_cols);
    // Row r is class r's weight vector: w(r, j) is the weight of feature j + 1 in column r.
    std::vector<double> matlab_w = standin::values(w);
    // Both sides reduce to the same offset: the model stores the weights of one feature for all
    // classes together, which is also how a column-major matrix with one row per class lies in
    // memory. In the 3 x 5 case, r = 1 and j = 2 give element 7 on both sides, the value 0.75.
    for (std::size_t r = 0; r < c.w_rows; ++r)
      for (std::size_t j = 0; j < c.w_cols; ++j)
        EXPECT_EQ(matlab_w[r + j * c.w_rows], model->w[j * c.w_rows + r]);
  }
}

TEST_F(struct_conversion, classifier_without_label_list_gives_empty_label) {
  classifier_ptr model = make_classifier(2, {1, 2}, 1, -1, {0.5});
  // The list is freed by hand and the pointer cleared, so it neither leaks nor gets freed again
  // with the model. nr_class stays 2, so the empty Label must come from the null pointer and not
  // from the class count.
  std::free(model->label);
  model->label = nullptr;
  array_ptr s = to_struct(model.get());
  EXPECT_TRUE(is_empty_double(standin::field(s.get(), "Label")));
}

TEST_F(struct_conversion, struct_round_trip_is_bit_for_bit) {
  for (const layout_case& c : layouts) {
    SCOPED_TRACE(c.name);
    std::vector<double> w = counting(c.w_rows * c.w_cols);
    // Negative zero equals zero under ==, so a lost sign is seen only by the comparisons of bytes
    // below. One third has no finite binary form, so passing it through a shorter decimal text or
    // a float would change its bits.
    w[0] = -0.0;
    w.back() = 1.0 / 3.0;
    classifier_ptr model = make_classifier(c.type, c.labels, c.nr_feature, c.bias, w);
    array_ptr first = to_struct(model.get());
    auto back = from_struct(first.get());
    ASSERT_EQ(back.first, "");
    const classifier& read = *back.second;
    EXPECT_EQ(read.params.solver_type, c.type);
    EXPECT_EQ(read.nr_class, model->nr_class);
    EXPECT_EQ(read.nr_feature, c.nr_feature);
    // Compared as bytes, like the weights, so that the bias is held to the same exactness.
    EXPECT_EQ(std::memcmp(&read.bias, &c.bias, sizeof(double)), 0);
    EXPECT_EQ(std::vector<int>(read.label, read.label + read.nr_class), c.labels);
    EXPECT_TRUE(same_bits(std::vector<double>(read.w, read.w + w.size()), w));
    // Converting the model that was read must give the first struct again, which also covers a
    // field that both directions might treat consistently but differently from the original.
    array_ptr second = to_struct(back.second.get());
    for (const char* name : {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"})
      EXPECT_TRUE(same_bits(standin::values(standin::field(first.get(), name)),
                            standin::values(standin::field(second.get(), name))))
          << name;
  }
}

// A valid two-class L2LOSS_SVM struct (3 features, bias 1, w 1x4) to damage.
std::vector<std::pair<std::string, array_ptr>> valid_fields() {
  // The order here is the one train writes, and the tests below rely on it: they replace, swap or
  // reorder fields by index, with 0 for Parameters, 4 for Label and 5 for w. Each call builds
  // fresh arrays, because standin::structure takes them over by move.
  std::vector<std::pair<std::string, array_ptr>> fields;
  fields.emplace_back("Parameters", standin::scalar(2));
  fields.emplace_back("nr_class", standin::scalar(2));
  fields.emplace_back("nr_feature", standin::scalar(3));
  fields.emplace_back("bias", standin::scalar(1));
  fields.emplace_back("Label", standin::column({1, -1}));
  fields.emplace_back("w", standin::full(1, 4, {1, 2, 3, 4}));
  return fields;
}

TEST_F(struct_conversion, fields_are_read_by_position_not_name) {
  auto fields = valid_fields();
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (std::size_t f = 0; f < fields.size(); ++f) fields[f].first = names[f];
  // A seventh field that the reader has no use for must not cause a refusal. It holds text, so
  // reading it as a number would not go unnoticed.
  fields.emplace_back("extra", standin::text("ignored"));
  array_ptr s = standin::structure(std::move(fields));
  auto read = from_struct(s.get());
  ASSERT_EQ(read.first, "");
  EXPECT_EQ(read.second->nr_feature, 3);
  EXPECT_EQ(std::vector<double>(read.second->w, read.second->w + 4),
            (std::vector<double>{1, 2, 3, 4}));
}

// orderfields sorts the six names (Label, Parameters, bias, nr_class,
// nr_feature, w). Read by position, Label was then taken for the solver type
// and predict answered 0 for every instance, accuracy 0, without a message.
TEST_F(struct_conversion, the_six_names_in_any_order_are_read_by_name) {
  // Each list gives, for every place in the new struct, the index of the field in valid_fields
  // that goes there. The first one yields Label, Parameters, bias, nr_class, nr_feature, w; the
  // last one moves Parameters to the end.
  const std::vector<std::vector<std::size_t>> orders = {
      {4, 0, 3, 1, 2, 5},  // orderfields
      {5, 4, 3, 2, 1, 0},
      {1, 2, 3, 4, 5, 0},
  };
  for (const auto& order : orders) {
    auto fields = valid_fields();
    std::vector<std::pair<std::string, array_ptr>> reordered;
    // The arrays are moved, not copied, which works because an order names each index once; a
    // repeated index would put an empty pointer into the struct.
    for (std::size_t f : order) reordered.push_back(std::move(fields[f]));
    array_ptr s = standin::structure(std::move(reordered));
    auto read = from_struct(s.get());
    ASSERT_EQ(read.first, "") << order[0];
    EXPECT_EQ(read.second->params.solver_type, 2);
    EXPECT_EQ(read.second->nr_class, 2);
    EXPECT_EQ(read.second->nr_feature, 3);
    EXPECT_EQ(read.second->bias, 1);
    EXPECT_EQ(std::vector<int>(read.second->label, read.second->label + 2),
              (std::vector<int>{1, -1}));
    EXPECT_EQ(std::vector<double>(read.second->w, read.second->w + 4),
              (std::vector<double>{1, 2, 3, 4}));
  }
}

// Only exactly the six names switch to reading by name; anything else is read
// by position as before. With w and Parameters swapped, the 1x4 w is then
// refused as the solver type.
TEST_F(struct_conversion, names_other_than_exactly_the_six_are_read_by_position) {
  const std::string w_error = type_range_error();
  // An empty names list keeps the names of valid_fields. An empty error means the struct must be
  // accepted.
  struct naming {
    const char* name;
    std::vector<std::string> names;
    bool extra_field;
    std::string error;
  } cases[] = {
      {"one name in other case, train's order",
       {"Parameters", "nr_class", "nr_feature", "bias", "label", "w"},
       false,
       ""},
      {"the six in train's order and a seventh", {}, true, ""},
      {"reordered with one name changed",
       {"w", "nr_class", "nr_feature", "bias", "Label", "Parameters2"},
       false,
       w_error},
  };
  for (const naming& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = valid_fields();
    if (!c.names.empty()) {
      for (std::size_t f = 0; f < fields.size(); ++f) fields[f].first = c.names[f];
      // In the reordered case the arrays are swapped along with the names, so the field called w
      // really holds the weights. Reading by position then meets the 1 x 4 matrix where the solver
      // type belongs.
      if (c.names[0] == "w") std::swap(fields[0].second, fields[5].second);
    }
    if (c.extra_field) fields.emplace_back("extra", standin::text("ignored"));
    array_ptr s = standin::structure(std::move(fields));
    EXPECT_EQ(from_struct(s.get()).first, c.error);
  }
  // Seven fields, the six names reordered among them: by position too.
  auto fields = valid_fields();
  // This swaps whole pairs, name and array together. The six names are all present and match their
  // arrays, yet the seventh field keeps the reader on positions, so w in first place is refused as
  // the type.
  std::swap(fields[0], fields[5]);
  fields.emplace_back("extra", standin::scalar(0));
  array_ptr seven = standin::structure(std::move(fields));
  EXPECT_EQ(from_struct(seven.get()).first, w_error);
}

// A calibrated model gains a seventh field, Sigmoid (2 x columns: A over B),
// read back bit for bit, by name wherever orderfields puts it; a struct
// without it is an uncalibrated model, one with another shape is refused.
TEST_F(struct_conversion, sigmoids_round_trip_in_a_seventh_field) {
  // Three classes under this type keep three weight vectors of one feature each, so the sigmoid
  // field needs 2 x 3 = 6 values.
  classifier_ptr model = make_classifier(MCSVM_CS, {3, 1, 2}, 1, -1, {1, 2, 3});
  // The values are stored as A, B for one column after the other. A third, a negative zero and
  // magnitudes near both ends of the double range would each reveal a loss of precision, sign or
  // range.
  const std::vector<double> sigmoid = {-1.0 / 3, 0.5, -2, -0.0, -7e-300, 1e300};
  // Allocated with allocate_array because the model owns the block from here on and releases it
  // with its other arrays.
  model->sigmoid = allocate_array<double>(6);
  std::copy(sigmoid.begin(), sigmoid.end(), model->sigmoid);
  array_ptr calibrated = to_struct(model.get());
  ASSERT_EQ(mxGetNumberOfFields(calibrated.get()), 7);
  // Field numbers count from 0, so 6 is the seventh field.
  EXPECT_STREQ(mxGetFieldNameByNumber(calibrated.get(), 6), "Sigmoid");
  const mxArray* field = standin::field(calibrated.get(), "Sigmoid");
  EXPECT_EQ(mxGetM(field), 2u);
  EXPECT_EQ(mxGetN(field), 3u);
  EXPECT_TRUE(same_bits(standin::values(field), sigmoid));
  auto back = from_struct(calibrated.get());
  ASSERT_EQ(back.first, "");
  ASSERT_NE(back.second->sigmoid, nullptr);
  EXPECT_TRUE(
      same_bits(std::vector<double>(back.second->sigmoid, back.second->sigmoid + 6), sigmoid));

  // Inserting at index 2 shifts the later fields up by one, so the index list refers to seven
  // fields: Parameters, nr_class, Sigmoid, nr_feature, bias, Label, w. The struct then starts
  // Label, Parameters, Sigmoid, bias, nr_feature, nr_class and ends with w, an order that only
  // reading by name can accept.
  auto sorted = [](std::vector<std::pair<std::string, array_ptr>> fields, array_ptr sigmoid_field) {
    fields.emplace(fields.begin() + 2, "Sigmoid", std::move(sigmoid_field));  // orderfields' place
    std::vector<std::pair<std::string, array_ptr>> reordered;
    for (std::size_t f : {5, 0, 2, 4, 3, 1, 6}) reordered.push_back(std::move(fields[f]));
    return standin::structure(std::move(reordered));
  };
  // valid_fields is a two-class L2LOSS_SVM: one column.
  array_ptr ordered = sorted(valid_fields(), standin::full(2, 1, {-2, 0.5}));
  auto read = from_struct(ordered.get());
  ASSERT_EQ(read.first, "");
  // The class count is 2 and the feature count 3, so mixing up these two neighbouring fields would
  // show here.
  EXPECT_EQ(read.second->nr_feature, 3);
  ASSERT_NE(read.second->sigmoid, nullptr);
  EXPECT_EQ(read.second->sigmoid[0], -2);
  EXPECT_EQ(read.second->sigmoid[1], 0.5);
  // The struct and the model are temporaries that live until the end of this statement, so the
  // pointer is compared before its owner is gone.
  EXPECT_EQ(from_struct(standin::structure(valid_fields()).get()).second->sigmoid, nullptr);

  const std::string refusal =
      "field Sigmoid must be a real double 2 x weight_columns matrix (A and B of each column's "
      "sigmoid)";
  // Functions that make an array on demand, since an initializer list cannot move owned arrays in.
  // The 1 x 2 matrix has the right number of values in the wrong shape, the 2 x 2 one has a column
  // too many for a single weight vector, and the text has the wrong class.
  const std::vector<std::function<array_ptr()>> bad_fields = {
      [] {
        return standin::full(1, 2, {-2, 0.5});
      },
      [] {
        return standin::full(2, 2, {-2, 0.5, 1, 1});
      },
      [] { return standin::text("ab"); }};
  for (const auto& bad : bad_fields) {
    array_ptr damaged = sorted(valid_fields(), bad());
    EXPECT_EQ(from_struct(damaged.get()).first, refusal);
  }
}

// The copies of the weights, refused when they would not fit beside the
// originals (the machine shrunk to 1 MiB; 100000 weights are 0.8 MB a copy).
TEST_F(struct_conversion, weights_too_large_to_copy_are_refused) {
  // One set of weights takes 800000 bytes, about 0.76 MiB, and fits into this limit; two take
  // 1600000 bytes, about 1.5 MiB, and do not. The limit holds until the end of the test, so it
  // covers both directions of the conversion.
  scoped_physical_memory machine(1 << 20);
  const int features = 99999;  // with the bias, 100000 weights
  classifier_ptr model = make_classifier(2, {1, -1}, features, 1, std::vector<double>(100000, 0.5));
  {
    standin::call_scope scope;
    mxArray* plhs[1] = {nullptr};
    try {
      classifier_to_struct(plhs, model.get());
      // Reached only if nothing was thrown; without this line a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << "the struct's weights were made";
    } catch (const allocation_refused& refusal) {
      EXPECT_STREQ(refusal.what(),
                   "the weights of 99999 features and their copy for the model struct need 1.5 "
                   "MiB, more than the 1.0 MiB of physical memory");
    }
    // The refusal must come before the output is set, so the caller is not left with a half-built
    // struct.
    EXPECT_EQ(plhs[0], nullptr);
  }
  auto fields = valid_fields();
  // The feature count and w are enlarged together: 99999 features and the bias match the 100000
  // columns, so the shape check passes and the memory check is what refuses.
  fields[2].second = standin::scalar(features);
  fields[5].second = standin::full(1, 100000, std::vector<double>(100000, 0.5));
  array_ptr s = standin::structure(std::move(fields));
  // Does not use from_struct, because the exception would destroy the model inside it. Here the
  // record outlives the throw and can be examined afterwards.
  classifier_ptr read(allocate_array<classifier>(1));
  try {
    struct_to_classifier(read.get(), s.get());
    ADD_FAILURE() << "the weights were copied";
  } catch (const allocation_refused& refusal) {
    EXPECT_STREQ(refusal.what(),
                 "the weights of 99999 features and their copy for prediction need 1.5 MiB, more "
                 "than the 1.0 MiB of physical memory");
  }
  EXPECT_EQ(read->w, nullptr);  // releasable as it is
}

TEST_F(struct_conversion, damaged_structs_are_refused_with_a_text) {
  const std::string fields6 =
      "the model struct must have 6 fields (Parameters, nr_class, nr_feature, bias, Label, w)";
  const std::string type = type_range_error();
  const std::string classes = "field 2 (nr_class) must be a real double class count of at least 0";
  // The upper limit is one below the largest 32-bit int, so that nr_feature + 1, the count with
  // the bias, still fits.
  const std::string features =
      "field 3 (nr_feature) must be a real double feature count from 0 to 2147483646";
  const std::string bias = "field 4 (bias) must be a real double scalar";
  const std::string label = "field 5 (Label) must be a real double nr_class x 1 column";
  const std::string label_value =
      "field 5 (Label) must hold whole-number labels that fit 32-bit integers";
  const std::string w =
      "field 6 (w) must be a real double weight_columns x n matrix (n: nr_feature, and 1 more "
      "with a bias)";
  const double nan = std::nan("");

  // Each case damages one field of an otherwise valid struct, so the expected text shows which
  // check refused it. A null replacement leaves the field unset.
  struct damage {
    const char* name;
    std::size_t position;  // field to replace; 6 drops the last field
    array_ptr replacement;
    std::string error;
  };
  damage cases[] = {
      {"five fields", 6, nullptr, fields6},
      {"type as text", 0, standin::text("2"), type},
      {"unknown type", 0, standin::scalar(unknown_solver_type()), type},
      {"type -1", 0, standin::scalar(-1), type},
      {"type NaN", 0, standin::scalar(nan), type},
      {"type empty", 0, standin::full(0, 0, {}), type},
      {"type sparse", 0, standin::sparse(1, 1, {{0, 0, 2}}), type},
      {"type complex", 0, standin::complex_scalar(2, 1), type},
      {"negative class count", 1, standin::scalar(-1), classes},
      {"class count beyond int", 1, standin::scalar(3e9), classes},
      {"negative features", 2, standin::scalar(-1), features},
      {"features plus bias beyond int", 2, standin::scalar(2147483647.0), features},
      {"bias logical", 3, standin::logical(1, 1, {true}), bias},
      {"bias empty", 3, standin::full(1, 0, {}), bias},
      {"one label for two classes", 4, standin::scalar(1), label},
      {"NaN label", 4, standin::column({1, nan}), label_value},
      {"w one short", 5, standin::full(1, 3, {1, 2, 3}), w},
      {"w sparse", 5, standin::sparse(1, 4, {{0, 0, 1}}), w},
      {"w unset", 5, nullptr, w},  // its shape must not be read before its type is checked
      // Not the shapes and whole numbers train makes: they used to be read
      // as their first element, a truncation, or in another order.
      {"type 2.5", 0, standin::scalar(2.5), type},
      {"type 1x2", 0, standin::row_vector({2, 0}), type},
      {"class count 2.5", 1, standin::scalar(2.5), classes},
      {"features 3.5", 2, standin::scalar(3.5), features},
      {"bias 1x2", 3, standin::row_vector({1, 1}), bias},
      {"label 0.5", 4, standin::column({0.5, -1}), label_value},
      {"labels as a row", 4, standin::row_vector({1, -1}), label},
      {"three labels for two classes", 4, standin::column({1, -1, 2}), label},
      {"w transposed", 5, standin::full(4, 1, {1, 2, 3, 4}), w},
      {"w one longer", 5, standin::full(1, 5, {1, 2, 3, 4, 5}), w},
  };
  // Taken by non-const reference because the replacement array is moved out of the case into the
  // struct.
  for (damage& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = valid_fields();
    if (c.position == 6)
      fields.pop_back();
    else
      fields[c.position].second = std::move(c.replacement);
    array_ptr s = standin::structure(std::move(fields));
    EXPECT_EQ(from_struct(s.get()).first, c.error);  // and the record is releasable
  }
}

TEST_F(struct_conversion, other_damaged_structs_are_refused) {
  auto two_column_w = valid_fields();
  // Only the type changes. The 1 x 4 w that suits two classes under type 2 is now a row short,
  // which shows that the expected shape depends on the solver type.
  two_column_w[0].second = standin::scalar(4);  // Crammer-Singer keeps two columns: 2x4 needed
  array_ptr crammer_singer = standin::structure(std::move(two_column_w));
  EXPECT_EQ(from_struct(crammer_singer.get()).first,
            "field 6 (w) must be a real double weight_columns x n matrix (n: nr_feature, and 1 "
            "more with a bias)");

  // All six names are there but no field has a value. The solver type is checked first, so its
  // text is the one returned.
  array_ptr unset_w =
      standin::struct_array(1, 1, {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"});
  EXPECT_EQ(from_struct(unset_w.get()).first, type_range_error());

  // The names are right but the array has no element, so there is nothing to read and the refusal
  // has a text of its own.
  array_ptr empty =
      standin::struct_array(0, 0, {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"});
  EXPECT_EQ(from_struct(empty.get()).first, "the model struct array is empty");
}

// A names model: its names in a seventh field, ClassNames, in Label's order,
// read back by name wherever it stands. orderfields puts it first, which read
// by position would take for the solver type; a field added after it (a later
// field of the model) must not hide it.
TEST_F(struct_conversion, class_names_are_a_seventh_field_found_by_name) {
  classifier_ptr model = make_classifier(0, {2, 3, 1}, 2, -1, counting(6));
  // An empty name and one with a space are valid and must come back unchanged, and the names are
  // not sorted, so any reordering against the labels would be seen.
  set_class_names(model.get(), {"b", "", "a b"});
  const std::vector<std::string> names = {"b", "", "a b"};
  array_ptr s = to_struct(model.get());
  ASSERT_EQ(standin::field_names(s.get()),
            (std::vector<std::string>{"Parameters", "nr_class", "nr_feature", "bias", "Label", "w",
                                      "ClassNames"}));
  const mxArray* written = standin::field(s.get(), "ClassNames");
  EXPECT_EQ(mxGetM(written), 3u);
  EXPECT_EQ(mxGetN(written), 1u);
  EXPECT_EQ(standin::cell_texts(written), names);

  // Indices into the eight fields built below. The first two orders leave out index 7, the field
  // named later; its array stays in the fields vector and is freed with it at the end of the pass.
  const std::vector<std::vector<std::size_t>> orders = {
      {0, 1, 2, 3, 4, 5, 6},     // as train writes it
      {6, 4, 0, 3, 1, 2, 5},     // orderfields
      {0, 1, 2, 3, 4, 5, 6, 7},  // and a field after it
  };
  for (const auto& order : orders) {
    auto fields = array_list_named(
        {"Parameters", "nr_class", "nr_feature", "bias", "Label", "w", "ClassNames", "later"},
        array_list(standin::scalar(0), standin::scalar(3), standin::scalar(2), standin::scalar(-1),
                   standin::column({2, 3, 1}), standin::full(3, 2, counting(6)),
                   standin::cellstr(names), standin::scalar(0)));
    std::vector<std::pair<std::string, array_ptr>> reordered;
    for (std::size_t f : order) reordered.push_back(std::move(fields[f]));
    array_ptr arranged = standin::structure(std::move(reordered));
    auto read = from_struct(arranged.get());
    ASSERT_EQ(read.first, "") << order[0];
    ASSERT_NE(read.second->class_names, nullptr);
    EXPECT_EQ(std::vector<std::string>(read.second->class_names, read.second->class_names + 3),
              names);
    // The labels are checked beside the names because they belong together by position: class 2 is
    // b, 3 is the empty name and 1 is a b.
    EXPECT_EQ(std::vector<int>(read.second->label, read.second->label + 3),
              (std::vector<int>{2, 3, 1}));
  }

  auto numeric = from_struct(standin::structure(valid_fields()).get());
  EXPECT_EQ(numeric.second->class_names, nullptr);  // six fields: a model of numeric labels
}

TEST_F(struct_conversion, damaged_class_names_are_refused) {
  const std::string shape = "field ClassNames must be a nr_class x 1 cell of class names";
  const std::string name =
      "field ClassNames must hold class names: rows of characters without a line break or a "
      "NUL character";
  // A 2 x 1 cell whose second name is valid, so the shape check passes and the first element alone
  // decides the outcome.
  auto element = [](array_ptr first) {
    return standin::cell(2, 1, array_list(std::move(first), standin::text("no")));
  };
  // The shape text is for a field that is not a cell of one name per class, here 2 x 1; the name
  // text is for a cell of the right shape with an unusable element. The NUL case gives the length
  // 3 explicitly, since otherwise the string would end at the NUL and become the valid name a.
  struct damage {
    const char* name;
    array_ptr names;
    std::string error;
  } cases[] = {
      {"text, not a cell", standin::text("yes"), shape},
      {"one name for two classes", standin::cellstr({"yes"}), shape},
      {"a row of names", standin::cell(1, 2, array_list(standin::text("a"), standin::text("b"))),
       shape},
      {"a number", element(standin::scalar(1)), name},
      {"a char matrix", element(standin::char_matrix(2, 1, "ab")), name},
      {"a line break", element(standin::text("a\nb")), name},
      {"a NUL", element(standin::text(std::string("a\0b", 3))), name},
      {"unset", element(nullptr), name},
  };
  for (damage& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = valid_fields();
    fields.emplace_back("ClassNames", std::move(c.names));
    array_ptr s = standin::structure(std::move(fields));
    auto read = from_struct(s.get());
    EXPECT_EQ(read.first, c.error);
    // A refused field must leave no names behind in the model, not even the valid second one.
    EXPECT_EQ(read.second->class_names, nullptr);
  }
}

// A regression model (nr_class 0, no label array, one column) gives nr_class
// and Label empty, w 1 x n, and reads back bit for bit, by name in any order
// as by position.
TEST_F(struct_conversion, a_regression_model_has_empty_nr_class_and_label) {
  for (int type : regression_solver_types()) {
    for (double bias : {1.0, -1.0}) {
      SCOPED_TRACE(std::to_string(type) + " bias " + std::to_string(bias));
      // Three features give three weights without a bias and four with one.
      std::vector<double> w = counting(bias < 0 ? 3 : 4);
      w[0] = -0.0;
      classifier_ptr model = make_regression_model(type, 3, bias, w);
      array_ptr s = to_struct(model.get());
      ASSERT_EQ(
          standin::field_names(s.get()),
          (std::vector<std::string>{"Parameters", "nr_class", "nr_feature", "bias", "Label", "w"}));
      EXPECT_EQ(scalar_value(standin::field(s.get(), "Parameters")), type);
      // The model's class count of 0 is written as an empty matrix, not as the number 0, and the
      // reader below turns it back into 0.
      EXPECT_TRUE(is_empty_double(standin::field(s.get(), "nr_class")));
      EXPECT_TRUE(is_empty_double(standin::field(s.get(), "Label")));
      const mxArray* struct_w = standin::field(s.get(), "w");
      EXPECT_EQ(mxGetM(struct_w), 1u);
      EXPECT_TRUE(same_bits(standin::values(struct_w), w));
      auto back = from_struct(s.get());
      ASSERT_EQ(back.first, "");
      EXPECT_EQ(back.second->params.solver_type, type);
      EXPECT_EQ(back.second->nr_class, 0);
      EXPECT_EQ(back.second->label, nullptr);  // as training makes it, so its file can be written
      EXPECT_EQ(back.second->nr_feature, 3);
      EXPECT_EQ(back.second->bias, bias);
      EXPECT_EQ(back.second->class_names, nullptr);
      EXPECT_EQ(back.second->sigmoid, nullptr);
      EXPECT_TRUE(same_bits(std::vector<double>(back.second->w, back.second->w + w.size()), w));
    }
  }
}

// The fields of one kind of model under the type of the other: classes under
// a regression type, no class count under a classification type.
TEST_F(struct_conversion,
       a_regression_type_with_classes_and_a_classification_type_without_are_refused) {
  // Turns the valid two-class struct into a valid regression one by changing the type and emptying
  // nr_class and Label. The 1 x 4 w can stay, since regression also keeps one weight vector. Every
  // regression case below then adds a single fault to this.
  auto regression = [](std::vector<std::pair<std::string, array_ptr>> fields) {
    fields[0].second = standin::scalar(L2R_L2LOSS_SVR_DUAL);
    fields[1].second = standin::full(0, 0, {});
    fields[4].second = standin::full(0, 0, {});
    return fields;
  };
  struct damage {
    const char* name;
    std::vector<std::pair<std::string, array_ptr>> fields;
    std::string error;
  };
  // Each case is pushed with valid fields and then damaged through back(), because the owned
  // arrays cannot be copied out of an initializer list.
  std::vector<damage> cases;
  cases.push_back({"regression with a class count", regression(valid_fields()),
                   "field 2 (nr_class) must be empty ([]) for a regression solver type"});
  cases.back().fields[1].second = standin::scalar(2);
  cases.push_back({"regression with nr_class 0", regression(valid_fields()),
                   "field 2 (nr_class) must be empty ([]) for a regression solver type"});
  // Although the model itself holds 0 for regression, a struct must say it with an empty matrix;
  // the number 0 is refused like any other count.
  cases.back().fields[1].second = standin::scalar(0);
  cases.push_back({"regression with labels", regression(valid_fields()),
                   "field 5 (Label) must be empty ([]) for a regression solver type"});
  cases.back().fields[4].second = standin::column({1, -1});
  cases.push_back({"regression with names", regression(valid_fields()),
                   "field ClassNames must be absent for a regression solver type (it has no "
                   "classes)"});
  // The cell is empty, so it is the presence of the field that is refused and not its contents.
  cases.back().fields.emplace_back("ClassNames", standin::cellstr({}));
  cases.push_back({"regression with sigmoids", regression(valid_fields()),
                   "field Sigmoid must be absent for a regression solver type (it has no "
                   "classes)"});
  // 2 x 1 would be the right shape for one weight vector, so only the regression type can be the
  // reason for this refusal.
  cases.back().fields.emplace_back("Sigmoid", standin::full(2, 1, {-1, 0}));
  cases.push_back({"regression with a two-row w", regression(valid_fields()),
                   "field 6 (w) must be a real double weight_columns x n matrix (n: nr_feature, "
                   "and 1 more with a bias)"});
  // Four columns fit the three features and the bias; the second row is the fault.
  cases.back().fields[5].second = standin::full(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  cases.push_back({"classification with an empty nr_class", valid_fields(),
                   "field 2 (nr_class) must be a real double class count of at least 0"});
  // The reverse of the cases above: the empty matrix that regression requires is no class count
  // for a classification type.
  cases.back().fields[1].second = standin::full(0, 0, {});
  for (damage& c : cases) {
    SCOPED_TRACE(c.name);
    array_ptr s = standin::structure(std::move(c.fields));
    EXPECT_EQ(from_struct(s.get()).first, c.error);
  }
  // The undamaged regression struct must be accepted, which shows that the refusals above come
  // from the added faults and not from the common starting point.
  array_ptr accepted = standin::structure(regression(valid_fields()));
  EXPECT_EQ(from_struct(accepted.get()).first, "");
}

}  // namespace
