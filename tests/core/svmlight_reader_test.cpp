#include "core/svmlight_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory_check.h"
#include "support/sample_data.h"

namespace {

using row = std::vector<std::pair<int, double>>;

// The text goes into a heap block of exactly its size, with no NUL after it, so
// that a read past the end shows up under AddressSanitizer.
struct parsed {
  bool ok;
  std::string error;
  svmlight_data data;
};

parsed parse_text(const std::string& text, double bias = -1) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  parsed result{};
  result.ok =
      parse_svmlight(exact.get(), text.size(), "data.svm", bias, &result.data, &result.error);
  return result;
}

std::vector<row> rows_of(const sample_set& set) {
  std::vector<row> rows;
  for (int i = 0; i < set.count; ++i) {
    row r;
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      r.emplace_back(e->index, e->value);
    }
    rows.push_back(r);
  }
  return rows;
}

struct good_case {
  const char* what;
  std::string text;
  double bias;
  std::vector<int> labels;
  std::vector<row> rows;
  int feature_count;
};

TEST(SvmlightReader, ReadsWellFormedText) {
  const good_case cases[] = {
      {"plain", "1 1:0.5 3:2\n-1 2:-1\n", -1, {1, -1}, {{{1, 0.5}, {3, 2}}, {{2, -1}}}, 3},
      {"comments and blank lines",
       "# header\n\n1 1:1 # trailing\n   \n\t# indented\n2 2:2#tight\n",
       -1,
       {1, 2},
       {{{1, 1}}, {{2, 2}}},
       2},
      {"CRLF line ends", "1 1:1\r\n-1 2:3\r\n", -1, {1, -1}, {{{1, 1}}, {{2, 3}}}, 2},
      {"no final line end", "1 1:1\n2 4:7", -1, {1, 2}, {{{1, 1}}, {{4, 7}}}, 4},
      {"no final line end after a value", "3 2:0.25", -1, {3}, {{{2, 0.25}}}, 2},
      {"empty text", "", -1, {}, {}, 0},
      {"comments only", "# a\n#b", -1, {}, {}, 0},
      {"tabs and runs of blanks", "1\t1:1  \t 2:2\t\n", -1, {1}, {{{1, 1}, {2, 2}}}, 2},
      {"label without features", "5\n", -1, {5}, {{}}, 0},
      {"labels written as reals",
       "+1 1:1\n1.0 1:1\n-2e0 1:1\n",
       -1,
       {1, 1, -2},
       {{{1, 1}}, {{1, 1}}, {{1, 1}}},
       1},
      {"extreme int labels", "2147483647\n-2147483648\n", -1, {INT_MAX, INT_MIN}, {{}, {}}, 0},
      {"value forms",
       "1 1:+0.5 2:.5 3:5. 4:-1e-400 5:1E2 6:0\n",
       -1,
       {1},
       {{{1, 0.5}, {2, 0.5}, {3, 5}, {4, -0.0}, {5, 100}, {6, 0}}},
       6},
      {"query ids skipped", "1 qid:3 1:1\n2 qid:4 2:2\n", -1, {1, 2}, {{{1, 1}}, {{2, 2}}}, 2},
      {"largest index without bias", "1 2147483647:1\n", -1, {1}, {{{INT_MAX, 1}}}, INT_MAX},
      // The bias goes one past the largest index of the whole file, not of its row.
      {"bias after the largest index",
       "1 1:1\n-1 4:2\n",
       1,
       {1, -1},
       {{{1, 1}, {5, 1}}, {{4, 2}, {5, 1}}},
       5},
      {"bias on a row without features", "1\n", 2.5, {1}, {{{1, 2.5}}}, 1},
      {"bias of zero is still a feature", "1 2:1\n", 0, {1}, {{{2, 1}, {3, 0}}}, 3},
  };
  for (const good_case& c : cases) {
    SCOPED_TRACE(c.what);
    parsed p = parse_text(c.text, c.bias);
    ASSERT_TRUE(p.ok) << p.error;
    const sample_set& set = p.data.samples;
    EXPECT_EQ(std::vector<int>(set.labels, set.labels + set.count), c.labels);
    EXPECT_EQ(rows_of(set), c.rows);
    EXPECT_EQ(set.feature_count, c.feature_count);
    EXPECT_EQ(set.bias, c.bias);
    release_svmlight_data(&p.data);
  }
}

