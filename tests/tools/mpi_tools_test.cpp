// kelp-train-mpi as a user runs it, under mpirun on this machine: for every
// type, spread or in process 0 alone, and for folds, weights and names, K = 1
// to 4 processes of one or two threads write kelp-train -n 3's model file and
// print its text byte for byte; and a run that fails in any process (a bad line in a later
// process's share, an allocation one process alone cannot make, a process
// killed while it trains) ends with kelp's one message, a non-zero exit and
// no model file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/svmlight_writer.h"
#include "solvers/row_blocks.h"
#include "support/golden_usage.h"
#include "support/regression_data.h"
#include "support/sample_data.h"
#include "support/tool_folder.h"

namespace {

// As root on a machine of two cores, as the test command may run; a run that
// hangs ends after 5 minutes and fails.
// One machine: shared memory alone, copied through its segments. Open MPI's
// default probes fabric libraries first (0.2 s a run, hundreds of runs) and
// reads other processes' memory directly, which a container's ptrace
// policy may refuse.
const std::string mpirun_options =
    "--allow-run-as-root --oversubscribe --timeout 300 --mca pml ob1 --mca btl self,vader "
    "--mca btl_vader_single_copy_mechanism none ";

std::string mpirun(int processes) {
  return mpirun_options + "-np " + std::to_string(processes) + " '" + KELP_TRAIN_MPI_TOOL + "' ";
}

// "[host:pid] ...", the form of Open MPI's own log lines; kelp's lines
// start with a word.
bool is_launcher_log_line(const std::string& line) {
  if (line.empty() || line[0] != '[') return false;
  const std::size_t close = line.find(']');
  const std::size_t colon = line.rfind(':', close);
  return close != std::string::npos && colon != std::string::npos && colon > 1 &&
         colon + 1 < close && line.find_first_not_of("0123456789", colon + 1) == close;
}

// stderr without mpirun's own notices, each framed by lines of dashes, and
// its log lines, each led by "[host:pid]": what kelp printed. Under load the
// launcher may fail to read the abort notice of process 0 and log that
// instead ("[vm:6800] [[30318,0],0] ORTE_ERROR_LOG: Data unpack would read
// past end of buffer").
std::string kelp_text(const std::string& err) {
  std::istringstream lines(err);
  std::string line, text;
  bool in_notice = false;
  while (std::getline(lines, line)) {
    const bool frame = line.size() > 20 && line.find_first_not_of('-') == std::string::npos;
    if (frame)
      in_notice = !in_notice;
    else if (!in_notice && !is_launcher_log_line(line))
      text += line + "\n";
  }
  return text;
}

int blocks_of(const std::string& path, task_kind task) {
  svmlight_data data{};
  std::string error;
  EXPECT_TRUE(read_svmlight_file(path.c_str(), -1, &data, &error, nullptr, 0, nullptr, task))
      << error;
  const int blocks = row_block_count(data.samples);
  release_svmlight_data(&data);
  return blocks;
}

class mpi_tools : public tool_folder {
 protected:
  mpi_tools() : tool_folder("kelp_mpi_tools") {}

  tool_result mpi(int processes, const std::string& arguments) const {
    return run(KELP_MPIRUN, mpirun(processes) + arguments);
  }

