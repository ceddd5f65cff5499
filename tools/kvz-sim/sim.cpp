// kvz-sim: the map, the players and units, the orders and the frames of a run: see sim.h.
#include "sim.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/player_command_table.h"
#include "datakit/cluster_writer.h"
#include "datakit/model_writer.h"
#include "entities/bullet.h"
#include "entities/entity_pass.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/mission_loader.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/math.h"
#include "units/air_unit.h"
#include "units/fire_blocks.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::sim {
namespace {

// Where the map goes in the game folder (removed again at the end of the run): its tile set and
// its isle folder.
constexpr const char* kTileSet = "kvz-sim";
// RemoveMapFiles deletes this folder and the two below with everything in them, so nothing else
// may be kept there.
constexpr const char* kTileFolder = "data\\tiles\\kvz-sim";
constexpr const char* kOverlayFolder = "data\\atiles\\kvz-sim";
constexpr const char* kIsleFolder = "save\\kvz-sim";

// The ground types a terrain cell can be painted with: the texture classes of the tile set.
constexpr int kGroundTypes = 10;
// The index is the number a script gives to `terrain` and `paint`, so the order is part of the
// script language: 4 means Swamp, 7 means Water. New classes belong at the end, with kGroundTypes
// and the 0..9 error texts changed along with them.
const char* const kTextureClasses[kGroundTypes] = {"Road", "FieldPath",    "LevelGround", "Mud",       "Swamp",
                                                   "Snow", "ShallowWater", "Water",       "DeepWater", "FrozenWater"};

// Subtracting this makes a checked coordinate zero or more, so plain integer division rounds down
// to its cluster or cell. The 131072 units of a side make 256 clusters or 8192 terrain cells.
constexpr int32_t kWorldMin = -65536;
constexpr int32_t kWorldMax = 65535;
constexpr int kClusterWorld = 512;  // world units per cluster side
constexpr int kCellWorld = 16;      // world units per terrain cell
constexpr int kPointWorld = 8;      // world units between height points

// The frame clock: a tick counter the run moves on by whole milliseconds.
uint32_t& Tick() {
  // The start value is the base Frame counts from, so the first frame follows the constructor's
  // clock reading by one frame length, without a jump.
  static uint32_t tick = 1000;
  return tick;
}

// The tile packs, the class list and the clusters' name lists refer to a tile by this name, so all
// of them take it from here.
std::string TileName(int ground) { return "g" + std::to_string(ground); }

datakit::GameFiles TileSet() {
  datakit::TileFolder tiles;
  datakit::TexturePack pack{"SimGround", 5, 2, {}, false};
  datakit::TileFolder overlays;
  for (int g = 0; g < kGroundTypes; ++g) {
    // Each type gets its own grey, so painted areas can be told apart: type 0 is 0xFF303030 and
    // type 9 is 0xFFC0C0C0. The factor stays below 16, so no byte carries into the next.
    pack.tiles.push_back({TileName(g), g, 0xFF000000u | static_cast<uint32_t>(0x101010 * (g + 3))});
    tiles.classes.push_back({TileName(g), kTextureClasses[g], ""});
  }
  tiles.packs.push_back(pack);
  overlays.packs.push_back({"SimMarks", 1, 1, {{"mark", 0, 0x80000000u}}, false});
  overlays.classes.push_back({"mark", "Road", ""});
  return datakit::TileSetFiles(kTileSet, tiles, overlays);
}

}  // namespace

// The tick source is replaced before the game clock starts, so the clock begins on the simulated
// tick and not on real time. `run` and `wait` divide by frameMs, so it must be greater than zero.
Simulation::Simulation(int frameMs) : frameMs_(frameMs) {
  platform::SetTickCountSource([] { return Tick(); });
  StartGameClock(0.0f);
  GetFrameState().ReadFrameClocks();
}

Simulation::~Simulation() {
  // The observer is taken out only while it is still this run's own. That has to happen before
  // fireLog_ frees it, or the game would keep a pointer to a deleted object.
  if (fireLog_ && GetFireObserver() == fireLog_.get()) SetFireObserver(nullptr);
  // A network game still open ends as the end of a network game ends it.
  if (network_ && GetGameServer().IsNetworkGame()) GetGameServer().ResetSession();
  if (mission_) UnloadMission();
  // The teardown goes from the users down to what they use: first the entities, then the grid,
  // then the files the grid was loaded from.
  DeleteAllEntities();
  grid_.reset();
  RemoveMapFiles();
  platform::SetTickCountSource(nullptr);
}

