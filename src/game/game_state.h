// The program-wide game state: the one game-state record with its player table, the option
// record, the HUD window slots, the program-wide flags and lists, and their reset for tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include "game/move_buffers.h"

namespace kvz {

// Objects that the records point at and that later subsystems build and own.
class Entity;
class UnitTemplate;
class PlayerEconomy;   // a player's economy object
class AIT;             // a computer player's tactical AI
class GroupOrderList;  // a player's digit-key unit groups
class UserPaths;       // the user-drawn paths of the mission
class Scenario;
class ScenarioCommand;
class ConstAnim;      // a model, also the animated backdrops of the menu screens
class MessageList;
class SpawnPoint;
class BottomBar;
class PointerIcon;
class GameMap;
class IconGrid;
class Compass;
class ForecastPanel;
class ActionPanel;
class ServicePanel;
class EventMessagePanel;
class QuickIconsPanel;
class AutoMoveDialog;
class ChatWindow;
class SetupChatWindow;
class EdgeUnitList;
class MissionGoalsPanel;
class Widget;

// ---------------------------------------------------------------- small shared enumerations

// The application mode: which screen's frame the game tick runs.
enum class AppMode : int32_t {
  MainMenu = 0,
  InGameMenu = 1,
  Mission = 2,
  CutScene = 3,
  Statistics = 4,
  Connecting = 5,  // the connection screen; Esc in it leaves the connection
  LoadingLocal = 6,
  LoadingNetwork = 7,
  MissionWon = 8,
  MissionLost = 9,
  LobbyHandOver = 10,
  ExitSlideshow = 11,
  Credits = 12,
};

// Who drives a player slot.
enum PlayerControl : int32_t {
  kPlayerEmpty = 0,
  kPlayerComputer = 1,  // tactical and economic AI run for it
  kPlayerHuman = 2,
};

// Index of a resource in every per-player resource vector.
enum ResourceKind : int32_t {
  kResourceIron = 0,
  kResourceAldinium = 1,
  kResourceSteel = 2,
  kResourceHighSteel = 3,
  kResourceEnergy = 4,
  kResourceWater = 5,
};
constexpr int kResourceCount = 6;
// Text keys of the resource names, by ResourceKind.
extern const char* const kResourceNameKeys[kResourceCount];

constexpr int kPlayerCount = 13;
constexpr int kNeutralPlayer = 10;
constexpr int kNetworkPlayerCount = 8;  // network games use players 0..7

// ---------------------------------------------------------------- weather data

constexpr int kWeatherTypeCount = 4;
// Weather types: 0 sunny, 1 cloudy, 2 rainy, 3 snowy; 5 marks a record not yet filled.
constexpr int32_t kWeatherUnfilled = 5;

struct WeatherRange {
  float min;
  float max;
};

// Per-mission weather parameters as weather.def gives them; defaults of a mission without one.
struct WeatherParams {
  // Row: current type; columns: probability of sunny, cloudy, rainy, snowy next.
  float nextTypeProbability[kWeatherTypeCount][kWeatherTypeCount] = {
      {0.5f, 0.5f, 0.0f, 0.0f},
      {0.5f, 0.5f, 0.0f, 0.0f},
      {0.0f, 1.0f, 0.0f, 0.0f},
      {0.0f, 1.0f, 0.0f, 0.0f},
  };
  float period = 360.0f;      // seconds one record lasts
  float changeTime = 120.0f;  // seconds of blending at the end of a period
  WeatherRange temperature[kWeatherTypeCount] = {{20.0f, 50.0f}, {5.0f, 25.0f}, {5.0f, 20.0f}, {-70.0f, 0.0f}};
  WeatherRange windStrength[kWeatherTypeCount] = {{0.0f, 10.0f}, {0.0f, 10.0f}, {2.0f, 6.0f}, {1.0f, 4.0f}};
  WeatherRange windDirectionStep[kWeatherTypeCount] = {{0.1f, 0.5f}, {0.5f, 2.5f}, {0.1f, 0.3f}, {1.0f, 1.5f}};
  float nightTemperature = 0.0f;
};

// One record of the weather schedule (and of its forecast).
struct WeatherScheduleEntry {
  float windStrength = 0.0f;
  float windDirection = 0.0f;  // radians
  float temperature = 0.0f;
  int32_t type = kWeatherUnfilled;
  float startTime = -1.0f;  // game seconds
  int32_t reserved[3] = {0, 0, 0};
};

// The weather values of the frame, as GameStateStruct::GetWeatherState gives them.
struct WeatherState {
  float windStrength = 0.0f;
  float windDirection = 0.0f;
  float temperature = 0.0f;
  int32_t type = kWeatherUnfilled;
  float precipitationBlend = 0.0f;
  int32_t precipitationModeNow = 0;
  int32_t precipitationModeNext = 0;
};

// ---------------------------------------------------------------- scenario runtime

constexpr int kScenarioReturnStackSize = 16;

// The scenario interpreter's runtime. The scenario records and commands belong to the
// interpreter; the named strings (flags set and tested by scenario commands) are kept here,
// newest first, duplicates allowed.
struct ScenarioState {
  int32_t scenarioCount = 0;
  Scenario** scenarios = nullptr;
  std::forward_list<std::string> strings;
  Scenario* current = nullptr;
  ScenarioCommand* command = nullptr;  // the next command to execute
  ScenarioCommand* returnStack[kScenarioReturnStackSize] = {};
  int32_t depth = 0;
  bool exec = false;  // run the script on the next tick
};

// ---------------------------------------------------------------- player record

// Mission flags of a player record (mission definition keywords).
enum PlayerMissionFlag : uint32_t {
  kPlayerEraseUnits = 0x1,
  kPlayerEraseInfrastructure = 0x2,
  kPlayerEraseResearch = 0x4,
  kPlayerInitializeGameData = 0x8,
  kPlayerMoveIslandUnits = 0x10,
  kPlayerEnableHqSave = 0x20,
  kPlayerUndestroyableEhq = 0x40,
  kPlayerEraseEhq = 0x80,
};

// What a player record owns of a subsystem above the game core: the player's economy and its
// tactical AI derive from it. The record frees them through this virtual destructor, so that
// releasing a record needs nothing of those subsystems, also at program exit, when the records go
// with the statics and the subsystems' services may be gone already. The subsystems make them
// when the program prepares its player table (EconomyServices::MakePlayerEconomy,
// ComputerPlayerServices::MakeTacticalAi); a table made without them (tests, tools) has none.
class PlayerPart {
 public:
  virtual ~PlayerPart() = default;
};

// One player slot of the player table.
class PlayerRecord {
 public:
  // Makes its group orders; the economy and the tactical AI are made by their subsystems.
  explicit PlayerRecord(int index = 0);
  // Releases what the record owns without logging (program exit, tests).
  ~PlayerRecord();
  PlayerRecord(const PlayerRecord&) = delete;
  PlayerRecord& operator=(const PlayerRecord&) = delete;