TEST(SvmlightReader, RejectsMalformedLinesNamingFileAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"1 1:1\n# c\nx 1:1\n", "data.svm:3: label 'x' is not a number"},
      {"1:2 3:4\n", "data.svm:1: label '1:2' is not a number"},
      {"1x 1:1\n", "data.svm:1: label '1x' is not a number"},
      {"nan 1:1\n", "data.svm:1: label 'nan' is not a number"},
      {"2.5 1:1\n", "data.svm:1: label '2.5' is not a whole number"},
      {"2147483648 1:1\n", "data.svm:1: label '2147483648' is outside the int range"},
      {"-3e9 1:1\n", "data.svm:1: label '-3e9' is outside the int range"},
      {"inf 1:1\n", "data.svm:1: label 'inf' is outside the int range"},
      {"1 2:1 3\n", "data.svm:1: missing ':' in '3'"},
      {"1 2:1 abc\n", "data.svm:1: missing ':' in 'abc'"},
      {"1 a:1\n", "data.svm:1: index 'a' is not a whole number"},
      {"1 1.5:1\n", "data.svm:1: index '1.5' is not a whole number"},
      {"1 +2:1\n", "data.svm:1: index '+2' is not a whole number"},
      {"1 :1\n", "data.svm:1: index '' is not a whole number"},
      {"1 0:1\n", "data.svm:1: index 0 is below 1"},
      {"1 -4:1\n", "data.svm:1: index -4 is below 1"},
      {"1 4294967296:1\n", "data.svm:1: index '4294967296' is beyond the 32-bit range"},
      {"1 2:1 2:1\n", "data.svm:1: index 2 not ascending"},
      {"1 1:1\n1 5:1 3:1\n", "data.svm:2: index 3 not ascending"},
      {"1 2:x\n", "data.svm:1: value 'x' is not a number"},
      {"1 2:\n", "data.svm:1: value '' is not a number"},
      {"1 2:", "data.svm:1: value '' is not a number"},
      {"1 2:3x 4:1\n", "data.svm:1: value '3x' is not a number"},
      {"1 2:3:4\n", "data.svm:1: value '3:4' is not a number"},
      {"1 2:+-1\n", "data.svm:1: value '+-1' is not a number"},
      {"1 2:0x10\n", "data.svm:1: value '0x10' is not a number"},
      {"1 2:nan\n", "data.svm:1: value 'nan' is not finite"},
      {"1 2:-inf\n", "data.svm:1: value '-inf' is not finite"},
      {"1 2:1e999\n", "data.svm:1: value '1e999' is not finite"},
      {"1 2:1\r\n\r\n-1 2:y\r\n", "data.svm:3: value 'y' is not a number"},
      {"1 2:" + std::string(100, '7') + "z\n",
       "data.svm:1: value '" + std::string(40, '7') + "...' is not a number"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    parsed p = parse_text(text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, message);
    EXPECT_EQ(p.data.samples.rows, nullptr);
    EXPECT_EQ(p.data.entries, nullptr);
  }
}

TEST(SvmlightReader, KeepsOneCommentPerSampleWhenAsked) {
  const std::string text = "1 1:1 # Anna \n# not a sample\n\n2 2:1\n-1 #x#y\r\n3\t#\t\n";
  svmlight_data data;
  std::string error;
  std::vector<std::string> comments{"stale"};
  ASSERT_TRUE(parse_svmlight(text.data(), text.size(), "c.svm", -1, &data, &error, &comments));
  EXPECT_EQ(comments, (std::vector<std::string>{"Anna", "", "x#y", ""}));
  release_svmlight_data(&data);
  EXPECT_FALSE(parse_svmlight("1 # a\nx\n", 8, "c.svm", -1, &data, &error, &comments));
  EXPECT_TRUE(comments.empty());
}

// Regression: the bias entry takes index max + 1, which overflows int when a
// file already uses the largest index.
TEST(SvmlightReader, BiasIndexOverflowIsRefused) {
  parsed p = parse_text("1 1:1\n1 2147483647:1\n", 1);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error, "data.svm:2: index 2147483647 leaves no room for the bias feature");
}

