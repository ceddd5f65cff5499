// Fuzz target of the definition-file reader: the first byte picks one of the thirteen grammars,
// the rest is parsed, validated and walked the way loaders walk it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/def_grammars.h"
#include "base/def_reader.h"

namespace {

// Reads every field a loader could read, so stray pointers or bad lengths show up under ASan.
uint32_t Walk(kvz::DefBlock& block, int depth) {
  uint32_t sum = static_cast<uint32_t>(block.KeywordIndex());
  if (depth > kvz::DefReader::kMaxNesting) std::abort();
  for (int32_t i = 0; i < block.paramCount; ++i) {
    const kvz::DefToken& t = block.Param(i);
    sum += t.bits + t.length + static_cast<uint32_t>(t.Text().size());
  }
  for (int32_t i = 0; i < block.ChildCount(); ++i) {
    kvz::DefNode* child = block.Child(i);
    for (int32_t p = 0; p <= child->paramCount; ++p) sum += child->Param(p).length;
    if (kvz::DefBlock* nested = child->AsBlock()) sum += Walk(*nested, depth + 1);
    kvz::DefCommand* found = block.FindNextCommand(child->KeywordIndex());
    if (child->IsCommand() && !found) std::abort();  // a command is always found by its own index
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& grammars = kvz::AllDefGrammars();
  kvz::DefReader reader;
  reader.SetGrammar(*grammars[data[0] % grammars.size()]);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  int loaded = reader.LoadText(text);
  volatile uint32_t sink = 0;
  if (loaded == 0) {
    reader.Validate();
    for (int32_t b = 0; b < reader.GetBlockCount(); ++b) sink = sink + Walk(*reader.GetBlock(b), 1);
  } else if (reader.GetErrorText()[0] == '\0') {
    std::abort();  // every failure explains itself
  }
  sink = sink + static_cast<uint32_t>(std::string_view(reader.GetErrorText()).size());
  reader.Clear();
  return 0;
}
