// The combat values of an entity as the combat arithmetic reads them: attack, armour, explosion
// and inaccuracy values with the bonus of commanders nearby, and the line of fire between two
// points.
#include <algorithm>
#include <bit>
#include <cmath>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The tiles a commander may stand on to lend its bonus lie from 151 units before to 215 units
// after the entity on each axis.
constexpr int32_t kBonusReachBefore = 151;
constexpr int32_t kBonusReachAfter = 215;

int32_t TileIndex(int32_t coordinate) {
  return std::clamp<int32_t>((coordinate + 65536) / 64, 0, kGridTilesPerSide - 1);
}

// trunc((bonus x (factor - 1) + 1) x value).
int32_t WithBonus(float bonus, float factor, int32_t value) {
  return static_cast<int32_t>((bonus * (factor - 1.0f) + 1.0f) * static_cast<float>(value));
}

// Below a quarter of its health an entity attacks at half strength (at least 1).
int32_t Weakened(const EntityState& s, int32_t strength) {
  if (s.maxHealth > 0 && static_cast<float>(s.health) / static_cast<float>(s.maxHealth) < 0.25f && strength > 0) {
    strength = std::max(strength >> 1, 1);
  }
  return strength;
}

// v x C / (C + bonus x (1 - C)), the factor formed first so that no bonus leaves v exactly.
int32_t InaccuracyWithBonus(int32_t value, int32_t level, float bonus, float c) {
  const float v = static_cast<float>(std::max(0, value - 8 * level));
  return static_cast<int32_t>(v * (c / (c + bonus * (1.0f - c))));
}

bool IsBunkerOrCarrier(const Entity* transport) {
  return transport && (transport->TypeCode() == kTypePillbox || transport->TypeCode() == kTypeDogster);
}

}  // namespace

UnitCombatFields* Entity::GetUnitCombatFields() { return nullptr; }
TargetPos* Entity::GetTargetPos() { return nullptr; }

namespace {
thread_local CommanderBonusMemo* g_innermostMemo = nullptr;
}  // namespace

CommanderBonusMemo::CommanderBonusMemo() : outer_(g_innermostMemo) { g_innermostMemo = this; }

CommanderBonusMemo::~CommanderBonusMemo() { g_innermostMemo = outer_; }

CommanderBonusMemo* CommanderBonusMemo::Current() { return g_innermostMemo; }

const float* CommanderBonusMemo::Find(const Entity* e) const {
  // A step asks a few entities (the unit, its targets, the enemies and its group): a walk of
  // the short list is quicker than a hash.
  for (int i = 0; i < count_; ++i) {
    if (kept_[static_cast<size_t>(i)].first == e) return &kept_[static_cast<size_t>(i)].second;
  }
  return nullptr;
}

void CommanderBonusMemo::Keep(const Entity* e, float bonus) {
  if (count_ < kCapacity) kept_[static_cast<size_t>(count_++)] = {e, bonus};
}

float Entity::GetCommanderBonus() {
  CommanderBonusMemo* memo = CommanderBonusMemo::Current();
  if (memo != nullptr) {
    if (const float* kept = memo->Find(this)) return *kept;
  }
  const float bonus = CommanderBonusFromTiles();
  if (memo != nullptr) memo->Keep(this, bonus);
  return bonus;
}

