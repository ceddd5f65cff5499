// game_data.def; see game_data_file.h.
#include "mission/game_data_file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/weather.h"
#include "mission/editor_state.h"
#include "mission/mission_files.h"
#include "mission/mission_services.h"
#include "ui/ui_services.h"

namespace kvz {
namespace {

namespace kw = defkw::mission_resource;

// The remaining seconds saved when no bottom bar (and so no turn timer) exists.
constexpr int32_t kNoTimerSeconds = 4;

// The parameters first .. first + count - 1 read as floats are all numbers.
bool FiniteFloats(const DefNode& node, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    if (!std::isfinite(node.Param(i).AsFloat())) return false;
  }
  return true;
}

// The largest values a game reaches, with a wide margin: clocks past 1e7 seconds (four months of
// play) and stocks past 1e9 come from no game, and the frame arithmetic that turns times into
// counts and frames is only defined for values like these.
constexpr float kMaxClockSeconds = 1.0e7f;
constexpr float kMaxStock = 1.0e9f;
constexpr float kMaxWeatherValue = 1.0e6f;
constexpr int32_t kMaxTurnSeconds = 1000000;
constexpr int32_t kMaxTurnCount = 10000000;

std::string Beyond(const char* what, double value, double low, double high) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %g lies outside %g..%g", what, value, low, high);
  return text;
}

// "" when parameters first .. first + count - 1 are numbers within low..high, else why not.
std::string FloatsFault(const DefNode& node, int32_t first, int32_t count, const char* what, float low, float high) {
  for (int32_t i = first; i < first + count; ++i) {
    const float value = node.Param(i).AsFloat();
    if (!(value >= low && value <= high)) return Beyond(what, value, low, high);
  }
  return {};
}

// One weather_data line: index, then the entry's eight 32-bit fields as they were written.
void ReadWeatherData(const DefNode& node) {
  GameStateStruct& game = GetGameState();
  const uint32_t index = node.Param(0).AsUint();
  // The index is compared unsigned, so a negative word is no small index.
  if (index >= game.scheduleCapacity || index >= game.weatherSchedule.size()) {
    LogGeneral("LoadEngineAndGameData: weather_data %u ignored (schedule of %u)\n", index, game.scheduleCapacity);
    return;
  }
  const int32_t type = node.Param(4).AsInt();
  if (type < 0 || type >= kWeatherTypeCount || !GameDataLineFault(node).empty()) {
    LogGeneral("LoadEngineAndGameData: weather_data %u ignored (weather type %d, or a value that is no number)\n",
               index, type);
    return;
  }
  WeatherScheduleEntry& entry = game.weatherSchedule[index];
  entry.windStrength = node.Param(1).AsFloat();
  entry.windDirection = node.Param(2).AsFloat();
  entry.temperature = node.Param(3).AsFloat();
  entry.type = type;
  entry.startTime = node.Param(5).AsFloat();
  entry.reserved[0] = node.Param(6).AsInt();
  entry.reserved[1] = node.Param(7).AsInt();
  entry.reserved[2] = node.Param(8).AsInt();
  if (game.scheduleCount < index + 1) game.scheduleCount = index + 1;
  game.RollWeather(index, GetWeatherRollBias(static_cast<int>(index)));
}

struct ClockStarts {
  float realStart = 0.0f;
  float gameStart = -1.0f;  // the game clock's own start
};

