// Ctrl-C (SIGINT) and the command-line tools: the run must end at the
// solver's next poll with "Error: interrupted" on standard error and the exit
// status a shell gives a program Ctrl-C ended (130), writing no model file.
// Before, the default action killed the process by the signal, and a run
// caught in the middle of anything left whatever it was writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/svmlight_writer.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"

namespace {

std::string read_all(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  return text;
}

struct finished_run {
  int exit_status = -1;  // -1: ended by a signal
  int signal = 0;
  std::string out, err;
};

// A tool started with its standard output and error on pipes.
class running_tool {
 public:
  running_tool(const std::vector<std::string>& arguments, const std::string& folder) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  // Reads standard output until text appears in it (or the output ends).
  bool wait_for_output(const std::string& text) {
    char c;
    while (read(out_, &c, 1) == 1) {
      seen_ += c;
      if (seen_.size() >= text.size() &&
          seen_.compare(seen_.size() - text.size(), text.size(), text) == 0)
        return true;
    }
    return false;
  }

  void interrupt() { kill(pid_, SIGINT); }

  finished_run finish() {
    finished_run run;
    run.out = seen_ + read_all(out_);
    run.err = read_all(err_);
    close(out_);
    close(err_);
    int status = 0;
    waitpid(pid_, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string seen_;
};

class tool_interrupt : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  void write_samples(const std::string& name, const sample_set& set) const {
    std::string error;
    ASSERT_TRUE(write_svmlight_file(path(name).c_str(), set, &error)) << error;
  }
  std::string read(const std::string& name) const { return file_contents(path(name)); }
  bool exists(const std::string& name) const {
    struct stat info;
    return stat(path(name).c_str(), &info) == 0;
  }

  scratch_folder scratch_{"kelp_interrupt_test"};
  const std::string folder_ = scratch_.name();
};

void expect_interrupted(const finished_run& run) {
  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 130);
  EXPECT_EQ(run.err, "Error: interrupted\n");
  EXPECT_EQ(run.out.find("optimization finished"), std::string::npos) << run.out;
}

// Random labels and a large C: the dual solver needs thousands of passes
// (about 20 s), so a SIGINT sent at its first progress mark meets it mid-run.
TEST_F(tool_interrupt, sigint_ends_kelp_train_in_the_middle_of_its_solver) {
  owned_samples data = owned_samples::random(20000, 500, 10, 3, 0.5);
  write_samples("hard.svm", data.set);
  for (const char* mode : {"train", "cross-validate"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> arguments = {KELP_TRAIN_TOOL, "-s", "1", "-c", "100", "-e", "1e-6"};
    if (std::string(mode) == "cross-validate") arguments.insert(arguments.end(), {"-v", "3"});
    arguments.insert(arguments.end(), {"hard.svm", "hard.model"});
    running_tool tool(arguments, folder_);
    ASSERT_TRUE(tool.wait_for_output(".")) << "no progress mark";
    tool.interrupt();
    expect_interrupted(tool.finish());
    EXPECT_FALSE(exists("hard.model"));
  }
}

// A SIGINT while a tool still reads its data (here from a pipe that has given
// nothing yet) is kept: the read goes on undisturbed, and the run ends at the
// first poll after it, before any model or prediction is written.
TEST_F(tool_interrupt, sigint_while_reading_ends_the_run_at_the_first_poll) {
  owned_samples data = owned_samples::random(200, 10, 4, 5);
  write_samples("small.svm", data.set);
  const std::string text = read("small.svm");
  {
    running_tool trainer({KELP_TRAIN_TOOL, "-q", "small.svm", "small.model"}, folder_);
    finished_run trained = trainer.finish();
    ASSERT_EQ(trained.exit_status, 0) << trained.err;
  }
  struct tool_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* output;
  } cases[] = {
      {"kelp-train", {KELP_TRAIN_TOOL, "fifo.svm", "fifo.model"}, "fifo.model"},
      {"kelp-predict", {KELP_PREDICT_TOOL, "fifo.svm", "small.model", "fifo.out"}, nullptr},
  };
  for (const tool_case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(path("fifo.svm").c_str());
    ASSERT_EQ(mkfifo(path("fifo.svm").c_str(), 0600), 0);
    running_tool tool(c.arguments, folder_);
    // Opening the writing end waits for the tool to open the reading end, by
    // when its main has installed the handler.
    int fifo = open(path("fifo.svm").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    tool.interrupt();
    usleep(100000);  // let the signal land while the tool waits in read
    ASSERT_EQ(::write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fifo);
    finished_run run = tool.finish();
    expect_interrupted(run);
    EXPECT_EQ(run.out.find("Accuracy"), std::string::npos) << run.out;
    if (c.output != nullptr) {
      EXPECT_FALSE(exists(c.output));
    }
  }
}

}  // namespace
