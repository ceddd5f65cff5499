// The mission loader and its unloading: see mission_loader.h.
#include "mission/mission_events.h"
#include "mission/mission_loader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/game_app.h"
#include "base/log_manager.h"
#include "base/text_database.h"
#include "economy/economy_install.h"
#include "entities/engine_links.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/commands.h"
#include "game/folder_files.h"
#include "game/frame_state.h"
#include "game/mission_frame.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/player_tick.h"
#include "game/selection.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "mission/editor_state.h"
#include "mission/game_data_file.h"
#include "mission/goal_list.h"
#include "mission/mission_def_file.h"
#include "mission/mission_files.h"
#include "mission/mission_resource_files.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "mission/save_game.h"
#include "mission/spawn_points.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "platform/window/cursor.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/render_services.h"
#include "render/screen_marks.h"
#include "sound/sound_services.h"
#include "ui/input_handler.h"
#include "ui/screens/screen_services.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// A player record back to a mission's start values, its economy cleared first (the economy
// forgets its nets and plan before the record forgets its entities).
void ResetPlayerRecord(int player, PlayerRecord& record) {
  ProgramEconomy().EconomyClear(player);
  record.Reset();
}

// The textures of a mission carry group flag 1, so that the unload releases them together.
constexpr uint32_t kMissionTextureGroup = 1;
// The unload releases every texture whose group flags have bit 0x1 or 0x2.
constexpr int32_t kMissionTextureMask = 3;
// The share of experience of one unit is cut to this before the random part.
constexpr float kExperienceShareLimit = 22000.0f;
constexpr int32_t kMaxAverageLevel = 3;
// The modifier keys the key handler is told are released (Alt, AltGr, both Ctrl, both Shift):
// a key held when the load began would otherwise stay down for the whole mission.
constexpr int kModifierKeys[] = {56, 184, 29, 157, 42, 54};
// Grid points per cluster side, as a shift.
constexpr int kGridPointsPerClusterShift = 6;

struct LoaderState {
  std::unique_ptr<Grid> grid;
  std::string mapFolder;
  std::string stateFolder;
  std::string tileset;
};

LoaderState& Loader() {
  static LoaderState state;
  return state;
}

const char* Label(const char* key) { return Texts().Get(key); }

template <typename F>
void ForEachEntity(F&& f) {
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    PlayerRecord* record = game.Player(p);
    if (record == nullptr) continue;
    for (Entity* e = record->entityList; e != nullptr;) {
      Entity* next = e->nextOfOwner;
      f(p, e);
      e = next;
    }
  }
}

// Step 2: the game state every mission starts from.
void ResetGameStateForMission() {
  GameStateStruct& game = GetGameState();
  game.missionRules |= kMissionRuleAttackEnemyIsle;
  game.missionRules &= ~kMissionRuleWaterAttackMilitaryHq;
  game.frameFlags &= ~kFrameFlagRefreshSelection;
  game.paused = false;
  game.allianceWithTurn = 0;
  game.turnCounter = 1;
  game.weatherSchedule.clear();
  game.weatherForecast.clear();
  game.scheduleCount = 0;
  game.scheduleCapacity = 0;
  for (auto& row : game.aiLimits) std::fill(std::begin(row), std::end(row), 0);
  game.aiEventSwitch = 0;
  for (int32_t& v : game.aiEventValues) v = 0;
  GetUserPaths().Clear();
  ResetGroupOrders();
  // What other parts of the game start every mission from.
  ResetPlayerTickForMission();
  RefillMinesFlag() = false;
}

// Step 9: units saved inside a transport go back into it, at its place. A transport that is
// gone, or that carries nothing, leaves the unit where it was placed.
void PutUnitsIntoTransports() {
  EntityTable& table = GetEntityTable();
  ForEachEntity([&table](int, Entity* e) {
    if (e->Category() != kCategoryUnit || e->state->transpId == kNoEntity) return;
    const EntityID target = e->state->transpId;
    Entity* transport = table.FindEntity(target);
    if (transport == nullptr || transport == e || transport->state->cargoCapacity <= 0) {
      LogGeneral("LoadMission: %08x: transport %08x is no carrier, the unit stays where it was placed\n",
                 e->state->entityId, target);
      e->state->transpId = kNoEntity;
      return;
    }
    const auto& cargo = transport->state->cargo;
    if (std::find(cargo.begin(), cargo.end(), e) != cargo.end()) return;  // already aboard
    if (!e->GoInside(target, false)) {
      LogGeneral("LoadMission: %08x: transport %08x has no room, the unit stays where it was placed\n",
                 e->state->entityId, target);
      e->state->transpId = kNoEntity;
      return;
    }
    // Aboard, it stands where its transport stands, as every move of the transport keeps it: a
    // fresh start and a saved game loaded back place it alike.
    const int32_t* at = transport->state->position;
    e->StandAboardAt(at[0], at[2], at[1]);
  });
}

