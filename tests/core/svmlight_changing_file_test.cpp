// A data file that changes while the reader reads it (truncated, extended or
// rewritten in place by another program) must end the read with "file
// changed while being read" and nothing else; a mapped read died of SIGBUS at
// the first page past a truncation. The change happens at a chosen point of
// the read, deterministically: this executable replaces read and pread with
// versions that make the change just before the reader's n-th call on the
// file, then do the call. (mmap is left alone: ThreadSanitizer's runtime
// needs its own.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "support/scratch_folder.h"

namespace {

struct change_plan {
  std::mutex lock;
  dev_t device = 0;
  ino_t inode = 0;  // 0: nothing planned
  int at_call = 0;
  int calls = 0;
  std::function<void()> change;
};
change_plan plan;

void count_call(int descriptor) {
  struct stat status;
  if (syscall(SYS_fstat, descriptor, &status) != 0) return;
  std::lock_guard<std::mutex> hold(plan.lock);
  if (plan.inode == 0 || status.st_ino != plan.inode || status.st_dev != plan.device) return;
  if (++plan.calls == plan.at_call) {
    plan.inode = 0;
    plan.change();
  }
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  count_call(descriptor);
  return syscall(SYS_read, descriptor, buffer, count);
}
extern "C" ssize_t pread(int descriptor, void* buffer, size_t count, off_t offset) {
  count_call(descriptor);
  return syscall(SYS_pread64, descriptor, buffer, count, offset);
}
extern "C" ssize_t pread64(int descriptor, void* buffer, size_t count, off_t offset) {
  return pread(descriptor, buffer, count, offset);
}

namespace {

// Lines of 1 to 12 features, a comment now and then: about 3 MiB, enough for
// 3 chunks of a parallel read.
std::string sample_text() {
  std::mt19937 random(7);
  std::string text;
  char value[32];
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    text += std::to_string(static_cast<int>(random() % 3) - 1);
    int index = 0;
    for (int k = 1 + random() % 12; k > 0; --k) {
      index += 1 + static_cast<int>(random() % 40);
      std::snprintf(value, sizeof value, "%.6g", std::ldexp(static_cast<double>(random()), -28));
      text += " " + std::to_string(index) + ":" + value;
    }
    if (i % 5 == 0) text += " # line " + std::to_string(i);
    text += "\n";
  }
  return text;
}

class changing_file : public ::testing::Test {
 protected:
  // Writes the text with a modification time in the past, so that any later
  // write changes it whatever the file system's timestamp tick.
  void put(const std::string& text) const {
    std::ofstream(file_, std::ios::binary) << text;
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), old_times, 0), 0);
  }
  void plan_change(int at_call, std::function<void()> change) const {
    struct stat status;
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    std::lock_guard<std::mutex> hold(plan.lock);
    plan.device = status.st_dev;
    plan.inode = status.st_ino;
    plan.at_call = at_call;
    plan.calls = 0;
    plan.change = std::move(change);
  }

  scratch_folder scratch_{"kelp_changing_file"};
  const std::string file_ = scratch_.path("data.svm");
};

