// train's name-value arguments, MATLAB's convention: pairs after the
// positional arguments (labels, instances, the option text, 'col'),
//   train(y, X, '-s 0 -c 4', 'Weights', w)
//   train(y, X, opts, 'col', 'Weights', w, 'Folds', f)
//   train(y, X, 'Weights', w)
// Names are case-insensitive; a name given twice takes its last value, as
// MATLAB's own functions do. The values are full real double vectors (a row
// or a column); their count and their numbers are the core's to check
// (core/training_checks.h).
#pragma once

#include "core/instance_inputs.h"
#include "mex.h"

// How many of the nrhs arguments are positional (at most 4): the pairs begin
// at the third argument when it is a single word not beginning with '-'
// followed by an odd number of arguments, which is not the form
// (y, X, 'word', 'col') the option walk refuses as it always has; else at the
// fourth when there are five or more and the fourth is not 'col' or ''.
int positional_argument_count(int nrhs, const mxArray* prhs[]);

// Whether arguments beyond the four positional ones can be name-value pairs:
// the first after the positional ones is text. Without a name there, more
// than four arguments stay the argument-count failure they always were.
bool takes_name_value_form(int nrhs, const mxArray* prhs[]);

// Reads prhs[first .. nrhs - 1] as pairs into inputs. False after printing
// why: a name that is not text, a name train does not know (named, with the
// names it knows), a name without its value, a value that is not a full real
// double vector.
bool read_name_value_arguments(int first, int nrhs, const mxArray* prhs[], instance_inputs* inputs);
