// Faults at known lines; see crash_faults.h.
#include "app/crash_faults.h"

#include <cstdint>
#include <cstdlib>

namespace kvz::test {

// An address in the first page, which is never mapped. It is read through a volatile, so the
// compiler cannot see it, and it is not null, so the undefined-behaviour checks let the store
// happen and fault as it would in the program.
int* volatile g_nowhere = reinterpret_cast<int*>(uintptr_t{16});

const int kNowhereWriteLine = __LINE__ + 2;
void WriteToNowhere() {
  *g_nowhere = 1;
}

const int kAbortLine = __LINE__ + 2;
void AbortHere() {
  std::abort();
}

}  // namespace kvz::test