  // Back to the values every mission starts from (the mission loader clears the economy).
  void Reset();
  // Mission start: the player's move buffers, zero-filled.
  void AllocateBuffers();
  // Mission unload: the move buffers freed.
  void FreeBuffers();
  // Frees everything the record owns and logs "\n deleting player : %d" on the tactical-AI log.
  void Destroy();

  int Index() const { return index_; }
  // The mission definition's "turn_time_limit". The limits are compared as unsigned seconds
  // later on, so a negative value is taken as 0 instead of becoming a huge limit.
  void SetTurnTimeLimit(int32_t minimum, int32_t maximum);

  PlayerControl control = kPlayerEmpty;
  std::string name;        // player name (network games)
  std::string isleFolder;  // "add_isle" folder; the index doubles as isle number
  int32_t unitSpeed = 0;   // 0..3
  int32_t teamMask = 0;    // players allied with this one
  int32_t alliance = 0;    // 0 or 1
  uint32_t missionFlags = 0;  // PlayerMissionFlag bits
  uint32_t iq = 0;            // the object file's "iq", kept as its raw 32 bits
  int32_t minTurnTime = 0;    // seconds
  int32_t maxTurnTime = 0;
  uint8_t averageLevelGiven = 0;
  uint8_t averageLevel = 0;
  uint8_t averageUpgradeGiven = 0;
  uint8_t averageUpgrade = 0;
  float stocks[kResourceCount] = {};
  float capacities[kResourceCount] = {};
  float productionRates[kResourceCount] = {};  // sent once a second as the player's statistics
  uint8_t lowWarning[kResourceCount] = {};
  uint8_t emptyWarning[kResourceCount] = {};
  bool lost = false;
  std::vector<std::string> nameLists[2];  // per-player name lists, emptied at reset
  int32_t nextEntitySerial = 1;           // low bits of this player's next EntityID
  // The player's economy and tactical AI: those the record owns (the parts below) or a test's own.
  PlayerEconomy* economy = nullptr;
  AIT* tacticalAi = nullptr;
  // The same objects as the record owns them, set with the pointers above by their makers.
  std::unique_ptr<PlayerPart> economyPart;
  std::unique_ptr<PlayerPart> tacticalAiPart;
  GroupOrderList* groupOrders = nullptr;  // owned
  Entity* entityList = nullptr;           // first entity; the next in the entity's owner link
  // The move ranges of the player's units (the computer player keeps one across frames).
  std::unique_ptr<MoveBufferSet> moveBuffers;

