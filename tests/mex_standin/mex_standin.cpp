// In-process implementation of the extension-interface stand-in. Arrays are
// plain records tracked in a live set, so every call checks that its array
// argument is alive: a use after destroy fails the test instead of reading
// freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <thread>
#include <type_traits>

#include "standin.h"

// Emulates the host of an extension module inside the test process. The builder functions in the
// standin namespace turn test values into arrays owned by the test, and call() runs the module's
// entry function on them within a call_scope. An array the module creates during that scope starts
// as a temporary; storing it in a struct or cell hands it to the container, returning it as an
// output hands it to the test, and whatever is still temporary is destroyed when the scope ends.
// The bookkeeping sits in the single record behind host(), so scopes must not overlap, and
// settings such as throw_at_create stay in force between calls.
struct standin_array {
  enum kind_type { double_kind, char_kind, logical_kind, struct_kind, numeric_kind, cell_kind };
  kind_type kind = double_kind;
  mxClassID numeric_class = mxUNKNOWN_CLASS;  // numeric_kind: single or an integer class
  std::size_t m = 0, n = 0;
  std::size_t dimensions = 2;  // beyond 2, n is the product of the trailing ones
  bool is_sparse = false, is_complex = false;
  std::vector<double> real, imaginary;  // full: m * n values; sparse: nzmax values
  std::vector<mwIndex> ir, jc;          // sparse only: nzmax row indices, n + 1 starts
  std::string characters;               // char: m * n, column-major
  std::vector<mxLogical> flags;         // logical: m * n, or nzmax when sparse
  std::vector<unsigned char> bytes;     // numeric_kind: m * n elements of numeric_class
  std::vector<std::string> names;       // struct: field names
  std::vector<mxArray*> fields;         // struct: (m * n) * names.size(), element-major;
                                        // cell: its m * n elements
  bool inside_struct = false;           // a struct's field or a cell's element
};

