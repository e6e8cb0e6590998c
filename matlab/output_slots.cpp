#include "matlab/output_slots.h"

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
