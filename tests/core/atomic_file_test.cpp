// Every writer replaces its file whole or leaves it as it was: a write that
// fails midway (a full disk, here a file-size limit or a writer that gives
// up), a run that ends without committing, and concurrent writers of one path
// must never leave a fragment, a mixed file or a temporary file behind.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/classifier_file.h"
#include "core/svmlight_writer.h"
#include "support/model_data.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"

namespace {

class atomic_file_test : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  static std::string contents(const std::string& file) { return file_contents(file); }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // The names in the folder, temporary files included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      found.insert(entry.path().filename().string());
    return found;
  }

  scratch_folder scratch_{"kelp_atomic_file"};
  const std::string folder_ = scratch_.name();
};

// A model of n features with weights that depend on seed, and its text.
classifier_ptr model_of(int n, int seed) {
  std::vector<double> w(n + 1);
  for (int j = 0; j <= n; ++j) w[j] = seed + 1.0 / (j + 3);
  return make_classifier(L2_LR, {1, -1}, n, 1, w);
}

std::string text_of(const classifier* model) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&text, &length);
  EXPECT_EQ(write_classifier_stream(stream, model), 0);
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);
  return result;
}

// A file-size limit makes every write past it fail with EFBIG, as a full disk
// fails with ENOSPC, partway through the text.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    old_signal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_;
  void (*old_signal_)(int);
};

TEST_F(atomic_file_test, WritesThatFailMidwayKeepTheOldFileAndLeaveNothingBehind) {
  const std::string old_text = text_of(model_of(3, 1).get());
  classifier_ptr large = model_of(20000, 2);  // about 400 KB of text
  owned_samples samples = owned_samples::random(2000, 50, 20, 3);
  const std::string model = path("m.model"), data = path("d.svm");
  put("m.model", old_text);
  put("d.svm", old_text);
  {
    file_size_limit limit(64 * 1024);
    std::string reason, error;
    EXPECT_EQ(write_classifier_file(model.c_str(), large.get(), &reason), -1);
    EXPECT_EQ(reason, "File too large");
    EXPECT_FALSE(write_svmlight_file(data.c_str(), samples.set, &error));
    EXPECT_EQ(error, data + ": cannot write: File too large");
  }
  // A writer that gives up halfway, with its reason in errno.
  std::string reason;
  EXPECT_FALSE(write_file_atomically(
      model.c_str(),
      [](std::FILE* stream) {
        std::fputs("half a model", stream);
        errno = ENOSPC;
        return false;
      },
      &reason));
  EXPECT_EQ(reason, "No space left on device");
  // A run that ends (an exception, an interrupt) before it commits.
  {
    atomic_file abandoned;
    ASSERT_TRUE(abandoned.open(model.c_str(), &reason)) << reason;
    std::fputs("half a model", abandoned.stream());
    EXPECT_EQ(names().size(), 3u);  // the temporary file beside the two
  }
  EXPECT_EQ(contents(model), old_text);
  EXPECT_EQ(contents(data), old_text);
  EXPECT_EQ(names(), (std::set<std::string>{"d.svm", "m.model"}));

  // The same writes without the limit replace the files whole.
  EXPECT_EQ(write_classifier_file(model.c_str(), large.get(), &reason), 0) << reason;
  EXPECT_EQ(contents(model), text_of(large.get()));
  EXPECT_EQ(names(), (std::set<std::string>{"d.svm", "m.model"}));
}