// Every eighth row comes from a random set written with "%.17g", which must
// read back exactly; the others are runs of "j:d" entries, denser in bytes than
// the first guess of the storage size, so the block has to grow several times
// and every row pointer must still land on its own entries.
TEST(SvmlightReader, RoundTripsAGeneratedSetThroughGrowth) {
  owned_samples original = owned_samples::random(4000, 400, 60, 7);
  const std::vector<row> random_rows = rows_of(original.set);
  std::string text;
  std::vector<int> labels;
  std::vector<row> expected;
  char number[64];
  for (int i = 0; i < original.set.count; ++i) {
    labels.push_back(i % 8 == 0 ? original.set.labels[i] : i);
    text += std::to_string(labels.back());
    row r;
    if (i % 8 == 0) {
      r = random_rows[i];
    } else {
      for (int j = 1; j <= 90; ++j) r.emplace_back(j, (i + j) % 10);
    }
    for (const auto& [index, value] : r) {
      std::snprintf(number, sizeof number, " %d:%.17g", index, value);
      text += number;
    }
    text += i % 3 == 0 ? "\r\n" : "\n";
    expected.push_back(r);
  }
  parsed p = parse_text(text, 1);
  ASSERT_TRUE(p.ok) << p.error;
  for (row& r : expected) r.emplace_back(p.data.max_index + 1, 1.0);
  const sample_set& read = p.data.samples;
  EXPECT_EQ(std::vector<int>(read.labels, read.labels + read.count), labels);
  EXPECT_EQ(rows_of(read), expected);
  EXPECT_EQ(read.feature_count, p.data.max_index + 1);
  release_svmlight_data(&p.data);
}

// Plain decimals take a shortcut past from_chars; it must round exactly as
// strtod does, across digit counts on both sides of the 2^53 and 10^22 limits.
TEST(SvmlightReader, DecimalValuesRoundLikeStrtod) {
  std::mt19937_64 generator(3);
  std::vector<std::string> numbers;
  std::string text = "1";
  for (int i = 0; i < 20000; ++i) {
    std::string number = generator() % 2 ? "-" : "";
    int integer_digits = static_cast<int>(generator() % 12);
    int fraction_digits = static_cast<int>(generator() % 26);
    for (int d = 0; d < integer_digits; ++d) number += static_cast<char>('0' + generator() % 10);
    if (fraction_digits > 0 || integer_digits == 0) number += '.';
    for (int d = 0; d < fraction_digits || number.back() == '.'; ++d) {
      number += static_cast<char>('0' + generator() % 10);
    }
    numbers.push_back(number);
    text += " " + std::to_string(i + 1) + ":" + number;
  }
  parsed p = parse_text(text);
  ASSERT_TRUE(p.ok) << p.error;
  for (int i = 0; i < 20000; ++i) {
    double expected = std::strtod(numbers[i].c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&p.data.entries[i].value, &expected, sizeof expected), 0)
        << numbers[i] << " read as " << p.data.entries[i].value;
  }
  release_svmlight_data(&p.data);
}

TEST(SvmlightReader, ReadsFilesAndReportsFileErrors) {
  char path[] = "/tmp/svmlight_reader_testXXXXXX";
  int descriptor = mkstemp(path);
  ASSERT_NE(descriptor, -1);
  const char text[] = "1 1:2\n-1 3:4\n";
  ASSERT_EQ(write(descriptor, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(descriptor);

  svmlight_data data;
  std::string error;
  ASSERT_TRUE(read_svmlight_file(path, -1, &data, &error)) << error;
  EXPECT_EQ(rows_of(data.samples), (std::vector<row>{{{1, 2}}, {{3, 4}}}));
  release_svmlight_data(&data);
  std::remove(path);

  EXPECT_FALSE(read_svmlight_file(path, -1, &data, &error));
  EXPECT_EQ(error, std::string(path) + ": cannot open: No such file or directory");
  EXPECT_FALSE(read_svmlight_file("/tmp", -1, &data, &error));
  EXPECT_EQ(error, "/tmp: cannot read: Is a directory");
  EXPECT_EQ(data.entries, nullptr);
}

// A pipe has no size to map or to size a buffer by: the read loop grows its
// buffer until the end, here well past its first 64 KiB.
TEST(SvmlightReader, ReadsAPipeLargerThanTheFirstBuffer) {
  char folder[] = "/tmp/svmlight_reader_fifoXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/data";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i % 7) + " 1:0.5 7:2\n";
  std::thread writer([&] {
    std::FILE* end = std::fopen(fifo.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), end);
    std::fclose(end);
  });
  svmlight_data data;
  std::string error;
  bool ok = read_svmlight_file(fifo.c_str(), -1, &data, &error);
  writer.join();
  unlink(fifo.c_str());
  rmdir(folder);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(data.samples.count, 20000);
  EXPECT_EQ(data.samples.labels[19999], 19999 % 7);
  EXPECT_EQ(rows_of(data.samples)[19999], (row{{1, 0.5}, {7, 2}}));
  release_svmlight_data(&data);
}

