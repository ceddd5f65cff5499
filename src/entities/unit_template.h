// The shared description of one kind of unit, building, map object, editor helper or
// technology: listed at start-up from its folder, parsed from the folder's "def" file the first
// time it is looked up, with every parameter, cost, weapon, sound, animation and the footprint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entity.h"
#include "entities/upgrade_table.h"

namespace kvz {

class ConstAnim;
struct SoundFileEntry;
class ScenarioCondition;
class UnitProjection;
struct DefBlock;

enum TemplateCategory : int32_t {
  kCategoryBuilding = 0,
  kCategoryUnit = 1,
  kCategoryObject = 2,
  kCategoryHelper = 3,
  kCategoryTechnology = 4,
};
constexpr int32_t kTemplateCategoryCount = 5;

enum TemplateLoadState : int32_t {
  kTemplateLoaded = 0,          // parameters and resources
  kTemplateParametersOnly = 1,  // resources not loaded
  kTemplateFailed = 2,          // never retried
  kTemplateNotParsed = 3,
};

// The target class of attack and armour values, and the index of the six attack, explosion and
// blast-radius values.
enum UnitType : int32_t {
  kLightGroundUnit = 0,
  kHeavyGroundUnit = 1,
  kAirUnit = 2,
  kWaterUnit = 3,
  kDeepWaterUnit = 4,
  kStaticUnit = 5,
};
constexpr int32_t kUnitTypeCount = 6;
// The names of the unit types (matched case-insensitively); -1 for an unknown name.
int32_t UnitTypeByName(std::string_view name);

// Template flags.
enum TemplateFlag : uint32_t {
  kTemplateRadarVisible = 0x04,
  kTemplateIndirectFire = 0x02,  // set by unit classes, never by the parser
  kTemplateBuildingKind = 0x08,
  kTemplateLevelingDestroy = 0x10,
  kTemplateTubesNet = 0x20,
  kTemplateEnergyNet = 0x40,
  kTemplateLargeFootprint = 0x80,
};

// Movement-sound types.
enum MovementSoundType : int32_t {
  kMoveSoundInfantry = 0,
  kMoveSoundEngineMix = 1,
  kMoveSoundStartEndMix = 2,
};

constexpr int32_t kWeaponSlots = 6;
constexpr int32_t kVoiceKinds = 15;
constexpr int32_t kSampleListMax = 8;
constexpr int32_t kMovementSampleMax = 4;
constexpr int32_t kTreeFactorCount = 16;
constexpr int32_t kTreeTintMax = 8;

// A list of cached samples with its count (at most kSampleListMax names are kept).
struct SampleList {
  SoundFileEntry* samples[kSampleListMax] = {};
  int32_t count = 0;
};

// The parameter block of a template: numbers kept across FreeParameters, owned buffers freed.
struct TemplateParameters {
  int32_t category = kCategoryBuilding;
  int32_t typeCode = 0;
  int32_t buildActionId = 0;
  uint32_t flags = 0;
  int32_t unitType = kLightGroundUnit;
  int32_t movementKind = 0;
  uint16_t sight = 0;
  uint16_t radar = 0;
  float nightSightFactor = 0.0f;
  int32_t health = 100;
  float speed = 4.0f;
  float resourceConsumption[2] = {};
  float cameraAltitude = 0.0f;
  float cameraDistance = 0.0f;
  float cameraAltitude2 = 0.0f;
  float cameraDistance2 = 0.0f;
  TimeCost buildCost;
  TimeCost unitResearchCost;
  TimeCost upgradeResearchCost[3];
  int32_t attack[kUnitTypeCount] = {};
  int32_t armorBase = 0;
  int32_t armorFront = 100;
  int32_t armorSide = 80;
  int32_t armorBack = 60;
  int32_t armorTop = 40;
  int32_t explosion[kUnitTypeCount] = {};
  int32_t explosionRange = 0;
  int32_t blastRadius[kUnitTypeCount] = {};
  int32_t cargoSpace = 0;
  int32_t cargoVolume = 0;
  std::string destructionEffect;  // template name of the entity created at the explosion
  int32_t weapons[kWeaponSlots] = {-1, -1, -1, -1, -1, -1};
  std::string nameKey;        // info_id
  std::string mouseOverKey;   // mouseover_info
  std::string upgradeInfoKeys[3];
  float infantryBonus = 1.0f;
  float exterminatorBonus = 1.0f;
  std::vector<std::string> cameraEffects;
  std::vector<int32_t> stepFrames;
  ScenarioCondition* createCondition = nullptr;
  ScenarioCondition* unitResearchCondition = nullptr;
  ScenarioCondition* upgradeResearchConditions[3] = {};
  // Name lists, most recent first.
  std::vector<std::string> createUnitSet;
  std::vector<std::string> researchUnitSet;
  std::vector<std::string> researchWeaponSets[3];
  std::string parent;  // class name of the building that produces this unit
  std::vector<ConstAnim*> stateAnimations;  // the first is the default model
  std::string definitionFolder;
  int32_t movementSoundType = kMoveSoundEngineMix;
  std::vector<class UnitTemplate*> producedUnits;
  UpgradeTable upgrades;
  // Tree parameters.
  float treeBase0 = 0.0f;
  float treeFactorsA[kTreeFactorCount] = {};
  float treeFactorsB[kTreeFactorCount] = {};
  float treeBase[5] = {};
  float windSway = 0.0f;
  uint32_t tints[kTreeTintMax] = {};
  int32_t tintCount = 0;
  int32_t treeTextures[2] = {-1, -1};
  int32_t voiceLists[kVoiceKinds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  SampleList selectionSamples;
  SampleList hitSamples;
  SampleList deathSamples;
  SampleList creationSamples;
  SoundFileEntry* workSamples[2] = {};
  SoundFileEntry* movementSamples[kMovementSampleMax] = {};
  int32_t movementSampleCount = 0;
  int32_t accTotal = 0;
  int32_t accMove = 0;
  int32_t accAttack = 0;
  int32_t apTurn = 0;
  int32_t apMove = 0;
  int32_t apAttack = 0;
  int32_t noiseStill = 0;
  int32_t noiseMove = 0;
  int32_t noiseAttack = 0;
  int32_t hearing = 0;
  int32_t hearing2 = 0;
  int32_t rangeMin = 0;
  int32_t rangeMax = 0;
  int32_t inaccProb = 0;
  int32_t inaccRange = 0;
  int32_t repairCost = 0;
  int32_t upgradeCost = 0;
};

class UnitTemplate : public TemplateParameters {
 public:
  UnitTemplate();
  ~UnitTemplate();
  UnitTemplate(const UnitTemplate&) = delete;
  UnitTemplate& operator=(const UnitTemplate&) = delete;

