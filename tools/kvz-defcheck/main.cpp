// kvz-defcheck GRAMMAR FILE: checks a definition file against one of the game's grammars and
// prints "ok" or the reader's error text.
#include <cstdio>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader_check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GRAMMAR FILE\ngrammars:", argc > 0 ? argv[0] : "kvz-defcheck");
    for (const kvz::DefGrammar* g : kvz::AllDefGrammars()) std::fprintf(stderr, " %s", g->Name().c_str());
    std::fprintf(stderr, "\n");
    return kvz::kDefCheckUsage;
  }
  std::string output;
  int result = kvz::DefCheckFile(argv[1], argv[2], output);
  std::fprintf(result == kvz::kDefCheckUsage ? stderr : stdout, "%s\n", output.c_str());
  return result;
}
