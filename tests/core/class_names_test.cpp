// Class names and their codes: the sorted order that makes the codes
// independent of the instances' order, the unknown name's 0, and the names a
// model is given.
#include "core/class_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/owned.h"
#include "support/model_data.h"

namespace {

TEST(class_names, codes_are_places_in_byte_order_whatever_the_instance_order) {
  const std::vector<std::string> labels = {"dog", "Cat", "", "dog", "cat", "é"};
  const class_name_table table = make_class_name_table(labels);
  // Upper case before lower, "" first, the UTF-8 bytes of é (0xc3 0xa9) last.
  EXPECT_EQ(table.names, (std::vector<std::string>{"", "Cat", "cat", "dog", "é"}));
  std::vector<int> codes(labels.size());
  encode_class_names(table, labels, codes.data());
  EXPECT_EQ(codes, (std::vector<int>{4, 2, 1, 4, 3, 5}));
  const std::vector<std::string> reversed(labels.rbegin(), labels.rend());
  EXPECT_EQ(make_class_name_table(reversed).names, table.names);
  for (const char* unknown : {"Dog", "dog ", "ca"}) EXPECT_EQ(class_code(table, unknown), 0);
}

TEST(class_names, a_name_is_one_line_of_any_text) {
  for (const char* name : {"", " padded ", "tab\there", "ünïcödé", "-1"})
    EXPECT_EQ(class_name_problem(name), "") << name;
  for (const char* name : {"two\nlines", "carriage\rreturn", "\n"})
    EXPECT_EQ(class_name_problem(name),
              "holds a line break; class names are one line of text each");
}

// The model's classes keep the order of first appearance: the names follow
// the label codes, not the table's order.
TEST(class_names, a_model_gets_the_names_of_its_label_codes) {
  const class_name_table table = make_class_name_table({"b", "a", "c"});
  classifier_ptr model = make_classifier(0, {3, 1, 2}, 1, -1, {0, 0, 0});
  attach_class_names(model.get(), table);
  ASSERT_NE(model->class_names, nullptr);
  EXPECT_EQ((std::vector<std::string>(model->class_names, model->class_names + 3)),
            (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(code_of_name(model.get(), "c"), 3);
  EXPECT_EQ(code_of_name(model.get(), "d"), 0);
  EXPECT_EQ(name_of_code(model.get(), 2), "b");
  EXPECT_EQ(name_of_code(model.get(), 0), "");  // a model without classes predicts 0

  classifier_ptr read = make_classifier(0, {7, 5}, 1, -1, {0});
  set_class_names(read.get(), {"x", ""});
  EXPECT_EQ(code_of_name(read.get(), ""), 5);
  EXPECT_EQ(name_of_code(read.get(), 7), "x");

  classifier_ptr numeric = make_classifier(0, {1, 2}, 1, -1, {0});
  EXPECT_EQ(code_of_name(numeric.get(), "1"), 0);
  EXPECT_EQ(name_of_code(numeric.get(), 1), "");
}

}  // namespace