// The commands of a game_data.def into the game state, the clock starts and the loaded turn.
void ApplyGameData(const DefBlock& block, ClockStarts& clocks) {
  LoadedTurn& turn = GetLoadedTurn();
  GameStateStruct& game = GetGameState();
  PlayerRecord* local = game.LocalPlayer();
  const bool fresh = FreshStartFlag() != 0;
  for (const DefNode* node : block.children) {
    if (!node->IsCommand()) continue;
    // A value no game reaches would carry on into the clocks and counts: the line is left out.
    // (weather_data and player_resources lines log their own refusals.)
    const int32_t keyword = node->KeywordIndex();
    if (const std::string fault = GameDataLineFault(*node);
        !fault.empty() && keyword != kw::kPlayerResources && keyword != kw::kWeatherData) {
      LogGeneral("LoadEngineAndGameData: line %d ignored: %s\n", node->Line(), fault.c_str());
      continue;
    }
    switch (node->KeywordIndex()) {
      case kw::kGameTime:
        if (FiniteFloats(*node, 0, 2)) {
          clocks.realStart = node->Param(0).AsFloat();
          clocks.gameStart = node->Param(1).AsFloat();
        }
        break;
      case kw::kResourcesCur:
        if (local != nullptr && FiniteFloats(*node, 0, kResourceCount)) {
          for (int r = 0; r < kResourceCount; ++r) local->stocks[r] = node->Param(r).AsFloat();
        }
        break;
      case kw::kResourcesStats:
        if (!fresh && local != nullptr && FiniteFloats(*node, 0, kResourceCount)) {
          for (int r = 0; r < kResourceCount; ++r) local->productionRates[r] = node->Param(r).AsFloat();
        }
        break;
      case kw::kPlayerResources: {
        // The stocks of a saved game's players; a new mission starts from its own.
        const uint32_t player = node->Param(0).AsUint();
        PlayerRecord* record = player < static_cast<uint32_t>(kPlayerCount) ? game.Player(static_cast<int>(player)) : nullptr;
        if (fresh) break;
        if (record == nullptr || !GameDataLineFault(*node).empty()) {
          LogGeneral("LoadEngineAndGameData: player_resources of player %u ignored\n", player);
          break;
        }
        for (int r = 0; r < kResourceCount; ++r) record->stocks[r] = node->Param(r + 1).AsFloat();
        break;
      }
      case kw::kWeatherData:
        ReadWeatherData(*node);
        break;
      case kw::kWeatherStartTime:
        if (!fresh && FiniteFloats(*node, 0, 1)) {
          game.scheduleStartTime = node->Param(0).AsFloat();
          turn.weatherStartLoaded = true;
        }
        break;
      case kw::kAllianceTurn:
        if (fresh) break;
        // Only two alliances exist: another number would name no member list.
        if (node->Param(0).AsUint() > 1) {
          LogGeneral("LoadEngineAndGameData: alliance_turn of alliance %u ignored\n", node->Param(0).AsUint());
          break;
        }
        turn.alliance = node->Param(0).AsInt();
        turn.remainingSeconds = node->Param(1).AsInt();
        break;
      case kw::kTurn:
        if (!fresh) game.turnCounter = node->Param(0).AsInt();
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string GameDataLineFault(const DefNode& node) {
  switch (node.KeywordIndex()) {
    case kw::kGameTime:
      return FloatsFault(node, 0, 2, "game_time", 0.0f, kMaxClockSeconds);
    case kw::kResourcesCur:
      return FloatsFault(node, 0, kResourceCount, "resources_cur", -kMaxStock, kMaxStock);
    case kw::kResourcesStats:
      return FloatsFault(node, 0, kResourceCount, "resources_stats", -kMaxStock, kMaxStock);
    case kw::kPlayerResources:
      return FloatsFault(node, 1, kResourceCount, "player_resources", -kMaxStock, kMaxStock);
    case kw::kWeatherData: {
      std::string fault = FloatsFault(node, 1, 3, "weather_data", -kMaxWeatherValue, kMaxWeatherValue);
      return fault.empty() ? FloatsFault(node, 5, 1, "weather_data start", -kMaxClockSeconds, kMaxClockSeconds) : fault;
    }
    case kw::kWeatherStartTime:
      return FloatsFault(node, 0, 1, "weather_start_time", -kMaxClockSeconds, kMaxClockSeconds);
    case kw::kAllianceTurn: {
      const int32_t seconds = node.Param(1).AsInt();
      return seconds >= -kMaxTurnSeconds && seconds <= kMaxTurnSeconds
                 ? std::string()
                 : Beyond("alliance_turn seconds", seconds, -kMaxTurnSeconds, kMaxTurnSeconds);
    }
    case kw::kTurn: {
      const int32_t turn = node.Param(0).AsInt();
      return turn >= 0 && turn <= kMaxTurnCount ? std::string() : Beyond("turn", turn, 0, kMaxTurnCount);
    }
    default:
      return {};
  }
}

int SaveEngineAndGameData(std::string_view folder, bool carryOver) {
  GameStateStruct& game = GetGameState();
  const PlayerRecord* local = game.LocalPlayer();
  DefWriter w;
  w.Header();
  w.Raw("resource {\n");
  // The clocks of the frame whose entities the save writes, not the clocks' readings now: a save
  // made from a key or a menu runs after its frame, when the clocks have run on (by a whole slow
  // frame and more), and a load started everything that runs by the game clock (spawn waves,
  // weather records, production) that much early.
  if (!carryOver) {
    const FrameState& frame = GetFrameState();
    MissionLine(w, kw::kGameTime).Float(frame.RealTime()).Float(frame.GameTime()).End();
  }
  if (local != nullptr) {
    if ((local->missionFlags & kPlayerEraseInfrastructure) == 0) {
      DefWriter& line = MissionLine(w, kw::kResourcesCur);
      for (float stock : local->stocks) line.Float(stock);
      line.End();
    }
    DefWriter& line = MissionLine(w, kw::kResourcesStats);
    for (float value : local->productionRates) line.Float(value);
    line.End();
  }
  if (!carryOver) {
    // Every player's stocks, the computer players' as well as the local player's (whose
    // resources_cur is left out when it has erase_infrastructure): without them a loaded game
    // gave every other player the stocks its map starts with.
    for (int p = 0; p < kPlayerCount; ++p) {
      const PlayerRecord* record = game.Player(p);
      if (record == nullptr || record->control == kPlayerEmpty) continue;
      DefWriter& line = MissionLine(w, kw::kPlayerResources).Hex(static_cast<uint32_t>(p));
      for (float stock : record->stocks) line.Float(stock);
      line.End();
    }
    for (uint32_t i = 0; i < game.scheduleCount && i < game.weatherSchedule.size(); ++i) {
      const WeatherScheduleEntry& e = game.weatherSchedule[i];
      MissionLine(w, kw::kWeatherData)
          .Hex(i)
          .Float(e.windStrength)
          .Float(e.windDirection)
          .Float(e.temperature)
          .Hex2(static_cast<uint32_t>(e.type))
          .Float(e.startTime)
          .Float(std::bit_cast<float>(e.reserved[0]))
          .Hex8(static_cast<uint32_t>(e.reserved[1]))
          .Hex8(static_cast<uint32_t>(e.reserved[2]))
          .End();
    }
    MissionLine(w, kw::kWeatherStartTime).Float(game.scheduleStartTime).End();
    const int32_t remaining = Ui().HasBottomBar() ? Ui().TurnTimerRemaining() : kNoTimerSeconds;
    MissionLine(w, kw::kAllianceTurn).Hex2(game.allianceWithTurn).Hex8(static_cast<uint32_t>(remaining)).End();
    MissionLine(w, kw::kTurn).Hex8(static_cast<uint32_t>(game.turnCounter)).End();
  }
  w.Raw("}\n");
  return w.Save(FolderFile(folder, "game_data.def")) ? 0 : -1;
}

int LoadEngineAndGameData(std::string_view stateFolder) {
  std::string path = FolderFile(kWorkFolder, "game_data.def");
  if (FileSystem().Exists(path) == 0) path = FolderFile(stateFolder, "game_data.def");
  LogGeneral("LoadEngineAndGameData: %s\n", path.c_str());
  ClockStarts clocks;
  GetLoadedTurn() = LoadedTurn{};

  DefReader reader;
  DefBlock* block = nullptr;
  const ResourceRead read = ReadResourceFile(path, reader, block);
  if (read == ResourceRead::kSyntax || read == ResourceRead::kLexical) {
    LogGeneral("LoadEngineAndGameData: Parser exited with lexical error: %s\n", reader.GetErrorText());
  } else if (read == ResourceRead::kBlockCount) {
    LogGeneral("LoadEngineAndGameData: %s not read: %s\n", path.c_str(), DescribeResourceRead(read, reader).c_str());
  }
  if (read == ResourceRead::kOk) ApplyGameData(*block, clocks);
  LogGeneral("LoadEngineAndGameData: Done\n\n");
  StartRealClock(clocks.realStart);
  GetEditorState().SetHalfDayFromLight();
  StartGameClock(clocks.gameStart);
  SetGameSpeed(0.0f);
  return 0;
}

LoadedTurn& GetLoadedTurn() {
  static LoadedTurn turn;
  return turn;
}

}  // namespace kvz
