// The small lookups the tactical AI's parts share: the isle of an entity, the square nearest to
// a point or a group, the free group of the home isle, the enemy group nearest to a group and
// the airport and harbour markers of the neutral player.
#include <cstdint>
#include <limits>
#include <strings.h>

#include "ai/ait.h"
#include "ai/tai_distance.h"
#include "ai/tai_group.h"
#include "entities/combat_math.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/alliance_players.h"
#include "game/game_state.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The ground plane is position[0] and position[2]. The grid hands back unsigned values, and they
// are passed on signed so that callers can subtract coordinates without wrapping around below
// zero.
void GridPointOf(const Entity* e, int32_t& gx, int32_t& gy) {
  uint32_t x = 0;
  uint32_t y = 0;
  Grid::world_to_grid_int(e->state->position[0], e->state->position[2], x, y);
  gx = static_cast<int32_t>(x);
  gy = static_cast<int32_t>(y);
}

// Works in 64 bits because the squares outgrow 32: differences of 50000 on both axes already give
// 5,000,000,000.
int64_t Squared(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

// Measures to the cluster's origin corner, not to its centre. The square must have a cluster; both
// callers skip squares without one before they come here.
int64_t OriginDistance(const TAISquare& square, int32_t gx, int32_t gy) {
  return Squared(static_cast<int64_t>(square.cluster->x0) - gx, static_cast<int64_t>(square.cluster->y0) - gy);
}

// Guards cluster owners, which need not name an isle, as well as the player's own index before
// either is used to index a per-isle array.
bool IsIsle(int32_t isle) { return isle >= 0 && isle < kIsleCount; }

}  // namespace

// The cluster under the entity decides when an isle owns it; otherwise every square is searched. A
// null entity, a missing grid or a point without a cluster gives kNoIsle, so callers must check
// the result before indexing with it.
int AIT::GetIsleOfEntity(Entity* entity) {
  Grid* grid = RunningWorldGrid();
  if (entity == nullptr || grid == nullptr) return kNoIsle;
  int32_t gx = 0;
  int32_t gy = 0;
  GridPointOf(entity, gx, gy);
  const GridCluster* under = grid->get_cluster(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
  if (under == nullptr) return kNoIsle;
  if (IsIsle(under->owner)) return under->owner;
  // On a cluster of no isle: the isle of the square whose cluster origin is nearest.
  int best = kNoIsle;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int isle = 0; isle < kIsleCount; ++isle) {
    for (auto& row : squares[isle]) {
      for (TAISquare& square : row) {
        // The square's cluster must itself belong to an isle, but the result is the index of the
        // table the square was found in, not that owner.
        if (square.cluster == nullptr || !IsIsle(square.cluster->owner)) continue;
        const int64_t d = OriginDistance(square, gx, gy);
        // Nothing can be nearer than zero, so the search stops here.
        if (d == 0) return isle;
        if (d < bestDistance) {
          bestDistance = d;
          best = isle;
        }
      }
    }
  }
  return best;
}

// Compares squared distances, so no root is needed. On a tie the square met first stays: from
// point (10, 10), origins (8, 8) and (12, 12) both give 8, and the earlier one is returned. The
// result is null only when no square has a cluster.
TAISquare* AIT::FindNearestSquare(int32_t gridX, int32_t gridY) {
  TAISquare* best = nullptr;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (auto& isle : squares) {
    for (auto& row : isle) {
      for (TAISquare& square : row) {
        if (square.cluster == nullptr) continue;
        const int64_t d = OriginDistance(square, gridX, gridY);
        if (d == 0) return &square;
        if (d < bestDistance) {
          bestDistance = d;
          best = &square;
        }
      }
    }
  }
  return best;
}

TAISquare* AIT::FindEntitySquare(const Entity* entity) {
  if (entity == nullptr) return nullptr;
  int32_t gx = 0;
  int32_t gy = 0;
  GridPointOf(entity, gx, gy);
  return FindNearestSquare(gx, gy);
}

// The first unit stands for the whole group, so a group whose first unit is null has no square.
TAISquare* AIT::FindGroupSquare(TAIGroup* group) { return group != nullptr ? FindEntitySquare(group->GetUnit(0)) : nullptr; }

// The player's index also serves as the number of its home isle, hence the isle check on it.
TAIGroup* AIT::FindHomeFreeGroup() {
  if (!IsIsle(playerIndex)) return nullptr;
  const TAIGroupList& home = ownGroups[playerIndex];
  for (uint16_t g = 0; g < home.Count(); ++g) {
    TAIGroup* group = home.Get(g);
    if (group != nullptr && group->status == kGroupFree19) return group;
  }
  return nullptr;
}

// Measures from the first unit, or from the group's stored origin when it has no units. The choice
// is made once per call, so distances on the two scales are never compared with each other.
TAIGroup* AIT::FindNearestEnemyGroup(TAIGroup* group) {
  if (group == nullptr) return nullptr;
  Entity* first = group->GetUnit(0);
  const bool empty = group->GetUnitCount() == 0;
  TAIGroup* best = nullptr;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (const TAIGroupList& groups : enemyGroups) {
    for (uint16_t g = 0; g < groups.Count(); ++g) {
      TAIGroup* other = groups.Get(g);
      if (other == nullptr || other == group || other->GetUnitCount() == 0) continue;
      Entity* leader = other->GetUnit(0);
      // Kept when the group is empty and the other group's leader is missing, so that such a group
      // still takes part in the comparison with a fixed distance.
      int64_t d = kMissingScaledDistance;
      if (!empty) {
        d = ScaledDistance2(first, leader);
      } else if (leader != nullptr) {
        d = Squared(static_cast<int64_t>(group->originX) - leader->state->position[0],
                    static_cast<int64_t>(group->originZ) - leader->state->position[2]);
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = other;
      }
    }
  }
  return best;
}

// Kind 2 looks for air markers and kind 3 for water markers; another kind, or a group without a
// first unit, gives null. Names are compared without regard to case.
Entity* AIT::FindNearestDockMarker(int isle, TAIGroup* group, int kind) {
  const char* name = kind == 2 ? "dc_air" : kind == 3 ? "dc_water" : nullptr;
  const Entity* first = group != nullptr ? group->GetUnit(0) : nullptr;
  if (name == nullptr || first == nullptr) return nullptr;
  Entity* best = nullptr;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  ForEachEntityOf(kNeutralPlayer, [&](Entity* marker) {
    if (marker->IsBeingDestroyed() || strcasecmp(marker->TemplateName(), name) != 0) return;
    // The isle test comes before the distance, so a nearer marker on another isle cannot win.
    if (CombatMath::IsleNumberUnder(marker) != isle) return;
    const int64_t d = Squared(static_cast<int64_t>(marker->state->position[0]) - first->state->position[0],
                              static_cast<int64_t>(marker->state->position[2]) - first->state->position[2]);
    if (d < bestDistance) {
      bestDistance = d;
      best = marker;
    }
  });
  return best;
}

// The isle is fixed at 0 here; callers that need another isle use FindNearestDockMarker.
Entity* AIT::FindDockMarker(TAIGroup* group, int kind) { return FindNearestDockMarker(0, group, kind); }

}  // namespace kvz