// ------------------------------------------------------------ parallel reads

struct read_result {
  bool ok;
  std::string error;
  std::vector<int> labels;
  std::vector<row> rows;
  std::vector<std::string> comments;
  std::vector<std::string> names;
  int feature_count;
  int max_index;
};

read_result parse_in_chunks(const std::string& text, double bias, int nr_thread, int chunks,
                            bool names = false) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  svmlight_data data;
  read_result result{};
  result.ok =
      parse_svmlight_chunks(exact.get(), text.size(), "data.svm", bias, &data, &result.error,
                            &result.comments, nr_thread, chunks, names ? &result.names : nullptr);
  const sample_set& set = data.samples;
  if (result.ok) result.labels.assign(set.labels, set.labels + set.count);
  result.rows = rows_of(set);
  result.feature_count = set.feature_count;
  result.max_index = data.max_index;
  release_svmlight_data(&data);
  return result;
}

void expect_same_result(const read_result& got, const read_result& serial) {
  EXPECT_EQ(got.ok, serial.ok);
  EXPECT_EQ(got.error, serial.error);
  EXPECT_EQ(got.labels, serial.labels);
  EXPECT_EQ(got.rows, serial.rows);
  EXPECT_EQ(got.comments, serial.comments);
  EXPECT_EQ(got.names, serial.names);
  EXPECT_EQ(got.feature_count, serial.feature_count);
  EXPECT_EQ(got.max_index, serial.max_index);
}

// A file of every kind of line: rows of random length (some empty), comments
// after rows and on their own, blank and blank-looking lines, CRLF ends, query
// ids, and a last line without its line end.
std::string random_file(std::mt19937& random, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = random() % 10;
    if (kind == 0) {
      text += random() % 2 ? "" : " \t";
    } else if (kind == 1) {
      text += "# comment " + std::to_string(i);
    } else {
      text += std::to_string(static_cast<int>(random() % 7) - 3);
      if (kind == 2) text += " qid:" + std::to_string(i);
      int index = 0;
      for (int k = random() % 12; k > 0; --k) {
        index += 1 + static_cast<int>(random() % 50);
        char value[32];
        std::snprintf(value, sizeof value, "%.17g",
                      std::ldexp(static_cast<double>(random()), -20) - 2000.0);
        text += " " + std::to_string(index) + ":" + value;
      }
      if (kind == 3) text += " # row " + std::to_string(i) + " ";
    }
    if (i + 1 < lines) text += random() % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// The chunks must join into the serial result exactly, whatever their count:
// more chunks than lines (empty chunks), chunks that start on blank or comment
// lines, and thread counts below and above the chunk count.
TEST(SvmlightReader, ChunkedParseGivesTheSerialResultForEveryCount) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 12; ++trial) {
    const int lines = trial < 3 ? trial + 1 : 50 + static_cast<int>(random() % 400);
    const std::string text = random_file(random, lines);
    const double bias = trial % 2 ? 1 : -1;
    const read_result serial = parse_in_chunks(text, bias, 1, 1);
    ASSERT_TRUE(serial.ok) << serial.error;
    for (int chunks : {2, 3, 7, 64, 1000}) {
      for (int nr_thread : {2, 3, 8}) {
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(chunks) +
                     " chunks on " + std::to_string(nr_thread) + " threads");
        expect_same_result(parse_in_chunks(text, bias, nr_thread, chunks), serial);
      }
    }
  }
}

// The error of a late chunk must carry its line number in the file, counted
// over all the chunks before it; a second error after it must not win, even
// when a thread reaches that later chunk first.
TEST(SvmlightReader, ChunkedParseReportsTheFirstMalformedLineWithItsTrueNumber) {
  std::mt19937 random(5);
  const char* const bad_lines[] = {"1 3:1 2:1", "x 1:1", "1 1:nan",
                                   "1 4:\0"
                                   "1"};
  for (int trial = 0; trial < 8; ++trial) {
    const int lines = 200 + static_cast<int>(random() % 300);
    std::string text = random_file(random, lines) + "\n";
    const int bad_line = lines + 1;
    const std::string bad(bad_lines[trial % 4],
                          trial % 4 == 3 ? 6 : std::strlen(bad_lines[trial % 4]));
    text += bad + "\n" + random_file(random, 100) + "\nalso bad\n";
    const read_result serial = parse_in_chunks(text, -1, 1, 1);
    ASSERT_FALSE(serial.ok);
    ASSERT_EQ(serial.error.rfind("data.svm:" + std::to_string(bad_line) + ": ", 0), 0u)
        << serial.error;
    for (int chunks : {2, 5, 16, 300}) {
      SCOPED_TRACE(std::to_string(chunks) + " chunks");
      expect_same_result(parse_in_chunks(text, -1, 4, chunks), serial);
    }
  }
}