// Step 12: the HUD's textures, the lens flares and the ambience.
void LoadHudTextures() {
  RenderServices& renderer = Renderer();
  MissionOverlayTextures& overlays = OverlayTextures();
  overlays.unitBar = renderer.crTGet("data\\layout", "unitbar", kMissionTextureGroup);
  overlays.buildBar = renderer.crTGet("data\\layout", "buildbar", kMissionTextureGroup);
  // Overlays drawn flat over the world look blurred with mip maps.
  Cr().crMipLevels = 1;
  const auto overlay = [&renderer](const char* name) { return renderer.crTGet("data\\textures", name, kMissionTextureGroup); };
  overlays.selection = overlay("selection");
  for (int k = 0; k < 3; ++k) overlays.userPath[k] = overlay(("userpath" + std::to_string(k)).c_str());
  overlays.turnPoint = overlay("turnpoint");
  overlays.airPlace = overlay("air_place");
  ScreenService().LoadLensFlares();
  Cr().crMipLevels = -1;
  Sound().IndexRandomSoundSources();
  Sound().UpdateAtmosphere(true);
}

// Whether the local player owns one of the clusters a building stands on: its own, and for the
// buildings at the shore also the four clusters around it.
bool StandsOnLocalIsle(const Grid& grid, const Entity& building, int localPlayer) {
  const int32_t type = building.TypeCode();
  uint32_t gx = 0;
  uint32_t gy = 0;
  Grid::world_to_grid_int(building.state->position[0], building.state->position[2], gx, gy);
  const int cx = static_cast<int>(gx >> kGridPointsPerClusterShift);
  const int cy = static_cast<int>(gy >> kGridPointsPerClusterShift);
  if (grid.get_cluster_owner(cx, cy) == localPlayer) return true;
  if (type == kTypeShipyard || type == kTypeTidalPowerPlant || type == kTypeHarbor) {
    static constexpr int kAround[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : kAround) {
      if (grid.get_cluster_owner(cx + d[0], cy + d[1]) == localPlayer) return true;
    }
  }
  return false;
}

bool IsUncheckedBuilding(int32_t type) {
  return (type >= kTypeRailwayTube && type <= kTypeTubeCenter) || type == kTypeERPMilitary;
}

// A value 0..3 moved by one with a chance of 10 %: down when the draw is odd, up when even.
int32_t VaryAverageLevel(int32_t level) {
  const int draw = platform::Rand();
  if (draw % 100 < 10) level += (draw % 2 != 0) ? -1 : 1;
  return std::clamp(level, 0, kMaxAverageLevel);
}

void DeleteMissionEntities() {
  GameStateStruct& game = GetGameState();
  ForEachEntity([](int, Entity* e) { e->nextSelected = nullptr; });
  game.selectionHead = nullptr;
  DeleteAllEntities();
}

}  // namespace

// ---------------------------------------------------------------- folders

std::string MapFolder(std::string_view scenario, std::string_view mission) {
  std::string folder = "data\\scenarios\\";
  folder += scenario.empty() ? mission : scenario;
  folder += '\\';
  folder += mission;
  return folder;
}

std::string MapFolder(std::string_view mission) {
  const Scenario* current = GetGameState().scenario.current;
  return MapFolder(current != nullptr ? std::string_view(current->name) : std::string_view(), mission);
}

std::string StateFolder(std::string_view mapFolder, const char* saveFolder) {
  return saveFolder != nullptr ? std::string(saveFolder) : std::string(mapFolder);
}

const char* WorkFolder() { return kWorkFolder; }

const std::string& LoadedMapFolder() { return Loader().mapFolder; }
const std::string& LoadedStateFolder() { return Loader().stateFolder; }
const std::string& LoadedTileset() { return Loader().tileset; }
Grid* MissionGrid() { return Loader().grid.get(); }

