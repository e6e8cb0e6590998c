// kelp-train [options] training_file [model_file]
//
// Trains a classifier on an SVMlight file and writes it as a classifier text
// file, or with -v n prints the n-fold cross-validation accuracy instead (for
// a regression type its mean squared error and squared correlation). The
// options are those of MATLAB's train (same token walk, same defaults, the
// generator seeded with 1 so that -v repeats MATLAB's folds). With -N the
// labels are class names: the model keeps them, -wN names the N-th name in
// sorted order (core/class_names.h), and -o writes names for labels.
// Exit status 0 on success, 1 on any failure, with the reason on stderr.
#include "tools/tool_main.h"
#include "tools/train_command.h"

int main(int argc, char** argv) { return run_guarded(run_kelp_train, argc, argv); }
