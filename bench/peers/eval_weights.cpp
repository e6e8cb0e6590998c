// peers_eval TRAIN.bin TEST.bin C < runs
//
// Scores the models the R and Python peers wrote, with the same objective
// and accuracy code as the C++ drivers. Each input line is
//
//   contestant,type,tolerance,seconds,WEIGHT_FILE
//
// and a weight file is text: "columns dim", then the columns' labels, then
// columns × dim weights, column after column (bias weight last in each).
// Prints the result line of peer_driver.h for each.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/peers/peer_driver.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peers_eval TRAIN.bin TEST.bin C < runs\n");
    return 2;
  }
  const peer_data train = read_peer_data(argv[1]);
  const peer_data test = read_peer_data(argv[2]);
  const double C = std::atof(argv[3]);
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
    // A two-class weight file names only the positive label; the rest is the other class.
    if (columns == 1)
      for (int y : labels_in_order(train))
        if (y != model.class_labels[0]) model.class_labels.push_back(y);
    print_result(stdout, name.c_str(), std::atoi(type.c_str()), std::atof(tolerance.c_str()),
                 std::atof(seconds.c_str()), train, test, model, C);
  }
  return 0;
}
