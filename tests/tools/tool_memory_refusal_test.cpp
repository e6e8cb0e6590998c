// printf '1 2147483647:1\n' > f.svm; kelp-train -q -B -1 f.svm allocated the
// weight and work vectors of 2^31 features and was killed by the kernel at
// 22 GB resident. The tool must refuse before allocating, saying how much the
// feature count needs. It runs with its address space capped (or, under
// AddressSanitizer or ThreadSanitizer, with large allocations failing), so that a broken check
// ends in a failed allocation and never in this machine's out-of-memory killer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/memory_check.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const char* const capped = "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=4096 ";
#elif defined(__SANITIZE_THREAD__)
// ThreadSanitizer reserves its shadow memory up front, which a capped address
// space refuses: the tool would crash before reading its file.
const char* const capped = "TSAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=4096 ";
#else
const char* const capped = "ulimit -v 4194304; ";
#endif

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(tool_memory_refusal, kelp_train_refuses_a_feature_count_beyond_the_physical_memory) {
  if (physical_memory_bytes() >= (std::uint64_t{128} << 30))
    GTEST_SKIP() << "a machine this large could hold the arrays of 2^31 features";
  char name[] = "/tmp/kelp_memory_test_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  std::ofstream(folder + "/f.svm") << "1 2147483647:1\n";
  for (const char* options :
       {"-q -B -1", "-q -B -1 -v 2", "-q -B -1 -s 3", "-q -B -1 -n 4", "-q -B -1 -v 2 -C 1:2"}) {
    SCOPED_TRACE(options);
    const std::string command = "cd '" + folder + "' && (" + capped + "'" KELP_TRAIN_TOOL "' " +
                                options + " f.svm) >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = read_file(folder + "/err.txt");
    EXPECT_EQ(err.rfind("Error: the weight and work vectors of 2147483647 features need ", 0), 0u)
        << err;
    EXPECT_NE(err.find(" GiB of physical memory\n"), std::string::npos) << err;
    EXPECT_FALSE(std::ifstream(folder + "/f.svm.model").good());
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