// Returns false in every case, so a command can end with `return Fail(...)`. The text is cut at
// 511 characters, and a later call replaces the reason an earlier one left.
bool Simulation::Fail(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error_) *error_ = text;
  return false;
}

// The error text takes the command's name from words[0]. Callers whose numbers are not in one run
// therefore build a new list with the command's name in front. `out` is emptied first and may hold
// some of the numbers after a failure.
bool Simulation::Ints(const std::vector<std::string>& words, size_t first, size_t count, std::vector<int32_t>& out) {
  if (words.size() != first + count) return Fail("%s takes %zu numbers", words[0].c_str(), count);
  out.clear();
  for (size_t i = first; i < words.size(); ++i) {
    const char* text = words[i].c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    // Base 0 takes the C prefixes: "0x10" is 16 and "010" is 8.
    const long long v = std::strtoll(text, &end, 0);
    // Refuses a word without digits, one with trailing text such as "12a", and a value that would
    // not survive the narrowing to 32 bits.
    if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
      return Fail("\"%s\" is not a whole number", text);
    }
    out.push_back(static_cast<int32_t>(v));
  }
  return true;
}

bool Simulation::Float(const std::string& word, float& out) {
  const char* end = nullptr;
  const double v = platform::StrToDoubleC(word.c_str(), &end);
  // The whole word must be used up, and infinity and NaN are refused, so callers need only test
  // the sign or range. `out` is left alone on failure.
  if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) return Fail("\"%s\" is not a number", word.c_str());
  out = static_cast<float>(v);
  return true;
}

// ---------------------------------------------------------------- the map

bool Simulation::Terrain(const std::vector<int32_t>& v) {
  // v holds the lower x and z, the upper x and z, the ground type and the height. Command has
  // already checked that the corners lie in the world and in order.
  if (v[4] < 0 || v[4] >= kGroundTypes) return Fail("ground type %d is not 0..9", v[4]);
  if (v[5] < 0 || v[5] > 255) return Fail("height %d is not 0..255", v[5]);
  // Every cluster the rectangle touches is filled whole, and the upper edge counts as inside. From
  // x = -65536 to -65025 that is cluster 0 alone; ending at -65024 adds cluster 1, since 512 / 512
  // is 1.
  for (int cx = (v[0] - kWorldMin) / kClusterWorld; cx <= (v[2] - kWorldMin) / kClusterWorld; ++cx) {
    for (int cz = (v[1] - kWorldMin) / kClusterWorld; cz <= (v[3] - kWorldMin) / kClusterWorld; ++cz) {
      // The index operator creates the cluster if it is new; Paint and Raise only look clusters
      // up. On an existing one the two fills wipe out earlier painting and raising, so `terrain`
      // has to come first in a script.
      MapCluster& c = map_[{cx, cz}];
      std::memset(c.heights, v[5], sizeof c.heights);
      std::memset(c.ground, v[4], sizeof c.ground);
    }
  }
  return true;
}

bool Simulation::Paint(const std::vector<int32_t>& v) {
  if (v[4] < 0 || v[4] >= kGroundTypes) return Fail("ground type %d is not 0..9", v[4]);
  // Cells are numbered across the whole world here, and each cell the rectangle touches is painted
  // whole.
  for (int i = (v[0] - kWorldMin) / kCellWorld; i <= (v[2] - kWorldMin) / kCellWorld; ++i) {
    for (int j = (v[1] - kWorldMin) / kCellWorld; j <= (v[3] - kWorldMin) / kCellWorld; ++j) {
      // A cluster has 32 cells a side, so the upper bits give the cluster and the lower five the
      // cell in it: cell 33 is cell 1 of cluster 1. Where no terrain was laid the paint is dropped
      // without an error.
      auto it = map_.find({i >> 5, j >> 5});
      if (it != map_.end()) it->second.ground[(i & 31) * 32 + (j & 31)] = static_cast<uint8_t>(v[4]);
    }
  }
  return true;
}

