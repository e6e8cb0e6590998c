// peers_eval TRAIN.bin TEST.bin C [P] < runs
//
// Scores the models the R and Python peers wrote, with the same objective
// and accuracy code as the C++ drivers. Each input line is
//
//   contestant,type,tolerance,seconds,WEIGHT_FILE
//
// and a weight file is text: "columns dim", then the columns' labels, then
// columns × dim weights, column after column (bias weight last in each).
// Prints the result line of peer_driver.h for each. A regression type's run
// (9, 10, 11) is scored on the sets' targets files at the insensitive zone P
// (default 0.1); its weight file has one column, whose label is not read.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/peers/peer_driver.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: peers_eval TRAIN.bin TEST.bin C [P] < runs\n");
    return 2;
  }
  peer_data train = read_peer_data(argv[1]);
  peer_data test = read_peer_data(argv[2]);
  const double C = std::atof(argv[3]);
  const double p = argc == 5 ? std::atof(argv[4]) : 0.1;
  bool have_targets = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::stringstream fields(line);
    std::string name, type, tolerance, seconds, path;
    if (!std::getline(fields, name, ',') || !std::getline(fields, type, ',') ||
        !std::getline(fields, tolerance, ',') || !std::getline(fields, seconds, ',') ||
        !std::getline(fields, path))
      continue;
    std::ifstream in(path);
    int columns = 0;
    peer_model model;
    in >> columns >> model.dim;
    model.class_labels.resize(columns);
    for (int& label : model.class_labels) in >> label;
    model.w.resize(static_cast<size_t>(columns) * model.dim);
    for (double& v : model.w) in >> v;
    if (!in || model.dim != train.columns + 1) {
      std::fprintf(stderr, "peers_eval: %s: unreadable weights\n", path.c_str());
      continue;
    }
    const int kind = std::atoi(type.c_str());
    if (is_regression_benchmark_type(kind)) {
      if (!have_targets) {
        read_peer_targets(argv[1], &train);
        read_peer_targets(argv[2], &test);
        have_targets = true;
      }
      print_regression_result(stdout, name.c_str(), kind, std::atof(tolerance.c_str()),
                              std::atof(seconds.c_str()), train, test, model, C, p);
      continue;
    }
    // A two-class weight file names only the positive label; the rest is the other class.
    if (columns == 1)
      for (int y : labels_in_order(train))
        if (y != model.class_labels[0]) model.class_labels.push_back(y);
    print_result(stdout, name.c_str(), std::atoi(type.c_str()), std::atof(tolerance.c_str()),
                 std::atof(seconds.c_str()), train, test, model, C);
  }
  return 0;
}
