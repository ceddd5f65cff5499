// The object2 block: the root's save commands, their loading through Entity::LoadKey, the
// placement commands of the object loader, and the clock correction after a load.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_services.h"
#include "entities/object_block.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "platform/sys.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

// Production counts are written as two hex digits; a larger count in a file is refused.
constexpr uint32_t kMaxSavedProductionCount = 0xFF;
// Positions lie in the world: -65536..65535 on every axis.
constexpr int32_t kWorldMin = -65536;
constexpr int32_t kWorldMax = 65535;


// Drops the fraction: 7.9 becomes 7. Ids and production counts are read with AsUint instead.
int32_t Int(const DefToken& token) { return TruncToInt(token.AsFloat()); }

// A float of the file, unless it is infinite or not a number: such a value could not be written
// back in a form the reader takes, so the field keeps its value.
void ReadFloat(const DefToken& token, float& field, const char* keyword) {
  float value = token.AsFloat();
  if (!std::isfinite(value)) {
    LogGeneral("Entity::LoadKey: %s is not a number\n", keyword);
    return;
  }
  field = value;
}

}  // namespace

// The header holds the template name and the id, which LoadObjectBlock reads back as parameters 0
// and 1. The closing brace follows Save, so everything Save appends ends up inside the block. Tube
// centers are not written at all.
void Entity::WriteObjectBlock(std::string* file) {
  if (file == nullptr || TypeCode() == kTypeTubeCenter) return;
  AppendFormat(*file, "object2 \"%s\" 0x%08x {\n", TemplateName(), state->entityId);
  Save(file);
  AppendFormat(*file, "}\n\n");
}

// Appends one command per value. Optional ones are left out when unset, and the loaded entity then
// keeps what its creation gave it. A change in the order of a command's numbers has to be made in
// the loading code too.
void Entity::Save(std::string* file) {
  if (file == nullptr) return;
  const EntityState& s = *state;
  // This is the game time at the moment of saving, not the prevTime field; LoadKey stores it in
  // prevTime.
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kPrevTime), static_cast<double>(GetEntityServices().GetGameTime()));
  if (s.transpId != kNoEntity) AppendFormat(*file, "\t%s 0x%08x;\n", ObjectKeyword(kw::kTranspId), s.transpId);
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kServiceEnergy), static_cast<double>(s.serviceEnergy));
  int32_t x = 0;
  int32_t z = 0;
  int32_t height = 0;
  GetPosition(x, z, height);
  // GetPosition returns the height last, but the file has it in the middle: x, height, z.
  // PlaceLoadedEntity swaps the two back.
  AppendFormat(*file, "\t%s %d %d %d;\n", ObjectKeyword(kw::kPosition), x, height, z);
  AppendFormat(*file, "\t%s %f %f %f;\n", ObjectKeyword(kw::kAnimPosition), static_cast<double>(s.floatPosition[0]),
         static_cast<double>(s.floatPosition[1]), static_cast<double>(s.floatPosition[2]));
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kDirection), s.facing);
  if (const char* name = s.GetName()) AppendFormat(*file, "\t%s \"%s\";\n", ObjectKeyword(kw::kName), name);
  if (const char* name = s.GetEventName()) AppendFormat(*file, "\t%s \"%s\";\n", ObjectKeyword(kw::kEventName), name);
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kHealh), s.health);
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kUpgrade), s.upgradeLevel);
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kDestructionTimeBegin), static_cast<double>(s.destructionTimeBegin));
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kDestructionTime), static_cast<double>(s.destructionTime));
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kIsDead), static_cast<int>(s.isDead));
  AppendFormat(*file, "\t%s %f;\n", ObjectKeyword(kw::kConPriority), static_cast<double>(s.conPriority));
  if (const char* script = s.GetAiScript()) AppendFormat(*file, "\t%s \"%s\";\n", ObjectKeyword(kw::kAiScript), script);
  if (s.lastTab != 0) AppendFormat(*file, "\t%s 0x%02x;\n", ObjectKeyword(kw::kLastTab), s.lastTab);
  // One command per order, in queue order, so that loading adds them in the same sequence. A count
  // of 10 is written as 0x0a.
  for (const ProductionOrder& order : s.productionQueue) {
    const char* name = order.unitTemplate ? order.unitTemplate->name.c_str() : "";
    AppendFormat(*file, "\t%s \"%s\" 0x%02x;\n", ObjectKeyword(kw::kCreatingEntity), name, static_cast<uint32_t>(order.count));
  }
  if (s.creationTarget != kNoEntity) AppendFormat(*file, "\t%s 0x%08x;\n", ObjectKeyword(kw::kCreationTarget), s.creationTarget);
  const float* r = s.creationResources;
  // Written as soon as one amount is nonzero, and then with all seven, because the loader tells
  // them apart by position only.
  if (std::any_of(r, r + kCreationResourceCount, [](float v) { return v != 0.0f; })) {
    // Written in full: with two decimals, as the format was once given, a loaded production
    // lost up to 5 ms of its progress and a share of every amount already paid.
    AppendFormat(*file, "\t%s %f %f %f %f %f %f %f;\n", ObjectKeyword(kw::kCreationResources),
           static_cast<double>(r[kCreationSixth]), static_cast<double>(r[kCreationEnergy]),
           static_cast<double>(r[kCreationHighSteel]), static_cast<double>(r[kCreationFifth]),
           static_cast<double>(r[kCreationSteel]), static_cast<double>(r[kCreationElapsed]),
           static_cast<double>(r[kCreationWater]));
  }
  AppendFormat(*file, "\t%s %d %d %d %d;\n", ObjectKeyword(kw::kScrapResources), scrap.energy, scrap.water, scrap.steel,
         scrap.highSteel);
}

