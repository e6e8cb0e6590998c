// Bytes of every process, on every process: what the processes of
// kelp-train-mpi exchange of variable length (texts, names, results).
#pragma once

#include <vector>

// Every process's mine, back to back in process order; (*starts)[r] is where
// process r's bytes begin, (*starts)[K] their total.
std::vector<char> gather_bytes(const std::vector<char>& mine, std::vector<int>* starts);
