// The AI trace's dump of a computer player's knowledge and its lines of game server calls: see
// tai_trace_dump.h.
#include "ai/tai_trace_dump.h"

#include <cstdio>
#include <string>

#include "ai/ait.h"
#include "ai/tai_building.h"
#include "ai/tai_trace.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "units/fr_path.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// The world offsets of one cell step in each of the eight path directions.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepZ[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Gives the ids as " 0x1a 0x2b", each with its own leading space, so callers put %s right behind
// the word units; a null or empty list gives an empty string.
std::string UnitIds(const TAIUnitList* units) {
  std::string text;
  if (units == nullptr) return text;
  char id[16];
  for (uint16_t i = 0; i < units->count(); ++i) {
    const EntityID e = units->get_id(i);
    if (e == 0) continue;  // an emptied slot
    std::snprintf(id, sizeof id, " 0x%x", e);
    text += id;
  }
  return text;
}

// A move or attack counts as the AI's only while TaiTracePlayer holds an index of 0 or more, so
// the same calls made at other times print nothing.
bool Tracing() { return TaiTraceOn() && TaiTracePlayer() >= 0; }

}  // namespace

// The player comes from ai.playerIndex, so the dump needs no TaiTracePlayerScope and tests only
// for a sink.
void DumpAiTrace(const AIT& ai, const char* when) {
  if (!TaiTraceOn()) return;
  const int p = ai.playerIndex;
  std::string statuses;
  for (int isle = 0; isle < kIsleCount; ++isle) statuses += " " + std::to_string(ai.isleStatus[isle]);
  TaiTrace("tai %d %s isles%s", p, when, statuses.c_str());
  for (int isle = 0; isle < kIsleCount; ++isle) {
    const TAIGroupList& own = ai.ownGroups[isle];
    for (uint16_t i = 0; i < own.Count(); ++i) {
      const TAIGroup* g = own.Get(i);
      if (g == nullptr) continue;
      TaiTrace("tai %d %s group %u isle %d status %d saved %d kind %d fight %d units%s", p, when, g->id, isle,
               g->status, g->savedStatus, static_cast<int>(g->kind()), g->fightMode, UnitIds(g->units.get()).c_str());
    }
    const TAIGroupList& enemy = ai.enemyGroups[isle];
    for (uint16_t i = 0; i < enemy.Count(); ++i) {
      const TAIGroup* g = enemy.Get(i);
      if (g == nullptr) continue;
      TaiTrace("tai %d %s enemy %u isle %d status %d sight %u units%s", p, when, g->id, isle, g->status,
               (g->flags & TAIGroup::kSightMask) >> TAIGroup::kSightShift, UnitIds(g->units.get()).c_str());
    }
    const struct {
      const TAIBuildingList& list;
      const char* side;
    } buildings[] = {{ai.ownBuildings[isle], "own"}, {ai.enemyBuildings[isle], "enemy"}};
    // Both sides share one loop, own buildings first; the lists are held by reference, so none is
    // copied for the dump.
    for (const auto& [list, side] : buildings) {
      for (uint16_t i = 0; i < list.count(); ++i) {
        if (const TAIBuilding* b = list.Get(i)) TaiTrace("tai %d %s building %d %s 0x%x", p, when, isle, side, b->entityId);
      }
    }
  }
}

void TraceAiMove(const Entity& unit, const FRPath* path) {
  if (!Tracing()) return;
  // The route is replayed from the unit's own position; without a path, or for an entity that is
  // no UnitBase, these start values are printed unchanged.
  int64_t x = unit.state->position[0], z = unit.state->position[2];
  const auto* base = dynamic_cast<const UnitBase*>(&unit);
  if (path != nullptr && base != nullptr) {
    const int64_t pitch = base->GetMoveGridPitch();
    const int steps = path->PlayableStepCount();
    for (int i = 0; i < steps; ++i) {
      if (path->GetKindAt(i) == FRPath::kStepStop) break;  // intercepted: the move ends there
      // Steps of other kinds add no distance to the end point.
      if (path->GetKindAt(i) != FRPath::kStepRun) continue;
      // A run moves its count times the grid pitch along its direction. With a pitch of 100, three
      // steps in direction 1 and two in direction 2 take (1000, 1000) to (1300, 1500).
      const uint32_t d = path->GetDirectionAt(i) & 7;
      x += kStepX[d] * pitch * path->GetCountAt(i);
      z += kStepZ[d] * pitch * path->GetCountAt(i);
    }
  }
  TaiTrace("tai %d move 0x%x %lld %lld", TaiTracePlayer(), unit.Id(), static_cast<long long>(x),
           static_cast<long long>(z));
}

void TraceAiAttack(const Entity& attacker, const Entity* target) {
  // An attack without a target prints id 0, so the line keeps both of its id fields.
  if (Tracing()) TaiTrace("tai %d attack 0x%x 0x%x", TaiTracePlayer(), attacker.Id(), target ? target->Id() : 0u);
}

void TraceAiGoInside(const Entity& entity, EntityID target) {
  if (Tracing()) TaiTrace("tai %d goinside 0x%x 0x%x", TaiTracePlayer(), entity.Id(), target);
}

void TraceAiSendOut(const Entity& container, EntityID cargo) {
  if (Tracing()) TaiTrace("tai %d sendout 0x%x 0x%x", TaiTracePlayer(), container.Id(), cargo);
}

void TraceAiTransfer(const Entity& cargo, const Entity& destination, const Entity& source) {
  if (Tracing()) {
    TaiTrace("tai %d transfer 0x%x 0x%x 0x%x", TaiTracePlayer(), cargo.Id(), destination.Id(), source.Id());
  }
}

}  // namespace kvz
