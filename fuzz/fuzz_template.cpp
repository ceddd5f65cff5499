// Fuzz target of the template parser: the input is a template's definition file, read with the
// unit-type grammar and applied to a template the way a first look-up parses it (the first byte
// chooses the category and whether resources are loaded).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/def_reader.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int32_t category = data[0] % kvz::kTemplateCategoryCount;
  bool loadResources = (data[0] & 0x80) != 0;
  kvz::UnitTemplate* t = kvz::AddTemplate(category, "fuzz", "data\\fuzz");
  kvz::DefReader reader;
  reader.SetUnitTypeGrammar();
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  int loaded = reader.LoadText(text);
  bool parsed = kvz::ParseTemplateDefinition(*t, reader, loaded, "data\\fuzz\\def", loadResources);
  if (parsed != (t->loadState != kvz::kTemplateFailed)) std::abort();
  if (parsed && t->selectionSamples.count > kvz::kSampleListMax) std::abort();
  if (parsed && (t->tintCount < 0 || t->tintCount > kvz::kTreeTintMax)) std::abort();
  if (parsed) {
    // A second parse for resources, as a later look-up asks for it, and the unloading.
    kvz::ParseTemplateDefinition(*t, reader, 0, "data\\fuzz\\def", true);
    t->Unload();
  }
  kvz::DeleteAllTemplates();
  return 0;
}
