// mission.def; see mission_def_file.h.
#include "mission/mission_def_file.h"

#include <algorithm>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "entities/entity_panels.h"
#include "game/folder_files.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_files.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "ui/screens/screen_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::mission_resource;

// Player logos exist for players 0..7, and the computer players' settings for players 0..6.
constexpr int32_t kLogoPlayers = 8;
constexpr int32_t kTaiSettingPlayers = 7;

// The player flag each flag keyword sets.
struct FlagKeyword {
  // Compared with the command's keyword index; a matching command must name its player in
  // parameter 0.
  int32_t keyword;
  uint32_t bits;
};
// ApplyCommand searches this table before its switch, so a keyword listed here never reaches the
// switch. A row may combine bits: kEraseAll sets units, infrastructure and research, but does not
// name kPlayerEraseEhq.
constexpr FlagKeyword kFlagKeywords[] = {
    {kw::kEraseInfrastructure, kPlayerEraseInfrastructure},
    {kw::kEraseUnits, kPlayerEraseUnits},
    {kw::kEraseEhq, kPlayerEraseEhq},
    {kw::kEraseResearch, kPlayerEraseResearch},
    {kw::kEraseAll, kPlayerEraseUnits | kPlayerEraseInfrastructure | kPlayerEraseResearch},
    {kw::kInitiliazeGameData, kPlayerInitializeGameData},
    {kw::kMoveIslandUnits, kPlayerMoveIslandUnits},
    {kw::kEnableHqSave, kPlayerEnableHqSave},
    {kw::kUndestroyableEhq, kPlayerUndestroyableEhq},
};

// A word's position here is the column of aiLimits that TaiSetting writes, so the order must match
// how that array is read. Reordering the words would put the limits into the wrong columns.
constexpr const char* kTaiSettingWords[4] = {"tai_max_unit_count", "tai_min_eisle_unit_count",
                                             "tai_max_eisle_unit_count", "tai_max_attack_group_size"};

// The record of the player a parameter names when it lies below `limit`; null (logged) else.
PlayerRecord* NamedPlayer(const DefNode& node, int32_t param, int32_t limit = kPlayerCount) {
  // `limit` is exclusive: with 7, players 0..6 pass. The range is tested before the record is
  // asked for, and callers must drop the command on null, which has been logged by then.
  const int32_t player = FilePlayer(node.Param(param));
  PlayerRecord* record = player >= 0 && player < limit ? GetGameState().Player(player) : nullptr;
  if (record == nullptr) {
    LogGeneral("LoadMissionDefFile: %s of player %d ignored (players 0..%d)\n", node.Keyword(),
               TruncToInt(node.Param(param).AsFloat()), limit - 1);
  }
  return record;
}

// Runs at every load before the file is looked at, so the values reset here do not carry over from
// the previous mission when the new file is silent about them.
void SetDefaults() {
  GameStateStruct& game = GetGameState();
  // A count of 0 empties the alliance; the entries in allianceMembers stay but no longer count.
  game.allianceMemberCount[0] = 0;
  game.allianceMemberCount[1] = 0;
  game.localPlayer = 0;
  GetMissionDefinition() = MissionDefinition{};
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr) continue;
    record->SetTurnTimeLimit(MinimumTurnTime, MaximumTurnTime);
    record->missionFlags = 0;
    // Only the "given" marks are cleared; averageLevel and averageUpgrade keep their old bytes
    // until a command writes both mark and value.
    record->averageLevelGiven = 0;
    record->averageUpgradeGiven = 0;
  }
}

// A player belongs to one alliance once: a later player_control moves it.
void SetAlliance(int32_t player, int32_t alliance) {
  // Takes the player out of both alliances before adding it, so no list holds it twice.
  // std::remove closes the gap and returns the new end, from which the count follows: members 2,
  // 5, 3 without 5 become 2, 3 with count 2. A player in neither list changes nothing before the
  // add.
  GameStateStruct& game = GetGameState();
  for (int a = 0; a < 2; ++a) {
    int32_t* members = game.allianceMembers[a];
    uint32_t& count = game.allianceMemberCount[a];
    int32_t* end = std::remove(members, members + count, player);
    count = static_cast<uint32_t>(end - members);
  }
  game.AddAllianceMember(alliance, player);
}