namespace {

struct host_state {
  // Holds nested arrays as well as top-level ones, so live_arrays() counts a struct with two set
  // fields as three.
  std::set<const mxArray*> live;
  // Arrays the current call must still dispose of. An array leaves this set when a container takes
  // it, when it becomes an output, when keep() claims it or when it is destroyed; staying here
  // after any of these would get it destroyed a second time or too early.
  std::set<mxArray*> temporaries;
  // Maps a block from mxMalloc to its requested size. Ending a call scope does not touch it, so
  // live_blocks() still shows blocks the module did not free.
  std::map<void*, std::size_t> blocks;
  std::string printed;
  bool in_call = false;
  std::thread::id call_thread;  // the host's thread, the only one that may print
  bool transpose_fails = false;
  int transposes = 0;
  // Countdown for mxCreateDoubleMatrix: 0 means off, and with 2 the first creation succeeds and
  // the second throws.
  int creates_until_throw = 0;
  // Turns the misuses that are otherwise reported as test failures into an abort as well.
  bool misuse_aborts = false;
};

// The function-local static is built on first use, so the state is ready whichever function needs
// it first.
host_state& host() {
  static host_state state;
  return state;
}

// A fault of the module that would corrupt a real host: stop right here.
[[noreturn]] void host_fault(const char* what) {
  std::fprintf(stderr, "mex stand-in: %s\n", what);
  std::abort();
}

// Looks the pointer up by value before anything reads through it, so a destroyed array is
// recognised without touching its memory. It returns its argument so that accessors can check and
// read in one expression.
const mxArray* checked(const mxArray* array) {
  if (array == nullptr) host_fault("null array passed");
  if (host().live.count(array) == 0) host_fault("array used after it was destroyed");
  return array;
}

mxArray* new_array() {
  mxArray* array = new mxArray;
  host().live.insert(array);
  // Outside a call scope nothing is registered for automatic cleanup, and the creator has to
  // destroy the array.
  if (host().in_call) host().temporaries.insert(array);
  return array;
}

// Frees the nested values first, since the container is their only owner. It does not test
// inside_struct, which is what lets it recurse; the check against destroying a nested array
// directly is in mxDestroyArray.
void destroy(mxArray* array) {
  for (mxArray* value : array->fields)
    if (value != nullptr) destroy(value);
  host().live.erase(array);
  host().temporaries.erase(array);
  delete array;
}

// Makes a deep copy: nested values are duplicated recursively, so the copy and the source can be
// destroyed independently. Unset fields stay null.
mxArray* duplicate(const mxArray* source) {
  mxArray* copy = new_array();
  std::vector<mxArray*> fields;
  for (const mxArray* value : source->fields) {
    mxArray* field_copy = value == nullptr ? nullptr : duplicate(value);
    if (field_copy != nullptr) {
      field_copy->inside_struct = true;
      // During a call new_array registered the nested copy as a temporary. Its new parent will
      // free it, so it must leave that set or the end of the scope would free it too.
      host().temporaries.erase(field_copy);
    }
    fields.push_back(field_copy);
  }
  *copy = *source;
  // The whole-record assignment before this brought over the source's own field pointers. They
  // have to be replaced afterwards, or both arrays would own the same values.
  copy->fields = fields;
  // The copy is a top-level array even when the source sits in a struct or cell; with the flag
  // left set, mxDestroyArray would refuse it.
  copy->inside_struct = false;
  return copy;
}

mxArray* transposed(const mxArray* source) {
  mxArray* result = new_array();
  result->kind = mxArray::double_kind;
  result->m = source->n;
  result->n = source->m;
  result->is_sparse = source->is_sparse;
  if (!source->is_sparse) {
    result->real.resize(source->real.size());
    for (std::size_t i = 0; i < source->m; ++i)
      for (std::size_t j = 0; j < source->n; ++j)
        result->real[j + i * result->m] = source->real[i + j * source->m];
    return result;
  }
  // Counting sort of the stored elements by row: a column of the transpose
  // receives its elements in ascending original column, hence ascending row.
  std::size_t stored = source->jc[source->n];
  result->jc.assign(result->n + 1, 0);
  // Counts go one place to the right so that the running sum turns them into column starts. For a
  // 2 x 3 source with elements at (0,0), (1,0) and (0,2), jc becomes 0, 2, 1 and then 0, 2, 3.
  for (std::size_t k = 0; k < stored; ++k) ++result->jc[source->ir[k] + 1];
  for (std::size_t j = 0; j < result->n; ++j) result->jc[j + 1] += result->jc[j];
  // Holds the next free position of each result column. It is a separate copy because filling
  // advances it while jc must keep the starts. In the same example it begins as 0, 2 and the row
  // indices come out as 0, 2, 0.
  std::vector<mwIndex> next(result->jc.begin(), result->jc.end() - 1);
  // Keeps at least one slot, as sparse() does, so that ir and real have storage even for a matrix
  // without stored elements.
  std::size_t capacity = std::max<std::size_t>(stored, 1);
  result->ir.assign(capacity, 0);
  result->real.assign(capacity, 0);
  for (std::size_t j = 0; j < source->n; ++j)
    for (std::size_t k = source->jc[j]; k < source->jc[j + 1]; ++k) {
      std::size_t at = next[source->ir[k]]++;
      result->ir[at] = j;
      result->real[at] = source->real[k];
    }
  return result;
}

// Returns the number of names when there is no match, and callers compare against that. An array
// without field names, such as a cell, therefore never matches.
std::size_t field_position(const mxArray* array, const char* name) {
  for (std::size_t f = 0; f < array->names.size(); ++f)
    if (array->names[f] == name) return f;
  return array->names.size();
}

}  // namespace