TEST_F(changing_file, FileChangedDuringTheReadEndsItWithThatErrorAlone) {
  const std::string text = sample_text();
  const std::string path = file_;
  const auto truncate_to = [path](off_t size) {
    return [path, size] { ASSERT_EQ(truncate(path.c_str(), size), 0); };
  };
  const auto append = [path] { std::ofstream(path, std::ios::app) << "1 1:1\n"; };
  const auto rewrite_start = [path] {
    // Same size, other labels: the bytes read so far belong to the old text.
    const int descriptor = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(syscall(SYS_pwrite64, descriptor, "7", 1, 0), 1);
    close(descriptor);
  };
  const off_t half = static_cast<off_t>(text.size() / 2);
  const struct {
    const char* what;
    int nr_thread;
    int at_call;
    std::function<void()> change;
  } cases[] = {
      // The file is read in blocks of 64 to 128 KiB: call 2 comes after the first.
      {"serial, truncated to half", 0, 2, truncate_to(half)},
      {"serial, truncated within a line", 0, 2, truncate_to(half + 3)},
      {"serial, emptied", 0, 2, truncate_to(0)},
      {"serial, truncated before the first block", 0, 1, truncate_to(half)},
      {"serial, extended", 0, 2, append},
      {"serial, rewritten in place", 0, 2, rewrite_start},
      // With threads (3 chunks of about 1 MiB) calls 1 and 2 find the chunks'
      // line starts, the later ones read the chunks' blocks.
      {"threads, truncated while the chunks are placed", 4, 1, truncate_to(half)},
      {"threads, truncated as the chunks are read", 4, 4, truncate_to(half)},
      {"threads, emptied late in the read", 4, 20, truncate_to(0)},
      {"threads, extended", 4, 3, append},
      {"threads, rewritten in place", 15, 4, rewrite_start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(text);
    plan_change(c.at_call, c.change);
    svmlight_data data{};
    std::string error;
    std::vector<std::string> comments;
    EXPECT_FALSE(read_svmlight_file(file_.c_str(), 1, &data, &error, &comments, c.nr_thread));
    EXPECT_EQ(plan.inode, 0u) << "the change was not made";
    EXPECT_EQ(error, file_ + ": file changed while being read");
    EXPECT_EQ(data.samples.count, 0);
    EXPECT_EQ(data.samples.rows, nullptr);
    EXPECT_EQ(data.entries, nullptr);
    EXPECT_TRUE(comments.empty());
    release_svmlight_data(&data);
  }
}

// Read in chunks from the file, the result is that of the same text parsed in
// memory, bit for bit, and so is the first malformed line's message.
TEST_F(changing_file, UnchangedFileReadsAsItsTextInMemory) {
  std::string text = sample_text();
  for (const bool malformed : {false, true}) {
    if (malformed) text.insert(text.size() * 4 / 5, "1 5:1 2:1\n");
    put(text);
    svmlight_data expected{};
    std::string expected_error;
    std::vector<std::string> expected_comments;
    const bool expected_ok = parse_svmlight(text.data(), text.size(), file_.c_str(), 1, &expected,
                                            &expected_error, &expected_comments);
    ASSERT_EQ(expected_ok, !malformed) << expected_error;
    for (int nr_thread : {0, 2, 15}) {
      SCOPED_TRACE(std::to_string(nr_thread) + " threads" + (malformed ? ", malformed" : ""));
      svmlight_data data{};
      std::string error;
      std::vector<std::string> comments;
      EXPECT_EQ(read_svmlight_file(file_.c_str(), 1, &data, &error, &comments, nr_thread),
                expected_ok);
      EXPECT_EQ(error, expected_error);
      EXPECT_EQ(comments, expected_comments);
      ASSERT_EQ(data.samples.count, expected.samples.count);
      EXPECT_EQ(data.samples.feature_count, expected.samples.feature_count);
      if (nr_thread > 1 && expected_ok) {
        EXPECT_FALSE(data.more_entries.empty());  // in chunks
      }
      for (int i = 0; i < data.samples.count; ++i) {
        ASSERT_EQ(data.samples.labels[i], expected.samples.labels[i]);
        const feature_entry* got = data.samples.rows[i];
        const feature_entry* want = expected.samples.rows[i];
        for (; want->index != -1; ++got, ++want) {
          ASSERT_EQ(got->index, want->index) << "row " << i;
          ASSERT_EQ(std::memcmp(&got->value, &want->value, sizeof got->value), 0) << "row " << i;
        }
        ASSERT_EQ(got->index, -1) << "row " << i;
      }
      release_svmlight_data(&data);
    }
    release_svmlight_data(&expected);
  }
}

}  // namespace
