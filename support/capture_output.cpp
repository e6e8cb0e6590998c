/*
 * Points the descriptor itself at an unlinked temporary file, so output that bypasses stdio is
 * caught too; finish restores the saved descriptor and reads the file back.
 */
#include "support/capture_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

captured_stream::captured_stream(which stream) : descriptor_(stream) {
  std::fflush(stdout);
  std::fflush(stderr);
  char name[] = "/tmp/kelp_capture_XXXXXX";
  capture_file_ = mkstemp(name);
  if (capture_file_ < 0) std::abort();
  unlink(name);
  saved_descriptor_ = dup(descriptor_);
  dup2(capture_file_, descriptor_);
}

std::string captured_stream::finish() {
  if (finished_) return text_;
  finished_ = true;
  // Text still buffered belongs to the capture, so it must go out before the descriptor switches
  // back.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_descriptor_, descriptor_);
  close(saved_descriptor_);
  lseek(capture_file_, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = read(capture_file_, buffer, sizeof buffer)) > 0) text_.append(buffer, got);
  close(capture_file_);
  return text_;
}

captured_stream::~captured_stream() { finish(); }
