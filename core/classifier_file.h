// The classifier text file.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

// 0 on success, -1 on failure.
int write_classifier_file(const char* path, const classifier* model);
// A new classifier (release_classifier), or nullptr on failure.
classifier* read_classifier_file(const char* path);
