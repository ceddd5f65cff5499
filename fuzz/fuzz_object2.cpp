// Fuzz target of the object2 loader: the input is a player's object file; every object block is
// created from a small code-made template set (units, buildings with their construction keys and
// the headquarters with its drone keys), loaded through LoadKey and the placement commands,
// written again and finally deleted. The same file is then read whole by LoadObjects (player
// block, placement modes, fresh mark). The first byte picks the player, refill and the mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/def_reader.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/object_block.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/object_files.h"
#include "net/game_server.h"
#include "mission_quiet.h"
#include "platform/sys.h"
#include "scratch_file.h"

namespace {

void MakeTemplates() {
  struct Row {
    const char* name;
    const char* className;
    int32_t category;
  };
  static constexpr Row kRows[] = {
      {"tank", "UnitNashorn", kvz::kCategoryUnit},       {"dogster", "UnitDogster", kvz::kCategoryUnit},
      {"plane", "UnitCrux", kvz::kCategoryUnit},         {"hq", "BHQEconomyMode", kvz::kCategoryBuilding},
      {"tube", "BTubeCenter", kvz::kCategoryBuilding},   {"crate", "AttackableObject", kvz::kCategoryObject},
      {"plant", "BPowerPlant", kvz::kCategoryBuilding},  {"hqmil", "BHQMilitary", kvz::kCategoryBuilding},
      {"creator", "UnitCreator", kvz::kCategoryUnit},    {"ground", "AttackableObject", kvz::kCategoryObject},
      {"rocket", "UnitRocket", kvz::kCategoryUnit},      {"orca", "UnitOrca", kvz::kCategoryUnit},
      {"klaywor", "UnitKlaywor", kvz::kCategoryUnit},
  };
  for (const Row& row : kRows) {
    kvz::UnitTemplate* t = kvz::AddTemplate(row.category, row.name, std::string("data\\") + row.name);
    t->className = row.className;
    t->typeCode = kvz::GetTypeCodeByClassName(row.className);
    t->loadState = kvz::kTemplateLoaded;
    t->health = 100;
    t->cargoSpace = 50;
    t->cargoVolume = 10;
    t->upgrades.Add(kvz::kParamHealth, 2, 150);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static bool ready = [] {
    kvz::GetGameState().AllocatePlayerTable();
    kvz::fuzz::InstallQuietServices();
    kvz::InstallObjectFiles();
    MakeTemplates();
    return true;
  }();
  (void)ready;
  int player = data[0] % kvz::kPlayerCount;
  kvz::DefReader reader;
  reader.SetObjectGrammar();
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (reader.LoadText(text) == 0 && reader.Validate() == 0) {
    std::string file;
    for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
      kvz::Entity* entity = kvz::LoadObjectBlock(*reader.GetBlock(b), player, (data[0] & 0x80) != 0);
      if (entity == nullptr) continue;
      if (entity->state->health > entity->state->maxHealth && entity->state->maxHealth >= 0) std::abort();
      entity->WriteObjectBlock(&file);
    }
    // What was written is read again without error.
    kvz::DefReader again;
    again.SetObjectGrammar();
    if (!file.empty() && again.LoadText(file) != 0) std::abort();
  }
  kvz::DeleteAllEntities();
  for (int p = 0; p < kvz::kPlayerCount; ++p) kvz::GetGameState().Player(p)->nextEntitySerial = 1;

  // The whole file as the mission loader reads it, with a "ground" marker of player 11 for the
  // arrivals of mode 2.
  static const kvz::fuzz::ScratchFile file("kvz-fuzz-object2", "player.p00");
  if (!kvz::platform::WriteFileAtomic(file.path(), text)) std::abort();
  if (kvz::Entity* marker = kvz::CreateUnit("ground", 11)) {
    kvz::InitUnit(marker);
    marker->RecalculateParameters();
    marker->RestoreFull();
  }
  const int mode = (data[0] >> 4) % 3;
  if (kvz::LoadObjects(file.path().c_str(), player, 0.5f, (data[0] & 0x80) != 0, mode, (data[0] & 0x40) != 0) != 0) {
    std::abort();
  }
  for (int p = 0; p < kvz::kPlayerCount; ++p) {
    for (kvz::Entity* e = kvz::GetGameState().Player(p)->entityList; e; e = e->nextOfOwner) {
      if (e->state->health > e->state->maxHealth && e->state->maxHealth >= 0) std::abort();
    }
  }
  kvz::DeleteAllEntities();
  for (int p = 0; p < kvz::kPlayerCount; ++p) kvz::GetGameState().Player(p)->nextEntitySerial = 1;
  return 0;
}
