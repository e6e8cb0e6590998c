// svmlight_read's instance matrix: the rows a read gave, as the l-by-width
// sparse double matrix the host holds (features above width and zero values
// left out), built on nr_thread threads with the same result for any count.
#pragma once

#include <string>

#include "core/svmlight_reader.h"
#include "mex.h"

// "" with the matrix in *instances, or the reason it was not made (a memory
// refusal).
std::string make_instance_matrix(const svmlight_data& data, mwSize width, int nr_thread,
                                 mxArray** instances);
