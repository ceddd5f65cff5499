// The world of the rules-of-play tests: the entity world with two alliances (players 0 and 1
// against 2 and 3, player 0 playing here), templates made in code with their footprint extents
// and combat values, and entities spawned for a player at a place and facing.
#pragma once

#include <memory>
#include <string_view>

#include "entities/entity_world.h"
#include "entities/unit_projection.h"
#include "game/player_visibility.h"
#include "units/unit_base.h"

namespace kvz::test {

class RulesWorld : public EntityWorld {
 public:
  RulesWorld() { SetUpAlliances(); }
  ~RulesWorld() { ResetPlayerVisibility(); }

  // Players 0 and 1 (player 0 plays here, a human) against the computer players 2 and 3, by day,
  // alliance 0 on turn.
  static void SetUpAlliances() {
    ResetPlayerVisibility();
    GameStateStruct& game = GetGameState();
    for (int p = 0; p < 4; ++p) {
      const int alliance = p / 2;
      game.AddAllianceMember(alliance, p);
      game.Player(p)->alliance = alliance;
      game.Player(p)->teamMask = alliance == 0 ? 0x3 : 0xC;
      game.Player(p)->control = p == 0 ? kPlayerHuman : kPlayerComputer;
    }
    game.localPlayer = 0;
    game.allianceWithTurn = 0;
    game.isDay = true;  // sight ranges at their day values
  }

  // A template with a footprint of width x depth x height (no cell grids) and a sight range.
  static UnitTemplate* Kind(std::string_view name, std::string_view className, int32_t category, int width,
                            int depth, int height, uint16_t sight = 100) {
    UnitTemplate* t = Template(name, className, category);
    auto p = std::make_unique<UnitProjection>();
    p->width = width;
    p->depth = depth;
    p->height = height;
    p->extent = std::max({width, depth, height});
    t->footprint = std::move(p);
    t->sight = sight;
    t->health = 100;
    return t;
  }

  // An entity of a template for a player at (x, height, z) with a facing.
  static Entity* Place(std::string_view templateName, int player, int x, int z, int facing = 0, int height = 0) {
    Entity* e = Spawn(templateName, player, x, z);
    if (e == nullptr) return nullptr;
    e->SetPosition(x, z, height, true, false);
    e->SetFacing(facing, true);
    return e;
  }

  static void SetMasks(Entity* e, uint32_t seen, uint32_t radar, uint32_t jammed, uint32_t heard) {
    e->state->seenMask = seen;
    e->state->radarMask = radar;
    e->state->jammedMask = jammed;
    e->state->heardMask = heard;
  }
};

}  // namespace kvz::test
