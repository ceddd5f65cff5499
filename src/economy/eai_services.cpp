// The economic AI's makers, installed by the program, and the slot's look-up of its producer.
#include "economy/eai_services.h"

#include "ai/ai_services.h"
#include "entities/entity_table.h"

namespace kvz {
namespace {

struct KeyRow {
  int32_t typeCode;
  bool upgrades;
};
// The key buildings in type-code order; those with upgrades take four slots.
constexpr KeyRow kKeyRows[] = {{48, true},  {49, true},  {50, false}, {51, false}, {52, false},
                               {53, false}, {54, false}, {55, true},  {56, true},  {57, true},
                               {58, false}, {59, false}, {60, false}, {61, true},  {62, false},
                               {63, false}, {64, false}, {65, false}, {66, false}};

}  // namespace

Entity* ProducerSlot::Building() const {
  return producer == kNoEntity ? nullptr : GetEntityTable().FindEntity(producer);
}

int KeyItemSlot(int32_t typeCode, int32_t kind) {
  int slot = 0;
  for (const KeyRow& row : kKeyRows) {
    if (row.typeCode == typeCode) {
      if (kind == 2 || kind == 3) return slot;
      if (row.upgrades && kind >= 5 && kind <= 7) return slot + kind - 4;
      return -1;
    }
    slot += row.upgrades ? 4 : 1;
  }
  return -1;
}

std::unique_ptr<EAIPlan> MakeEAIPlan() { return ComputerPlayers().MakeEaiPlan(); }

std::unique_ptr<TubePathfinder> MakeTubePathfinder() { return ComputerPlayers().MakeTubePathfinder(); }

}  // namespace kvz
