// Writes the demo game folder: everything the engine reads, generated, so that the game runs
// without the original data.
#include <cstdio>
#include <string>

#include "datakit/datakit.h"
#include "datakit/text_writer.h"

namespace {

// What start-up reads before the menu: the game constants and the English texts. The save
// folders are made by the game itself.
bool WriteStartupFiles(const std::string& root) {
  if (!kvz::datakit::WriteGameFile(root, "data\\game\\GameConstants.def", "# demo constants\n")) return false;
  kvz::datakit::TextFileWriter texts;
  texts.Add("demo_title", "Korvane demo")
      .Add("demo_loading", "Loading...")
      .Add("demo_quit", "Press Escape to leave");
  return texts.WriteTo(root, "data\\texts\\demo.eng");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  if (!WriteStartupFiles(root)) return 1;
  std::printf("mkdemo: demo game folder written to %s\n", root.c_str());
  return 0;
}
