// The count of every heap allocation of the benchmark program (operator new is replaced in
// units_bench.cpp); a benchmark reads it before and after the call it measures.
#pragma once

#include <atomic>

extern std::atomic<long> heapAllocations;