void PrepareFreshStart() {
  DeleteFolderFiles(WorkFolder());
  FreshStartFlag() = 1;
  ExperienceCarry() = 0.0f;
}

// ---------------------------------------------------------------- experience

void DistributeExperience() {
  GameStateStruct& game = GetGameState();
  const int local = game.localPlayer;
  float& pool = ExperienceCarry();
  int32_t fresh = 0;
  if (PlayerRecord* record = game.Player(local)) {
    for (Entity* e = record->entityList; e != nullptr; e = e->nextOfOwner) {
      if (IsArmedUnit(e) && (e->state->flags & kStateFreshUnit) != 0) ++fresh;
    }
  }
  const float share = fresh > 0 ? pool / static_cast<float>(fresh) : 0.0f;
  const float now = GetFrameState().GameTime();
  Grid* grid = RunningWorldGrid();
  const bool network = IsNetworkGameRunning();
  const bool server = Server().IsNetworkServer();
  ForEachEntity([&](int p, Entity* e) {
    PlayerRecord& record = *game.Player(p);
    EntityState& s = *e->state;
    e->RebaseTimes(now);
    e->computerRunHere = p == local || (record.control == kPlayerComputer && (!network || server));
    const bool freshUnit = (s.flags & kStateFreshUnit) != 0;
    if (e->Category() == kCategoryBuilding) {
      if (p == local && grid != nullptr && !IsUncheckedBuilding(e->TypeCode()) &&
          !StandsOnLocalIsle(*grid, *e, local)) {
        s.isleFlags |= 1u;
      }
      return;
    }
    if (e->Category() != kCategoryUnit) return;
    if (p == local && freshUnit && pool > 0.0f && fresh > 0 && IsArmedUnit(e)) {
      float x = std::min(share, kExperienceShareLimit) + static_cast<float>(platform::Rand() % 200);
      x = std::min(x, pool);
      pool -= x;
      s.experience = x;
      s.level = static_cast<int32_t>(x / kExperiencePerLevel);
    }
    if (record.averageLevelGiven != 0 && freshUnit) {
      s.level = VaryAverageLevel(record.averageLevel);
      s.experience = static_cast<float>(s.level) * kExperiencePerLevel + 1.0f + static_cast<float>(platform::Rand() % 2500);
    }
    if (record.averageUpgradeGiven != 0 && freshUnit) {
      int32_t upgrade = record.averageUpgrade;
      if (platform::Rand() % 100 < 10) --upgrade;
      s.upgradeLevel = std::clamp(upgrade, 0, kMaxAverageLevel);
      e->RecalculateParameters();
    }
  });
}

// ---------------------------------------------------------------- load