TEST_F(atomic_file_test, PathsThatCannotBeWrittenAreRefusedWithTheReason) {
  std::filesystem::create_directory(path("folder"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {path("folder"), "Is a directory"},
      {path("absent/m.model"), "No such file or directory"},
      {path("m.model/"), "Is a directory"},
      {"/dev/full", "No space left on device"},  // opens; the flush fails
  };
  classifier_ptr model = model_of(3, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_EQ(write_classifier_file(c.path.c_str(), model.get(), &reason), -1);
    EXPECT_EQ(reason, c.reason);
  }
  std::string reason;
  EXPECT_FALSE(can_write_file(path("folder").c_str(), &reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_TRUE(can_write_file(path("new.model").c_str(), &reason));
  EXPECT_EQ(names(), std::set<std::string>{"folder"});  // the trial left nothing
  EXPECT_TRUE(std::filesystem::is_empty(path("folder")));
}

// The new file has fopen's permissions (0666 less the umask), not those of
// mkstemp (0600) nor those of the file it replaces.
TEST_F(atomic_file_test, NewFileHasThePermissionsOfFopen) {
  put("m.model", "old");
  chmod(path("m.model").c_str(), 0600);
  const mode_t old_mask = umask(027);
  classifier_ptr model = model_of(3, 1);
  const int written = write_classifier_file(path("m.model").c_str(), model.get());
  const int created = write_classifier_file(path("new.model").c_str(), model.get());
  umask(old_mask);
  ASSERT_EQ(written, 0);
  ASSERT_EQ(created, 0);
  struct stat status;
  for (const char* name : {"m.model", "new.model"}) {
    ASSERT_EQ(stat(path(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << name;
  }
}

// A link is replaced by the new file (the file it named is kept); a target
// that is no file (a pipe, a device, a descriptor's link) is written through,
// as fopen writes it, and keeps its kind.
TEST_F(atomic_file_test, LinksAreReplacedAndStreamsWrittenThrough) {
  classifier_ptr model = model_of(3, 1);
  const std::string text = text_of(model.get());
  put("elsewhere", "old");
  std::filesystem::create_symlink(path("elsewhere"), path("link.model"));
  ASSERT_EQ(write_classifier_file(path("link.model").c_str(), model.get()), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(path("link.model")));
  EXPECT_EQ(contents(path("link.model")), text);
  EXPECT_EQ(contents(path("elsewhere")), "old");

  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::string reason;
  EXPECT_TRUE(can_write_file(path("pipe").c_str(), &reason));  // without opening it: no reader
  std::string received;
  std::thread reader([&] { received = contents(path("pipe")); });
  EXPECT_EQ(write_classifier_file(path("pipe").c_str(), model.get()), 0);
  reader.join();
  EXPECT_EQ(received, text);
  EXPECT_TRUE(std::filesystem::is_fifo(path("pipe")));

  // /dev/fd/N is the open descriptor's file: renaming over it would leave the
  // descriptor with the old file, so the text goes to that file itself.
  put("open.txt", "");
  const int descriptor = ::open(path("open.txt").c_str(), O_RDWR);
  ASSERT_GE(descriptor, 0);
  struct stat before, after;
  fstat(descriptor, &before);
  const std::string fd_path = "/dev/fd/" + std::to_string(descriptor);
  EXPECT_EQ(write_classifier_file(fd_path.c_str(), model.get()), 0);
  fstat(descriptor, &after);
  close(descriptor);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(contents(path("open.txt")), text);

  EXPECT_EQ(write_classifier_file("/dev/null", model.get()), 0);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(names(), (std::set<std::string>{"elsewhere", "link.model", "open.txt", "pipe"}));
}

// Writers of one path in several threads, and a reader beside them: every
// read sees one writer's whole model, and the last rename leaves one whole
// model (plain in-place writes gave mixed and truncated files).
TEST_F(atomic_file_test, ConcurrentWritersLeaveOneWholeFile) {
  constexpr int writers = 6, rounds = 15;
  std::vector<classifier_ptr> models;
  std::set<std::string> texts;
  for (int k = 0; k < writers; ++k) {
    models.push_back(model_of(2000 + 500 * k, k));
    texts.insert(text_of(models.back().get()));
  }
  const std::string file = path("m.model");
  ASSERT_EQ(write_classifier_file(file.c_str(), models[0].get()), 0);
  std::atomic<int> running{writers};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < writers; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < rounds; ++round)
        if (write_classifier_file(file.c_str(), models[k].get()) != 0) ++failures;
      --running;
    });
  }
  int reads = 0, torn = 0;
  while (running > 0) {
    ++reads;
    torn += texts.count(contents(file)) == 0;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(texts.count(contents(file)), 1u);
  EXPECT_EQ(names(), std::set<std::string>{"m.model"});
}

}  // namespace
