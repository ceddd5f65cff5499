// The check behind the kvz-defcheck tool.
#include "base/def_reader_check.h"

#include <cstdio>
#include <filesystem>

#include "base/def_grammars.h"
#include "base/def_reader.h"

namespace kvz {

// Takes one file through grammar lookup, reading, then parsing and validation; the first step to
// fail sets both message and return code. An unknown grammar name is reported before the disk is
// touched.
int DefCheckFile(std::string_view grammarName, const std::string& hostPath, std::string& output) {
  const DefGrammar* grammar = FindDefGrammar(grammarName);
  if (!grammar) {
    output = "unknown grammar \"" + std::string(grammarName) + "\"; one of:";
    for (const DefGrammar* g : AllDefGrammars()) output += " " + g->Name();
    return kDefCheckUsage;
  }
  std::error_code ec;
  std::string text;
  // With `ec` passed, a missing path gives false instead of throwing; a directory is refused here
  // too.
  bool read = std::filesystem::is_regular_file(hostPath, ec);
  if (read) {
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    read = file != nullptr;
    if (file) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      // fread returns 0 at the end and on an error alike; ferror keeps a partly read file from
      // being parsed.
      read = std::ferror(file) == 0;
      std::fclose(file);
    }
  }
  if (!read) {
    // The reader's own words for a file it cannot read.
    output = "File doesn't exist: " + hostPath;
    return kDefCheckFailed;
  }
  DefReader reader;
  reader.SetGrammar(*grammar);
  // Validate runs only after a load that returned 0.
  if (reader.LoadText(text) != 0 || reader.Validate() != 0) {
    output = reader.GetErrorText();
    return kDefCheckFailed;
  }
  output = "ok";
  return kDefCheckOk;
}

}  // namespace kvz
