/*
 * Writes small in-memory sample sets to a scratch file and checks the result either as literal
 * text or by loading it again with the reader. Rows start as lists of index and value pairs, which
 * a helper turns into the sample set the writer takes. The round trips compare doubles by their
 * bytes, so a value that is merely close fails. The last test covers the error text when opening
 * or writing the file fails.
 */
#include "core/svmlight_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"

namespace {

// The member order matters: directory_ and file_ are initialised from scratch_, so it must stay
// declared before them.
class svmlight_writer : public ::testing::Test {
 protected:
  std::string contents() const { return file_contents(file_); }

  scratch_folder scratch_{"kelp_svmlight_writer"};
  const std::string directory_ = scratch_.name();
  const std::string file_ = scratch_.path("data.svm");
};

// Rows given as (index, value) lists, zeros included, as a sparse matrix may
// store them.
owned_samples samples_of(const std::vector<int>& labels,
                         const std::vector<std::vector<feature_entry>>& rows) {
  owned_samples samples;
  samples.labels = labels;
  for (std::vector<feature_entry> row : rows) {
    // Index -1 ends a row, so an empty list still becomes one entry. The loop copies each row,
    // which leaves the caller's list without the terminator.
    row.push_back(feature_entry{-1, 0});
    samples.row_storage.push_back(row);
  }
  samples.set.count = static_cast<int>(labels.size());
  samples.set.bias = -1;
  samples.link();
  return samples;
}

TEST_F(svmlight_writer, WritesOneLinePerSampleWithoutZeros) {
  // Both stored zeros must vanish, the negative one included, and a row left with no entries is
  // written as its bare label.
  owned_samples samples =
      samples_of({1, -1, INT_MIN, INT_MAX},
                 {{{1, 0.5}, {2, 0}, {3, 2}}, {}, {{7, -0.0}}, {{2147483647, 1e-300}}});
  std::string error;
  ASSERT_TRUE(write_svmlight_file(file_.c_str(), samples.set, &error)) << error;
  EXPECT_EQ(contents(), "1 1:0.5 3:2\n-1\n-2147483648\n2147483647 2147483647:1e-300\n");
}

// The shortest form must still name the double exactly: random bit patterns
// over the whole finite range, subnormals and values next to powers of ten
// included, read back through the reader's fast decimal path and its general one.
TEST_F(svmlight_writer, ValuesReadBackBitForBit) {
  // A fixed seed gives the same sequence each run, so a failure can be repeated.
  std::mt19937_64 random(17);
  std::vector<feature_entry> row;
  for (int index = 1; index <= 30000; ++index) {
    double value;
    const int kind = index % 4;
    if (kind == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      // Random bits can spell an infinity or a NaN, which fall outside the finite range under
      // test.
      if (!std::isfinite(value)) value = 1.5;
    } else if (kind == 1) {
      // An integer below 2^20 times 2^-1074 to 2^-1015 falls on both sides of 2^-1022, where
      // subnormals end.
      value = std::ldexp(static_cast<double>(random() % 1000000),
                         -1074 + static_cast<int>(random() % 60));
    } else if (kind == 2) {
      // The neighbour just below or just above a power from 1e-20 to 1e19.
      value = std::nextafter(std::pow(10.0, static_cast<int>(random() % 40) - 20),
                             random() % 2 ? 0.0 : 1e300);
    } else {
      // Thousandths from -1000 to 1000, the short decimals of ordinary data.
      value = static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1000;
    }
    // The writer drops zeros, so one here would be missing from the file and shift every later
    // comparison.
    if (value == 0) value = std::numeric_limits<double>::denorm_min();
    row.push_back(feature_entry{index, value});
  }
  row.push_back(feature_entry{30001, std::numeric_limits<double>::max()});
  row.push_back(feature_entry{30002, -std::numeric_limits<double>::min()});
  owned_samples samples = samples_of({3, 4}, {row, row});
  std::string error;
  ASSERT_TRUE(write_svmlight_file(file_.c_str(), samples.set, &error)) << error;
  svmlight_data read;
  ASSERT_TRUE(read_svmlight_file(file_.c_str(), -1, &read, &error)) << error;
  ASSERT_EQ(read.samples.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read.samples.labels[i], i + 3);
    const feature_entry* e = read.samples.rows[i];
    for (const feature_entry& expected : row) {
      // A fatal check, because after a mismatch the pointer could run past the end of the row that
      // was read.
      ASSERT_EQ(e->index, expected.index);
      ASSERT_EQ(std::memcmp(&e->value, &expected.value, sizeof(double)), 0)
          << expected.value << " read back as " << e->value;
      ++e;
    }
    // The terminator right after the last expected entry shows that nothing extra was read.
    EXPECT_EQ(e->index, -1);
  }
  release_svmlight_data(&read);
}

// A regression set's targets lead its lines and come back through the
// reader's targets mode as the same doubles.
TEST_F(svmlight_writer, TargetsReadBackBitForBitInTheTargetsMode) {
  // The four labels only set the sample count; they are detached below, before writing.
  owned_samples samples = samples_of({0, 0, 0, 0}, {{{1, 0.5}}, {}, {{2, 1}}, {{3, -2}}});
  std::vector<double> targets = {0.1, -1e-300, 35.637000000000001, -0.0};
  // One representable step above the literal, so text rounded to too few digits could read back as
  // its neighbour.
  targets[2] = std::nextafter(targets[2], 100.0);
  samples.set.labels = nullptr;
  samples.set.targets = targets.data();
  samples.set.task = task_kind::regression;
  std::string error;
  ASSERT_TRUE(write_svmlight_file(file_.c_str(), samples.set, &error)) << error;
  EXPECT_EQ(contents().substr(0, 10), "0.1 1:0.5\n");
  svmlight_data read;
  ASSERT_TRUE(read_svmlight_file(file_.c_str(), -1, &read, &error, nullptr, 0, nullptr,
                                 task_kind::regression))
      << error;
  ASSERT_EQ(read.samples.count, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::memcmp(&read.samples.targets[i], &targets[i], sizeof(double)), 0) << i;
  release_svmlight_data(&read);
}

TEST_F(svmlight_writer, FailuresNameTheFileAndTheReason) {
  owned_samples samples = samples_of({1}, {{{1, 1}}});
  std::string error;
  // The parent folder does not exist, so the file cannot be created.
  const std::string missing = directory_ + "/no/such.svm";
  EXPECT_FALSE(write_svmlight_file(missing.c_str(), samples.set, &error));
  EXPECT_EQ(error, missing + ": cannot write: No such file or directory");
  // /dev/full opens, then the buffered text fails when it is written.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(write_svmlight_file("/dev/full", samples.set, &error));
    // The same string held the previous failure, so this also shows that the message is replaced,
    // not appended to.
    EXPECT_EQ(error, "/dev/full: cannot write: No space left on device");
  }
}

}  // namespace