extern "C" {

int mexPrintf(const char* format, ...) {
  // A real host's print function is not thread-safe: a worker of the
  // parallel mode must hand its text to the calling thread instead.
  if (host().in_call && std::this_thread::get_id() != host().call_thread)
    host_fault("mexPrintf called from a thread other than the host's");
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // Formatting runs twice, once to measure and once to write, and the first run uses up its
  // argument list, so the second needs its own copy.
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length > 0) {
    // The measured length leaves out the terminating null, which vsnprintf still writes. It gets
    // room here but is not appended to the captured text.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    host().printed.append(text.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return length;
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  if (std::strcmp(name, "transpose") != 0 || nlhs != 1 || nrhs != 1)
    host_fault("mexCallMATLAB: only transpose with one output and one input is known");
  const mxArray* source = checked(prhs[0]);
  // Failure is reported through the return value and leaves plhs untouched, so the module must
  // test the result before using the output.
  if (host().transpose_fails || source->kind != mxArray::double_kind) return 1;
  plhs[0] = transposed(source);
  // Reached only on success, so transpose_count() leaves out failed requests. The count is not
  // reset between calls.
  ++host().transposes;
  return 0;
}

bool mxIsDouble(const mxArray* a) { return checked(a)->kind == mxArray::double_kind; }
bool mxIsSparse(const mxArray* a) { return checked(a)->is_sparse; }
bool mxIsStruct(const mxArray* a) { return checked(a)->kind == mxArray::struct_kind; }
bool mxIsChar(const mxArray* a) { return checked(a)->kind == mxArray::char_kind; }
bool mxIsLogical(const mxArray* a) { return checked(a)->kind == mxArray::logical_kind; }
bool mxIsCell(const mxArray* a) { return checked(a)->kind == mxArray::cell_kind; }
bool mxIsComplex(const mxArray* a) { return checked(a)->is_complex; }
bool mxIsNumeric(const mxArray* a) {
  return checked(a)->kind == mxArray::double_kind || a->kind == mxArray::numeric_kind;
}

mxClassID mxGetClassID(const mxArray* a) {
  switch (checked(a)->kind) {
    case mxArray::double_kind:
      return mxDOUBLE_CLASS;
    case mxArray::char_kind:
      return mxCHAR_CLASS;
    case mxArray::logical_kind:
      return mxLOGICAL_CLASS;
    case mxArray::struct_kind:
      return mxSTRUCT_CLASS;
    case mxArray::cell_kind:
      return mxCELL_CLASS;
    case mxArray::numeric_kind:
      return a->numeric_class;
  }
  return mxUNKNOWN_CLASS;
}
std::size_t mxGetM(const mxArray* a) { return checked(a)->m; }
std::size_t mxGetN(const mxArray* a) { return checked(a)->n; }
mwSize mxGetNumberOfDimensions(const mxArray* a) { return checked(a)->dimensions; }

mwSize mxGetNzmax(const mxArray* a) {
  checked(a);
  // For a sparse array this is the capacity, which can exceed the number of stored elements; that
  // number is the last entry of jc.
  return a->is_sparse ? a->ir.size() : a->m * a->n;
}

// Gives null for an array that is not double and also for an empty one. The pointer goes straight
// into the array's own storage, so it is valid only while the array lives.
double* mxGetPr(const mxArray* a) {
  checked(a);
  if (a->kind != mxArray::double_kind || a->real.empty()) return nullptr;
  return const_cast<double*>(a->real.data());
}

void* mxGetData(const mxArray* a) {
  checked(a);
  switch (a->kind) {
    case mxArray::double_kind:
      return a->real.empty() ? nullptr : const_cast<double*>(a->real.data());
    case mxArray::logical_kind:
      return a->flags.empty() ? nullptr : const_cast<mxLogical*>(a->flags.data());
    case mxArray::numeric_kind:
      return a->bytes.empty() ? nullptr : const_cast<unsigned char*>(a->bytes.data());
    // Char, struct and cell arrays have no element buffer to offer here; their contents are
    // reached through mxGetString, the field functions and mxGetCell.
    default:
      return nullptr;
  }
}

mxLogical* mxGetLogicals(const mxArray* a) {
  checked(a);
  if (a->kind != mxArray::logical_kind || a->flags.empty()) return nullptr;
  return const_cast<mxLogical*>(a->flags.data());
}

mwIndex* mxGetIr(const mxArray* a) {
  checked(a);
  return a->is_sparse ? const_cast<mwIndex*>(a->ir.data()) : nullptr;
}

mwIndex* mxGetJc(const mxArray* a) {
  checked(a);
  return a->is_sparse ? const_cast<mwIndex*>(a->jc.data()) : nullptr;
}

int mxGetString(const mxArray* a, char* buffer, mwSize length) {
  checked(a);
  // The zero length has to be turned away first, because length - 1 on an unsigned zero would wrap
  // to a huge value and the terminator would have no room.
  if (a->kind != mxArray::char_kind || length == 0) return 1;
  // With the text "abcd" and length 3, "ab" and a null are written and the result is 1; with
  // length 5 the whole text fits and the result is 0.
  std::size_t copied = std::min(a->characters.size(), length - 1);
  std::memcpy(buffer, a->characters.data(), copied);
  buffer[copied] = '\0';
  return copied < a->characters.size() ? 1 : 0;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  // Throws before an array exists, so a simulated failure leaves nothing registered. Reaching 0
  // also switches the countdown off. Builders such as full(), sparse() and logical() come through
  // here and use up the count, so arm it after the arguments are built.
  if (host().creates_until_throw > 0 && --host().creates_until_throw == 0) throw std::bad_alloc();
  mxArray* array = new_array();
  array->m = m;
  array->n = n;
  array->real.assign(m * n, 0.0);
  if (complexity == mxCOMPLEX) {
    array->is_complex = true;
    array->imaginary.assign(m * n, 0.0);
  }
  return array;
}

mxArray* mxCreateString(const char* text) {
  mxArray* array = new_array();
  array->kind = mxArray::char_kind;
  array->characters = text;
  array->m = array->characters.empty() ? 0 : 1;
  array->n = array->characters.size();
  return array;
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
  mxArray* array = new_array();
  array->kind = mxArray::cell_kind;
  array->m = m;
  array->n = n;
  array->fields.assign(m * n, nullptr);
  return array;
}

void mxSetCell(mxArray* array, mwIndex index, mxArray* value) {
  checked(array);
  if (array->kind != mxArray::cell_kind || index >= array->fields.size())
    host_fault("mxSetCell: not a cell, or no such element");
  if (value != nullptr) {
    checked(value);
    // An array can have one container only. Accepting it twice would make destroy() free it once
    // per container.
    if (value->inside_struct) host_fault("mxSetCell: value already belongs to a struct or cell");
    value->inside_struct = true;
    host().temporaries.erase(value);
  }
  mxArray*& slot = array->fields[index];
  if (slot != nullptr) {  // the host does not free a replaced value
    slot->inside_struct = false;
    // The replaced value has no container any more. Within a call it becomes a temporary again and
    // is cleaned up at the end unless the module destroys it; outside a call it is left to the
    // caller.
    if (host().in_call) host().temporaries.insert(slot);
  }
  slot = value;
}

mxArray* mxGetCell(const mxArray* a, mwIndex index) {
  checked(a);
  if (a->kind != mxArray::cell_kind || index >= a->fields.size())
    host_fault("mxGetCell: not a cell, or no such element");
  return a->fields[index];
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int field_count, const char** field_names) {
  mxArray* array = new_array();
  array->kind = mxArray::struct_kind;
  array->m = m;
  array->n = n;
  for (int f = 0; f < field_count; ++f) array->names.emplace_back(field_names[f]);
  array->fields.assign(m * n * array->names.size(), nullptr);
  return array;
}

void mxSetField(mxArray* array, mwIndex element, const char* field_name, mxArray* value) {
  checked(array);
  std::size_t f = field_position(array, field_name);
  if (array->kind != mxArray::struct_kind || f == array->names.size() ||
      element >= array->m * array->n)
    host_fault("mxSetField: no such field or element");
  if (value != nullptr) {
    checked(value);
    if (value->inside_struct) host_fault("mxSetField: value already belongs to a struct");
    value->inside_struct = true;
    host().temporaries.erase(value);
  }
  // Fields are stored element by element: with three names, field 1 of element 2 is at 2 * 3 + 1 =
  // 7. The range checks above must come first, since this index is not checked again.
  mxArray*& slot = array->fields[element * array->names.size() + f];
  if (slot != nullptr) {  // the host does not free a replaced value
    slot->inside_struct = false;
    if (host().in_call) host().temporaries.insert(slot);
  }
  slot = value;
}

int mxGetNumberOfFields(const mxArray* a) { return static_cast<int>(checked(a)->names.size()); }

mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex element, int field_number) {
  checked(a);
  if (a->kind != mxArray::struct_kind || field_number < 0 ||
      static_cast<std::size_t>(field_number) >= a->names.size() || element >= a->m * a->n) {
    if (host().misuse_aborts) host_fault("mxGetFieldByNumber beyond the struct");
    // The test is marked as failed but the module carries on with a null result, the same value it
    // gets for a field that was never set.
    ADD_FAILURE() << "mxGetFieldByNumber beyond the struct: element " << element << ", field "
                  << field_number << " of " << a->names.size();
    return nullptr;
  }
  return a->fields[element * a->names.size() + static_cast<std::size_t>(field_number)];
}