 private:
  void ReleaseOwned();
  int index_;
};

// The thirteen player records, indexed by player number.
class PlayerTable {
 public:
  PlayerTable();
  PlayerRecord& operator[](int player) { return *records_[static_cast<size_t>(player)]; }
  const PlayerRecord& operator[](int player) const { return *records_[static_cast<size_t>(player)]; }
  static constexpr int Count() { return kPlayerCount; }
  // Null for a number outside 0..12.
  PlayerRecord* Find(int player);

 private:
  std::array<std::unique_ptr<PlayerRecord>, kPlayerCount> records_;
};

// ---------------------------------------------------------------- the game-state record

// Bits of GameStateStruct::frameFlags.
constexpr uint32_t kFrameFlagRefreshSelection = 0x1;  // selection and queued attack to refresh

// Bits of GameStateStruct::missionRules.
constexpr uint32_t kMissionRuleAttackEnemyIsle = 0x1;  // cleared by "no_eisle_attack"
constexpr uint32_t kMissionRuleWaterAttackMilitaryHq = 0x2;

// Columns of GameStateStruct::aiLimits.
enum AiLimit : int {
  kTaiMaxUnitCount = 0,
  kTaiMinEisleUnitCount = 1,
  kTaiMaxEisleUnitCount = 2,
  kTaiMaxAttackGroupSize = 3,
};

constexpr int kTemplateListCount = 6;
constexpr int kLayoutSceneCount = 7;
// The slots of GameStateStruct::layoutScenes that start-up fills (the first two stay empty).
enum LayoutSceneSlot : int {
  kMenuScene = 2,
  kStatisticsScene = 3,
  kLoadingBackScene = 4,
  kLoadingFrontScene = 5,
  kConnectingScene = 6,
};
constexpr int kMissionDisplayValueCount = 13;
constexpr int kResultTextSize = 128;

// A counted tree of nodes: each node its children, owned. The game state keeps one, which the
// exit frees with FreeNodeTree.
struct NodeTree {
  std::vector<std::unique_ptr<NodeTree>> children;
};
// Frees the tree children first, without recursion, and leaves the pointer null.
void FreeNodeTree(std::unique_ptr<NodeTree>& node);

struct GameStateStruct {
  // Weather (its operations belong to the weather code).
  WeatherParams weatherParams;
  float windStrength = 0.0f;
  float windDirection = 0.0f;
  float temperature = 0.0f;
  int32_t weatherType = kWeatherUnfilled;  // record in force
  float precipitationBlend = 0.0f;
  int32_t precipitationModeNow = 0;
  int32_t precipitationModeNext = 0;
  float scheduleStartTime = 0.0f;
  std::vector<WeatherScheduleEntry> weatherSchedule;  // `scheduleCapacity` records
  std::vector<WeatherScheduleEntry> weatherForecast;
  uint32_t scheduleCount = 0;
  uint32_t scheduleCapacity = 0;