// The names mode takes each line's first token whole, whatever it looks
// like, and reads the rest of the line as the numeric mode does.
TEST(SvmlightReader, NamesModeTakesTheLabelTokenWhole) {
  const std::string text =
      "setosa 1:0.5\n"
      "  -1\t2:1 # a comment\n"
      "a:b 1:1\r\n"
      "\xc3\xa9t\xc3\xa9#no blank before the comment\n"
      "\n# only a comment\n"
      "+1.0 qid:3 3:2\n"
      "2.5";
  const read_result got = parse_in_chunks(text, 1, 1, 1, true);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.names,
            (std::vector<std::string>{"setosa", "-1", "a:b", "\xc3\xa9t\xc3\xa9", "+1.0", "2.5"}));
  EXPECT_EQ(got.labels, std::vector<int>(6, 0));
  EXPECT_EQ(got.rows, (std::vector<row>{{{1, 0.5}, {4, 1}},
                                        {{2, 1}, {4, 1}},
                                        {{1, 1}, {4, 1}},
                                        {{4, 1}},
                                        {{3, 2}, {4, 1}},
                                        {{4, 1}}}));
  // A numeric file read as names: the names are its labels as written, the rows the same.
  const read_result numeric = parse_in_chunks("1 1:2\n-1 3:4\n1 2:1\n", -1, 1, 1);
  const read_result named = parse_in_chunks("1 1:2\n-1 3:4\n1 2:1\n", -1, 1, 1, true);
  EXPECT_EQ(named.names, (std::vector<std::string>{"1", "-1", "1"}));
  EXPECT_EQ(named.rows, numeric.rows);

  // The errors are those of the rest of the line, and the names are dropped with the rows.
  const read_result bad = parse_in_chunks("a 1:1\nb 2:1 1:1\n", -1, 1, 1, true);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "data.svm:2: index 1 not ascending");
  EXPECT_TRUE(bad.names.empty());
  // A NUL byte in the name is no text, as it is anywhere else on the line.
  const read_result nul = parse_in_chunks(std::string("a\0b 1:1\n", 8), -1, 1, 1, true);
  EXPECT_EQ(nul.error, "data.svm:1: NUL byte in the line: not a text file");
}

// Names mode in chunks and on threads: the serial result exactly, for the
// random files of every kind of line, whose names are their labels' text.
TEST(SvmlightReader, NamesModeGivesTheSerialResultForEveryChunkCount) {
  std::mt19937 random(23);
  for (int trial = 0; trial < 6; ++trial) {
    const std::string text = random_file(random, 50 + static_cast<int>(random() % 400));
    const read_result serial = parse_in_chunks(text, 1, 1, 1, true);
    ASSERT_TRUE(serial.ok) << serial.error;
    const read_result numeric = parse_in_chunks(text, 1, 1, 1);
    ASSERT_EQ(serial.names.size(), numeric.labels.size());
    for (std::size_t i = 0; i < serial.names.size(); ++i)
      EXPECT_EQ(serial.names[i], std::to_string(numeric.labels[i])) << i;
    EXPECT_EQ(serial.rows, numeric.rows);
    for (int chunks : {2, 7, 1000}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(chunks) + " chunks");
      expect_same_result(parse_in_chunks(text, 1, 4, chunks, true), serial);
    }
  }
  // A file large enough to be read in chunks by its threads, each with its own reads.
  char path[] = "/tmp/svmlight_reader_namesXXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_NE(descriptor, -1);
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i)
    text += "class_" + std::to_string(i % 13) + " 1:" + std::to_string(i) + " 5:0.25\n";
  ASSERT_EQ(write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(descriptor);
  std::vector<std::string> serial_names, parallel_names;
  svmlight_data serial, parallel;
  std::string error;
  ASSERT_TRUE(read_svmlight_file(path, -1, &serial, &error, nullptr, 1, &serial_names)) << error;
  ASSERT_TRUE(read_svmlight_file(path, -1, &parallel, &error, nullptr, 8, &parallel_names))
      << error;
  std::remove(path);
  EXPECT_FALSE(parallel.more_entries.empty());  // it was split
  EXPECT_EQ(parallel_names, serial_names);
  EXPECT_EQ(serial_names.size(), static_cast<std::size_t>(serial.samples.count));
  EXPECT_EQ(serial_names[14], "class_1");
  EXPECT_EQ(rows_of(parallel.samples), rows_of(serial.samples));
  release_svmlight_data(&serial);
  release_svmlight_data(&parallel);
}