// The bonus counts every commander within its working distance of the entity, from the world
// as it is: every computer of a game comes to the same values, whatever its player looks at.
float Entity::CommanderBonusFromTiles() {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return 0.0f;
  const int32_t x = state->position[0];
  const int32_t z = state->position[2];
  const float here[3] = {static_cast<float>(x), static_cast<float>(state->position[1]), static_cast<float>(z)};
  float commander = 0.0f;
  float general = 0.0f;
  const int32_t lastColumn = TileIndex(x + kBonusReachAfter);
  const int32_t firstRow = TileIndex(z - kBonusReachBefore), lastRow = TileIndex(z + kBonusReachAfter);
  for (int32_t tx = TileIndex(x - kBonusReachBefore); tx <= lastColumn; ++tx) {
    // A column of tiles crosses a cluster's 8 rows at a time: the cluster's mark of the tiles
    // holding entities (bit row * 8 + column) gives the column's tiles to look at, row by row.
    for (int32_t tz = firstRow; tz <= lastRow; tz = (tz | 7) + 1) {
      const GridCluster* cluster = grid->get_cluster(static_cast<uint32_t>(tx * 8), static_cast<uint32_t>(tz * 8));
      if (cluster == nullptr || !cluster->tiles) continue;
      const int top = (std::min(lastRow, tz | 7) & 7) * 8 + 7;
      const uint64_t rows = (~uint64_t{0} << ((tz & 7) * 8)) & (top == 63 ? ~uint64_t{0} : (uint64_t{1} << (top + 1)) - 1);
      for (uint64_t held = cluster->entity_tiles & rows & (uint64_t{0x0101010101010101} << (tx & 7)); held != 0;
           held &= held - 1) {
        const int tile = std::countr_zero(held);
        for (Entity* e : cluster->tiles[static_cast<size_t>(tile)].entities) {
          // The type first: it is read from the template, which few entities share, while the
          // destruction clock sits in each entity's own state.
          const int32_t type = e->TypeCode();
          if (type != kTypeCommander && type != kTypeGeneralHarkon) continue;
          if (e->IsBeingDestroyed()) continue;
          if (type == kTypeCommander) {
            const float m = e->FootprintDistance(here, true) / Commander_WorkDistance;
            if (m < 1.0f) commander = std::max(commander, std::sqrt(1.0f - m));
          } else if (type == kTypeGeneralHarkon) {
            const float m = e->FootprintDistance(here, true) / Harkon_WorkDistance;
            if (m < 1.0f) general = std::sqrt(1.0f - m) * Harkon_Bonus;
          }
        }
      }
    }
  }
  return commander + general;
}

int32_t Entity::GetAttackStrengthPlain(int32_t kind) {
  if (kind < 0 || kind >= kUnitTypeCount) return 0;
  return Weakened(*state, WithBonus(GetCommanderBonus(), Commander_AttackBonus, state->attack[kind]));
}

int32_t Entity::GetAttackStrength(int32_t kind, const UnitTemplate* target) {
  if (kind < 0 || kind >= kUnitTypeCount) return 0;
  return GetAttackStrengthWithBonus(kind, target, GetCommanderBonus());
}

int32_t Entity::GetAttackStrengthWithBonus(int32_t kind, const UnitTemplate* target, float commanderBonus) {
  if (kind < 0 || kind >= kUnitTypeCount) return 0;
  int32_t s = WithBonus(commanderBonus, Commander_AttackBonus, state->attack[kind]);
  if (target != nullptr && unitTemplate != nullptr) {
    if (IsInfantryTypeCode(target->typeCode)) {
      s = static_cast<int32_t>(static_cast<float>(s) * unitTemplate->infantryBonus);
    } else if (target->typeCode == kTypeExterminator && kind == target->unitType) {
      s = static_cast<int32_t>(static_cast<float>(s) * unitTemplate->exterminatorBonus);
    }
  }
  return Weakened(*state, s);
}

int32_t Entity::GetAttackValueVs(const UnitTemplate* target) {
  return target ? GetAttackStrength(target->unitType, target) : 0;
}

int32_t Entity::GetBaseArmour() {
  return WithBonus(GetCommanderBonus(), Commander_DefenseBonus, state->armorBase);
}

int32_t Entity::GetArmourValue(int32_t side) const {
  switch (side) {
    case 0:
      return state->armorFront;
    case 1:
      return state->armorSide;
    case 2:
      return state->armorBack;
    case 3:
      return state->armorTop;
    default:
      return 0;
  }
}

int32_t Entity::GetExplosionValue(int32_t kind) const {
  if (kind >= 0 && kind < kUnitTypeCount) return state->explosion[kind];
  return kind == kUnitTypeCount ? state->explosionRange : 0;
}

int32_t Entity::GetInaccuracyProbability() {
  return InaccuracyWithBonus(state->inaccProb, state->level, GetCommanderBonus(), Commander_InaccProbBonus);
}

