/*
 * A null slot means unset: slots are nulled first, results overwrite them, and those still null at
 * the end become empty matrices. Exceptions in between end as printed text.
 */
#include "matlab/output_slots.h"

#include <exception>
#include <new>

#include "core/memory_check.h"

void clear_output_slots(mxArray* plhs[], int slots) {
  for (int s = 0; s < slots; ++s) plhs[s] = nullptr;
}

bool output_count_fits(const char* function, int requested, int given) {
  if (requested <= given) return true;
  mexPrintf("Error: %s gives %d output%s here, not %d\n", function, given, given == 1 ? "" : "s",
            requested);
  return false;
}

void fill_unset_output_slots(mxArray* plhs[], int slots) {
  for (int s = 0; s < slots; ++s)
    if (plhs[s] == nullptr) plhs[s] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

void print_current_failure() {
  try {
    // Rethrowing recovers the type, so an exception must be active. The handlers go from derived
    // to base, or bad_alloc would swallow a refusal's text.
    throw;
  } catch (const allocation_refused& refusal) {  // a bad_alloc that says how much was asked
    mexPrintf("Error: %s\n", refusal.what());
  } catch (const std::bad_alloc&) {
    mexPrintf("Error: out of memory\n");
  } catch (const std::exception& failure) {
    mexPrintf("Error: %s\n", failure.what());
  } catch (...) {
    mexPrintf("Error: unexpected failure\n");
  }
}