// ------------------------------------------------------------ targets mode

struct target_read {
  bool ok;
  std::string error;
  std::vector<double> targets;
  std::vector<row> rows;
};

target_read parse_targets(const std::string& text, int nr_thread, int chunks) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  svmlight_data data;
  target_read result{};
  result.ok = parse_svmlight_chunks(exact.get(), text.size(), "data.svm", 1, &data, &result.error,
                                    nullptr, nr_thread, chunks, nullptr, task_kind::regression);
  const sample_set& set = data.samples;
  if (result.ok) {
    EXPECT_EQ(set.task, task_kind::regression);
    EXPECT_EQ(set.labels, nullptr);
    result.targets.assign(set.targets, set.targets + set.count);
  }
  result.rows = rows_of(set);
  release_svmlight_data(&data);
  return result;
}

// Targets of every form, with the bits they were written from: %.17g of
// random doubles over many magnitudes (denormals included), the plain
// decimals the fast path takes, and forms it leaves to from_chars. Any
// rounding on the way (a float, a sum of digits, strtod's locale) shows.
TEST(SvmlightReader, TargetsModeReadsEveryFiniteRealToItsLastBit) {
  std::mt19937_64 random(9);
  std::vector<double> written = {35.637, -2.5, 0, -0.0, 1e-310, 1.7976931348623157e308, 0.1};
  for (int i = 0; i < 3000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-1, 1)(random);
    written.push_back(std::ldexp(mantissa, static_cast<int>(random() % 400) - 200));
  }
  std::string text;
  char line[64];
  for (double target : written) {
    std::snprintf(line, sizeof line, "%.17g 2:1\n", target);
    text += line;
  }
  text +=
      "+1e1 qid:2 # forms that the fast path leaves to from_chars\n.5\n1234567890123456789012\n";
  written.insert(written.end(), {10, 0.5, 1234567890123456789012.0});
  const target_read serial = parse_targets(text, 1, 1);
  ASSERT_TRUE(serial.ok) << serial.error;
  ASSERT_EQ(serial.targets.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i)
    ASSERT_EQ(std::memcmp(&serial.targets[i], &written[i], sizeof(double)), 0)
        << "line " << i + 1 << ": " << serial.targets[i] << " for " << written[i];
  EXPECT_EQ(serial.rows[0], (row{{2, 1}, {3, 1}}));  // the rest of a line reads as ever
  for (int chunks : {2, 7, 1000}) {
    SCOPED_TRACE(std::to_string(chunks) + " chunks");
    const target_read chunked = parse_targets(text, 4, chunks);
    EXPECT_EQ(std::memcmp(chunked.targets.data(), serial.targets.data(),
                          serial.targets.size() * sizeof(double)),
              0);
    EXPECT_EQ(chunked.rows, serial.rows);
  }

  // A file its threads read in chunks of their own: the same bits.
  char path[] = "/tmp/svmlight_reader_targetsXXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_NE(descriptor, -1);
  std::string big;
  while (big.size() < (std::size_t{3} << 20)) big += text;
  ASSERT_EQ(write(descriptor, big.data(), big.size()), static_cast<ssize_t>(big.size()));
  close(descriptor);
  svmlight_data one, many;
  std::string error;
  ASSERT_TRUE(
      read_svmlight_file(path, -1, &one, &error, nullptr, 1, nullptr, task_kind::regression))
      << error;
  ASSERT_TRUE(
      read_svmlight_file(path, -1, &many, &error, nullptr, 8, nullptr, task_kind::regression))
      << error;
  std::remove(path);
  EXPECT_FALSE(many.more_entries.empty());  // it was split
  ASSERT_EQ(many.samples.count, one.samples.count);
  EXPECT_EQ(std::memcmp(many.samples.targets, one.samples.targets,
                        sizeof(double) * static_cast<std::size_t>(one.samples.count)),
            0);
  EXPECT_EQ(rows_of(many.samples), rows_of(one.samples));
  release_svmlight_data(&one);
  release_svmlight_data(&many);
}

