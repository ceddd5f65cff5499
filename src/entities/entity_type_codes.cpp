// The look-ups of the class table that need no class: the class names with their type codes, the
// default movement kinds, the infantry and stationary-gun type codes, and the templates by type
// code, template name and build action. The entity code below the classes uses them (declared in
// entity_class_table.h).
#include "entities/entity_class_names.h"

#include <iterator>

#include "entities/entity_class_table.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "platform/sys.h"

namespace kvz {
namespace {

struct EntityClassName {
  const char* name;
  int32_t typeCode;
};

const EntityClassName kClassNames[] = {
#define KVZ_ENTITY_CLASS(classId, name, typeCode) {#name, typeCode},
#include "entities/entity_classes.inc"
#undef KVZ_ENTITY_CLASS
};

}  // namespace

int32_t EntityClassIndex(std::string_view className) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kClassNames)); ++i) {
    if (platform::EqualsI(className, kClassNames[i].name)) return i;
  }
  return -1;
}

bool IsEntityClassName(std::string_view name) { return EntityClassIndex(name) >= 0; }

int32_t GetTypeCodeByClassName(std::string_view name) {
  const int32_t index = EntityClassIndex(name);
  return index >= 0 ? kClassNames[index].typeCode : 0;
}

int32_t GetDefaultMoveType(int32_t typeCode) {
  // Movement kinds of the unit type codes 1..46 (index = type code); 80 is the mine.
  static constexpr int8_t kKinds[47] = {
      10, 5, 3, 3, 4, 2, 3, 1, 1, 0, 0, 3, 0, 0, 1, 1, 0, 0, 1, 1, 10, 3, 1, 3,
      1,  10, 3, 6, 3, 10, 3, 2, 10, 3, 10, 3, 6, 6, 3, 4, 3, 6, 3, 6, 1, 10, 10,
  };
  if (typeCode == kTypeMine) return 1;
  if (typeCode >= 1 && typeCode <= 46) return kKinds[typeCode];
  return 10;
}

bool IsInfantryTypeCode(int32_t typeCode) {
  switch (typeCode) {
    case kTypeCommander:
    case kTypeCommando:
    case kTypeFlamethrower:
    case kTypeGeneralHarkon:
    case kTypeGrenadeLauncher:
    case kTypeHeavyInfantry:
    case kTypeLightInfantry:
    case kTypeMajorVelsing:
    case kTypeSpy:
      return true;
    default:
      return false;
  }
}

bool IsStationaryGunTypeCode(int32_t typeCode) {
  return typeCode == kTypeIonstar || typeCode == kTypeMedusa || typeCode == kTypePluton || typeCode == kTypeRune ||
         typeCode == kTypeSkull;
}

int32_t GetTypeCodeByTemplateName(std::string_view templateName) {
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (platform::EqualsI(t->name, templateName)) return t->typeCode;
    }
  }
  return 0;
}

UnitTemplate* FindTemplateByTypeCode(int32_t typeCode) {
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (t->typeCode == typeCode) return t;
    }
  }
  return nullptr;
}

UnitTemplate* FindTemplateByBuildAction(int32_t actionId, int32_t category) {
  for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
    if (t->buildActionId == actionId && !platform::EqualsI(t->name, "Xodom2")) return t;
  }
  return nullptr;
}

int32_t GetBuildActionId(int32_t typeCode) {
  return ObjectCreation().BuildActionId(typeCode);
}

}  // namespace kvz
