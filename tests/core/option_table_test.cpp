// The option table against what it makes: each front end's walk takes exactly
// the options its usage text lists, so a row given to the wrong front end, or
// without its usage lines, shows here.
#include "core/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/prediction_rules.h"
#include "core/training_options.h"
#include "core/usage_text.h"

namespace {

// The letters of the lines that begin with an option ("-s type : ...").
std::set<char> listed_letters(const std::string& usage) {
  std::set<char> letters;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);)
    if (line.size() >= 2 && line[0] == '-') letters.insert(line[1]);
  return letters;
}

// Whether the walk knows the letter; "2" is a value every option accepts
// (or, for a flag, the word after it).
bool walk_takes(front_end end, char letter) {
  const std::string option = std::string("-") + letter;
  const char* tokens[] = {option.c_str(), "2"};
  option_walk walk;
  if (end == front_end::train || end == front_end::kelp_train) {
    train_options options;
    set_default_options(&options);
    walk = walk_option_tokens(&options, end, 2, tokens);
    release_params(&options.params);
  } else {
    predict_options options;
    set_default_predict_options(&options);
    walk = walk_predict_option_tokens(&options, end, 2, tokens);
  }
  return walk.status != option_status::unknown_option;
}

TEST(OptionTable, EachFrontEndTakesExactlyTheOptionsItsUsageTextLists) {
  const struct {
    front_end end;
    const char* letters;
  } front_ends[] = {
      {front_end::train, "BCbcenpqsvw"},
      {front_end::kelp_train, "BCFNWbcenopqsvw"},
      {front_end::predict, "b"},
      {front_end::kelp_predict, "bdn"},
  };
  for (const auto& f : front_ends) {
    SCOPED_TRACE(f.letters);
    const std::set<char> listed = listed_letters(usage_text(f.end));
    EXPECT_EQ(listed, std::set<char>(f.letters, f.letters + std::string(f.letters).size()));
    for (char letter = 'A'; letter <= 'z'; ++letter) {
      if (!std::isalpha(static_cast<unsigned char>(letter))) continue;
      EXPECT_EQ(walk_takes(f.end, letter), listed.count(letter) == 1) << "-" << letter;
    }
  }
}

}  // namespace