// Applies one command of the block to the entity. Keywords without a case are ignored. Position,
// direction and float position do not arrive here from ApplyObjectBlock, which keeps them for the
// placement.
void Entity::LoadKey(const DefCommand& command) {
  EntityState& s = *state;
  const DefToken& first = command.Param(0);
  switch (command.KeywordIndex()) {
    case kw::kEventName: s.SetEventName(first.Text()); break;
    case kw::kHealh: s.health = Int(first); break;
    case kw::kUpgrade: SetUpgradeLevel(Int(first)); break;
    case kw::kLevel: s.level = Int(first); break;
    case kw::kName: s.SetName(first.Text()); break;
    case kw::kAiScript: s.SetAiScript(first.Text()); break;
    case kw::kAiOrder:
      // The index of the matching name is the stored order; a name that matches none leaves
      // aiOrder as it was.
      for (int32_t i = 0; i < kAiOrderCount; ++i) {
        if (platform::EqualsI(first.Text(), kAiOrderNames[i])) {
          s.aiOrder = i;
          break;
        }
      }
      break;
    case kw::kTranspId: s.transpId = first.AsUint(); break;
    case kw::kDestructionTimeBegin: ReadFloat(first, s.destructionTimeBegin, ObjectKeyword(kw::kDestructionTimeBegin)); break;
    case kw::kDestructionTime: ReadFloat(first, s.destructionTime, ObjectKeyword(kw::kDestructionTime)); break;
    // Any nonzero number means dead.
    case kw::kIsDead: s.SetDead(first.AsFloat() != 0.0f); break;
    case kw::kConPriority: ReadFloat(first, s.conPriority, ObjectKeyword(kw::kConPriority)); break;
    // Only the low byte is kept: 0x1ff becomes 0xff.
    case kw::kLastTab: s.lastTab = static_cast<uint8_t>(first.AsUint() & 0xFF); break;
    case kw::kCreatingEntity: {
      uint32_t count = command.Param(1).AsUint();
      UnitTemplate* unitTemplate = FindUnitTemplate(first.Text(), false);
      // An order whose template is not found is dropped, and the rest of the block still loads.
      if (unitTemplate == nullptr) break;
      // Accepts 1 to 255. A refused order is logged and left out of the queue.
      if (count == 0 || count > kMaxSavedProductionCount) {
        LogGeneral("Entity::LoadKey: production count %u of %s refused\n", count, first.CStr());
        break;
      }
      s.AddProductionOrder(unitTemplate, static_cast<int32_t>(count));
      break;
    }
    case kw::kCreationTarget: s.creationTarget = first.AsUint(); break;
    case kw::kCreationResources: {
      // Maps the place in the file to the array slot and must match the order in Save: the third
      // number, for example, goes to kCreationHighSteel.
      static constexpr int kOrder[kCreationResourceCount] = {kCreationSixth, kCreationEnergy, kCreationHighSteel,
                                                            kCreationFifth, kCreationSteel,  kCreationElapsed,
                                                            kCreationWater};
      for (int i = 0; i < kCreationResourceCount; ++i) {
        // Each number is checked by itself, so one that is not finite leaves its own slot
        // unchanged while the others are still taken.
        ReadFloat(command.Param(i), s.creationResources[kOrder[i]], ObjectKeyword(kw::kCreationResources));
      }
      break;
    }
    case kw::kServiceEnergy: ReadFloat(first, s.serviceEnergy, ObjectKeyword(kw::kServiceEnergy)); break;
    case kw::kPrevTime: ReadFloat(first, prevTime, ObjectKeyword(kw::kPrevTime)); break;
    case kw::kScrapResources:
      // Same order as in Save: energy, water, steel, high steel.
      scrap.energy = Int(command.Param(0));
      scrap.water = Int(command.Param(1));
      scrap.steel = Int(command.Param(2));
      scrap.highSteel = Int(command.Param(3));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- the object loader's part

void ApplyObjectBlock(Entity& entity, const DefBlock& block, ObjectPlacement& placement) {
  // Splits the block in two: placement commands are collected in placement, and all others go to
  // the entity at once through LoadKey. Placing can therefore wait until every key is read,
  // wherever the position stands in the block. Nested nodes that are no commands are skipped.
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    switch (node->KeywordIndex()) {
      case kw::kPosition:
        for (int i = 0; i < 3; ++i) {
          int32_t value = Int(node->Param(i));
          // Out of range values are moved to the nearest limit and logged: 70000 becomes 65535.
          // The array keeps the file's order, so index 1 is the height.
          placement.position[i] = std::clamp(value, kWorldMin, kWorldMax);
          if (value != placement.position[i]) {
            LogGeneral("Object position %d of %s outside the world\n", value, entity.TemplateName());
          }
        }
        break;
      case kw::kDirection:
        placement.facing = Int(node->Param(0));
        break;
      case kw::kAnimPosition: {
        // A float position outside the world is not taken; the integer position stands.
        float point[3];
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
          point[i] = node->Param(i).AsFloat();
          // Comparisons with a value that is not a number are false, so such a point is refused
          // here as well.
          inside = inside && point[i] >= static_cast<float>(kWorldMin) && point[i] <= static_cast<float>(kWorldMax);
        }
        if (!inside) {
          LogGeneral("Object float position of %s outside the world\n", entity.TemplateName());
          break;
        }
        std::copy(point, point + 3, placement.animPosition);
        // PlaceLoadedEntity uses animPosition only when this is set.
        placement.hasAnimPosition = true;
        break;
      }
      default:
        // The cast holds because nodes that are no commands were skipped at the top of the loop.
        entity.LoadKey(static_cast<const DefCommand&>(*node));
        break;
    }
  }
}

