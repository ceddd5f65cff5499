// The look-up of templates by name with their lazy parsing, and the keywords of a template's
// definition file.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "entities/entity_class_table.h"
#include "entities/entity_services.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "platform/sys.h"

namespace kvz {
namespace {

namespace utkw = defkw::unit_type;

// Used when a definition has no night-sight command. It equals a file value of 80, since the
// command is read as a percentage.
constexpr float kDefaultNightSightFactor = 0.8f;
// Compared with the footprint's width and depth after the picture is loaded. A side of 12 still
// counts as small, 13 does not.
constexpr int32_t kLargeFootprintExtent = 12;

// Sample cache keys by list.
constexpr int kKeyMovement = 1;
constexpr int kKeySelection = 3;
constexpr int kKeyHit = 5;
constexpr int kKeyEffects = 6;

constexpr const char* kTreeTextureFolder = "data\\textures\\tree";

// The number of a parameter truncated toward zero.
int32_t TokenInt(const DefToken& token) { return TruncToInt(token.AsFloat()); }

float Float(const DefToken& token) { return token.AsFloat(); }

// The file gives the time first and then energy, water, steel and high steel. The time goes
// through Set together with the category, after the four amounts are in place.
void ReadCost(const DefNode& command, TimeCost& cost, int32_t category) {
  int32_t time = TokenInt(command.Param(0));
  cost.energy = TokenInt(command.Param(1));
  cost.water = TokenInt(command.Param(2));
  cost.steel = TokenInt(command.Param(3));
  cost.highSteel = TokenInt(command.Param(4));
  cost.Set(static_cast<uint32_t>(time), category);
}

// The chain read so far is handed in and replaced by the result, so a repeated keyword starts from
// the earlier chain. A command without parameters leaves it untouched. FreeParameters releases the
// chain.
void ReadCondition(const DefNode& command, ScenarioCondition*& chain) {
  if (command.paramCount > 0) chain = ObjectCreation().ParseCondition(command.ParamTokens().data(), command.paramCount, chain);
}

// Names beyond kSampleListMax are ignored. The count is overwritten, so a second command of the
// same keyword replaces the list instead of extending it.
void ReadSamples(const DefNode& command, int key, const char* folder, SampleList& list) {
  int32_t count = std::min(command.paramCount, kSampleListMax);
  EntityServices& services = GetEntityServices();
  for (int32_t i = 0; i < count; ++i) list.samples[i] = services.CacheSample(key, folder, command.Param(i).CStr());
  list.count = count;
}

// Each name goes to the front, so the stored order is the reverse of the file's: "a b c" becomes
// c, b, a, and a later command's names stand ahead of earlier ones. Empty names are skipped.
void PushNames(const DefNode& command, std::vector<std::string>& list) {
  for (int32_t i = 0; i < command.paramCount; ++i) {
    std::string_view name = command.Param(i).Text();
    if (!name.empty()) list.insert(list.begin(), std::string(name));
  }
}

// One value per unit type, in parameter order. BaseParameter reads the attack and explosion arrays
// back by the same index.
void ReadSix(const DefNode& command, int32_t (&values)[kUnitTypeCount]) {
  for (int32_t i = 0; i < kUnitTypeCount; ++i) values[i] = TokenInt(command.Param(i));
}

// The parameter positions are fixed: 0 is treeBase0, 1 to 5 fill treeBase, 6 and 7 name the
// textures, 8 is the sway, and 9 and 10 are the spreads of the two random factor tables.
void ReadBaseTree(const DefNode& command, UnitTemplate& t) {
  t.treeBase0 = Float(command.Param(0));
  for (int32_t i = 0; i < 5; ++i) t.treeBase[i] = Float(command.Param(1 + i));
  t.treeTextures[0] = GetEntityServices().LoadTexture(kTreeTextureFolder, command.Param(6).CStr());
  t.treeTextures[1] = GetEntityServices().LoadTexture(kTreeTextureFolder, command.Param(7).CStr());
  t.windSway = Float(command.Param(8));
  float p = Float(command.Param(9));
  float q = Float(command.Param(10));
  for (int32_t i = 0; i < kTreeFactorCount; ++i) {
    // The two tables draw alternately from the shared random sequence, so reordering the draws
    // would change which value each factor receives.
    float r1 = static_cast<float>(platform::Rand());
    // Maps a draw of 0 to 32767 onto 1 + p down to 1 - p. With p = 0.2, a draw of 0 gives 1.2 and
    // 32767 gives 0.8.
    t.treeFactorsA[i] = (1.0f - r1 * 2.0f / 32767.0f) * p + 1.0f;
    float r2 = static_cast<float>(platform::Rand());
    t.treeFactorsB[i] = (1.0f - r2 * 2.0f / 32767.0f) * q + 1.0f;
  }
}

// Stores one command in the template. ParseDefinition calls it during the first parse and not
// again when resources are loaded later, because some keywords add to lists and would otherwise
// store their entries twice. The category must already be set, since the costs and sample folders
// depend on it.
void ApplyKeyword(const DefNode& command, UnitTemplate& t) {
  bool unit = t.category == kCategoryUnit;
  switch (command.KeywordIndex()) {
    case utkw::kUnitType: {
      int32_t type = UnitTypeByName(command.Param(0).Text());
      // An unknown type name gives -1 and leaves the earlier type in place. For anything but
      // units, ParseDefinition overwrites the type afterwards.
      if (type >= 0) t.unitType = type;
      break;
    }
    case utkw::kSight:
      t.sight = static_cast<uint16_t>(TokenInt(command.Param(0)));
      t.radar = static_cast<uint16_t>(TokenInt(command.Param(1)));
      break;
    // The file holds a percentage: 80 becomes 0.8.
    case utkw::kNightSight: t.nightSightFactor = Float(command.Param(0)) / 100.0f; break;
    case utkw::kSpeed: t.speed = Float(command.Param(0)); break;
    case utkw::kStatePoints: t.health = TokenInt(command.Param(0)); break;
    case utkw::kInfoId: t.nameKey.assign(command.Param(0).Text()); break;
    case utkw::kParent: t.parent.assign(command.Param(0).Text()); break;
    case utkw::kActionPoints:
      t.apTurn = TokenInt(command.Param(0));
      t.apMove = TokenInt(command.Param(1));
      t.apAttack = TokenInt(command.Param(2));
      break;
    case utkw::kEnergyAcc: t.accTotal = TokenInt(command.Param(0)); break;
    case utkw::kEnergyMove: t.accMove = TokenInt(command.Param(0)); break;
    case utkw::kEnergyAttack: {
      int32_t n = TokenInt(command.Param(0));
      // A tenth of the file's number, rounded down but at least 1: 25 gives 2 and 5 gives 1.
      // Numbers below 1 leave the field unchanged.
      if (n >= 1) t.accAttack = std::max(n / 10, 1);
      break;
    }
    case utkw::kCreateUnit: ReadCost(command, t.buildCost, t.category); break;
    case utkw::kCreateCond: ReadCondition(command, t.createCondition); break;
    case utkw::kRepairCost: t.repairCost = TokenInt(command.Param(0)); break;
    case utkw::kUpgradeCost: t.upgradeCost = TokenInt(command.Param(0)); break;
    case utkw::kResearchUnit: ReadCost(command, t.unitResearchCost, t.category); break;
    case utkw::kResearchUnitcond: ReadCondition(command, t.unitResearchCondition); break;
    case utkw::kResearchUpg1: ReadCost(command, t.upgradeResearchCost[0], t.category); break;
    case utkw::kResearchUpg2: ReadCost(command, t.upgradeResearchCost[1], t.category); break;
    case utkw::kResearchUpg3: ReadCost(command, t.upgradeResearchCost[2], t.category); break;
    case utkw::kResearchUpg1cond: ReadCondition(command, t.upgradeResearchConditions[0]); break;
    case utkw::kResearchUpg2cond: ReadCondition(command, t.upgradeResearchConditions[1]); break;
    case utkw::kResearchUpg3cond: ReadCondition(command, t.upgradeResearchConditions[2]); break;
    case utkw::kMovesndType: {
      std::string_view name = command.Param(0).Text();
      // The fallback for any name other than the two tested below.
      t.movementSoundType = kMoveSoundEngineMix;
      if (platform::EqualsI(name, "Infantry")) t.movementSoundType = kMoveSoundInfantry;
      if (platform::EqualsI(name, "StartEndMix")) t.movementSoundType = kMoveSoundStartEndMix;
      break;
    }
    case utkw::kSoundMovement: {
      int32_t count = std::min(command.paramCount, kMovementSampleMax);
      for (int32_t i = 0; i < count; ++i) {
        t.movementSamples[i] =
            GetEntityServices().CacheSample(kKeyMovement, "data\\sounds\\u_movement", command.Param(i).CStr());
      }
      t.movementSampleCount = count;
      break;
    }
    case utkw::kSoundSelection:
      // Units and the other categories keep their sounds in different folders; the hit and
      // creation sounds below make the same choice.
      ReadSamples(command, kKeySelection, unit ? "data\\sounds\\u_selection" : "data\\sounds\\b_selection",
                  t.selectionSamples);
      break;
    case utkw::kSoundHit:
      ReadSamples(command, kKeyHit, unit ? "data\\sounds\\u_wounds" : "data\\sounds\\b_hit", t.hitSamples);
      break;
    case utkw::kSoundCreation:
      ReadSamples(command, kKeyEffects, unit ? "data\\sounds\\u_creation" : "data\\sounds\\b_constructed",
                  t.creationSamples);
      break;
    case utkw::kSoundDeath: ReadSamples(command, kKeyEffects, "data\\sounds\\explosions", t.deathSamples); break;
    case utkw::kSoundWork:
      // At most two samples are read, and no count is stored. A slot without a parameter keeps its
      // earlier value.
      for (int32_t i = 0; i < 2 && i < command.paramCount; ++i) {
        t.workSamples[i] =
            GetEntityServices().CacheSample(kKeyEffects, "data\\sounds\\b_work", command.Param(i).CStr());
      }
      break;
    case utkw::kAttackStrength: ReadSix(command, t.attack); break;
    case utkw::kAttackSplash: ReadSix(command, t.blastRadius); break;
    case utkw::kAttackRange:
      t.rangeMin = TokenInt(command.Param(0));
      t.rangeMax = TokenInt(command.Param(1));
      break;
    case utkw::kAttackInaccuracy:
      t.inaccProb = TokenInt(command.Param(0));
      t.inaccRange = TokenInt(command.Param(1));
      break;
    case utkw::kArmorBase: t.armorBase = TokenInt(command.Param(0)); break;
    case utkw::kArmorThickness: {
      int32_t front = TokenInt(command.Param(0));
      int32_t side = TokenInt(command.Param(1));
      int32_t back = TokenInt(command.Param(2));
      int32_t top = TokenInt(command.Param(3));
      // A value of -1 asks for the default of that side; any other number, zero included, is taken
      // as written. For example, "-1 -1 30 -1" gives front 100, side 80, back 30 and top 40.
      t.armorFront = front == -1 ? 100 : front;
      t.armorSide = side == -1 ? 80 : side;
      t.armorBack = back == -1 ? 60 : back;
      t.armorTop = top == -1 ? 40 : top;
      break;
    }
    case utkw::kExplosion:
      if (command.paramCount > 0) t.SetDestructionEffect(command.Param(0).Text());
      break;
    case utkw::kExplosionStrength: ReadSix(command, t.explosion); break;
    case utkw::kExplosionRange: t.explosionRange = TokenInt(command.Param(0)); break;
    case utkw::kResourceConsumption:
      t.resourceConsumption[0] = Float(command.Param(0));
      t.resourceConsumption[1] = Float(command.Param(1));
      break;
    case utkw::kUpgrade:
      // The file puts the parameter's name second, while Add takes the id found from that name
      // first.
      t.upgrades.Add(UpgradeTable::ParameterIdByName(command.Param(1).Text()), TokenInt(command.Param(0)),
                     TokenInt(command.Param(2)));
      break;
    case utkw::kCreateUnitSet: PushNames(command, t.createUnitSet); break;
    case utkw::kResearchUnitSet: PushNames(command, t.researchUnitSet); break;
    case utkw::kResearchWeap1Set: PushNames(command, t.researchWeaponSets[0]); break;
    case utkw::kResearchWeap2Set: PushNames(command, t.researchWeaponSets[1]); break;
    case utkw::kResearchWeap3Set: PushNames(command, t.researchWeaponSets[2]); break;
    case utkw::kCargo:
      t.cargoSpace = TokenInt(command.Param(0));
      t.cargoVolume = TokenInt(command.Param(1));
      break;
    case utkw::kLevelingDestroy:
      // An explicit 0 clears the flag, so the command can switch it off as well as on.
      if (TokenInt(command.Param(0)) != 0) {
        t.flags |= kTemplateLevelingDestroy;
      } else {
        t.flags &= ~static_cast<uint32_t>(kTemplateLevelingDestroy);
      }
      break;
    case utkw::kStepFrames:
      // HasCrossedStepFrame tests the stored frames one by one, so the file need not list them in
      // ascending order.
      for (int32_t i = 0; i < command.paramCount; ++i) t.AddStepFrame(TokenInt(command.Param(i)));
      break;
    case utkw::kSpecialBonus: {
      std::string_view kind = command.Param(0).Text();
      if (platform::EqualsI(kind, "infantry")) t.infantryBonus = Float(command.Param(1));
      if (platform::EqualsI(kind, "exterminator")) t.exterminatorBonus = Float(command.Param(1));
      break;
    }
    case utkw::kBaseTree: ReadBaseTree(command, t); break;
    case utkw::kTint: {
      // Three parameters make one colour and an incomplete last group is dropped: 7 parameters
      // give 2 tints. Colours beyond kTreeTintMax are ignored.
      t.tintCount = std::min(command.paramCount / 3, kTreeTintMax);
      for (int32_t k = 0; k < t.tintCount; ++k) {
        uint32_t r = static_cast<uint32_t>(TokenInt(command.Param(3 * k)));
        uint32_t g = static_cast<uint32_t>(TokenInt(command.Param(3 * k + 1)));
        uint32_t b = static_cast<uint32_t>(TokenInt(command.Param(3 * k + 2)));
        // Packs the colour as 0xRRGGBB, so 255 128 0 becomes 0xFF8000. The components are expected
        // in 0 to 255 and are not clamped.
        t.tints[k] = (r << 16) | (g << 8) | b;
      }
      break;
    }
    case utkw::kWindMove: t.windSway = Float(command.Param(0)); break;
    case utkw::kWeapons:
      // Runs over every slot whatever the number of parameters, so the command sets the whole
      // weapon array at once. A "-" marks a slot as empty with -1.
      for (int32_t i = 0; i < kWeaponSlots; ++i) {
        std::string_view name = command.Param(i).Text();
        t.weapons[i] = name == "-" ? -1 : Weapons().FindWeapon(name);
      }
      break;
    case utkw::kCameraAltitude: t.cameraAltitude = Float(command.Param(0)); break;
    case utkw::kCameraDistance: t.cameraDistance = Float(command.Param(0)); break;
    case utkw::kCameraAltitude2: t.cameraAltitude2 = Float(command.Param(0)); break;
    case utkw::kCameraDistance2: t.cameraDistance2 = Float(command.Param(0)); break;
    case utkw::kMouseoverInfo: t.mouseOverKey.assign(command.Param(0).Text()); break;
    case utkw::kUpgradeInfo: {
      int32_t level = TokenInt(command.Param(0));
      // Levels 1 to 3 map to entries 0 to 2; any other level is ignored, which keeps the index
      // inside the array.
      if (level >= 1 && level <= 3) t.upgradeInfoKeys[level - 1].assign(command.Param(1).Text());
      break;
    }
    case utkw::kCameraFx:
      for (int32_t i = 0; i < command.paramCount; ++i) t.cameraEffects.emplace_back(command.Param(i).Text());
      break;
    default:
      // noise, noise_sensibility, the attack sounds, sound_selection2/3, move_type, bullet,
      // construction_anim, attack_type and set_ballistic_shot are accepted without effect.
      break;
  }
}

// Derives the building-kind and network flags from the type code. The three flags are cleared
// first, so a repeated parse does not keep stale ones. The kind flag depends on the code alone,
// the network flags also on the building category: a building of code 60 gets the energy net
// without the kind flag, and one of code 67 gets the kind flag without a net.
void SetFlagsByTypeCode(UnitTemplate& t) {
  int32_t code = t.typeCode;
  bool kind = code == 58 || code == 59 || (code >= 66 && code <= 72) || code == 79;
  t.flags &= ~static_cast<uint32_t>(kTemplateBuildingKind | kTemplateTubesNet | kTemplateEnergyNet);
  if (kind) t.flags |= kTemplateBuildingKind;
  if (t.category != kCategoryBuilding) return;
  switch (code) {
    case 58: case 59: case 60: case 66: case 69: case 71: case 79:
      t.flags |= kTemplateEnergyNet;
      break;
    case 67: case 68: case 70: case 72:
      break;
    // Every building code not listed above belongs to both nets.
    default:
      t.flags |= kTemplateTubesNet | kTemplateEnergyNet;
      break;
  }
}

// FindUnitTemplate answers null for a template in this state without reading its file again, and
// Unload refuses it.
void Fail(UnitTemplate& t) { t.loadState = kTemplateFailed; }

}  // namespace

// Walks the commands of the block. The parameters are applied on the first parse, the state
// animations whenever resources are wanted, so a template first read for its parameters can gain
// its animations in a second pass without its parameters being applied again. The result is always
// 0.
int UnitTemplate::ParseDefinition(const DefBlock& block, UnitTemplate& t, const std::string& folder, bool loadResources,
                                  bool firstParse) {
  t.definitionFolder = folder;
  // Set before the walk so that a night-sight command can override it.
  if (firstParse) t.nightSightFactor = kDefaultNightSightFactor;
  for (const DefNode* node : block.children) {
    if (node == nullptr || !node->IsCommand()) continue;
    if (firstParse) ApplyKeyword(*node, t);
    // Handled here rather than in ApplyKeyword because the second pass, which skips the keywords,
    // still has to load the animations.
    if (loadResources && node->KeywordIndex() == utkw::kState) {
      // A later state command replaces the animations of an earlier one.
      t.stateAnimations.clear();
      for (int32_t i = 0; i < node->paramCount; ++i) {
        std::string file = std::string(node->Param(i).Text()) + ".ani";
        t.stateAnimations.push_back(GetEntityServices().LoadAnimation(folder.c_str(), file.c_str()));
      }
    }
  }
  // Done after the walk so that it wins over any unit-type command in the file.
  if (t.category != kCategoryUnit) t.unitType = kStaticUnit;
  return 0;
}

// Checks what the reader loaded and fills the template from it. A load error, a failed validation,
// a block count other than one, a malformed header or an unknown class is logged, marks the
// template failed and returns false. The reader is needed even after a failed load, as it supplies
// the error text.
bool ParseTemplateDefinition(UnitTemplate& t, DefReader& reader, int loadResult, std::string_view path,
                             bool loadResources) {
  // Taken before anything changes the state, because it decides whether the keywords are applied
  // and which state is set at the end.
  bool firstParse = t.loadState == kTemplateNotParsed;
  if (loadResult != 0) {
    LogGeneral("Syntax error: %.*s %s\n", static_cast<int>(path.size()), path.data(), reader.GetErrorText());
    Fail(t);
    return false;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Lexical error: %s\n", reader.GetErrorText());
    Fail(t);
    return false;
  }
  if (reader.GetBlockCount() != 1) {
    LogGeneral("Invalid block count: %d\n", reader.GetBlockCount());
    Fail(t);
    return false;
  }
  const DefBlock& block = *reader.GetBlock(0);
  const DefToken& typeName = block.Param(0);
  const DefToken& of = block.Param(1);
  const DefToken& className = block.Param(2);
  // The block header has the form "name of class", and "of" is compared with exact case.
  if (block.paramCount < 3 || of.Text() != "of") {
    LogGeneral("%d:%d Missing 'of' keyword\n", of.Line(), of.Column());
    Fail(t);
    return false;
  }
  // A differing name is logged and parsing goes on; the template keeps the name it was listed
  // under.
  if (!platform::EqualsI(typeName.Text(), t.name)) {
    LogGeneral("ERROR: directory name and def file unit name doesn't match\n");
  }
  if (!IsEntityClassName(className.Text())) {
    LogGeneral("%d:%d class '%s' not found\n", className.Line(), className.Column(), className.CStr());
    Fail(t);
    return false;
  }
  t.className.assign(className.Text());
  // The type code comes from the class name, and the flags, movement kind and build action below
  // all depend on it.
  t.typeCode = GetTypeCodeByClassName(t.className);
  SetFlagsByTypeCode(t);
  t.movementKind = GetDefaultMoveType(t.typeCode);
  t.buildActionId = GetBuildActionId(t.typeCode);
  UnitTemplate::ParseDefinition(block, t, t.folder, loadResources, firstParse);

  if (firstParse) {
    // Parameters-only lets a later request for resources parse the file once more, while a loaded
    // template is returned at once.
    t.loadState = loadResources ? kTemplateLoaded : kTemplateParametersOnly;
  } else {
    t.loadState = kTemplateLoaded;
  }
  t.footprint = std::make_unique<UnitProjection>();
  // The result is not checked: without a usable picture the extents stay 1, so the size test below
  // counts the footprint as small.
  t.footprint->load(t.folder, false);
  // A base tree always has the large flag and a unit never does. Anything else gets it when either
  // side exceeds the limit: 12 x 12 stays small, 13 x 4 is large.
  if (t.typeCode == kTypeBaseTree) {
    t.flags |= kTemplateLargeFootprint;
  } else if (t.category == kCategoryUnit || (t.footprint->width <= kLargeFootprintExtent &&
                                             t.footprint->depth <= kLargeFootprintExtent)) {
    t.flags &= ~static_cast<uint32_t>(kTemplateLargeFootprint);
  } else {
    t.flags |= kTemplateLargeFootprint;
  }
  return true;
}

// Searches the category lists in order, ignoring case, and takes the first match. The definition
// file is read when the template's state does not yet satisfy the request. Null means that the
// name is unknown or that the definition failed, now or earlier.
UnitTemplate* FindUnitTemplate(std::string_view name, bool loadResources) {
  UnitTemplate* found = nullptr;
  for (int32_t category = 0; category < kTemplateCategoryCount && !found; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (platform::EqualsI(t->name, name)) {
        found = t;
        break;
      }
    }
  }
  if (found == nullptr) return nullptr;
  switch (found->loadState) {
    case kTemplateLoaded: return found;
    case kTemplateFailed: return nullptr;
    case kTemplateParametersOnly:
      // The parameters are enough for this caller; otherwise the file is read again for the
      // resources.
      if (!loadResources) return found;
      break;
    default:
      break;
  }
  std::string path = found->folder + "\\def";
  DefReader reader;
  reader.SetUnitTypeGrammar();
  // A failed load is passed on rather than handled here, so that it is logged and marks the
  // template failed like the other errors.
  int result = reader.Load(path);
  return ParseTemplateDefinition(*found, reader, result, path, loadResources) ? found : nullptr;
}

// Reads parameters without resources. A failed definition does not stop the loop, and templates
// already read are returned without touching their files.
void ParseAllTemplates(int32_t category) {
  for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) FindUnitTemplate(t->name, false);
}

}  // namespace kvz
