// Functions that fault at known source lines, for the crash tests (compiled with line tables).
#pragma once

namespace kvz::test {

// The lines of the faulting statements.
extern const int kNullWriteLine;
extern const int kAbortLine;

// Writes through a null pointer (SIGSEGV).
void WriteThroughNull();
// Calls abort (SIGABRT raised inside the C library).
void AbortHere();

}  // namespace kvz::test
