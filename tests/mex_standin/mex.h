// A test-only stand-in for the host's extension interface: exactly the MX/MEX
// calls the two front ends make, declared as the host documents them, plus what
// the tests need to build arguments (tests/mex_standin/standin.h). It is never
// linked into a shipped module; the front ends build unchanged against a real
// host's mex.h.
#pragma once

#include <cstddef>

typedef struct standin_array mxArray;  // opaque to the front ends
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
typedef unsigned char mxLogical;
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

extern "C" {

// Defined by the module under test.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

int mexPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Only "transpose" of a double matrix is known; 0 on success.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

bool mxIsDouble(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsStruct(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsCell(const mxArray* array);
bool mxIsComplex(const mxArray* array);
// Double, single and the integer classes (not logical, char, struct or cell).
bool mxIsNumeric(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);

std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);  // the product of all but the first dimension
mwSize mxGetNumberOfDimensions(const mxArray* array);
mwSize mxGetNzmax(const mxArray* array);
double* mxGetPr(const mxArray* array);
// The (real) values of a numeric or logical array in its own element type; for
// a sparse array the stored values.
void* mxGetData(const mxArray* array);
mxLogical* mxGetLogicals(const mxArray* array);
mwIndex* mxGetIr(const mxArray* array);
mwIndex* mxGetJc(const mxArray* array);
// Copies at most length - 1 characters and a null; 1 when the text did not fit
// or the array is not a character array, 0 otherwise.
int mxGetString(const mxArray* array, char* buffer, mwSize length);

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
// A 1 x N char row of the text, 0 x 0 for "" (as the host makes it).
mxArray* mxCreateString(const char* text);
// An m x n cell whose elements are nullptr until set.
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
// The cell takes value, as a struct takes a field's.
void mxSetCell(mxArray* array, mwIndex index, mxArray* value);
mxArray* mxGetCell(const mxArray* array, mwIndex index);
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int field_count, const char** field_names);
void mxSetField(mxArray* array, mwIndex element, const char* field_name, mxArray* value);
int mxGetNumberOfFields(const mxArray* array);
mxArray* mxGetFieldByNumber(const mxArray* array, mwIndex element, int field_number);
// nullptr for a position beyond the fields, as the host gives.
const char* mxGetFieldNameByNumber(const mxArray* array, int field_number);
mwSize mxGetNumberOfElements(const mxArray* array);
mxArray* mxDuplicateArray(const mxArray* array);
void mxDestroyArray(mxArray* array);

void* mxMalloc(mwSize size);
void mxFree(void* block);

}  // extern "C"
