// A demo folder as mkdemo writes it, for the tests that need one as their fixture: a copy of the
// one mkdemo wrote once for this build (tests/support/demo_folder.sh).
#pragma once

#include <cstdlib>
#include <string>
#include "support/build_paths.h"

namespace kvz::test {

// Writes the demo into `dir` (made when missing); the status of the shell, 0 when it is there.
inline int MakeDemoFolder(const std::string& dir) {
  const std::string command = std::string("bash '") + kvz::test::kSourceDir + "/tests/support/demo_folder.sh' '" +
                              kvz::test::kBinaryDir + "/mkdemo' '" + dir + "' > /dev/null";
  return std::system(command.c_str());
}

}  // namespace kvz::test
