// The number of heap allocations the benchmark program made so far (every operator new is
// counted, see units_bench.cpp): a benchmark reads it before and after a call to show that the
// call allocates nothing. The bytes held and their peak show what a call needs at most.
#pragma once

namespace kvz::bench {

long HeapAllocationCount();
// The bytes the program holds through operator new now, the most it held since the last
// ResetHeapPeak, and that reset (to what it holds now).
long HeapLiveBytes();
long HeapPeakBytes();
void ResetHeapPeak();

}  // namespace kvz::bench