  // Flipped by a mission key, cleared by the mission loader; while set the main menu shows the
  // version overlay.
  bool displayToggle = false;
  bool isDay = false;
  bool paused = false;  // stops building work, economy and AI steps
  bool helpMode = false;  // a left click on a widget opens its help text instead of acting
  uint32_t frameFlags = 0;
  uint16_t allianceWithTurn = 0;
  int32_t turnCounter = 1;

  // Building placement.
  int32_t placementMode = 0;
  UnitTemplate* placementTemplate = nullptr;
  int16_t placementWidth = 0;
  int16_t placementDepth = 0;
  uint8_t placementFacing = 0;  // 0..7, turned in steps of 2

  uint32_t missionRules = kMissionRuleAttackEnemyIsle;
  int32_t aiLimits[kPlayerCount][4] = {};
  // AI event switches: set by the mission loader, save games and event actions.
  uint8_t aiEventSwitch = 0;
  int32_t aiEventValues[3] = {};

  // Pointer picking, written by the mission frame.
  int32_t pickRayValues[2] = {};
  float pickPosition[3] = {};
  bool pointerOnTerrain = false;

  bool interfaceFlag = true;
  int32_t resourceFileValues[3] = {};  // filled by the map resource loader
  AppMode appMode = AppMode::MainMenu;
  bool missionStarted = false;
  int32_t templateLoaderValues[2] = {};
  std::string missionName;  // "mission_name" of the mission definition
  ScenarioState scenario;
  const char* missionText = nullptr;  // set and cleared by the mission loader

  // Hover state of the input code.
  Entity* hoverEntities[2] = {};
  int32_t hoverValue = 0;
  float hoverStartTime = -10.0f;

