// The grammars of the game's definition files: for each file kind a block table and a command
// table whose row positions are the keyword indices the loaders compare against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

enum DefParamKind : int32_t { kDefParamStr = 0, kDefParamNum = 1 };

// The parameters a row takes: `count` >= 0 exactly that many of the listed kinds; or one of the
// open forms below. A row without parameters has count 0.
struct DefParamSpec {
  static constexpr int32_t kAnyTokens = -2;  // expressions: strings, numbers, or/not/rnd, ( ) ,
  static constexpr int32_t kStrList = -3;    // any number of strings
  static constexpr int32_t kNumList = -4;    // any number of numbers

  int32_t count = 0;
  std::vector<int32_t> kinds;  // DefParamKind per parameter when count >= 0
};

// One row of a block or command table. `parents` names the blocks that may hold it; a row without
// parents stands only at the top level (a command without parents never passes validation).
struct DefGrammarEntry {
  std::string keyword;
  DefParamSpec params;
  std::vector<std::string> parents;
};

class DefGrammar {
 public:
  // The largest file of a format: a definition file of the game is far below a megabyte; the
  // object files of a save grow with the units (a few hundred bytes each) and take more.
  static constexpr uint32_t kDefaultMaxFileBytes = 8u << 20;

  DefGrammar(std::string name, std::vector<DefGrammarEntry> blocks, std::vector<DefGrammarEntry> commands,
             uint32_t maxFileBytes = kDefaultMaxFileBytes);
  // Keyword lookups point into the rows, so a grammar stays where it was built.
  DefGrammar(const DefGrammar&) = delete;
  DefGrammar& operator=(const DefGrammar&) = delete;

  const std::string& Name() const { return name_; }
  // The largest file DefReader::Load reads in this grammar; a larger one is refused unread.
  uint32_t MaxFileBytes() const { return maxFileBytes_; }
  const std::vector<DefGrammarEntry>& Blocks() const { return blocks_; }
  const std::vector<DefGrammarEntry>& Commands() const { return commands_; }
  // The keyword of a command row; "" for a row the grammar does not have.
  const char* CommandKeyword(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < commands_.size() ? commands_[static_cast<size_t>(index)].keyword.c_str()
                                                                       : "";
  }

  // What a word is in this grammar: kDefBlockToken or kDefCommandToken with its row in `index`
  // (a word in both tables is a block keyword), or kDefStr with `index` -1. Case-sensitive.
  int32_t Classify(std::string_view word, int32_t& index) const;
  // Whether the row may stand in a block of the given block row.
  bool BlockAllowedIn(int32_t block, int32_t parentBlock) const;
  bool CommandAllowedIn(int32_t command, int32_t parentBlock) const;

 private:
  struct Slot {
    std::string_view key;
    int32_t kind = 0;
    int32_t index = -1;
  };
  void Insert(std::string_view key, int32_t kind, int32_t index);
  static bool Allowed(const std::vector<uint64_t>& masks, int32_t row, int32_t parentBlock);

  std::string name_;
  uint32_t maxFileBytes_ = kDefaultMaxFileBytes;
  std::vector<DefGrammarEntry> blocks_;
  std::vector<DefGrammarEntry> commands_;
  std::vector<uint64_t> blockParents_;    // per row: bit b set when block row b may hold it
  std::vector<uint64_t> commandParents_;
  std::vector<Slot> slots_;               // open-addressing keyword table, power-of-two size
  uint32_t mask_ = 0;
};

const DefGrammar& ScenarioGrammar();
const DefGrammar& ScenarioResourceGrammar();
const DefGrammar& ObjectGrammar();
// The keyword of a command row of the object grammar, as saves and object files write it.
inline const char* ObjectKeyword(int32_t index) { return ObjectGrammar().CommandKeyword(index); }
const DefGrammar& UnitTypeGrammar();
const DefGrammar& CursorGrammar();
const DefGrammar& MissionResourceGrammar();
const DefGrammar& EventGrammar();
const DefGrammar& WeaponGrammar();
const DefGrammar& MenuGrammar();
const DefGrammar& CameraMoveGrammar();
const DefGrammar& ScriptStateGrammar();
const DefGrammar& WeatherGrammar();
const DefGrammar& UserPathGrammar();

// The thirteen grammars in the order above, and one of them by its name ("scenario",
// "scenario_resource", "object", "unit_type", "cursor", "mission_resource", "event", "weapon",
// "menu", "camera_move", "script_state", "weather", "user_path"); null for another name.
const std::vector<const DefGrammar*>& AllDefGrammars();
const DefGrammar* FindDefGrammar(std::string_view name);