int LoadMission(const char* missionName, const char* saveFolder) {
  const std::string mission = missionName != nullptr ? missionName : "";
  GameStateStruct& game = GetGameState();
  RenderServices& renderer = Renderer();
  ScreenServices& screens = ScreenService();
  LoaderState& loader = Loader();

  // The last mission goes: its experience pool, events, briefing and everything it loaded.
  CreateUnitPool() = 0.0f;
  GetMissionEvents().SetEnabled(false);
  GetBriefingPlayer().Stop();
  screens.SetLoadingProgress(0.0f, Label("i_ld_init"));
  UnloadMission();

  // The game state of a new mission.
  ResetGameStateForMission();
  LogGeneral("LoadMission: %s start\n", mission.c_str());
  game.turnCounter = 0;

  // A saved game's map lies under the scenario its generic_data names. The current scenario
  // is no guide there: the scenario position read before the load leaves none when the slot has
  // no scenario_pos, and the map would then be looked for under the mission's own name.
  GenericData saved;
  const bool savedMission = saveFolder != nullptr && ReadGenericData(saveFolder, saved) &&
                            platform::EqualsI(saved.mission, mission);
  loader.mapFolder = savedMission ? MapFolder(saved.scenario, mission) : MapFolder(mission);
  loader.stateFolder = StateFolder(loader.mapFolder, saveFolder);
  const std::string& map = loader.mapFolder;
  const std::string& state = loader.stateFolder;
  LogGeneral("LoadMission: mission directory %s\n", state.c_str());

  // Every player record reset (the network game's roles of players 0-6 are set by the network
  // start).
  for (int p = 0; p < kPlayerCount; ++p) {
    if (PlayerRecord* record = game.Player(p)) ResetPlayerRecord(p, *record);
  }

  // The mission's res file: its light, sound sources and tileset.
  screens.AddLoadingProgress(0.0f, Label("i_ld_md"));
  std::string& tileset = loader.tileset;
  if (LoadResFile(map, mission, tileset, 0.12f) != 0) {
    // Without its res file the map has no isles, no tile set and no light: the mission is not
    // started rather than run as an empty world.
    LogGeneral("LoadMission: %s not loaded: %s\\res cannot be read\n", mission.c_str(), map.c_str());
    UnloadMission();
    return kLoadMissionNoRes;
  }

  // The world grid of the map and its state.
  screens.AddLoadingProgress(0.15f, Label("i_ld_world"));
  loader.grid = std::make_unique<Grid>(map.c_str(), state.c_str(), tileset.c_str());
  if (loader.grid->loaded_cluster_count() == 0) {
    LogGeneral("LoadMission: %s not loaded: no cluster of the world could be read\n", mission.c_str());
    UnloadMission();
    return kLoadMissionNoWorld;
  }

  // The sounds of the map and of its island.
  screens.AddLoadingProgress(0.12f, Label("i_ld_snd"));
  LoadSounds(map);
  screens.AddLoadingProgress(0.12f, Label("i_ld_isnd"));
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* record = game.Player(p);
    if (record != nullptr && !record->isleFolder.empty()) LoadSounds(record->isleFolder);
  }
  Sound().LoadOceanSound();
  LoadSoundCache(map);

  // The weather and the objects.
  screens.AddLoadingProgress(0.0f, Label("i_ld_obj"));
  const std::string weather = FolderFile(map, "weather.def");
  if (game.LoadWeatherParams(weather.c_str()) != 0) {
    LogGeneral("FATAL: cannot read weather params (%s)\n", weather.c_str());
  }
  LoadEngineAndGameData(state);
  if (game.LoadWeatherSchedule(weather.c_str()) != 0) {
    LogGeneral("FATAL: cannot read weather params (%s)\n", weather.c_str());
  }
  LoadAllObjects(state.c_str(), 0, 0.4f);

  // The units that start inside transports go into them.
  PutUnitsIntoTransports();

  // The interface: the bottom bar and the mission's HUD.
  screens.AddLoadingProgress(0.02f, Label("i_ld_gui"));
  CreateBottomBar();
  Ui().CreateMissionHud();
  LoadEvents(map);

  // The frame clocks start again, and the light follows the game time.
  FrameState& frame = GetFrameState();
  frame.ResetForMission();
  GetEnvironmentLight().Update(frame.GameTime());
  game.missionName = mission;
  platform::WarpPointer(Cr().screenWidth / 2, Cr().screenHeight / 2);

  // The HUD's textures.
  LoadHudTextures();

  // The goals and the events' flags.
  LoadGoals(map, nullptr);
  LoadEventsFlags(state);

  // Every player's economy at the load (outside a network game every player takes part).
  screens.AddLoadingProgress(0.0f, Label("i_ld_eai"));
  for (int p = 0; p < kPlayerCount; ++p) {
    screens.AddLoadingProgress(0.02f / static_cast<float>(kPlayerCount), nullptr);
    ProgramEconomy().EconomyOnLoad(p);
  }

  // The briefing.
  screens.SetLoadingProgress(1.0f, Label("i_ld_log"));
  LoadBriefing(map);

  // The message lists and the resource counters.
  Ui().ResetMissionMessageLists();
  UpdateResourceCounters();
  LogGeneral("LoadMission: end\n");

  // The music, and the statistics clocks of every player.
  screens.SetLoadingProgress(1.0f, Label("i_ld_mus"));
  Sound().PlayRandomMusic();
  for (float& t : GetPlayerTickState().statisticsTime) t = -1.0f;
  screens.SetLoadingProgress(1.0f, "");

  // The texture filter, the chat and edge lists, the first-frame mark of a loaded game, and the
  // hover, status bar and screen point state of the last mission; every sight range anew.
  loader.grid->set_texture_filter(TextureFilterSetting());
  Ui().CreateChatAndEdgeLists();
  GetGameState().firstFrameDone = saveFolder != nullptr;
  game.hoverEntities[0] = game.hoverEntities[1] = nullptr;
  // The last mission's view is no view to pick in until this one's first frame has drawn.
  GetMissionFrameState().pickView.valid = false;
  game.hoverValue = 0;
  screens.ResetStatusBarRects();
  screens.ResetEntityScreenPoints();
  ForEachEntity([](int, Entity* e) { e->UpdateSightRange(); });

  // The mission definition file.
  LoadMissionDefFile(map);

  // The experience carried over from the last mission, shared out; the creator lists purged.
  LoadExperiencePool();
  ExperienceCarry() += CreateUnitPool();
  CreateUnitPool() = 0.0f;
  DistributeExperience();
  for (int p = 0; p < kPlayerCount; ++p) ProgramEconomy().PurgeCreatorList(p);

  // The spawn points and the user paths (those of save\\work when the state's are unreadable).
  CreateUnitPool() = ExperienceCarry();
  SpawnPoint_LoadAll();
  if (GetUserPaths().Load(FolderFile(state, "user_paths").c_str()) == UserPaths::kLoadUnreadable) {
    GetUserPaths().Load(FolderFile(kWorkFolder, "user_paths").c_str());
  }

  // The players' logo textures.
  for (int p = 0; p < kNetworkPlayerCount; ++p) {
    const std::string name = "player" + std::to_string(p);
    game.playerLogoTextures[p] = renderer.crTGet("data\\temp", name.c_str(), kMissionTextureGroup);
  }

  // The modifier keys are released, so that none stays held from before the load.
  if (InputHandler* input = MainWindowInput()) {
    for (int key : kModifierKeys) input->OnKey(key, 0);
  }

  // The game runs: the events enabled, the computer players' saved state read, the group orders'
  // members marked.
  game.paused = false;
  GetMissionEvents().SetEnabled(true);
  LoadTaiSave();
  MarkGroupOrderMembers();
  Ui().SetGameMapZoom(10000);
  ExperienceCarry() = 0.0f;
  return kLoadMissionOk;
}

