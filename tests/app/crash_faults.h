// Functions that fault at known source lines, for the crash tests (compiled with line tables).
#pragma once

namespace kvz::test {

// The lines of the faulting statements.
extern const int kNowhereWriteLine;
extern const int kAbortLine;

// Writes to an address that is never mapped (SIGSEGV).
void WriteToNowhere();
// Calls abort (SIGABRT raised inside the C library).
void AbortHere();

}  // namespace kvz::test