bool Simulation::Raise(const std::vector<int32_t>& v) {
  // Height point i stands at world 8 i + 4 - 65536.
  auto first = [](int32_t w) { return (w - kWorldMin - 4 + kPointWorld - 1) / kPointWorld; };
  // `first` rounds up to the next height point, while this one rounds down. For offsets 5 to 20
  // from the world's edge they give points 1 and 2, which stand at offsets 12 and 20.
  auto last = [](int32_t w) { return (w - kWorldMin - 4) / kPointWorld; };
  for (int i = first(v[0]); i <= last(v[2]); ++i) {
    for (int j = first(v[1]); j <= last(v[3]); ++j) {
      // A cluster has 64 height points a side, hence the shift by 6 and the mask 63. Points
      // outside the laid terrain are skipped.
      auto it = map_.find({i >> 6, j >> 6});
      if (it == map_.end()) continue;
      uint8_t& h = it->second.heights[(i & 63) * 64 + (j & 63)];
      // v[4] is a change and may be negative. The sum is an int and is clamped before it is
      // narrowed, so 250 raised by 10 stops at 255 instead of wrapping to 4.
      h = static_cast<uint8_t>(std::clamp(h + v[4], 0, 255));
    }
  }
  return true;
}

bool Simulation::World() {
  // Commands may call this freely: the work is done once, until a map command drops the grid. A
  // mission brings its own grid, so nothing is generated for it.
  if (grid_ || mission_) return true;
  if (map_.empty()) return Fail("there is no terrain yet");
  // Does nothing the first time. When the map was changed after a grid had been built, it clears
  // the old files, so that no cluster of the earlier map stays behind.
  RemoveMapFiles();
  // Set before the first write, so that a write that fails halfway is still cleaned up at the end
  // of the run.
  mapWritten_ = true;
  if (!datakit::WriteGameFiles(".", TileSet())) return Fail("cannot write the tile set");
  std::vector<std::string> names;
  // The names are listed in ground type order, because the cells below are written with the ground
  // type itself as their number.
  for (int g = 0; g < kGroundTypes; ++g) names.push_back(TileName(g));
  for (const auto& entry : map_) {
    const auto& key = entry.first;
    const auto& cluster = entry.second;
    datakit::ClusterBuilder b;
    b.Heights([&cluster](int x, int y) { return cluster.heights[x * 64 + y]; });
    b.TileNames(names);
    for (int x = 0; x < 32; ++x) {
      for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord(cluster.ground[x * 32 + y]));
    }
    b.Owner(0);
    if (!b.Write(".", kIsleFolder, key.first, key.second)) return Fail("cannot write the map");
  }
  GameStateStruct& game = GetGameState();
  // The map goes to player 0 alone, and the other players' isle folders are emptied. This comes
  // before the grid is built, since the grid's arguments name the tile set but not the isle
  // folder.
  for (int p = 0; p < kPlayerCount; ++p) game.Player(p)->isleFolder = p == 0 ? kIsleFolder : "";
  grid_ = std::make_unique<Grid>("", "", kTileSet);
  return true;
}

void Simulation::RemoveMapFiles() {
  // Without a map written by this run there is nothing to delete, for instance in a mission run.
  if (!mapWritten_) return;
  for (const char* folder : {kTileFolder, kOverlayFolder, kIsleFolder}) platform::RemoveFolderTree(folder);
}

// ---------------------------------------------------------------- players and units

bool Simulation::Mission(const std::vector<std::string>& words) {
  if (words.size() != 2 && words.size() != 3) return Fail("mission NAME [SCENARIO]");
  if (mission_) return Fail("a mission is loaded already");
  if (network_) return Fail("the network game loads its mission");
  // A mission replaces the script's own world, so it must come before any terrain, grid or named
  // unit. The reverse is checked in Command, which refuses map commands once a mission is loaded.
  if (!map_.empty() || grid_ || !units_.empty()) return Fail("the script has its own map already");
  platform::CreateDirectory("save");
  platform::CreateDirectory(WorkFolder());
  PrepareFreshStart();
  const char* scenario = words.size() == 3 ? words[2].c_str() : nullptr;
  if (GetGameServer().LoadMissionGame(scenario, words[1].c_str(), nullptr) != kLoadMissionOk) {
    return Fail("mission %s could not be loaded", words[1].c_str());
  }
  // Set only after the load succeeded, because the destructor unloads a mission on this flag.
  mission_ = true;
  // The mission's entities, in ascending id order: the names its units go by in the script.
  std::vector<Entity*> entities;
  // The entities hang in one linked list per owner, so the lists are joined here and then sorted
  // to make the printout independent of their order.
  GameStateStruct& game = GetGameState();
  for (int p = 0; p < kPlayerCount; ++p) {
    for (Entity* e = game.Player(p)->entityList; e != nullptr; e = e->nextOfOwner) entities.push_back(e);
  }
  std::sort(entities.begin(), entities.end(),
            [](const Entity* a, const Entity* b) { return a->state->entityId < b->state->entityId; });
  for (const Entity* e : entities) {
    const EntityState& s = *e->state;
    // The id is printed in the form Named accepts, so a script can copy it as a unit name. In
    // `position` the height is element 1 and z is element 2, which is why the indices run 0, 2, 1.
    std::printf("0x%08x %s player %d x=%d z=%d h=%d facing=%d\n", s.entityId,
                e->unitTemplate != nullptr ? e->unitTemplate->name.c_str() : "-", s.owner, s.position[0], s.position[2],
                s.position[1], s.facing);
  }
  return true;
}