  // The data sets, made in the test's folder by name. The three of 3000 rows
  // have B > 4 row blocks, so that every process of 4 holds some; few.svm has
  // 2, so that one of 3 and two of 4 hold none; tiny.svm's 3 lines leave one
  // of 4 processes an empty share of the file.
  void write_data(const std::string& name) const {
    std::string error;
    const std::string file = path(name);
    if (name == "reg.svm") {
      regression_samples data = random_regression(3000, 40, 6, 17);
      ASSERT_TRUE(write_svmlight_file(file.c_str(), data.set, &error)) << error;
      return;
    }
    owned_samples data = name == "few.svm"    ? owned_samples::random(50, 10, 6, 19)
                         : name == "tiny.svm" ? owned_samples::random(3, 10, 6, 7)
                                              : owned_samples::random(3000, 40, 6, 13);
    // Four classes in mixed order: each process's rows go to processes all
    // over the working set, grouped by class.
    if (name == "four.svm" || name == "names.svm")
      for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + (i * 5 + i / 7) % 4;
    std::vector<std::string> names;
    if (name == "names.svm") {
      const char* const words[] = {"", "kelp", "alga", "wrack", "dulse"};
      for (int label : data.labels) names.push_back(words[label]);
    }
    ASSERT_TRUE(
        write_svmlight_file(file.c_str(), data.set, &error, names.empty() ? nullptr : &names))
        << error;
    std::ofstream weights(path("weights")), folds(path("folds"));
    for (int i = 0; i < data.set.count; ++i) {
      weights << 0.5 * (1 + i % 3) << "\n";
      folds << 1 + (i * 7) % 3 << "\n";
    }
  }
};

TEST_F(mpi_tools, the_data_sets_hold_the_blocks_and_shares_the_contract_cases_need) {
  for (const char* name : {"four.svm", "reg.svm", "few.svm", "tiny.svm"}) write_data(name);
  EXPECT_GT(blocks_of(path("four.svm"), task_kind::classification), 4);
  EXPECT_GT(blocks_of(path("reg.svm"), task_kind::regression), 4);
  EXPECT_EQ(blocks_of(path("few.svm"), task_kind::classification), 2);
  int empty_shares = 0;
  for (int share = 0; share < 4; ++share) {
    svmlight_data data{};
    std::string error;
    svmlight_share read;
    EXPECT_TRUE(read_svmlight_share(path("tiny.svm").c_str(), share, 4, -1, &data, &error, &read))
        << error;
    empty_shares += read.lines == 0;
    release_svmlight_data(&data);
  }
  EXPECT_GT(empty_shares, 0);
}

struct contract_case {
  const char* options;
  const char* data;                   // made by write_data, or a path of the repository
  const char* result_file = nullptr;  // -o's
};

// Every type spread or not; then folds (tasks), weights and names.
const contract_case contract_cases[] = {
    {"-s 0", "four.svm"},
    {"-s 0", "two.svm"},
    {"-s 1", "four.svm"},
    {"-s 1", "two.svm"},
    {"-s 2", "four.svm"},
    {"-s 2", "two.svm"},
    {"-s 3", "four.svm"},
    {"-s 3", "two.svm"},
    {"-s 4", "four.svm"},
    {"-s 4", "two.svm"},
    {"-s 5", "four.svm"},
    {"-s 5", "two.svm"},
    {"-s 6", "four.svm"},
    {"-s 6", "two.svm"},
    {"-s 7", "four.svm"},
    {"-s 7", "two.svm"},
    {"-s 8", "four.svm"},
    {"-s 8", "two.svm"},
    {"-s 9", "reg.svm"},
    {"-s 10", "reg.svm"},
    {"-s 11", "reg.svm"},
    // The bias entry, added after the rows moved to their processes.
    {"-s 2 -B 1", "four.svm"},
    {"-s 9 -B 1 -c 4", "reg.svm"},
    // Fewer blocks than processes.
    {"-s 0", "few.svm"},
    {"-s 2 -B 1", "few.svm"},
    {"-s 0", "tiny.svm"},
    // Real text: comments, varied line lengths.
    {"-s 0", KELP_NAMES_DATA},
    {"-s 6 -e 0.001", KELP_NAMES_DATA},
    // Folds as tasks.
    {"-s 0 -v 3", "four.svm"},
    {"-s 3 -v 3", "two.svm"},
    {"-s 2 -v 3 -o cv.out", "four.svm", "cv.out"},
    {"-s 11 -v 3 -o cv.out", "reg.svm", "cv.out"},
    {"-s 2 -v 3 -F folds -o cv.out", "two.svm", "cv.out"},
    {"-s 0 -C", "two.svm"},
    {"-s 2 -C", "four.svm"},
    {"-s 1 -b 1", "four.svm"},
    // Rows spread with -W's weights and -N's names.
    {"-s 0 -W weights", "two.svm"},
    {"-s 2 -N", "names.svm"},
    {"-s 0 -N", "names.svm"},
};

void PrintTo(const contract_case& c, std::ostream* out) { *out << c.options << " " << c.data; }

class mpi_contract : public mpi_tools, public ::testing::WithParamInterface<contract_case> {};

TEST_P(mpi_contract, every_process_and_thread_count_writes_kelp_trains_file_and_text) {
  const contract_case& c = GetParam();
  if (c.data[0] != '/') write_data(c.data);
  const std::string options = std::string(c.options) + " " + c.data;
  const tool_result expected = run(KELP_TRAIN_TOOL, "-n 3 " + options + " ref.model");
  ASSERT_EQ(expected.status, 0) << expected.err;
  const std::string model = read("ref.model");  // "" for -v
  const std::string results = c.result_file != nullptr ? read(c.result_file) : "";
  ASSERT_EQ(c.result_file != nullptr, results != "");
  for (int processes = 1; processes <= 4; ++processes) {
    for (const char* threads : {"", "-n 2 "}) {
      SCOPED_TRACE(std::to_string(processes) + " processes " + threads + options);
      std::filesystem::remove(path("mpi.model"));
      if (c.result_file != nullptr) std::filesystem::remove(path(c.result_file));
      const tool_result got = mpi(processes, threads + options + " mpi.model");
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, expected.out);
      EXPECT_EQ(got.err, expected.err);
      EXPECT_EQ(read("mpi.model"), model);
      if (c.result_file != nullptr) {
        EXPECT_EQ(read(c.result_file), results);
      }
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<contract_case>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.options + "_" +
                     std::filesystem::path(info.param.data).stem().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(cases, mpi_contract, ::testing::ValuesIn(contract_cases), case_name);

// Lines 1351 (45% in) and 2701 (90%) malformed: for 3 and 4 processes the
// first lies in the share of process 1, not 0, so its line number is placed
// by the lines of the share before it; the later share's line must not win.
TEST_F(mpi_tools, a_malformed_line_in_a_later_share_is_kelp_trains_message_once) {
  write_data("two.svm");
  std::istringstream lines(read("two.svm"));
  std::string line, text;
  for (int number = 1; std::getline(lines, line); ++number)
    text += (number == 1351 ? "1 4:0.5 nonsense" : number == 2701 ? "1 3:x" : line) + "\n";
  write("bad.svm", text);
  for (int processes : {3, 4}) {
    svmlight_data data{};
    std::string reason;
    svmlight_share share;
    EXPECT_TRUE(
        read_svmlight_share(path("bad.svm").c_str(), 0, processes, -1, &data, &reason, &share));
    release_svmlight_data(&data);
    EXPECT_FALSE(
        read_svmlight_share(path("bad.svm").c_str(), 1, processes, -1, &data, &reason, &share));
    EXPECT_TRUE(share.malformed);
    release_svmlight_data(&data);
  }

  const tool_result expected = run(KELP_TRAIN_TOOL, "-s 0 bad.svm m.model");
  ASSERT_EQ(expected.status, 1);
  ASSERT_EQ(expected.err.rfind("Error: bad.svm:1351: ", 0), 0u) << expected.err;
  ASSERT_EQ(std::count(expected.err.begin(), expected.err.end(), '\n'), 1);
  for (int processes : {2, 3, 4}) {
    for (const char* options : {"-s 0 ", "-s 2 -n 2 "}) {
      SCOPED_TRACE(std::to_string(processes) + " processes " + options);
      const tool_result got = mpi(processes, options + std::string("bad.svm m.model"));
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(kelp_text(got.err), expected.err);
      EXPECT_EQ(got.out, "");
      EXPECT_FALSE(std::filesystem::exists(path("m.model")));
    }
  }
}

// The data already split, a file per process named by a pattern: the model
// and text of kelp-train on the files one after another; a line named in
// its own file; a file left over, or a route that reads one file, refused.
TEST_F(mpi_tools, a_file_per_process_trains_on_the_files_in_process_order) {
  write_data("four.svm");
  std::istringstream lines(read("four.svm"));
  std::string line, shards[3];
  for (int number = 0; std::getline(lines, line); ++number)
    shards[number < 1000 ? 0 : number < 2200 ? 1 : 2] += line + "\n";
  for (int k = 0; k < 3; ++k) write("part0" + std::to_string(k), shards[k]);
  for (const char* options : {"-s 0 ", "-s 2 -n 2 -W weights "}) {
    SCOPED_TRACE(options);
    const tool_result expected =
        run(KELP_TRAIN_TOOL, "-n 3 " + std::string(options) + "four.svm ref.model");
    ASSERT_EQ(expected.status, 0) << expected.err;
    const tool_result got = mpi(3, options + std::string("part%02d mpi.model"));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(read("mpi.model"), read("ref.model"));
  }
  std::filesystem::remove(path("mpi.model"));
  EXPECT_EQ(kelp_text(mpi(2, "-s 0 part%02d mpi.model").err),
            "Error: part02 exists: the pattern part%02d names more files than the 2 processes "
            "read\n");
  EXPECT_EQ(kelp_text(mpi(3, "-s 1 part%02d mpi.model").err),
            "Error: part%02d names a file per process, which only a training of the whole set by "
            "-s 0, 2, 5, 6 or 9 reads; give one file\n");
  write("part01", shards[1] + "1 3:x\n");
  EXPECT_EQ(kelp_text(mpi(3, "-s 0 part%02d mpi.model").err),
            "Error: part01:1201: value 'x' is not a number\n");
  EXPECT_FALSE(std::filesystem::exists(path("mpi.model")));
}

// A bad option, a missing file, a model path that cannot be written: what
// kelp-train prints, on the spread route and on process 0's, but for the
// usage text (once), which is kelp-train-mpi's own.
TEST_F(mpi_tools, command_line_and_file_errors_are_kelp_trains) {
  const std::string own_usage = golden_usage("kelp-train-mpi");
  const std::string kelp_train_usage = golden_usage("kelp-train");
  write_data("two.svm");
  for (const char* arguments :
       {"-x 1 two.svm", "-s 0", "-s 0 -n 0 two.svm", "-s 0 missing.svm", "-s 1 missing.svm",
        "-s 0 two.svm no/such/folder/m.model", "-s 3 two.svm no/such/folder/m.model"}) {
    SCOPED_TRACE(arguments);
    const tool_result expected = run(KELP_TRAIN_TOOL, arguments);
    ASSERT_EQ(expected.status, 1);
    const tool_result got = mpi(3, arguments);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, expected.out);
    std::string expected_err = expected.err;
    const std::size_t usage_at = expected_err.find(kelp_train_usage);
    if (usage_at != std::string::npos)
      expected_err.replace(usage_at, kelp_train_usage.size(), own_usage);
    EXPECT_EQ(kelp_text(got.err), expected_err);
  }
}

// Process 1 may hold 420 MB of address space: enough for MPI's start-up
// (about 230 MB here), far too little for the trust region's vectors of 10^7
// features (about 600 MB) or for its share of 6 million rows and the rows
// sent to it (the read and the exchange; 3 million fit), which process 0 can
// allocate. Its failure reaches process 0, which alone prints it; a failure
// in the read once ended process 1 by an uncaught exception, with no message.
TEST_F(mpi_tools, an_allocation_one_process_cannot_make_ends_every_process_with_its_message) {
  owned_samples data = owned_samples::random(2000, 200, 5, 23);
  std::string error;
  ASSERT_TRUE(write_svmlight_file(path("wide.svm").c_str(), data.set, &error)) << error;
  std::ofstream(path("wide.svm"), std::ios::app) << "1 10000000:1\n";
  {
    std::string rows;
    for (int i = 0; i < 3000000; ++i) rows += "1 1:1\n-1 2:1\n";
    write("long.svm", rows);
  }
  const std::string tool = std::string("'") + KELP_TRAIN_MPI_TOOL + "'";
  for (const char* data_file : {"wide.svm", "long.svm"}) {
    SCOPED_TRACE(data_file);
    const std::string arguments = std::string(" -s 0 ") + data_file + " m.model";
    const tool_result got =
        run(KELP_MPIRUN, mpirun_options + "-np 1 " + tool + arguments +
                             " : -np 1 sh -c \"ulimit -v 420000; exec " + tool + arguments + "\"");
    EXPECT_NE(got.status, 0);
    EXPECT_EQ(kelp_text(got.err), "Error: out of memory in process 1\n") << got.err;
    EXPECT_FALSE(std::filesystem::exists(path("m.model")));
  }
}

// The process of rank 1 among those of one run (found by a mark in their
// environment), or 0.
pid_t rank_one_of(const std::string& mark) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = file_contents(entry.path() / "environ");
    if (environment.find(mark + '\0') != std::string::npos &&
        environment.find(std::string("OMPI_COMM_WORLD_RANK=1") + '\0') != std::string::npos)
      return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// SIGKILL to process 1 once process 0 printed the first trust-region
// iteration: every later iteration needs process 1's blocks, and 999 of them
// remain (C = 10^6 on separable labels: the run ends at the iteration limit,
// about 3 s later here), so the kill lands in the training.
TEST_F(mpi_tools, a_process_killed_while_it_trains_ends_the_run_without_a_model) {
  owned_samples data = owned_samples::random(50000, 2000, 20, 31, 0.0);
  std::string error;
  ASSERT_TRUE(write_svmlight_file(path("long.svm").c_str(), data.set, &error)) << error;
  const std::string mark = "KELP_MPI_TOOLS_RUN=" + path("");
  const std::string command = "cd '" + path("") + "' && " + mark + " exec '" + KELP_MPIRUN + "' " +
                              mpirun(2) + "-s 2 -c 1000000 -e 1e-10 long.svm m.model 2>tool.err";
  FILE* output = popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string printed;
  char buffer[4096];
  bool killed = false;
  while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
    printed += buffer;
    if (!killed && printed.find("iter  1 ") != std::string::npos) {
      const pid_t rank_one = rank_one_of(mark);
      ASSERT_NE(rank_one, 0);
      ASSERT_EQ(kill(rank_one, SIGKILL), 0);
      killed = true;
    }
  }
  const int status = pclose(output);
  EXPECT_TRUE(killed) << printed;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_NE(read("tool.err").find("signal 9"), std::string::npos) << read("tool.err");
  EXPECT_FALSE(std::filesystem::exists(path("m.model")));
}

}  // namespace