// Second half of a load, run after the keys have been applied: position, facing, unit setup and
// parameters first, then the current values are either refilled or limited.
void PlaceLoadedEntity(Entity& entity, const ObjectPlacement& placement, bool refill) {
  // The placement holds x, height, z, while SetPosition takes x, z, height, hence the indexes 0,
  // 2, 1. A float position from the file is set afterwards, so that it is the one that remains.
  entity.SetPosition(placement.position[0], placement.position[2], placement.position[1], !placement.hasAnimPosition,
                     false);
  if (placement.hasAnimPosition) entity.SetFloatPosition(placement.animPosition);
  entity.SetFacing(placement.facing, true);
  InitUnit(&entity);
  entity.RecalculateParameters();
  EntityState& s = *entity.state;
  if (refill) {
    entity.RestoreFull();
  } else {
    // The limits are read only after RecalculateParameters has run. A saved health of 120 with a
    // maximum of 100 becomes 100, while a lower value stays as loaded.
    s.health = std::min(s.health, s.maxHealth);
    s.energy = std::min(s.energy, s.maxEnergy);
    s.actionPoints = std::min(s.actionPoints, s.maxActionPoints);
  }
}

// Creates the entity, applies its keys, then places it. Returns null for a block of another kind,
// or when CreateUnit yields no entity, which is logged.
Entity* LoadObjectBlock(const DefBlock& block, int player, bool refill) {
  int32_t kind = block.KeywordIndex();
  if (kind != kw::kBlockObject && kind != kw::kBlockObject2) return nullptr;
  const DefToken& name = block.Param(0);
  // Only an object2 block carries an id, so a saved entity is created under the one it had, and
  // references such as the transport id can still find it. A plain object block passes kNoEntity.
  EntityID id = kind == kw::kBlockObject2 ? block.Param(1).AsUint() : kNoEntity;
  Entity* entity = CreateUnit(name.CStr(), player, id);
  if (entity == nullptr) {
    LogGeneral("Failed to create object %s\n", name.CStr());
    return nullptr;
  }
  ObjectPlacement placement;
  ApplyObjectBlock(*entity, block, placement);
  PlaceLoadedEntity(*entity, placement, refill);
  return entity;
}

}  // namespace kvz