  // The parameter block cleared to its defaults, with an empty upgrade table.
  void InitParameters();
  // Frees every owned buffer of the parameter block (numbers are kept).
  void FreeParameters();
  // Loaded or parameters-only templates go back to "not parsed" (0); others give -1.
  int Unload();

  // Applies the commands of the parsed "object" block; returns 0.
  static int ParseDefinition(const DefBlock& block, UnitTemplate& unitTemplate, const std::string& folder,
                             bool loadResources, bool firstParse);

  // The value of a unit parameter id read from the template (0 for ids without one).
  int32_t BaseParameter(int32_t id) const;

  void AddStepFrame(int32_t frame) { stepFrames.push_back(frame); }
  // True when a step frame lies after the stored previous frame and at or before `current`
  // (also across a wrap of the animation); stores `current` in every case.
  bool HasCrossedStepFrame(int32_t current, int32_t& previous) const;
  void SetDestructionEffect(std::string_view name) { destructionEffect = std::string(name); }

  std::string name;       // the folder name in lower case
  std::string className;  // third word of the definition header
  std::string folder;     // the folder holding "def"
  int32_t loadState = kTemplateNotParsed;
  UnitTemplate* next = nullptr;  // next of the same category list
  std::unique_ptr<UnitProjection> footprint;
};

// The template of that name (any letter case) parsed as far as asked, or null when there is none
// or it failed.
UnitTemplate* FindUnitTemplate(std::string_view name, bool loadResources);
// Parses the parameters of every template of a category.
void ParseAllTemplates(int32_t category);
// The head of a category's template list in the game state (null outside 0..4).
UnitTemplate*& TemplateListHead(int32_t category);
// Creates a template in state "not parsed" at the head of a category list.
UnitTemplate* AddTemplate(int32_t category, std::string_view name, std::string_view folder);
// Deletes every template of a category's list (no unloading, no log).
void DeleteTemplates(int32_t category);
// The same for every list: program exit and tests.
void DeleteAllTemplates();

}  // namespace kvz