// A target must be a finite number; the label rule (a whole number) is not
// the targets', and the errors of the rest of the line are the same.
TEST(SvmlightReader, TargetsModeRefusesWhatIsNoFiniteNumberNamingTheLine) {
  const struct {
    std::string text;
    const char* error;  // "" for accepted
  } cases[] = {
      {"2.5 1:1\n-0.125\n", ""},
      {"1 1:1\nnan 1:1\n", "data.svm:2: target 'nan' is not finite"},
      {"inf\n", "data.svm:1: target 'inf' is not finite"},
      {"-1e999 1:1\n", "data.svm:1: target '-1e999' is not finite"},
      {"1.5x 1:1\n", "data.svm:1: target '1.5x' is not a number"},
      {"+-1 1:1\n", "data.svm:1: target '+-1' is not a number"},
      {"1:2 3:4\n", "data.svm:1: target '1:2' is not a number"},
      {"0.5 2:1 1:1\n", "data.svm:1: index 1 not ascending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const target_read got = parse_targets(c.text, 1, 1);
    EXPECT_EQ(got.ok, c.error[0] == '\0');
    EXPECT_EQ(got.error, c.error);
  }
  // The same text as labels: a fraction is still no class.
  const parsed labels = parse_text("2.5 1:1\n");
  EXPECT_EQ(labels.error, "data.svm:1: label '2.5' is not a whole number");
}

// parse_svmlight picks its own chunk count from the size: a text of a few
// MiB is split, and still reads as the serial parse does.
TEST(SvmlightReader, ThreadCountNeverChangesTheResult) {
  std::mt19937 random(2);
  std::string text;
  while (text.size() < (std::size_t{5} << 20)) text += random_file(random, 1000) + "\n";
  svmlight_data serial, parallel;
  std::string error;
  std::vector<std::string> serial_comments, parallel_comments;
  ASSERT_TRUE(parse_svmlight(text.data(), text.size(), "t", 1, &serial, &error, &serial_comments));
  for (int nr_thread : {2, 15, 64}) {
    SCOPED_TRACE(nr_thread);
    ASSERT_TRUE(parse_svmlight(text.data(), text.size(), "t", 1, &parallel, &error,
                               &parallel_comments, nr_thread))
        << error;
    EXPECT_FALSE(parallel.more_entries.empty());  // it was split
    EXPECT_EQ(rows_of(parallel.samples), rows_of(serial.samples));
    EXPECT_EQ(
        std::vector<int>(parallel.samples.labels, parallel.samples.labels + parallel.samples.count),
        std::vector<int>(serial.samples.labels, serial.samples.labels + serial.samples.count));
    EXPECT_EQ(parallel_comments, serial_comments);
    EXPECT_EQ(parallel.samples.feature_count, serial.samples.feature_count);
    release_svmlight_data(&parallel);
  }
  release_svmlight_data(&serial);
}

// ------------------------------------------------------------ streams

// A NUL byte is no text: outside a comment it fails the line with one message
// wherever it stands (a stream sees it before the line ends); in a comment it
// is kept as the comment's text.
TEST(SvmlightReader, NulBytesOutsideCommentsFailTheLine) {
  const std::string nul(1, '\0');
  for (const std::string& text : {"1 1:1\n" + nul + "\n", "1 1:1\n2 3:4 1:" + nul + "\n",
                                  "1 1:1\nx " + nul, "1 1:1\n1 qid:" + nul + " 2:1\n"}) {
    parsed p = parse_text(text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "data.svm:2: NUL byte in the line: not a text file");
  }
  parsed p = parse_text("1 1:1 #" + nul + "x\n");
  EXPECT_TRUE(p.ok) << p.error;
  release_svmlight_data(&p.data);
}

struct fifo {
  std::string folder = "/tmp/svmlight_reader_fifoXXXXXX";
  std::string path;
  fifo() {
    if (mkdtemp(&folder[0]) == nullptr) std::abort();
    path = folder + "/data";
    if (mkfifo(path.c_str(), 0600) != 0) std::abort();
  }
  ~fifo() {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
};

// Regression: a pipe was read to its end before parsing, so a writer that
// keeps it open held the reader forever though its first line was malformed.
// The writer here closes only once the reader has returned (or after a minute,
// so that a regression fails instead of hanging).
TEST(SvmlightReader, MalformedLineOfAnOpenPipeEndsTheReadAtOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"x 1:1\n1 1:1", ":1: label 'x' is not a number"},
      {"1 1:1\n-1 2:x 3:1\n1 1:1", ":2: value 'x' is not a number"},
  };
  for (const auto& [text, message] : cases) {
    fifo pipe;
    std::atomic<bool> returned{false}, closed_first{false};
    std::thread writer([&, text = text] {
      std::FILE* end = std::fopen(pipe.path.c_str(), "w");
      std::fputs(text, end);
      std::fflush(end);
      for (int i = 0; i < 6000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      closed_first = !returned;
      std::fclose(end);
    });
    svmlight_data data;
    std::string error;
    const bool ok = read_svmlight_file(pipe.path.c_str(), -1, &data, &error);
    returned = true;
    writer.join();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(closed_first) << "the read waited for the writer to close";
    EXPECT_EQ(error, pipe.path + message);
  }
}

// Regression: /dev/zero grew the read buffer until memory ran out; its first
// line never ends, but its first byte is already no text.
TEST(SvmlightReader, EndlessDeviceWithoutLineEndsFailsAtOnce) {
  if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "no /dev/zero";
  svmlight_data data;
  std::string error;
  EXPECT_FALSE(read_svmlight_file("/dev/zero", -1, &data, &error, nullptr, 4));
  EXPECT_EQ(error, "/dev/zero:1: NUL byte in the line: not a text file");
  EXPECT_EQ(data.entries, nullptr);
}

// A line that never ends and holds no NUL (endless text from a device) grew
// the buffer until the process was killed; it is refused once the buffer would
// pass the physical memory, here made 1 MiB.
TEST(SvmlightReader, EndlessLineOfAStreamIsRefusedBeyondThePhysicalMemory) {
  scoped_physical_memory machine(1 << 20);
  // The writer may still write once the reader has gone: EPIPE, not a signal.
  struct ignored_sigpipe {
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~ignored_sigpipe() { std::signal(SIGPIPE, previous); }
  } sigpipe;
  fifo pipe;
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    std::FILE* end = std::fopen(pipe.path.c_str(), "w");
    const std::string piece = "1 1:1 1:2 " + std::string(4086, 'y');
    for (int i = 0; i < 1000 && !returned; ++i) {
      std::fwrite(piece.data(), 1, piece.size(), end);
      std::fflush(end);
    }
    std::fclose(end);
  });
  svmlight_data data;
  std::string error;
  const bool ok = read_svmlight_file(pipe.path.c_str(), -1, &data, &error);
  returned = true;
  writer.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, pipe.path +
                       ":1: the bytes of a line that has not ended need 2.0 MiB, more than the "
                       "1.0 MiB of physical memory");
}