int32_t Entity::GetInaccuracyRange() {
  return InaccuracyWithBonus(state->inaccRange, state->level, GetCommanderBonus(), Commander_InaccRangeBonus);
}

// ---------------------------------------------------------------- line of fire

bool Entity::HasLineOfFire(const float from[3], const float to[3], Entity* shooter, Entity* target) {
  return HasLineOfFireIgnoring(from, to, shooter, target, nullptr);
}

namespace {
thread_local LineOfFireMemo* g_innermostLines = nullptr;

bool SamePoint(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
}  // namespace

LineOfFireMemo::LineOfFireMemo() : outer_(g_innermostLines) { g_innermostLines = this; }

LineOfFireMemo::~LineOfFireMemo() { g_innermostLines = outer_; }

LineOfFireMemo* LineOfFireMemo::Current() { return g_innermostLines; }

LineOfFireMemo::Line* LineOfFireMemo::Find(const float from[3], const float to[3]) {
  for (int i = 0; i < count_; ++i) {
    Line& line = lines_[static_cast<size_t>(i)];
    if (SamePoint(line.from, from) && SamePoint(line.to, to)) return &line;
  }
  return nullptr;
}

LineOfFireMemo::Line& LineOfFireMemo::Keep(const float from[3], const float to[3], bool terrainBlocked) {
  Line& line = lines_[static_cast<size_t>(next_)];
  next_ = (next_ + 1) % kLines;
  count_ = std::min(count_ + 1, kLines);
  std::copy(from, from + 3, line.from);
  std::copy(to, to + 3, line.to);
  line.terrainBlocked = terrainBlocked;
  line.clearCount = -1;
  return line;
}

bool Entity::HasLineOfFireIgnoring(const float from[3], const float to[3], Entity* shooter, Entity* target,
                                   const TAIUnitList* units) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return true;
  // Asked for every pair of a sight pass: the usual two or three ignored entities need no heap.
  thread_local std::vector<const Entity*> ignored;
  ignored.assign({shooter, target});
  if (shooter != nullptr && shooter->state->transpId != kNoEntity) {
    Entity* transport = GetEntityTable().FindRegisteredEntity(shooter->state->transpId);
    if (IsBunkerOrCarrier(transport)) ignored.push_back(transport);
  }
  if (units != nullptr) {
    for (uint16_t i = 0; i < units->count(); ++i) {
      Entity* u = units->get(i);
      if (u == nullptr) continue;
      const UnitCombatFields* fields = u->GetUnitCombatFields();
      if (fields && fields->modeWord == 2) continue;
      ignored.push_back(u);
    }
  }
  const auto isIgnored = [](const Entity* e) { return std::find(ignored.begin(), ignored.end(), e) != ignored.end(); };
  LineOfFireMemo* memo = LineOfFireMemo::Current();
  LineOfFireMemo::Line* line = memo != nullptr ? memo->Find(from, to) : nullptr;
  const Vector3 s(from[0], from[1], from[2]);
  const Vector3 e(to[0], to[1], to[2]);
  if (line != nullptr) {
    if (line->terrainBlocked) return false;
    if (line->clearCount >= 0 &&
        std::all_of(line->clear.begin(), line->clear.begin() + line->clearCount, isIgnored)) {
      return true;
    }
  } else {
    const bool terrainBlocked = grid->intersect_segment(s, e, nullptr, 1.0f, nullptr) != 0;
    if (memo != nullptr) line = &memo->Keep(from, to, terrainBlocked);
    if (terrainBlocked) return false;
  }
  // Whether an entity stands in the way is the same on every computer: every entity counts, not
  // only those the local player sees. The first one in the way settles it.
  const bool meets = grid->segment_meets_entity(s, e, ignored.data(), static_cast<int>(ignored.size()));
  if (!meets && line != nullptr && ignored.size() <= LineOfFireMemo::kClearIgnored) {
    line->clearCount = static_cast<int>(ignored.size());
    std::copy(ignored.begin(), ignored.end(), line->clear.begin());
  }
  return !meets;
}

}  // namespace kvz
