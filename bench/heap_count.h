// The number of heap allocations the benchmark program made so far (every operator new is
// counted, see units_bench.cpp): a benchmark reads it before and after a call to show that the
// call allocates nothing.
#pragma once

namespace kvz::bench {

long HeapAllocationCount();

}  // namespace kvz::bench