  Entity* selectionHead = nullptr;  // the next in the entity's next-selected link
  int32_t localPlayer = 0;
  std::unique_ptr<PlayerTable> playerTable;
  uint32_t playerCount = 0;
  std::unique_ptr<NodeTree> nodeTree;
  UnitTemplate* templateLists[kTemplateListCount] = {};  // by template category
  int32_t interfaceTextures[4] = {-1, -1, 0, -1};
  int32_t missionDisplayValues[kMissionDisplayValueCount] = {};
  ConstAnim* layoutScenes[kLayoutSceneCount] = {};  // permanent animations, not owned
  // The main menu's logo and copyright notice (interface textures loaded at start-up), -1 none.
  int32_t logoTexture = -1;
  int32_t noticeTexture = -1;
  // The players' logo textures "player0".."player7" (mission textures, loaded by the mission
  // load and gone with the mission), by player; -1 none. Models show them on their "logo" nodes.
  int32_t playerLogoTextures[kNetworkPlayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // Drag and rubber-band state of the mouse handlers (owned by the input code).
  uint8_t dragFlag = 0;
  int32_t dragValues[6] = {};
  uint8_t hoverDelayArmed = 0;  // armed by the mission frame's 0.24 s hold of timer slot 0
  uint8_t inputFlag = 0;
  int32_t inputValues[3] = {};
  uint8_t facingDragFlag = 0;  // set by the game tick while the player turns a move order's facing
  // The mission's input lock: with the flag set, mask bit 0 blocks the left button, 1 the
  // right, 2 the middle, 3 the wheel; all four also stop pointer movement. Esc lifts it.
  bool inputLock = false;
  uint32_t inputLockMask = 0;

  std::string resultText;  // game result on the statistics screen, at most 127 characters
  int32_t statisticsPage = 0;
  UserPaths* userPaths = nullptr;  // owned by the user-path code
  int32_t allianceMembers[2][kPlayerCount] = {};
  uint32_t allianceMemberCount[2] = {};

  // Turns (their operations are in game/turns.h). The attack a unit carries out once its move
  // has ended: the flag and the EntityIDs of attacker and target, cleared at every turn start.
  bool queuedAttack = false;
  uint32_t queuedAttacker = 0;
  uint32_t queuedTarget = 0;
  // The warning at the turn clock's last minute, armed by the local alliance's turn start.
  bool oneMinuteWarningArmed = false;
  // The mission frame's first-frame work (events, briefing, autosave) is done: the first
  // mission frame sets it; the mission load clears it for a new mission and sets it for a game
  // loaded from a save, which neither restarts its events nor autosaves.
  bool firstFrameDone = false;
  // The turn clock's remaining seconds while the game is paused, and the pause menu's word.
  int32_t pausedTurnSeconds = 0;
  int32_t pauseMenu = 0;

  // The move preview's lock, set by the mouse handler: while it holds, the locked point (x, z)
  // is the preview's target; and the preview's state word.
  bool previewLock = false;
  bool previewLockPending = false;
  float previewLockPoint[2] = {};
  uint32_t previewState = 0;

  // Start-up preparation: the thirteen records (count 13).
  void AllocatePlayerTable();
  // Destroys every record from the last to the first (with its log line) and drops the table.
  void FreePlayerTable();
  // The record of a player, or null without a table or for a number outside 0..12.
  PlayerRecord* Player(int player);
  PlayerRecord* LocalPlayer() { return Player(localPlayer); }
  // Appends a player to an alliance's member table; false for a bad alliance or player, or a
  // full table.
  bool AddAllianceMember(int alliance, int player);

  // Weather (game/weather.cpp). The mission's weather.def: its parameters (zeroed, then set by
  // the file's commands) and its scheduled records. 0, or -1 the file cannot be read, -2 it does
  // not parse, -3 it has not exactly one block.
  int LoadWeatherParams(const char* path);
  int LoadWeatherSchedule(const char* path);
  // The forecast of record `index` with a chance 0..1 of keeping the scheduled values.
  void RollWeather(uint32_t index, float chance);
  // Draws a new record after one of type `previousType`; its start is the period, to which the
  // caller adds the previous record's start. The wind direction turns from the one in `out`.
  static void GenerateWeatherRecord(WeatherScheduleEntry& out, const WeatherParams& params, int32_t previousType);
  // The first record comes into force: wind, sight ranges, selection refresh and snow.
  void ApplyWeatherChange();
  // The weather of one frame: blend, precipitation, waves and day.
  void weather_frame();
  WeatherState GetWeatherState() const;
  // The schedule (its first record is in force) and its second record; null while too short.
  WeatherScheduleEntry* GetWeatherFrom();
  WeatherScheduleEntry* GetWeatherTo();
};

// ---------------------------------------------------------------- options

struct GameOptions {
  int32_t optionPlayer = 0;
  int32_t unitSpeed = 0;
  uint8_t markerValue = 255;
  int32_t cameraMode = 0;
  float cameraLookSpeed = 0.02f;
  int32_t actionMove = 1;
  bool autoMoveDialogOpen = false;
  float dynamicCamera = 1.0f;
  float mouseSensitivity = 1.0f;
  bool centreOnSelection = false;
  int32_t movementOption = 0;
  bool mouseYAxis = false;
  float waterQualityLow = 60.0f;
  float waterQualityHigh = 90.0f;
  bool invertX = false;
  bool invertY = false;
  bool interfaceFlag = true;
  bool cameraEffects = true;
  bool strategicCamera = true;
  int32_t interfaceMode = 0;
  float delayValue = 0.0f;
  int32_t difficulty = 0;  // 1 easy, 0 normal, 2 hard
  int32_t unitSelectionMode = 0;
  bool videoSize = true;
  int32_t speedUpValue = 0;
  bool unitVoices = true;
  bool wheelPitch = true;
  bool autoPause = false;
  int32_t airMarker = 2;
  int32_t windowManagerValue = 0;
  int32_t waterQuality = 0;