bool Simulation::Player(const std::vector<std::string>& words) {
  if (words.size() != 8 || words[2] != "alliance" || words[4] != "team" || words[6] != "speed") {
    return Fail("player P alliance A team MASK speed S");
  }
  std::vector<int32_t> v;
  // The keywords stand between the numbers, so the numbers are gathered into a list of their own
  // for Ints. They come out as player, alliance, team mask and speed.
  if (!Ints({"player", words[1], words[3], words[5], words[7]}, 1, 4, v)) return false;
  GameStateStruct& game = GetGameState();
  PlayerRecord* record = game.Player(v[0]);
  if (record == nullptr) return Fail("player %d is not 0..12", v[0]);
  if (v[1] != 0 && v[1] != 1) return Fail("alliance %d is not 0 or 1", v[1]);
  record->alliance = v[1];
  record->teamMask = v[2];
  record->unitSpeed = v[3];
  // `local` makes a player human; keeping that here lets `player` and `local` come in either
  // order.
  if (record->control != kPlayerHuman) record->control = kPlayerComputer;
  bool listed = false;
  // Looks for the player in the alliance's list first, so that repeating the command to change a
  // speed or mask does not add a second entry.
  for (uint32_t i = 0; i < game.allianceMemberCount[v[1]]; ++i) listed |= game.allianceMembers[v[1]][i] == v[0];
  if (!listed) game.AddAllianceMember(v[1], v[0]);
  return true;
}

bool Simulation::Named(const std::string& name, Entity*& out, const char* noun) {
  EntityID id = kNoEntity;
  auto it = units_.find(name);
  if (it != units_.end()) {
    // A script name wins over the id form, so a unit the script itself named "0x10" is found by
    // that name.
    id = it->second;
  } else if (name.size() > 2 && name.compare(0, 2, "0x") == 0) {
    char* end = nullptr;
    errno = 0;
    // Parsing starts behind the "0x", and the whole rest must be hexadecimal and fit 32 bits.
    const unsigned long long value = std::strtoull(name.c_str() + 2, &end, 16);
    if (*end != '\0' || errno != 0 || value > UINT32_MAX) return Fail("\"%s\" is not an entity id", name.c_str());
    id = static_cast<EntityID>(value);
  } else {
    return Fail("no %s \"%s\"", noun, name.c_str());
  }
  // Names are bound to ids and not to pointers, so an entity destroyed since then is reported here
  // instead of being used after it was freed.
  out = GetEntityTable().FindEntity(id);
  if (out == nullptr) return Fail("%s \"%s\" is gone", noun, name.c_str());
  return true;
}

bool Simulation::Unit(const std::string& name, UnitBase*& out) {
  Entity* entity = nullptr;
  if (!Named(name, entity, "unit")) return false;
  // CreateUnit gives names to buildings too. Such a name passes Named but is refused here unless
  // the entity is a UnitBase.
  out = dynamic_cast<UnitBase*>(entity);
  if (out == nullptr) return Fail("unit \"%s\" is gone", name.c_str());
  return true;
}

