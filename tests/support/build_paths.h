// Where this build and its sources lie, for the tests that run the built programs, read the
// sources or write pictures. The values come from one source that the build generates
// (build_paths.cpp in the build folder), so that every test source compiles the same in any build
// folder and clone, and a second clone's build finds the tests in the compiler cache.
#pragma once

namespace kvz::test {

extern const char* const kBinaryDir;      // the build folder, where the programs lie
extern const char* const kSourceDir;      // the source tree
extern const char* const kTestOutputDir;  // the build folder's test-output/, for pictures

}  // namespace kvz::test