// Parameters are the kind, the player and the alliance. Player and alliance are both checked
// before the first write, so a refused line leaves the record and the member lists as they were.
void PlayerControl(const DefNode& node) {
  PlayerRecord* record = NamedPlayer(node, 1);
  if (record == nullptr) return;
  const int32_t alliance = TruncToInt(node.Param(2).AsFloat());
  if (alliance != 0 && alliance != 1) {
    LogGeneral("LoadMissionDefFile: player_control of player %d in alliance %d ignored (alliances 0 and 1)\n",
               record->Index(), alliance);
    return;
  }
  const std::string_view kind = node.Param(0).Text();
  // A kind that is neither "Human" nor "Computer" leaves this value standing, and the player still
  // joins the alliance below.
  record->control = kPlayerEmpty;
  if (platform::EqualsI(kind, "Human")) {
    record->control = kPlayerHuman;
    // With several "Human" lines the last one decides who the local player is.
    GetGameState().localPlayer = record->Index();
  } else if (platform::EqualsI(kind, "Computer")) {
    record->control = kPlayerComputer;
  }
  record->alliance = alliance;
  SetAlliance(record->Index(), alliance);
}

void PlayerIcon(const DefNode& node, std::string_view file) {
  PlayerRecord* record = NamedPlayer(node, 0, kLogoPlayers);
  if (record == nullptr) return;
  const std::string_view name = node.Param(1).Text();
  if (!IsPlainFileName(name)) {
    LogRefusedPath(name, "LoadMissionDefFile", file, node.Param(1).Line(), "not a plain file name");
    LogGeneral("LoadMissionDefFile: player icon \"%s\" refused\n", node.Param(1).CStr());
    return;
  }
  const std::string source = "data\\textures\\logos\\" + std::string(name);
  // The target name depends on the player alone, so a second icon for player 3 goes to the same
  // data\temp\player3.tga.
  const std::string target = "data\\temp\\player" + std::to_string(record->Index()) + ".tga";
  // The folder has to exist before the copy; a copy that fails is logged and the load goes on.
  platform::CreateDirectories("data\\temp");
  if (!CopyFileRaw(source, target)) LogGeneral("LoadMissionDefFile: cannot copy %s to %s\n", source.c_str(), target.c_str());
}

// Each command moves one side. The grid takes all four bounds at once, so the current ones are
// read first and the other three handed back unchanged: with bounds 0, 99, 0, 99, "X_RIGHT" 80
// gives 0, 80, 0, 99. The world grid must therefore exist before mission.def is read.
void LimitBorder(const DefNode& node) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) {
    LogGeneral("LoadMissionDefFile: limit_border without a world grid ignored\n");
    return;
  }
  int32_t bounds[4] = {grid->min_cx(), grid->max_cx(), grid->min_cy(), grid->max_cy()};
  const char* sides[4] = {"X_LEFT", "X_RIGHT", "Y_BOTTOM", "Y_TOP"};
  for (int side = 0; side < 4; ++side) {
    if (platform::EqualsI(node.Param(0).Text(), sides[side])) bounds[side] = TruncToInt(node.Param(1).AsFloat());
  }
  grid->set_bounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

// An unknown setting word is dropped silently before the player is looked up; a bad player is
// logged by NamedPlayer. For example, "tai_max_attack_group_size" for player 2 with value 12 sets
// aiLimits[2][3] to 12.
void TaiSetting(const DefNode& node) {
  int column = -1;
  for (int c = 0; c < 4; ++c) {
    if (platform::EqualsI(node.Param(0).Text(), kTaiSettingWords[c])) column = c;
  }
  if (column < 0) return;
  PlayerRecord* record = NamedPlayer(node, 1, kTaiSettingPlayers);
  if (record == nullptr) return;
  GetGameState().aiLimits[record->Index()][column] = TruncToInt(node.Param(2).AsFloat());
}

