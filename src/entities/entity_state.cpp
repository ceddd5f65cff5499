// The entity state record: defaults, mission names, the cargo array and the production queue.
#include "entities/entity_state.h"

#include <algorithm>

#include "base/log_manager.h"
#include "entities/bullet.h"
#include "entities/entity.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "render/const_anim.h"

namespace kvz {

namespace {
// The counter lives in a function-local static, so it is initialised on first use and can be
// reached from other static initialisers. Only NoteEntityMarkedDead changes it. Being unsigned, it
// wraps to 0 after the largest value, so compare two readings for inequality, not for order.
uint32_t& DeathMarks() {
  static uint32_t marks = 0;
  return marks;
}
}  // namespace

void NoteEntityMarkedDead() { ++DeathMarks(); }
uint32_t EntityDeathMarks() { return DeathMarks(); }

const char* const kAiOrderNames[kAiOrderCount] = {
    "No order", "Wait for contact", "Defense", "Kamikaze defense", "Spawn", "Build",
};

namespace {

// A mission name as the save files can hold it: no double quote (the reader has no escapes)
// and at most 255 characters.
int StoreName(std::string& field, std::string_view text, const char* what) {
  field.clear();
  if (text.empty()) return 0;
  // The cut counts bytes, and it comes before the replacements, which swap one character for one
  // and so keep the length within the limit.
  std::string value(text.substr(0, std::min(text.size(), kMaxEntityNameLength)));
  bool quoted = false;
  for (char& c : value) {
    if (c == '"') {
      c = '\'';
      quoted = true;
    } else if (c == '\0') {
      c = ' ';
      quoted = true;
    }
  }
  if (quoted || value.size() < text.size()) {
    LogGeneral("EntityState: %s changed to fit a save file: \"%s\"\n", what, value.c_str());
  }
  // The move comes after the log call, which still needs the characters in value.
  field = std::move(value);
  return 1;
}

// Adding and removing cargo both measure volume here, so freeCargoSpace balances only while an
// entity keeps the same template aboard. Without a template it takes no space.
int32_t CargoVolume(const Entity* entity) { return entity->unitTemplate ? entity->unitTemplate->cargoVolume : 0; }

}  // namespace

EntityState::EntityState() : serviceEnergy(Max_MaitenancePerTurn) { flags = kStateBuildingSwitch; }

EntityState::~EntityState() { FreeNodeMatrixOverrides(); }

// Resetting the pointer makes a repeated call harmless, as when the destructor runs after an
// explicit release.
void EntityState::FreeNodeMatrixOverrides() {
  delete nodeMatrixOverrides;
  nodeMatrixOverrides = nullptr;
}

int EntityState::SetName(std::string_view text) { return StoreName(name_, text, "name"); }
int EntityState::SetEventName(std::string_view text) { return StoreName(eventName_, text, "event name"); }
int EntityState::SetAiScript(std::string_view text) { return StoreName(aiScript_, text, "ai script"); }

// Returns 1 when the entity is taken aboard and 0 when it is refused. Free space is not tested
// here, so freeCargoSpace can drop below zero unless the caller checks first.
int EntityState::AddCargo(EntityID id) {
  Entity* entity = GetEntityTable().FindEntity(id);
  if (entity == nullptr || self == nullptr || entity == self) return 0;
  // The same entity twice would leave a stale entry and take its volume twice.
  if (std::find(cargo.begin(), cargo.end(), entity) != cargo.end()) {
    LogGeneral("EntityState::AddCargo: 0x%08x is carried already\n", id);
    return 0;
  }
  entity->SetPosition(position[0], position[2], position[1], false, false);
  entity->state->arcWord = 15;
  entity->SetFloatPosition(floatPosition);
  cargo.push_back(entity);
  // This back link must agree with the cargo array; RemoveCargo resets it to kNoEntity.
  entity->state->transpId = entityId;
  freeCargoSpace -= CargoVolume(entity);
  if (entity->UnitTypeOf() == kAirUnit) {
    entity->ShowJets(false);
    entity->ShowLandingGear(false);
  }
  return 1;
}

// Returns how many entities are still carried, so 0 also results when the last one leaves. The
// last element fills the gap, which means cargo order and indices may change.
int EntityState::RemoveCargo(EntityID id) {
  Entity* entity = GetEntityTable().FindEntity(id);
  if (entity == nullptr || cargo.empty()) return 0;
  auto it = std::find(cargo.begin(), cargo.end(), entity);
  if (it != cargo.end()) {
    entity->state->transpId = kNoEntity;
    *it = cargo.back();
    cargo.pop_back();
    freeCargoSpace += CargoVolume(entity);
  }
  return static_cast<int>(cargo.size());
}

EntityID EntityState::GetCargoId(int32_t index) const {
  // The unsigned cast turns a negative index into a huge one, so a single comparison rejects both
  // ends.
  if (static_cast<uint32_t>(index) >= cargo.size()) return kNoEntity;
  return cargo[static_cast<size_t>(index)]->state->entityId;
}

// Works from the pointer instead of an id lookup and leaves transpId alone. The entity must still
// be readable, because its template supplies the volume.
void EntityState::DropCargoPointer(const Entity* entity) {
  // The index advances only when nothing was removed, since a removal puts the former last
  // element, not yet examined, into slot i.
  for (size_t i = 0; i < cargo.size();) {
    if (cargo[i] == entity) {
      freeCargoSpace += CargoVolume(entity);
      cargo[i] = cargo.back();
      cargo.pop_back();
    } else {
      ++i;
    }
  }
}

// Only the last entry can be merged with, which preserves build order. If the entry maximum were
// 10, adding 7 to a last entry of 8 gives a sum of 15: that entry becomes 10 and the remaining 5
// go into a new one.
void EntityState::AddProductionOrder(UnitTemplate* unitTemplate, int32_t count) {
  if (count <= 0) return;
  if (!productionQueue.empty() && productionQueue.back().unitTemplate == unitTemplate) {
    ProductionOrder& last = productionQueue.back();
    int32_t sum = last.count + count;
    if (sum <= kProductionEntryMax) {
      last.count = sum;
      return;
    }
    count = sum - kProductionEntryMax;
    last.count = kProductionEntryMax;
  }
  while (count > 0) {
    int32_t entry = std::min(count, kProductionEntryMax);
    productionQueue.push_back({unitTemplate, entry});
    count -= entry;
  }
}

// Takes one unit off the entry; the entry itself goes only when its count reaches zero, and only
// then can a refund happen.
void EntityState::RemoveProductionOrder(int32_t index, bool refund) {
  if (index < 0 || index >= static_cast<int32_t>(productionQueue.size())) return;
  ProductionOrder& entry = productionQueue[static_cast<size_t>(index)];
  if (--entry.count > 0) return;
  // creationResources belongs to the front entry, so removing a later one neither refunds nor
  // clears it.
  if (index == 0) {
    if (refund) {
      if (PlayerRecord* record = GetGameState().Player(owner)) {
        record->stocks[kResourceIron] += creationResources[kCreationFifth];
        record->stocks[kResourceSteel] += creationResources[kCreationSteel];
        record->stocks[kResourceHighSteel] += creationResources[kCreationHighSteel];
      }
    }
    // Cleared with or without a refund, so the order that moves to the front does not inherit
    // these amounts.
    std::fill(std::begin(creationResources), std::end(creationResources), 0.0f);
  }
  productionQueue.erase(productionQueue.begin() + index);
}

}  // namespace kvz
