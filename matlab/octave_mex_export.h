// Included ahead of every front-end source when the modules are built for GNU
// Octave. The modules are compiled with -fvisibility=hidden so that only the
// entry point is exported, but Octave's mex.h declares mexFunction without a
// visibility attribute, which would hide it too and leave Octave nothing to
// call. This redeclaration marks it default-visible. (MATLAB's mex.h does the
// same itself, so the MATLAB build does not use this header.)
#pragma once

#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs, const mxArray* prhs[]);
