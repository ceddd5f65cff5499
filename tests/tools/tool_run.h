// Runs one of the command-line tools built beside the tests and collects its exit code and
// standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include "support/build_paths.h"

namespace kvz::test {

struct ToolRun {
  int exitCode = -1;
  std::string out;
};

// `tool` is the executable's name in the build folder; its standard error is dropped, or with
// `withErrors` collected after its output. With a folder the tool runs in it (a game folder).
inline ToolRun RunTool(const std::string& tool, const std::string& arguments, const std::string& folder = "",
                       bool withErrors = false) {
  ToolRun r;
  const std::string place = folder.empty() ? std::string() : "cd '" + folder + "' && ";
  const std::string command = place + std::string(kvz::test::kBinaryDir) + "/" + tool + " " + arguments +
                              (withErrors ? " 2>&1" : " 2>/dev/null");
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
  const int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace kvz::test