  // Values of 4 and above become 0; stored here and in the local player's record, and passed
  // to the game server's player setting 0.
  void SetUnitSpeed(int speed);
  // Stores 0..2, ignores other values.
  void SetUnitSelectionMode(int mode);
  // The menu list entries 0, 1, 2 (easy, normal, hard) are stored as 1, 0, 2; others ignored.
  void SetDifficultyFromMenu(int listIndex);
};

// The distance within which the edge unit lists show units, and its square, with which they
// fade their icons.
struct EdgeIconRange {
  float range = 444.0f;
  float squared = 444.0f * 444.0f;
};

// ---------------------------------------------------------------- HUD windows

// The HUD windows of a mission; each is null while its window is closed. The window manager
// owns the windows while they are open.
struct HudPanels {
  BottomBar* bottomBar = nullptr;
  PointerIcon* pointerIcon = nullptr;
  GameMap* gameMap = nullptr;
  IconGrid* pathPointGrid = nullptr;
  Compass* compass = nullptr;
  ForecastPanel* forecastPanel = nullptr;
  ActionPanel* actionPanel = nullptr;
  ServicePanel* servicePanel = nullptr;
  EventMessagePanel* eventMessagePanel = nullptr;
  QuickIconsPanel* quickIconsPanel = nullptr;
  AutoMoveDialog* autoMoveDialog = nullptr;
  ChatWindow* chatWindow = nullptr;            // the in-game chat window
  SetupChatWindow* setupChatWindow = nullptr;  // made by the network mission start
  EdgeUnitList* edgeLists[4] = {};             // right, left, bottom, top
  MissionGoalsPanel* goalsPanel = nullptr;
  Widget* keysHelpWindow = nullptr;
};

// ---------------------------------------------------------------- flags and lists

struct GameFlags {
  bool displayFlag = false;
  bool commandRestriction = false;  // only the allowed commands run
  bool inputSwitches[2] = {false, false};
  bool homeCameraSaved = false;
  bool frontCameraSaved = false;
  bool endTurnPending = false;
  bool rangeDisplay = false;
};

constexpr int kVoiceListCount = 32;
constexpr int kGameMessageLines = 12;
constexpr int kGameMessageX = 16;
constexpr int kGameMessageY = 16;

struct GameLists {
  GameLists();
  std::vector<int32_t> allowedCommands;  // command ids filled by mission event actions
  std::vector<SpawnPoint*> spawnPoints;
  MessageList* gameMessages = nullptr;  // 12 lines at (16, 16), made by the interface code
  // Voice list n: sample file names, and the unit names that use it.
  std::array<std::vector<std::string>, kVoiceListCount> voiceSamples;
  std::array<std::vector<std::string>, kVoiceListCount> voiceUnits;
};

// ---------------------------------------------------------------- program-wide access

GameStateStruct& GetGameState();
GameOptions& GetGameOptions();
HudPanels& GetHudPanels();
GameFlags& GetGameFlags();
GameLists& GetGameLists();
EdgeIconRange& GetEdgeIconRange();

// The mission's HUD lock: while it is on only the icons among its allowed ids act (none while
// the list is empty). Every panel of the game asks this one question before it reports a click
// to the mission events and carries it out.
bool HudLockAllows(int32_t actionId);

// Puts the game state, options, HUD slots, flags and lists back to their program-start values
// (the player table is released without logging, with what its records own).
void ResetGameState();

}  // namespace kvz
