// Writing a file whole or not at all: every file the system writes (models,
// SVMlight files, predictions, out-of-fold results) goes through here.
//
// METHOD. The text goes to a new temporary file in the target's folder, named
// ".<name>.<6 random characters>" and created exclusively (O_EXCL), so that
// concurrent writers never share one. commit flushes it, syncs it to the
// disk, closes it and renames it over the target, then syncs the folder. A
// kill, a full disk or any failure before the rename leaves the target as it
// was; rename then swaps the whole new file in at once, so a reader, and the
// last of several writers of one path, always sees one whole file.
//
// PERMISSIONS. The new file gets those of a file fopen would create:
// 0666 less the umask (given at creation, so it is never read and reset),
// whatever the file it replaces had.
//
// TARGETS.
//   - absent, or a regular file: replaced as above;
//   - a symbolic link: the link itself is replaced by the new file, as rename
//     does; the file it pointed to is left as it was (writing through links
//     would let a link planted in a shared folder aim the write elsewhere);
//   - a device, a pipe or a socket (/dev/null, /dev/stdout on a terminal or
//     pipe), and the descriptor links /dev/stdout, /dev/fd/N and
//     /proc/self/fd/N whatever they lead to: there is no file to replace, and
//     replacing the link would take the name from the system, so the text is
//     written to the path directly, as fopen "w" writes it;
//   - a folder: refused at open (EISDIR), since rename could only fail later.
//
// ERRORS. Every failure gives the system's reason (strerror text, e.g. "No
// space left on device", "Is a directory"); the caller names the file. The
// temporary file is removed on every failure and by the destructor when no
// commit happened (an exception, an early return), so nothing is left behind
// but what a SIGKILL interrupts. A failure to sync the folder after the rename
// is not reported: the new file is then in place whole, only its durability
// across a power cut is in doubt.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class atomic_file {
 public:
  atomic_file() = default;
  ~atomic_file();  // an open file not committed is abandoned: its temporary removed
  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;

  // Creates the temporary file for path (or opens path itself, for a target
  // that is no file to replace). False with the reason in *reason.
  bool open(const char* path, std::string* reason);
  // The open stream to write to; nullptr before open and after commit.
  std::FILE* stream() const { return stream_; }
  // Flushes, syncs, closes and renames over the target. False with the reason
  // (a write error the stream met earlier included); the target is then untouched
  // and the temporary removed.
  bool commit(std::string* reason);

 private:
  void abandon();
  std::FILE* stream_ = nullptr;
  std::string target_;
  std::string temporary_;  // empty when writing to the target directly
};

// Whether path can be written: its temporary file is created and removed, so
// that a run that works for hours before writing finds a bad path first.
bool can_write_file(const char* path, std::string* reason);

// The whole write: open, write(stream) and commit. write returns false when
// it failed; the reason is then the stream's error, or what write left in errno.
bool write_file_atomically(const char* path, const std::function<bool(std::FILE*)>& write,
                           std::string* reason);
