// Writes the demo game folder: everything the engine reads, generated, so that the game runs
// without the original data.
#include <cstdio>
#include <string>

#include "datakit/datakit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  if (!kvz::datakit::WriteGameFile(root, "data\\game\\GameConstants.def", "# demo constants\n")) return 1;
  std::printf("mkdemo: demo game folder written to %s\n", root.c_str());
  return 0;
}
