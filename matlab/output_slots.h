// The output slots of a module call. The host provides max(nlhs, 1) of them
// and reports an error of its own for any that the caller asked for and the
// module left unset, losing whatever the call did produce. So a call clears
// every slot at entry, refuses at once a request for more outputs than its form
// gives, and before it returns gives every slot still unset a 0x0 double.
#pragma once

#include "mex.h"

void clear_output_slots(mxArray* plhs[], int slots);

// True when requested <= given; otherwise prints
// "Error: <function> gives <given> output(s) here, not <requested>\n".
bool output_count_fits(const char* function, int requested, int given);

void fill_unset_output_slots(mxArray* plhs[], int slots);