bool Simulation::CreateUnit(const std::vector<std::string>& words) {
  if (words.size() != 7) return Fail("unit NAME TEMPLATE OWNER X Z FACING");
  if (units_.count(words[1]) != 0) return Fail("there is a unit \"%s\" already", words[1].c_str());
  std::vector<int32_t> v;
  if (!Ints({"unit", words[3], words[4], words[5], words[6]}, 1, 4, v)) return false;
  if (GetGameState().Player(v[0]) == nullptr) return Fail("player %d is not 0..12", v[0]);
  if (v[3] < 0 || v[3] > 7) return Fail("facing %d is not 0..7", v[3]);
  // Called after the checks above, so a malformed line neither writes files nor builds the grid.
  if (!World()) return false;
  EntityCreateInfo info;
  // Points into `words`, which stays alive until the entity has been created.
  info.templateName = words[2].c_str();
  info.owner = v[0];
  info.x = v[1];
  info.z = v[2];
  info.height = -1;
  info.facing = static_cast<uint8_t>(v[3]);
  // A building of a player with an economy headquarters is placed as the player places one: a
  // site that waits for the headquarters' builder drones. Others stand finished.
  const UnitTemplate* kind = FindUnitTemplate(words[2], false);
  if (kind != nullptr && kind->category == kCategoryBuilding && FindEconomyHQ(v[0]) != nullptr) info.placement = 0;
  Entity* entity = GetGameServer().CreateEntity(info);
  if (entity == nullptr && network_ && GetGameServer().GetMode() == GameServer::Mode::kClient) {
    // The server creates it: the name goes with the creation when it arrives.
    const UnitTemplate* requested = FindUnitTemplate(words[2], false);
    // Template type, owner and position are kept with the name as marks to recognise the creation
    // by. An unknown template is stored as type -1.
    pendingUnits_.push_back({words[1], requested != nullptr ? requested->typeCode : -1, v[0], v[1], v[2]});
    return true;
  }
  if (entity == nullptr) return Fail("cannot create a \"%s\"", words[2].c_str());
  if (dynamic_cast<UnitBase*>(entity) == nullptr && entity->Category() != kCategoryBuilding) {
    return Fail("\"%s\" is not a unit", words[2].c_str());
  }
  units_[words[1]] = entity->Id();
  return true;
}

bool Simulation::Set(const std::vector<std::string>& words) {
  if (words.size() != 4) return Fail("set NAME FIELD VALUE");
  UnitBase* unit = nullptr;
  if (!Unit(words[1], unit)) return false;
  // The values go straight into the unit's state, with no range check and no adjustment of related
  // fields: `set u ap 50` does not touch maxap.
  EntityState& s = *unit->state;
  const std::string& field = words[2];
  // These two fields are floats and are handled before the integer parse, which would refuse a
  // value like 1.5.
  if (field == "speed" || field == "experience") {
    float value = 0.0f;
    if (!Float(words[3], value)) return false;
    (field == "speed" ? s.speed : s.experience) = value;
    return true;
  }
  std::vector<int32_t> v;
  if (!Ints({"set", words[3]}, 1, 1, v)) return false;
  // Stays null when no name matches, and that is how an unknown field is noticed. The number is
  // parsed first, so a bad number is reported before a bad field.
  int32_t* target = nullptr;
  if (field == "ap") target = &s.actionPoints;
  if (field == "maxap") target = &s.maxActionPoints;
  if (field == "apmove") target = &s.actionPointsPerMove;
  if (field == "apattack") target = &s.actionPointsPerAttack;
  if (field == "energy") target = &s.energy;
  if (field == "maxenergy") target = &s.maxEnergy;
  if (field == "emove") target = &s.energyPerMove;
  if (field == "eattack") target = &s.energyPerAttack;
  if (field == "health") target = &s.health;
  if (field == "maxhealth") target = &s.maxHealth;
  if (field == "level") target = &s.level;
  if (field == "aiorder") target = &s.aiOrder;
  if (target == nullptr) return Fail("no field \"%s\"", field.c_str());
  *target = v[0];
  return true;
}

// ---------------------------------------------------------------- frames

float Simulation::Now() const { return GetFrameState().GameTime(); }

void Simulation::Frame() {
  ++frames_;
  if (network_) {
    NetworkFrame();
  } else {
    // The time comes from the frame count and not from a real clock, so it does not depend on how
    // fast the machine runs. At 20 ms, frame 50 stands at tick 2000.
    Tick() = 1000 + frames_ * static_cast<uint32_t>(frameMs_);
  }
  // Must follow the tick's move, since the entity pass and the bullets below both work with the
  // one time read here.
  GetFrameState().ReadFrameClocks();
  const float now = Now();
  RunEntityPass(now);
  GetBulletList().Update(now);
  TraceRockets();
  RunGroupOrders();
  for (const std::string& name : traced_) {
    auto it = units_.find(name);
    // Looked up anew each frame, because the passes above may have destroyed the unit.
    auto* unit = it == units_.end() ? nullptr : dynamic_cast<UnitBase*>(GetEntityTable().FindEntity(it->second));
    // A unit that neither moves nor attacks prints nothing, so the trace holds lines for active
    // frames only.
    if (unit == nullptr || !(unit->IsMoving() || unit->IsAttacking())) continue;
    const float* r = unit->state->rotation;
    const float yaw = NormalizeAngle(Quaternion(r[0], r[1], r[2], r[3]).Heading());
    std::printf("t=%.3f %s fx=%.2f fz=%.2f yaw=%.4f\n", static_cast<double>(now), name.c_str(),
                static_cast<double>(unit->state->floatPosition[0]), static_cast<double>(unit->state->floatPosition[2]),
                static_cast<double>(yaw));
  }
}