const char* mxGetFieldNameByNumber(const mxArray* a, int field_number) {
  checked(a);
  if (a->kind != mxArray::struct_kind || field_number < 0 ||
      static_cast<std::size_t>(field_number) >= a->names.size())
    return nullptr;
  // The text belongs to the array, so the pointer must not be freed and ends with the array.
  return a->names[static_cast<std::size_t>(field_number)].c_str();
}

mwSize mxGetNumberOfElements(const mxArray* a) { return checked(a)->m * checked(a)->n; }

mxArray* mxDuplicateArray(const mxArray* a) { return duplicate(checked(a)); }

void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  checked(a);
  // The container would keep a dangling pointer and free the value again when it is destroyed
  // itself.
  if (a->inside_struct) host_fault("mxDestroyArray on an array that belongs to a struct");
  destroy(a);
}

void* mxMalloc(mwSize size) {
  // malloc may return null for size 0, which would look like exhausted memory here, so one byte is
  // requested instead.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) host_fault("mxMalloc: out of memory");
  host().blocks[block] = size;
  return block;
}

void mxFree(void* block) {
  if (block == nullptr) return;
  if (host().blocks.erase(block) == 0) host_fault("mxFree of a block not from mxMalloc");
  std::free(block);
}

}  // extern "C"

namespace standin {

void array_deleter::operator()(mxArray* array) const { mxDestroyArray(array); }

namespace {
// Arrays built by a test belong to the test, even inside a call scope.
array_ptr owned(mxArray* array) {
  // During a call the new array was registered as a temporary. Without this the scope would
  // destroy it while the returned pointer still owned it.
  host().temporaries.erase(array);
  return array_ptr(array);
}
}  // namespace

// Opens a call on the current thread, which becomes the only one allowed to print. A second scope
// is refused because the scopes would share one set of temporaries.
call_scope::call_scope() {
  if (host().in_call) host_fault("nested call");
  host().in_call = true;
  host().call_thread = std::this_thread::get_id();
  host().temporaries.clear();
}

call_scope::~call_scope() {
  while (!host().temporaries.empty()) destroy(*host().temporaries.begin());
  host().in_call = false;
}

// Clears the captured text, runs the module and collects its outputs before the scope closes,
// because closing it would destroy them. An exception from the module passes through to the test
// after its temporaries are gone.
call_result call(mex_function fn, int nlhs, const std::vector<const mxArray*>& args) {
  // Guard slots past the ones provided catch a module writing beyond them.
  const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
  const std::size_t guards = 4;
  // The address of the host record serves as a marker: it is not null and cannot equal an array.
  // It is only compared, never read through. With nlhs 2, slots 0 and 1 start as null and slots 2
  // to 5 hold the marker.
  mxArray* const guard = reinterpret_cast<mxArray*>(&host());
  std::vector<mxArray*> plhs(slots + guards, guard);
  std::fill(plhs.begin(), plhs.begin() + static_cast<std::ptrdiff_t>(slots), nullptr);
  std::vector<const mxArray*> prhs(args);

  call_result result;
  clear_printed();
  {
    call_scope scope;
    fn(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    for (std::size_t s = slots; s < plhs.size(); ++s)
      if (plhs[s] != guard) host_fault("output written past the slots the host provided");
    for (std::size_t s = 0; s < slots; ++s) {
      mxArray* output = plhs[s];
      if (output != nullptr) {
        checked(output);
        // Takes ownership away from the scope. Nothing is erased when the module returns one of
        // its inputs, a value still inside a container, or the same array in two slots, and these
        // are the cases reported.
        if (host().temporaries.erase(output) == 0) {
          if (host().misuse_aborts) host_fault("an output is not an array created by this call");
          ADD_FAILURE() << "output " << s << " is not an array created by this call";
        }
      }
      result.outputs.emplace_back(output);
    }
  }
  result.printed = printed_text();
  return result;
}

// For use inside an open call_scope: moves a temporary to the caller so that it outlives the
// scope. Outside a scope there are no temporaries, so it aborts.
array_ptr keep(mxArray* output) {
  checked(output);
  if (host().temporaries.erase(output) == 0) host_fault("keep: not a temporary of this call");
  return array_ptr(output);
}

std::string printed_text() { return host().printed; }
void clear_printed() { host().printed.clear(); }
void set_transpose_fails(bool fails) { host().transpose_fails = fails; }
int transpose_count() { return host().transposes; }
void throw_at_create(int nth) { host().creates_until_throw = nth; }
void abort_on_misuse(bool aborts) { host().misuse_aborts = aborts; }
std::size_t live_arrays() { return host().live.size(); }
std::size_t live_blocks() { return host().blocks.size(); }

array_ptr full(std::size_t m, std::size_t n, const std::vector<double>& column_major) {
  if (column_major.size() != m * n) host_fault("full: wrong number of values");
  array_ptr array = owned(mxCreateDoubleMatrix(m, n, mxREAL));
  array->real = column_major;
  return array;
}

array_ptr column(const std::vector<double>& v) { return full(v.size(), 1, v); }
array_ptr row_vector(const std::vector<double>& v) { return full(1, v.size(), v); }
array_ptr scalar(double value) { return full(1, 1, {value}); }

array_ptr complex_scalar(double real, double imaginary) {
  array_ptr array = owned(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
  array->real = {real};
  array->imaginary = {imaginary};
  return array;
}

// Builds compressed columns from elements given in any order. Values are stored as passed,
// explicit zeros included, and extra_capacity leaves unused slots so that nzmax exceeds the number
// of elements.
array_ptr sparse(std::size_t m, std::size_t n, const std::vector<stored_element>& elements,
                 std::size_t extra_capacity) {
  std::vector<stored_element> sorted(elements);
  std::sort(sorted.begin(), sorted.end(), [](const stored_element& a, const stored_element& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  // Starts from 0 x 0 and sets the size afterwards, so that a large sparse matrix does not
  // allocate m * n values.
  array_ptr array = owned(mxCreateDoubleMatrix(0, 0, mxREAL));
  array->m = m;
  array->n = n;
  array->is_sparse = true;
  std::size_t capacity = std::max<std::size_t>(sorted.size() + extra_capacity, 1);
  array->ir.assign(capacity, 0);
  array->real.assign(capacity, 0.0);
  array->jc.assign(n + 1, 0);
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    // Checked before the column count is raised, because a column beyond n would index past the
    // end of jc.
    if (sorted[k].row >= m || sorted[k].col >= n) host_fault("sparse: element outside");
    array->ir[k] = sorted[k].row;
    array->real[k] = sorted[k].value;
    ++array->jc[sorted[k].col + 1];
  }
  // Elements at (0,0), (1,0) and (1,2) of a 2 x 3 matrix give counts 0, 2, 0, 1, which the running
  // sum turns into starts 0, 2, 2, 3. The empty column 1 starts and ends at 2.
  for (std::size_t j = 0; j < n; ++j) array->jc[j + 1] += array->jc[j];
  return array;
}

array_ptr sparse_from_rows(const std::vector<std::vector<double>>& rows) {
  std::size_t n = rows.empty() ? 0 : rows[0].size();
  std::vector<stored_element> elements;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (rows[i].at(j) != 0) elements.push_back({i, j, rows[i][j]});
  return sparse(rows.size(), n, elements);
}

array_ptr char_matrix(std::size_t m, std::size_t n, const std::string& column_major) {
  if (column_major.size() != m * n) host_fault("char_matrix: wrong number of characters");
  array_ptr array = owned(mxCreateDoubleMatrix(0, 0, mxREAL));
  array->kind = mxArray::char_kind;
  array->m = m;
  array->n = n;
  array->characters = column_major;
  return array;
}

array_ptr text(const std::string& characters) {
  // MATLAB's '' is 0 x 0; any other text is a row.
  return characters.empty() ? char_matrix(0, 0, "") : char_matrix(1, characters.size(), characters);
}

array_ptr logical(std::size_t m, std::size_t n, const std::vector<bool>& column_major) {
  if (column_major.size() != m * n) host_fault("logical: wrong number of values");
  array_ptr array = owned(mxCreateDoubleMatrix(0, 0, mxREAL));
  array->kind = mxArray::logical_kind;
  array->m = m;
  array->n = n;
  // vector<bool> has no addressable elements, so the flags are copied to one byte each for
  // mxGetLogicals to point at.
  array->flags.assign(column_major.begin(), column_major.end());
  return array;
}

namespace {

template <class T>
void append_as(double value, std::vector<unsigned char>* bytes) {
  T element;
  if constexpr (std::is_integral_v<T>) {
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    const double rounded = std::round(value);
    // Integers saturate instead of wrapping: for uint8, 300 becomes 255 and -4 becomes 0, while
    // 2.5 rounds to 3. The limits are compared as doubles before the cast because casting an
    // out-of-range double is undefined. The upper test uses >= since the largest 64-bit values
    // round up when held as a double.
    element = rounded <= low    ? std::numeric_limits<T>::min()
              : rounded >= high ? std::numeric_limits<T>::max()
                                : static_cast<T>(rounded);
  } else {
    element = static_cast<T>(value);
  }
  // Stores the element in the machine's own byte layout, so the buffer from mxGetData can be read
  // as an array of the target type.
  const auto* raw = reinterpret_cast<const unsigned char*>(&element);
  bytes->insert(bytes->end(), raw, raw + sizeof(T));
}

void append_as(mxClassID to, double value, std::vector<unsigned char>* bytes) {
  switch (to) {
    case mxSINGLE_CLASS:
      return append_as<float>(value, bytes);
    case mxINT8_CLASS:
      return append_as<std::int8_t>(value, bytes);
    case mxUINT8_CLASS:
      return append_as<std::uint8_t>(value, bytes);
    case mxINT16_CLASS:
      return append_as<std::int16_t>(value, bytes);
    case mxUINT16_CLASS:
      return append_as<std::uint16_t>(value, bytes);
    case mxINT32_CLASS:
      return append_as<std::int32_t>(value, bytes);
    case mxUINT32_CLASS:
      return append_as<std::uint32_t>(value, bytes);
    case mxINT64_CLASS:
      return append_as<std::int64_t>(value, bytes);
    case mxUINT64_CLASS:
      return append_as<std::uint64_t>(value, bytes);
    default:
      host_fault("converted: not a numeric class");
  }
}

}  // namespace

// Changes the element type in place and hands the same array back. Dimensions stay as they are,
// and a sparse array turned logical also keeps ir and jc, with one flag per slot of its capacity.
array_ptr converted(array_ptr array, mxClassID to) {
  if (array->kind != mxArray::double_kind || array->is_complex)
    host_fault("converted: not a real double array");
  if (to == mxDOUBLE_CLASS) return array;
  if (to == mxLOGICAL_CLASS) {
    array->kind = mxArray::logical_kind;
    for (double value : array->real) array->flags.push_back(value != 0 ? 1 : 0);
  } else {
    if (array->is_sparse) host_fault("converted: a sparse array is double or logical");
    array->kind = mxArray::numeric_kind;
    array->numeric_class = to;
    for (double value : array->real) append_as(to, value, &array->bytes);
  }
  array->real.clear();
  return array;
}

// Only the reported number of dimensions changes. A 2 x 6 array still gives 2 and 6 from mxGetM
// and mxGetN, with 6 now standing for the product of the trailing dimensions.
array_ptr as_pages(array_ptr array) {
  if (array->is_sparse) host_fault("as_pages: a sparse array has two dimensions");
  array->dimensions = 3;
  return array;
}

array_ptr as_complex(array_ptr array) {
  if (array->kind != mxArray::double_kind) host_fault("as_complex: not a double array");
  array->is_complex = true;
  // Sized from the real part, so a sparse array gets one imaginary value per slot of its capacity.
  // The parts are nonzero, so dropping them would change the value.
  array->imaginary.assign(array->real.size(), 1.0);
  return array;
}

array_ptr structure(std::vector<std::pair<std::string, array_ptr>> fields) {
  std::vector<const char*> names;
  // These pointers refer to strings inside the fields parameter, which outlives the creation call;
  // the new struct keeps its own copies of the names.
  for (const auto& f : fields) names.push_back(f.first.c_str());
  array_ptr array = owned(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data()));
  // release() gives up the test's ownership at the moment the struct takes over, so the value has
  // a single owner. An empty pointer leaves the field null.
  for (auto& f : fields) mxSetField(array.get(), 0, f.first.c_str(), f.second.release());
  return array;
}

// Creates the fields unset, so reading one gives null until mxSetField fills it. This also allows
// structs with no elements or several.
array_ptr struct_array(std::size_t m, std::size_t n, const std::vector<std::string>& names) {
  std::vector<const char*> pointers;
  for (const auto& name : names) pointers.push_back(name.c_str());
  return owned(mxCreateStructMatrix(m, n, static_cast<int>(pointers.size()), pointers.data()));
}

array_ptr cell(std::size_t m, std::size_t n, std::vector<array_ptr> elements) {
  if (elements.size() != m * n) host_fault("cell: wrong number of elements");
  array_ptr array = owned(mxCreateCellMatrix(m, n));
  for (std::size_t k = 0; k < elements.size(); ++k)
    mxSetCell(array.get(), k, elements[k].release());
  return array;
}

array_ptr cellstr(const std::vector<std::string>& texts) {
  std::vector<array_ptr> elements;
  for (const std::string& t : texts) elements.push_back(text(t));
  return cell(texts.size(), 1, std::move(elements));
}

std::vector<std::string> cell_texts(const mxArray* a) {
  checked(a);
  if (a->kind != mxArray::cell_kind) host_fault("cell_texts: not a cell");
  std::vector<std::string> texts;
  for (const mxArray* element : a->fields) {
    // Null is tested first because checked() aborts on it with a less specific message. A 0 x 0
    // char array passes and yields an empty string.
    if (element == nullptr || checked(element)->kind != mxArray::char_kind || element->m > 1)
      host_fault("cell_texts: an element is not a character row");
    texts.push_back(element->characters);
  }
  return texts;
}

std::vector<double> values(const mxArray* a) {
  checked(a);
  // The values of a sparse array would come without positions and could include unused capacity,
  // so it is refused.
  if (a->kind != mxArray::double_kind || a->is_sparse) host_fault("values: not a full double");
  return a->real;
}

std::vector<std::string> field_names(const mxArray* a) { return checked(a)->names; }

const mxArray* field(const mxArray* a, const std::string& name) {
  checked(a);
  std::size_t f = field_position(a, name.c_str());
  if (f == a->names.size() || a->m * a->n == 0) host_fault("field: no such field");
  // Reads the first element only, whose fields occupy the first positions. The result still
  // belongs to the struct, must not be destroyed, and is null for an unset field.
  return a->fields[f];
}

}  // namespace standin
