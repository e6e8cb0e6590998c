#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool in_proc(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  const bool proc = std::strncmp(real, "/proc/", 6) == 0;
  std::free(real);
  return proc;
}

// Whether path is, or leads through links to, a name under /proc: the
// descriptor links (/dev/stdout -> /proc/self/fd/1, /dev/fd/N), whose rename
// would take the name from every other user of the system while the
// descriptor it stands for kept the old file.
bool names_descriptor(std::string name) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on links followed
    const std::string folder = folder_of(name);
    if (in_proc(folder)) return true;
    struct stat status;
    if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    char target[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    name = target[0] == '/' ? std::string(target) : folder + "/" + target;
  }
  return false;
}

// ".name.XXXXXX" beside the target. The name part is cut so that the whole
// stays within a file name's 255 bytes.
std::string temporary_name(const std::string& path) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() > 240) name.resize(240);
  // Not rand(): the training's random draws must stay those of a run that writes nothing.
  std::random_device source;
  std::string suffix(6, ' ');
  for (char& c : suffix) c = letters[source() % (sizeof letters - 1)];
  return folder + "." + name + "." + suffix;
}

bool failed(std::string* reason, int error) {
  *reason = std::strerror(error != 0 ? error : EIO);
  return false;
}

enum class target_kind { file, stream, folder };

target_kind kind_of(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return target_kind::file;
  if (S_ISDIR(status.st_mode)) return target_kind::folder;
  if (!S_ISREG(status.st_mode) || names_descriptor(path)) return target_kind::stream;
  return target_kind::file;
}

}  // namespace

atomic_file::~atomic_file() { abandon(); }

void atomic_file::abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool atomic_file::open(const char* path, std::string* reason) {
  abandon();
  target_ = path;
  const target_kind kind = kind_of(target_);
  if (kind == target_kind::folder) return failed(reason, EISDIR);
  if (kind == target_kind::stream) {
    stream_ = std::fopen(path, "w");
    return stream_ != nullptr || failed(reason, errno);
  }
  if (target_.empty() || target_.back() == '/') return failed(reason, EISDIR);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporary_name(target_);
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) return failed(reason, errno);
    temporary_ = name;
    stream_ = fdopen(descriptor, "w");
    if (stream_ == nullptr) {
      const int error = errno;
      close(descriptor);
      abandon();
      return failed(reason, error);
    }
    return true;
  }
  return failed(reason, EEXIST);
}

bool atomic_file::commit(std::string* reason) {
  if (stream_ == nullptr) return failed(reason, EBADF);
  // The error of an earlier buffered write is still in errno unless a later
  // call set it; a flush that fails again sets it anew.
  int error = errno;
  bool ok = std::ferror(stream_) == 0;
  if (std::fflush(stream_) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && !temporary_.empty() && fsync(fileno(stream_)) != 0) {
    ok = false;
    error = errno;
  }
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    abandon();
    return failed(reason, error);
  }
  if (!temporary_.empty()) {
    temporary_.clear();
    const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
  }
  return true;
}

bool can_write_file(const char* path, std::string* reason) {
  // A stream is not opened to try it: a pipe's reader would take the close
  // for the end of the text.
  if (kind_of(path) == target_kind::stream) return access(path, W_OK) == 0 || failed(reason, errno);
  atomic_file trial;
  return trial.open(path, reason);  // the destructor removes the temporary
}

bool write_file_atomically(const char* path, const std::function<bool(std::FILE*)>& write,
                           std::string* reason) {
  atomic_file file;
  if (!file.open(path, reason)) return false;
  errno = 0;
  if (!write(file.stream())) return failed(reason, errno);
  return file.commit(reason);
}