// ---------------------------------------------------------------- unload

int UnloadMission() {
  GameStateStruct& game = GetGameState();
  LoaderState& loader = Loader();

  // The highlights go and the music fades out.
  Ui().ClearHighlights();
  Sound().FadeOutMusic(8.0f);

  // The group orders, the user paths and every window go.
  ResetGroupOrders();
  GetUserPaths().Destroy();
  Ui().CloseAllWindows();
  GetHudPanels() = HudPanels{};

  // The editor state, the particle emitters, the sounds and the mission's textures go.
  GetEditorState().Reset();
  links::FreeAllParticleEmitters();
  Sound().FreeEnvironmentSources();
  Sound().FreeRandomSources();
  Sound().FreeEmitters();
  Sound().StopAllEffects();
  Renderer().crTReleaseGroup(kMissionTextureMask);
  // The logos were mission textures: their indices name nothing any more.
  std::fill(std::begin(game.playerLogoTextures), std::end(game.playerLogoTextures), -1);

  // The mission's name, the economies, the entities and the player records go.
  game.missionName.clear();
  for (int p = 0; p < kPlayerCount; ++p) {
    if (game.Player(p) != nullptr) ProgramEconomy().EconomyClear(p);
  }
  DeleteMissionEntities();
  GetEntityTable().ClearEntityTable();
  for (int p = 0; p < kPlayerCount; ++p) {
    if (PlayerRecord* record = game.Player(p)) {
      record->name.clear();
      ResetPlayerRecord(p, *record);
    }
  }
  game.playerCount = 0;
  game.hoverEntities[0] = game.hoverEntities[1] = nullptr;

  // The world grid goes with the mission's folders and tileset.
  loader.grid.reset();
  loader.mapFolder.clear();
  loader.stateFolder.clear();
  loader.tileset.clear();
  SetGameSpeed(1.0f);
  game.paused = false;
  game.inputFlag = 0;
  game.dragFlag = 0;
  return 0;
}

void EnterStatisticsScreen() {
  GameStateStruct& game = GetGameState();
  if (game.appMode != AppMode::Mission) return;
  ResetGroupOrders();
  ScreenService().RestartStatisticsScreen();
  game.appMode = AppMode::Statistics;
  game.scenario.exec = false;
  Ui().CloseAllWindows();
  GetHudPanels() = HudPanels{};
}

}  // namespace kvz
