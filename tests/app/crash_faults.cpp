// Faults at known lines; see crash_faults.h.
#include "app/crash_faults.h"

#include <cstdlib>

namespace kvz::test {

// The pointer is read through a volatile, so the compiler cannot see that it is null.
int* volatile g_nowhere = nullptr;

const int kNullWriteLine = __LINE__ + 2;
void WriteThroughNull() {
  *g_nowhere = 1;
}

const int kAbortLine = __LINE__ + 2;
void AbortHere() {
  std::abort();
}

}  // namespace kvz::test
