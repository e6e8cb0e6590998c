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

// Within a catch block: prints the reason of the exception being handled,
// "Error: <what()>" (a refusal's, an interruption's, any std::exception's),
// "Error: out of memory" for another failed allocation, or
// "Error: unexpected failure".
void print_current_failure();

// The one exception boundary of a module call: no exception reaches the host.
// Clears the slots and runs body; on an exception prints its reason and gives
// every slot a 0x0 double (results are stored only once complete, so nothing
// half made is lost); in the end every slot still unset gets one too.
template <class body_type>
void run_module_call(mxArray* plhs[], int slots, body_type&& body) {
  clear_output_slots(plhs, slots);
  try {
    body();
  } catch (...) {
    print_current_failure();
    for (int s = 0; s < slots; ++s) plhs[s] = mxCreateDoubleMatrix(0, 0, mxREAL);
  }
  fill_unset_output_slots(plhs, slots);
}
