// The world of the combat and movement benchmarks: a BenchMap loaded by the real world grid,
// players 0 and 1 allied against 2 and 3 by day, and the "benchtank" template (a tracked
// turret vehicle with a 10 x 20 footprint) whose tanks the game server creates. Everything is
// put back when it goes.
#pragma once

#include <memory>
#include <string>

#include "bench_map.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/template_loading.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz::bench {

class Battlefield {
 public:
  Battlefield(const std::string& name, bool rolling, const char* tile = "grass", const char* terrainClass = "LevelGround",
              int clusters = 3)
      : map_(name, rolling, tile, terrainClass, clusters) {
    Clear();
    GameStateStruct& game = GetGameState();
    game.AllocatePlayerTable();
    game.isDay = true;
    for (int p = 0; p < 4; ++p) {
      const int alliance = p / 2;
      game.AddAllianceMember(alliance, p);
      game.Player(p)->alliance = alliance;
      game.Player(p)->teamMask = alliance == 0 ? 0x3 : 0xC;
    }
    game.Player(0)->isleFolder = BenchMap::kIsleFolder;
    grid_ = std::make_unique<Grid>("", "", "default");
    UnitTemplate* t = TrackedTemplate("benchtank", "data\\bench\\benchtank", "UnitNashorn", kTypeNashorn);
    t->sight = 300;
    t->health = 300;
    t->attack[kHeavyGroundUnit] = 40;
    t->armorBase = 20;
    t->rangeMax = 250;
    t->apTurn = 30;
    t->apAttack = 10;
    t->accTotal = 200;
    t->accAttack = 20;
    tank_ = t;
  }
  ~Battlefield() {
    DeleteAllEntities();
    grid_.reset();
    Clear();
  }
  Battlefield(const Battlefield&) = delete;
  Battlefield& operator=(const Battlefield&) = delete;

  // A loaded template of a class for tracked units of the tanks' 10 x 20 footprint, of heavy
  // ground type; a benchmark adds the rest.
  static UnitTemplate* TrackedTemplate(const char* name, const char* folder, const char* className, int32_t typeCode) {
    UnitTemplate* t = AddTemplate(kCategoryUnit, name, folder);
    t->className = className;
    t->typeCode = typeCode;
    t->movementKind = 3;
    t->unitType = kHeavyGroundUnit;
    t->loadState = kTemplateLoaded;
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->width = 10;
    t->footprint->depth = 20;
    t->footprint->height = 4;
    t->footprint->extent = 20;
    return t;
  }

  // The tanks' template, for a benchmark to adjust before it makes them.
  UnitTemplate& tank() { return *tank_; }

  // An entity of a template for a player at (x, z) and the height (-1 the ground's), made by the
  // game server.
  static Entity* Create(const char* templateName, int player, int32_t x, int32_t z, int32_t height = -1, int facing = 0) {
    EntityCreateInfo info;
    info.templateName = templateName;
    info.owner = player;
    info.x = x;
    info.z = z;
    info.height = height;
    info.facing = static_cast<uint8_t>(facing);
    return GetGameServer().CreateEntity(info);
  }
  // A tank of a player at (x, z) facing that way, seen by everybody and free to fire all round.
  static Entity* Make(int player, float x, float z, int facing) {
    Entity* e = Create("benchtank", player, static_cast<int32_t>(x), static_cast<int32_t>(z), -1, facing);
    e->state->seenMask = 0xFFFFFFFFu;
    e->state->arcWord = 0xF;
    return e;
  }

 private:
  static void Clear() {
    DeleteAllEntities();
    DeleteAllTemplates();
    ResetGameServer();
    ResetGameState();
  }

  BenchMap map_;
  std::unique_ptr<Grid> grid_;
  UnitTemplate* tank_ = nullptr;
};

}  // namespace kvz::bench
