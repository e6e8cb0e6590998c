// The exception boundary of the modules that report a failure as a host error
// (svmlight_read, svmlight_write, classifier_read, classifier_write), as a
// MATLAB reader or writer would, where train and predict print instead.
//
// run_raising(id, call) runs call(), which returns "" or the reason it failed,
// and raises that reason as the error id. An exception becomes "out of memory",
// or the refusal's own text for an allocation_refused (core/memory_check.h).
// The message is copied out first, so nothing of ours is alive when the error
// leaves, whether the host unwinds or jumps.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "core/memory_check.h"
#include "mex.h"

template <class Call>
void run_raising(const char* id, Call&& call) {
  char message[1024] = "";
  try {
    const std::string failure = call();
    std::snprintf(message, sizeof message, "%s", failure.c_str());
  } catch (const allocation_refused& refusal) {
    std::snprintf(message, sizeof message, "%s", refusal.what());
  } catch (const std::exception&) {
    std::snprintf(message, sizeof message, "out of memory");
  }
  // Octave puts "<function>: " in front of the message itself.
  if (message[0] != '\0') mexErrMsgIdAndTxt(id, "%s", message);
}