// ---------------------------------------------------------------- commands

bool Simulation::Command(const std::vector<std::string>& w, std::string& error) {
  // From here on Fail writes into the caller's string. The word list must not be empty, since its
  // first word is read at once.
  error_ = &error;
  const std::string& c = w[0];
  std::vector<int32_t> v;
  UnitBase* unit = nullptr;
  bool handled = false;
  // Each group sets `handled` when the command word is its own. A false result counts as a failure
  // only then; otherwise the next group is asked.
  const bool fired = FireCommand(w, handled);
  if (handled) return fired;
  const bool ordered = OrderCommand(w, handled);
  if (handled) return ordered;
  if (const bool grouped = GroupOrderCommand(w, handled); handled) return grouped;
  const bool networked = NetCommand(w, handled);
  if (handled) return networked;
  if (const bool set = SetupCommand(w, handled); handled) return set;
  if (const bool talked = VoiceCommand(w, handled); handled) return talked;
  if (const bool served = ServiceCommand(w, handled); handled) return served;
  if (c == "terrain" || c == "paint" || c == "raise") {
    // `terrain` takes the rectangle, a ground type and a height. The other two take the rectangle
    // and one value: a ground type for `paint`, a height change for `raise`.
    if (!Ints(w, 1, c == "terrain" ? 6 : 5, v)) return false;
    for (int i = 0; i < 4; ++i) {
      if (v[i] < kWorldMin || v[i] > kWorldMax) return Fail("%d lies outside the world", v[i]);
    }
    if (v[0] > v[2] || v[1] > v[3]) return Fail("the rectangle runs backwards");
    if (mission_) return Fail("the map is the mission's");
    // A grid without units can be dropped, and the next command that needs the world builds it
    // again from the changed map. Named units block this, because they stand on that grid.
    if (grid_) {
      if (!units_.empty()) return Fail("the map cannot change once units stand on it");
      grid_.reset();
    }
    return c == "terrain" ? Terrain(v) : c == "paint" ? Paint(v) : Raise(v);
  }
  if (c == "mission") return Mission(w);
  if (c == "drone") return Drone(w);
  if (c == "player") return Player(w);
  if (c == "local" || c == "turn" || c == "weather" || c == "seed") {
    if (!Ints(w, 1, 1, v)) return false;
    GameStateStruct& game = GetGameState();
    if (c == "local") {
      if (game.Player(v[0]) == nullptr) return Fail("player %d is not 0..12", v[0]);
      game.localPlayer = v[0];
      game.Player(v[0])->control = kPlayerHuman;
    } else if (c == "turn") {
      if (v[0] != 0 && v[0] != 1) return Fail("alliance %d is not 0 or 1", v[0]);
      game.allianceWithTurn = static_cast<uint16_t>(v[0]);
    } else if (c == "weather") {
      if (v[0] < 0 || v[0] > 3) return Fail("weather %d is not 0..3", v[0]);
      game.weatherType = v[0];
    } else {
      // A negative seed is allowed and wraps: -1 becomes 4294967295.
      platform::SRand(static_cast<uint32_t>(v[0]));
    }
    return true;
  }
  if (c == "short") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Fail("short on|off");
    return ShortRange(w[1] == "on");
  }
  if (c == "unit") return CreateUnit(w);
  if (c == "set") return Set(w);
  if (c == "move" || c == "path") {
    if (w.size() != 5) return Fail("%s NAME X Z FACING", c.c_str());
    float x = 0.0f, z = 0.0f;
    // The tests stop at the first failure, so the reason given is that of the first bad word.
    if (!Unit(w[1], unit) || !Float(w[2], x) || !Float(w[3], z) || !Ints({c, w[4]}, 1, 1, v)) return false;
    if (v[0] < 0 || v[0] > 7) return Fail("facing %d is not 0..7", v[0]);
    // `path` works in whole units and drops the fraction toward zero: 100.9 becomes 100 and -100.9
    // becomes -100.
    if (c == "path") return Path(*unit, static_cast<int32_t>(x), static_cast<int32_t>(z), v[0]);
    // As the player queues a move: a new order starts its path requests afresh.
    unit->order_retry_count = 0;
    unit->order_retry_time = 0.0f;
    // This only queues the order; the unit acts on it in the frames that a later `run` or `wait`
    // plays.
    unit->AddActionCommand(0, MoveOrderValue(x), MoveOrderValue(z), kNoEntity, v[0]);
    return true;
  }
  if (c == "attack") {
    // The target is any entity, a building as well as a unit, as the player's attack cursor
    // takes it.
    Entity* target = nullptr;
    if (w.size() != 3) return Fail("attack NAME TARGET");
    if (!Unit(w[1], unit) || !Named(w[2], target, "entity")) return false;
    // Command 1 is the attack, as 0 is the move above. The target goes in as an id, so the
    // position is left at zero.
    unit->AddActionCommand(1, 0, 0, target->Id(), 0);
    return true;
  }
  if (c == "run") {
    float seconds = 0.0f;
    if (w.size() != 2 || !Float(w[1], seconds) || seconds < 0.0f) return Fail("run SECONDS");
    if (!World()) return false;
    // Rounded to the nearest frame, halves upward: at 40 ms, `run 0.5` comes to 12.5 and plays 13
    // frames.
    const long frames = std::lround(static_cast<double>(seconds) * 1000.0 / frameMs_);
    for (long i = 0; i < frames; ++i) Frame();
    return true;
  }
  if (c == "wait") {
    float seconds = 0.0f;
    if (w.size() != 3 || !Unit(w[1], unit) || !Float(w[2], seconds) || seconds < 0.0f) {
      // Keeps a reason already given by Unit or Float, and shows the usage when there is none.
      // This relies on the caller passing in an empty error string.
      return error.empty() ? Fail("wait NAME SECONDS") : false;
    }
    // The id is kept instead of the pointer, since the unit may be destroyed while the frames run.
    const EntityID id = unit->Id();
    const uint32_t limit = frames_ + static_cast<uint32_t>(std::lround(static_cast<double>(seconds) * 1000.0 / frameMs_));
    bool busy = true;
    // The flag is read after a frame, so an order queued just before has had a chance to set it.
    // Even a wait of 0 seconds therefore plays one frame.
    do {
      Frame();
      Entity* e = GetEntityTable().FindEntity(id);
      // A unit that no longer exists counts as idle, so the wait ends there instead of running to
      // its limit.
      busy = e != nullptr && (e->state->flags & kStateBusy) != 0;
    } while (busy && frames_ < limit);
    std::printf("%s %s t=%.3f\n", w[1].c_str(), busy ? "busy" : "idle", static_cast<double>(Now()));
    return true;
  }
  if (c == "print" || c == "save" || c == "range") {
    if (w.size() != 2) return Fail("%s NAME", c.c_str());
    Entity* entity = nullptr;
    // `print` also takes entities that are no UnitBase, such as buildings, and these branch off
    // here. If the name is not found, the Unit call below fails and gives the reason.
    if (c == "print" && Named(w[1], entity, "unit") && dynamic_cast<UnitBase*>(entity) == nullptr) {
      return PrintEntity(w[1], *entity);
    }
    if (!Unit(w[1], unit)) return false;
    if (c == "range") return Range(*unit);
    if (c == "save") {
      std::string block;
      unit->WriteObjectBlock(&block);
      std::fputs(block.c_str(), stdout);
      return true;
    }
    const EntityState& s = *unit->state;
    std::printf("t=%.3f %s x=%d z=%d h=%d fx=%.2f fz=%.2f facing=%d ap=%d energy=%d busy=%d orders=%d health=%d",
                static_cast<double>(Now()), w[1].c_str(), s.position[0], s.position[2], s.position[1],
                static_cast<double>(s.floatPosition[0]), static_cast<double>(s.floatPosition[2]), s.facing,
                s.actionPoints, s.energy, (s.flags & kStateBusy) != 0 ? 1 : 0, unit->orders.count, s.health);
    // A transport's cargo in loading order.
    if (s.cargoCapacity > 0 || !s.cargo.empty()) {
      std::printf(" cargo=%zu", s.cargo.size());
      for (const Entity* carried : s.cargo) std::printf(" 0x%08x", carried->state->entityId);
    }
    std::printf("\n");
    return true;
  }
  if (c == "takeoff" || c == "land") {
    // As the player presses the HUD action.
    if (w.size() != 2) return Fail("%s NAME", c.c_str());
    if (!Unit(w[1], unit)) return false;
    if (dynamic_cast<AirUnit*>(unit) == nullptr) return Fail("\"%s\" is no aircraft", w[1].c_str());
    unit->ExecuteAction(c == "land" ? kActionLand : kActionTakeOff);
    return true;
  }
  if (c == "trace") {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return Fail("trace NAME on|off");
    // Rocket names are tried first, so a unit that shares a rocket's name cannot be traced by it.
    for (const auto& rocket : rockets_) {
      if (rocket.first != w[1]) continue;
      if (w[2] == "on") {
        tracedRockets_.insert(w[1]);
      } else {
        tracedRockets_.erase(w[1]);
      }
      return true;
    }
    if (!Unit(w[1], unit)) return false;
    if (w[2] == "on") {
      traced_.insert(w[1]);
    } else {
      traced_.erase(w[1]);
    }
    return true;
  }
  if (c == "exits") {
    if (w.size() != 4) return Fail("exits TEMPLATE X Z");
    if (!Ints({c, w[2], w[3]}, 1, 2, v)) return false;
    if (v[0] < kWorldMin || v[0] > kWorldMax || v[1] < kWorldMin || v[1] > kWorldMax) {
      return Fail("(%d, %d) lies outside the world", v[0], v[1]);
    }
    // This command names no unit, so nothing may have built the world yet. It comes after the
    // checks, so a bad point writes no files.
    if (!World()) return false;
    return Exits(w[1], v[0], v[1]);
  }
  if (c == "waitstate") {
    // The work state the computer player's wait goes on with under a pending command.
    if (w.size() != 3) return Fail("waitstate NAME COMMAND");
    if (!Unit(w[1], unit) || !Ints({c, w[2]}, 1, 1, v)) return false;
    // The command is entered for the unit's owner, not for the unit alone, and has to be in the
    // table before the call below.
    GetPlayerCommandTable().SetCommand(unit->state->owner, v[0]);
    std::printf("%d\n", unit->RTWaitStartUnitAction());
    return true;
  }
  if (c == "rangesearch") {
    if (w.size() != 2) return Fail("rangesearch NAME");
    if (!Unit(w[1], unit)) return false;
    return RangeSearch(*unit);
  }
  if (c == "fight") {
    if (w.size() < 3) return Fail("fight NAME ENEMY...");
    if (!Unit(w[1], unit)) return false;
    // Everything from the third word on is an enemy name, and the usage check above ensures at
    // least one.
    return Fight(*unit, std::vector<std::string>(w.begin() + 2, w.end()));
  }
  if (c == "route") {
    if (w.size() < 6 || w.size() > 7 || (w[1] != "straight" && w[1] != "water" && w[1] != "land")) {
      return Fail("route straight|water|land SX SY GX GY [KIND]");
    }
    // The count is taken from the line itself, 4 numbers or 5 with the kind, so only a word that
    // does not parse can fail here.
    if (!Ints(w, 2, w.size() - 2, v)) return false;
    for (int i = 0; i < 4; ++i) {
      if (v[i] < 0 || v[i] >= 16384) return Fail("%d is not a grid point (0..16383)", v[i]);
    }
    if (v.size() == 5 && (v[4] < 0 || v[4] > 9)) return Fail("movement kind %d is not 0..9", v[4]);
    // A straight route needs no map, so it also works in a script without terrain.
    if (w[1] != "straight" && !World()) return false;
    return Route(w[1], v);
  }
  if (c == "cell") {
    if (w.size() != 4) return Fail("cell NAME C R");
    if (!Unit(w[1], unit) || !Ints({c, w[2], w[3]}, 1, 2, v)) return false;
    if (v[0] < 0 || v[0] > 100 || v[1] < 0 || v[1] > 100) return Fail("cell (%d, %d) is not in 0..100", v[0], v[1]);
    return Cell(*unit, v[0], v[1]);
  }
  // Reached when neither the command groups nor the branches above know the word.
  return Fail("unknown command \"%s\"", c.c_str());
}

}  // namespace kvz::sim