// Keyword indices of every grammar, named after the keywords (blocks with the prefix kBlock),
// for loaders that compare a node's keyword index and writers that print a keyword by its row.
namespace defkw {

namespace scenario {
enum Block : int32_t {
  kBlockScenario = 0,
  kBlockCond = 1,
  kBlockSwitch = 2,
  kBlockCase = 3,
  kBlockDefault = 4,
  kBlockCount = 5,
};
enum Command : int32_t {
  kPlay = 0,
  kSet = 1,
  kMap = 2,
  kSetSkin = 3,
  kCommandCount = 4,
};
}  // namespace scenario

namespace scenario_resource {
enum Block : int32_t {
  kBlockResource = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kIconTexture = 0,
  kCommandCount = 1,
};
}  // namespace scenario_resource

namespace object {
enum Block : int32_t {
  kBlockObject = 0,
  kBlockObject2 = 1,
  kBlockPlayer = 2,
  kBlockCount = 3,
};
enum Command : int32_t {
  kControl = 0,
  kPlayerName = 1,
  kIq = 2,
  kResources = 3,
  kColor = 4,
  kEventName = 5,
  kHealh = 6,
  kUpgrade = 7,
  kLevel = 8,
  kName = 9,
  kPosition = 10,
  kDirection = 11,
  kAiScript = 12,
  kAiOrder = 13,
  kTranspId = 14,
  kDestructionTimeBegin = 15,
  kDestructionTime = 16,
  kIsDead = 17,
  kConPriority = 18,
  kWorkState = 19,
  kLastTab = 20,
  kCreatingEntity = 21,
  kCreationTarget = 22,
  kCreationResources = 23,
  kCurrentState = 24,
  kExperience = 25,
  kAirStatus = 26,
  kLandingState = 27,
  kEntityInside = 28,
  kTargetPos = 29,
  kBuildingData = 30,
  kBuildingData2 = 31,
  kEhqData = 32,
  kCrqData = 33,
  kFreeCreatorId = 34,
  kWorkingCreatorId = 35,
  kCreatorData = 36,
  kCreatorPath = 37,
  kAnimPosition = 38,
  kRocketState = 39,
  kRocketStartpoint = 40,
  kRocketManeuverendpoint = 41,
  kRocketActiveendpoint = 42,
  kRocketBalisticendpoint = 43,
  kRocketHitpoint = 44,
  kRocketWorkspeed = 45,
  kRocketStartspeed = 46,
  kRocketStartacceleration = 47,
  kRocketGravitation = 48,
  kRocketTimeline = 49,
  kRocketCoefA = 50,
  kRocketCoefB = 51,
  kRocketCoefC = 52,
  kRocketCoefD = 53,
  kServiceEnergy = 54,
  kPrevTime = 55,
  kCreatorPosition = 56,
  kSubStatus = 57,
  kDiveState = 58,
  kScrapResources = 59,
  kEhqFirstCreators = 60,
  kHelperBob = 61,
  kCommandCount = 62,
};
}  // namespace object

namespace unit_type {
enum Block : int32_t {
  kBlockObject = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kUnitType = 0,
  kSight = 1,
  kNightSight = 2,
  kSpeed = 3,
  kStatePoints = 4,
  kInfoId = 5,
  kParent = 6,
  kNoise = 7,
  kNoiseSensibility = 8,
  kActionPoints = 9,
  kEnergyAcc = 10,
  kEnergyMove = 11,
  kEnergyAttack = 12,
  kCreateUnit = 13,
  kCreateCond = 14,
  kRepairCost = 15,
  kUpgradeCost = 16,
  kResearchUnit = 17,
  kResearchUnitcond = 18,
  kResearchUpg1 = 19,
  kResearchUpg1cond = 20,
  kResearchUpg2 = 21,
  kResearchUpg2cond = 22,
  kResearchUpg3 = 23,
  kResearchUpg3cond = 24,
  kMovesndType = 25,
  kSoundMovement = 26,
  kSoundSelection = 27,
  kSoundSelection2 = 28,
  kSoundSelection3 = 29,
  kSoundHit = 30,
  kSoundCreation = 31,
  kSoundDeath = 32,
  kSoundAttacklight = 33,
  kSoundAttackheavy = 34,
  kSoundAttackair = 35,
  kSoundAttackwater = 36,
  kSoundAttackdwater = 37,
  kSoundAttackobjects = 38,
  kSoundWork = 39,
  kAttackStrength = 40,
  kAttackSplash = 41,
  kAttackRange = 42,
  kAttackInaccuracy = 43,
  kArmorBase = 44,
  kArmorThickness = 45,
  kState = 46,
  kExplosion = 47,
  kExplosionStrength = 48,
  kExplosionRange = 49,
  kMoveType = 50,
  kBullet = 51,
  kResourceConsumption = 52,
  kUpgrade = 53,
  kConstructionAnim = 54,
  kCreateUnitSet = 55,
  kResearchUnitSet = 56,
  kResearchWeap1Set = 57,
  kResearchWeap2Set = 58,
  kResearchWeap3Set = 59,
  kCargo = 60,
  kAttackType = 61,
  kLevelingDestroy = 62,
  kStepFrames = 63,
  kSpecialBonus = 64,
  kSetBallisticShot = 65,
  kBaseTree = 66,
  kTint = 67,
  kWindMove = 68,
  kWeapons = 69,
  kCameraAltitude = 70,
  kCameraDistance = 71,
  kCameraAltitude2 = 72,
  kCameraDistance2 = 73,
  kMouseoverInfo = 74,
  kUpgradeInfo = 75,
  kCameraFx = 76,
  kCommandCount = 77,
};
}  // namespace unit_type

namespace cursor {
enum Block : int32_t {
  kBlockCursors = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kDefault = 0,
  kSelection = 1,
  kDragSelection = 2,
  kMovement = 3,
  kAttack = 4,
  kRecharge = 5,
  kTakeScrap = 6,
  kCompleteService = 7,
  kGetIn = 8,
  kRepair = 9,
  kUpgrade = 10,
  kTransform = 11,
  kLand = 12,
  kTakeOff = 13,
  kSubmerge = 14,
  kEmerge = 15,
  kAimTarget = 16,
  kDisable = 17,
  kHelp = 18,
  kCommandCount = 19,
};
}  // namespace cursor

namespace mission_resource {
enum Block : int32_t {
  kBlockResource = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kEnvSound = 0,
  kDayTime = 1,
  kSunTex = 2,
  kSkyTex = 3,
  kCloudTex = 4,
  kSunColorSunset = 5,
  kSunColorSunrise = 6,
  kSunColorDay = 7,
  kSurfaceAmbient = 8,
  kSurfaceDiffuse = 9,
  kSunRot = 10,
  kSunShift = 11,
  kSunLightDay = 12,
  kSunLightNight = 13,
  kSunLightSunrise = 14,
  kSunLightSunset = 15,
  kObjectAmbientScale = 16,
  kNightAmbientDelta = 17,
  kTimes = 18,
  kNightBlue = 19,
  kRndSound = 20,
  kAddIsle = 21,
  kTileset = 22,
  kFarColor = 23,
  kCloudLayer = 24,
  kShadowIntensity = 25,
  kIsleAtmosphere = 26,
  kStartResources = 27,
  kMusic = 28,
  kGameTime = 29,
  kResourcesCur = 30,
  kResourcesStats = 31,
  kWeatherData = 32,
  kWeatherStartTime = 33,
  kAllianceTurn = 34,
  kBriefingCmnd = 35,
  kAddGoal = 36,
  kTurn = 37,
  kEventFlags = 38,
  kEventActcondFlags = 39,
  kEventStcondFlags = 40,
  kPlayerControl = 41,
  kTechLevelLimit = 42,
  kEraseInfrastructure = 43,
  kEraseUnits = 44,
  kEraseEhq = 45,
  kEraseResearch = 46,
  kEraseAll = 47,
  kInitiliazeGameData = 48,
  kRefillMines = 49,
  kAddPlayerIcon = 50,
  kLimitBorder = 51,
  kMoveIslandUnits = 52,
  kMultiplayerFlag = 53,
  kSetTaiFlag = 54,
  kTaiSetting = 55,
  kEnableHqSave = 56,
  kSpeedUpTime = 57,
  kTurnTimeLimit = 58,
  kMissionName = 59,
  kUndestroyableEhq = 60,
  kSetAverageLevel = 61,
  kSetAverageUpgrade = 62,
  kMoons = 63,
  kAddSpawnUnit = 64,
  kSetSpawnProperties = 65,
  kSetSpawnSave = 66,
  kPlayerResources = 67,
  kCommandCount = 68,
};
}  // namespace mission_resource

namespace event {
enum Block : int32_t {
  kBlockEvent = 0,
  kBlockStartConds = 1,
  kBlockActivationConds = 2,
  kBlockCount = 3,
};
enum Command : int32_t {
  kName = 0,
  kFlags = 1,
  kDefined = 2,
  kNotDefined = 3,
  kAtLeastOne = 4,
  kProbability = 5,
  kResourceAccumulated = 6,
  kObjectsDestroyed = 7,
  kObjectsCreated = 8,
  kObjectVisible = 9,
  kTime = 10,
  kTurn = 11,
  kScenarioText = 12,
  kUnitsInSquare = 13,
  kUnitWounded = 14,
  kUnitDestroyed = 15,
  kUnitUpgraded = 16,
  kButtonPressed = 17,
  kUnitAction = 18,
  kResearchTask = 19,
  kObjectSelected = 20,
  kCameraFoward = 21,
  kCameraBack = 22,
  kCameraLeft = 23,
  kCameraRight = 24,
  kCameraUp = 25,
  kCameraDown = 26,
  kCameraYawLeft = 27,
  kCameraYawRight = 28,
  kCameraPitchUp = 29,
  kCameraPitchDown = 30,
  kEventEnded = 31,
  kEnterPressed = 32,
  kSpacePressed = 33,
  kObjectDeselected = 34,
  kPlayAnim = 35,
  kPlaySound = 36,
  kBindScript = 37,
  kChangePlayer = 38,
  kSpecialAI = 39,
  kSetStrings = 40,
  kCreateObject = 41,
  kDeactivateButtons = 42,
  kDeactivateMouse = 43,
  kActivateButton = 44,
  kActivateMouse = 45,
  kHighlightButton = 46,
  kHighlightObject = 47,
  kDisplayTextBox = 48,
  kCenterObject = 49,
  kSelectObject = 50,
  kDeselectObject = 51,
  kFinishResearch = 52,
  kGoalReached = 53,
  kMissionLost = 54,
  kWaterLevel = 55,
  kTerrainChange = 56,
  kMoveWUnits = 57,
  kRemoveThq = 58,
  kLoadGoals = 59,
  kLoadUnits = 60,
  kTurnOffHighlight = 61,
  kActivateMbutton = 62,
  kMarkEventDone = 63,
  kDestroyObject = 64,
  kCameraControls = 65,
  kCommandCount = 66,
};
}  // namespace event

namespace weapon {
enum Block : int32_t {
  kBlockWeapon = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kShotSound = 0,
  kShotAnim = 1,
  kExpSound = 2,
  kExpAnim = 3,
  kCommandCount = 4,
};
}  // namespace weapon

namespace menu {
enum Block : int32_t {
  kBlockMenu = 0,
  kBlockTexture = 1,
  kBlockText = 2,
  kBlockSubmenu = 3,
  kBlockBack = 4,
  kBlockChoose = 5,
  kBlockListing = 6,
  kBlockSlider = 7,
  kBlockEdit = 8,
  kBlockButton = 9,
  kBlockCount = 10,
};
enum Command : int32_t {
  kXPoz = 0,
  kYPoz = 1,
  kXSize = 2,
  kYSize = 3,
  kGraphic = 4,
  kItem = 5,
  kCaption = 6,
  kFile = 7,
  kString = 8,
  kMenuId = 9,
  kDefault = 10,
  kList = 11,
  kMinVal = 12,
  kMaxVal = 13,
  kStep = 14,
  kXOffset = 15,
  kYOffset = 16,
  kListsMax = 17,
  kXSizeMin = 18,
  kYSizeMin = 19,
  kXSizeMax = 20,
  kYSizeMax = 21,
  kEnterCb = 22,
  kLeaveCb = 23,
  kSelectCb = 24,
  kExecCb = 25,
  kHelp = 26,
  kHelpColor = 27,
  kColor = 28,
  kColorAct = 29,
  kColorSel = 30,
  kColorActSel = 31,
  kFiSvetla = 32,
  kPsiSvetla = 33,
  kPsiPlochy = 34,
  kCenterX = 35,
  kCenterY = 36,
  kSmer = 37,
  kFontSize = 38,
  kMaxItemSize = 39,
  kDefaultVal = 40,
  kCommandCount = 41,
};
}  // namespace menu

namespace camera_move {
enum Block : int32_t {
  kBlockMove = 0,
  kBlockWait = 1,
  kBlockCount = 2,
};
enum Command : int32_t {
  kDestination = 0,
  kSpeed = 1,
  kDistance = 2,
  kDirection = 3,
  kYaw = 4,
  kPitch = 5,
  kAltitude = 6,
  kTime = 7,
  kCommandCount = 8,
};
}  // namespace camera_move

namespace script_state {
enum Block : int32_t {
  kBlockState = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kScenario = 0,
  kCurCommand = 1,
  kStack = 2,
  kExec = 3,
  kStrings = 4,
  kCommandCount = 5,
};
}  // namespace script_state

namespace weather {
enum Block : int32_t {
  kBlockWeather = 0,
  kBlockCount = 1,
};
enum Command : int32_t {
  kTime = 0,
  kChangeTime = 1,
  kProb = 2,
  kTemper = 3,
  kTemperNight = 4,
  kWind = 5,
  kAddWeather = 6,
  kCommandCount = 7,
};
}  // namespace weather

namespace user_path {
enum Block : int32_t {
  kBlockPathGroupList = 0,
  kBlockUserPaths = 1,
  kBlockPath = 2,
  kBlockCount = 3,
};
enum Command : int32_t {
  kGroup = 0,
  kPoint = 1,
  kGroups = 2,
  kRgroups = 3,
  kCommandCount = 4,
};
}  // namespace user_path

}  // namespace defkw

}  // namespace kvz