// A stream is parsed as it arrives, in pieces that split lines anywhere: the
// result must be the in-memory parse of the same bytes, comments included.
TEST(SvmlightReader, StreamReadsAsTheSameTextInMemory) {
  std::mt19937 random(9);
  std::string text;
  while (text.size() < 300000) text += random_file(random, 500) + "\n";
  text += random_file(random, 20);  // no line end at the end
  for (double bias : {-1.0, 1.0}) {
    fifo pipe;
    std::thread writer([&] {
      std::FILE* end = std::fopen(pipe.path.c_str(), "w");
      for (std::size_t at = 0; at < text.size(); at += 777) {
        std::fwrite(text.data() + at, 1, std::min<std::size_t>(777, text.size() - at), end);
        std::fflush(end);
      }
      std::fclose(end);
    });
    svmlight_data data;
    std::string error;
    std::vector<std::string> comments;
    const bool ok = read_svmlight_file(pipe.path.c_str(), bias, &data, &error, &comments, 8);
    writer.join();
    ASSERT_TRUE(ok) << error;
    const read_result expected = parse_in_chunks(text, bias, 1, 1);
    EXPECT_EQ(std::vector<int>(data.samples.labels, data.samples.labels + data.samples.count),
              expected.labels);
    EXPECT_EQ(rows_of(data.samples), expected.rows);
    EXPECT_EQ(comments, expected.comments);
    EXPECT_EQ(data.samples.feature_count, expected.feature_count);
    release_svmlight_data(&data);
  }
}

}  // namespace
