// The template record: defaults, freeing and unloading, the parameter values by id, step frames,
// and the category lists of the game state.
#include "entities/unit_template.h"

#include "entities/object_creation.h"
#include "entities/unit_projection.h"
#include "game/game_state.h"
#include "platform/sys.h"

namespace kvz {
namespace {

// The position in this list is the unit type number that UnitTypeByName returns, so the order must
// match the type constants.
constexpr const char* kUnitTypeNames[kUnitTypeCount] = {
    "LightGroundUnit", "HeavyGroundUnit", "AirUnit", "WaterUnit", "DeepWaterUnit", "StaticUnit",
};

// Nulls the caller's pointer as well, so freeing the same field again does nothing.
void FreeCondition(ScenarioCondition*& chain) {
  if (chain) ObjectCreation().FreeCondition(chain);
  chain = nullptr;
}

}  // namespace

int32_t UnitTypeByName(std::string_view name) {
  for (int32_t i = 0; i < kUnitTypeCount; ++i) {
    if (platform::EqualsI(name, kUnitTypeNames[i])) return i;
  }
  return -1;
}

UnitTemplate::UnitTemplate() { InitParameters(); }

UnitTemplate::~UnitTemplate() { FreeParameters(); }

// Frees before assigning, because the fresh defaults would overwrite the condition pointers and
// leak their chains.
void UnitTemplate::InitParameters() {
  FreeParameters();
  static_cast<TemplateParameters&>(*this) = TemplateParameters{};
}

// Releases the condition chains and empties the texts and lists; plain numbers are left alone. It
// can run repeatedly, as the destructor may follow an Unload.
void UnitTemplate::FreeParameters() {
  destructionEffect.clear();
  nameKey.clear();
  mouseOverKey.clear();
  for (std::string& key : upgradeInfoKeys) key.clear();
  cameraEffects.clear();
  stepFrames.clear();
  FreeCondition(createCondition);
  FreeCondition(unitResearchCondition);
  for (ScenarioCondition*& condition : upgradeResearchConditions) FreeCondition(condition);
  createUnitSet.clear();
  researchUnitSet.clear();
  for (auto& set : researchWeaponSets) set.clear();
  parent.clear();
  stateAnimations.clear();
  definitionFolder.clear();
  producedUnits.clear();
  upgrades.Clear();
}

// Refuses a template that is unparsed or failed. Otherwise the state goes back to unparsed, so the
// next FindUnitTemplate reads the definition as a first parse.
int UnitTemplate::Unload() {
  if (loadState != kTemplateLoaded && loadState != kTemplateParametersOnly) return -1;
  FreeParameters();
  className.clear();
  loadState = kTemplateNotParsed;
  return 0;
}

int32_t UnitTemplate::BaseParameter(int32_t id) const {
  // The ids of the six attack values must stay consecutive, as the offset from the first one is
  // the array index; the explosion ids work the same way.
  if (id >= kParamAttackLight && id < kParamAttackLight + kUnitTypeCount) return attack[id - kParamAttackLight];
  if (id >= kParamExplosionLight && id < kParamExplosionLight + kUnitTypeCount) {
    return explosion[id - kParamExplosionLight];
  }
  switch (id) {
    case kParamSight: return sight;
    case kParamRadar: return radar;
    case kParamHealth: return health;
    case kParamAPTurn: return apTurn;
    case kParamAPMove: return apMove;
    case kParamAPAttack: return apAttack;
    case kParamAccTotal: return accTotal;
    case kParamAccMove: return accMove;
    case kParamAccAttack: return accAttack;
    case kParamExplosionRange: return explosionRange;
    case kParamArmorFront: return armorFront;
    case kParamArmorBack: return armorBack;
    case kParamArmorSide: return armorSide;
    case kParamArmorTop: return armorTop;
    case kParamArmorBase: return armorBase;
    case kParamRangeMin: return rangeMin;
    case kParamRangeMax: return rangeMax;
    case kParamInaccProb: return inaccProb;
    case kParamInaccRange: return inaccRange;
    case kParamCargoSpace: return cargoSpace;
    default: return 0;  // NightSight, Speed, the noises, Hearing, UpgCost and unknown ids
  }
}

// Tells whether a step frame lies after the previous frame and up to the current one, then moves
// previous on. An unchanged frame crosses nothing, so a step is not reported twice.
bool UnitTemplate::HasCrossedStepFrame(int32_t current, int32_t& previous) const {
  int32_t p = previous;
  bool crossed = false;
  for (int32_t frame : stepFrames) {
    if (current < p) {
      // The animation has wrapped round: from 28 to 3, frames 30 and 2 count as crossed and 10
      // does not.
      if (frame > p || frame <= current) crossed = true;
    } else if (p < frame && frame <= current) {
      crossed = true;
    }
    if (crossed) break;
  }
  previous = current;
  return crossed;
}

// Returns a reference so that callers can relink the list. An unknown category gets a shared slot
// that is set to null on each such call, so nothing stored there lasts.
UnitTemplate*& TemplateListHead(int32_t category) {
  static UnitTemplate* none = nullptr;
  if (category < 0 || category >= kTemplateCategoryCount) {
    none = nullptr;
    return none;
  }
  return GetGameState().templateLists[category];
}

// Puts the new record at the head, so a list runs from newest to oldest. The list owns the record
// until DeleteTemplates. The definition is not read here.
UnitTemplate* AddTemplate(int32_t category, std::string_view templateName, std::string_view templateFolder) {
  UnitTemplate*& head = TemplateListHead(category);
  if (category < 0 || category >= kTemplateCategoryCount) return nullptr;
  auto* created = new UnitTemplate();
  created->name.assign(templateName);
  for (char& c : created->name) c = platform::ToLowerAscii(c);
  created->folder.assign(templateFolder);
  created->loadState = kTemplateNotParsed;
  created->category = category;
  created->next = head;
  head = created;
  return created;
}

void DeleteTemplates(int32_t category) {
  UnitTemplate*& head = TemplateListHead(category);
  while (head) {
    // Saved first, as the record's link is gone once it is deleted.
    UnitTemplate* next = head->next;
    delete head;
    head = next;
  }
}

void DeleteAllTemplates() {
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) DeleteTemplates(category);
}

}  // namespace kvz