void ApplyCommand(const DefNode& node, std::string_view file) {
  GameStateStruct& game = GetGameState();
  MissionDefinition& definition = GetMissionDefinition();
  const int32_t keyword = node.KeywordIndex();
  for (const FlagKeyword& flag : kFlagKeywords) {
    if (flag.keyword != keyword) continue;
    // The bits are added, so several flag commands for one player accumulate. The return below
    // holds for a refused player too, as the keyword has been dealt with.
    if (PlayerRecord* record = NamedPlayer(node, 0)) record->missionFlags |= flag.bits;
    return;
  }
  switch (keyword) {
    case kw::kPlayerControl:
      PlayerControl(node);
      break;
    case kw::kTechLevelLimit:
      // Joined to data\\game\\: a name that climbs out would read a list from anywhere.
      if (!CheckNamedPath(node, 0, "LoadMissionDefFile", file)) break;
      // One name gives two paths: "x.def" becomes data\game\x.def here and data\game\c_x.def for
      // the computer players.
      definition.techLevelFile = std::string("data\\game\\") + node.Param(0).CStr();
      definition.computerTechLevelFile = std::string("data\\game\\c_") + node.Param(0).CStr();
      break;
    case kw::kAddPlayerIcon:
      PlayerIcon(node, file);
      break;
    case kw::kLimitBorder:
      LimitBorder(node);
      break;
    case kw::kMultiplayerFlag:
      if (platform::EqualsI(node.Param(0).Text(), "fast_fight")) definition.multiplayerFlags |= kMultiplayerFastFight;
      // Flags start as kMultiplayerRegular, so "fast_fight" alone gives 0x3, and together with
      // "no_regular", in either order, 0x2.
      if (platform::EqualsI(node.Param(0).Text(), "no_regular")) definition.multiplayerFlags &= ~kMultiplayerRegular;
      break;
    case kw::kSetTaiFlag:
      if (platform::EqualsI(node.Param(0).Text(), "no_eisle_attack")) game.missionRules &= ~kMissionRuleAttackEnemyIsle;
      if (platform::EqualsI(node.Param(0).Text(), "water_attack_military_hq")) {
        game.missionRules |= kMissionRuleWaterAttackMilitaryHq;
      }
      break;
    case kw::kTaiSetting:
      TaiSetting(node);
      break;
    case kw::kSpeedUpTime:
      // Fractions are cut off: 2.9 is stored as 2, and 0.5 as 0, which means no divisor.
      definition.speedUpTime = TruncToInt(node.Param(0).AsFloat());
      break;
    case kw::kTurnTimeLimit:
      if (PlayerRecord* record = NamedPlayer(node, 0)) {
        record->SetTurnTimeLimit(TruncToInt(node.Param(1).AsFloat()), TruncToInt(node.Param(2).AsFloat()));
      }
      break;
    case kw::kMissionName:
      definition.displayName = node.Param(0).CStr();
      break;
    case kw::kSetAverageLevel:
      if (PlayerRecord* record = NamedPlayer(node, 0)) {
        record->averageLevelGiven = 1;
        // Stored in a byte, so only 0..255 survive unchanged; 300 would be kept as 44.
        record->averageLevel = static_cast<uint8_t>(TruncToInt(node.Param(1).AsFloat()));
      }
      break;
    case kw::kSetAverageUpgrade:
      if (PlayerRecord* record = NamedPlayer(node, 0)) {
        record->averageUpgradeGiven = 1;
        record->averageUpgrade = static_cast<uint8_t>(TruncToInt(node.Param(1).AsFloat()));
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Built on first use and shared by all callers. SetDefaults assigns over this object rather than
// replacing it, so a reference obtained earlier stays valid and sees the new values.
MissionDefinition& GetMissionDefinition() {
  static MissionDefinition definition;
  return definition;
}

int LoadMissionDefFile(std::string_view mapFolder) {
  const std::string path = FolderFile(mapFolder, "mission.def");
  LogGeneral("LoadMissionDefFile: %s\n", path.c_str());
  // Must precede both the network check and the read, since either may end the work with nothing
  // but these defaults in place.
  SetDefaults();
  if (IsNetworkGameRunning()) return 0;
  DefReader reader;
  DefBlock* block = nullptr;
  const ResourceRead read = ReadResourceFile(path, reader, block);
  if (read == ResourceRead::kSyntax) {
    LogGeneral("LoadMissionDefFile: Parser exited with syntax error: %s\n", reader.GetErrorText());
  } else if (read == ResourceRead::kLexical) {
    LogGeneral("LoadMissionDefFile: Parser exited with lexical error: %s\n", reader.GetErrorText());
  }
  // Commands are applied only when the whole file was read, so a file with an error changes none
  // of the defaults. They run in file order, and a later command overrides an earlier one that
  // sets the same value.
  if (read == ResourceRead::kOk) {
    for (const DefNode* node : block->children) {
      if (node->IsCommand()) ApplyCommand(*node, path);
      ScreenService().UpdateLoadingScreen();
    }
  }
  LogGeneral("LoadMissionDefFile: Done\n\n");
  return 0;
}

}  // namespace kvz
