// The state report of the running mission, line by line.
#include "mission/state_report.h"

#include <algorithm>
#include <vector>

#include "entities/entity.h"
#include "entities/entity_id.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/goal_list.h"
#include "mission/mission_loader.h"

namespace kvz {

void WriteStateReport(std::FILE* out) {
  GameStateStruct& game = GetGameState();
  std::fprintf(out, "mission %s map %s state %s tileset %s\n", game.missionName.c_str(), LoadedMapFolder().c_str(),
               LoadedStateFolder().c_str(), LoadedTileset().c_str());
  std::vector<Entity*> entities;
  for (int p = 0; p < kPlayerCount; ++p) {
    const PlayerRecord* r = game.Player(p);
    if (r == nullptr) continue;
    std::fprintf(out, "player %d control %d alliance %d flags 0x%02x isle %s stocks", p, static_cast<int>(r->control),
                 r->alliance, r->missionFlags, r->isleFolder.empty() ? "-" : r->isleFolder.c_str());
    for (int k : {kResourceIron, kResourceAldinium, kResourceSteel, kResourceHighSteel, kResourceEnergy,
                  kResourceWater}) {
      std::fprintf(out, " %.3f", static_cast<double>(r->stocks[k]));
    }
    std::fprintf(out, "\n");
    for (Entity* e = r->entityList; e != nullptr; e = e->nextOfOwner) entities.push_back(e);
  }
  std::sort(entities.begin(), entities.end(),
            [](const Entity* a, const Entity* b) { return a->state->entityId < b->state->entityId; });
  for (Entity* e : entities) {
    const EntityState& s = *e->state;
    std::fprintf(out, "entity 0x%08x player %d template %s pos %.3f %.3f %.3f facing %d health %.3f upgrade %d",
                 s.entityId, s.owner, e->unitTemplate != nullptr ? e->unitTemplate->name.c_str() : "-",
                 static_cast<double>(s.floatPosition[0]), static_cast<double>(s.floatPosition[1]),
                 static_cast<double>(s.floatPosition[2]), s.facing, static_cast<double>(s.health), s.upgradeLevel);
    if (e->Category() == kCategoryBuilding) {
      if (const BuildingWork* work = e->GetBuildingWork()) std::fprintf(out, " building %d", work->buildingState);
      // Joined to the economy headquarters by tubes, and linked into the energy net.
      std::fprintf(out, " connected %d enet %d", s.tubesLink, s.energyLink);
    }
    // The transport the entity is aboard; an entity aboard nothing holds "no entity" there.
    const EntityID transport = s.transpId == kNoEntity ? 0 : s.transpId;
    std::fprintf(out, " energy %d ap %d transport 0x%08x\n", s.energy, s.actionPoints, transport);
  }
  const GoalList& goals = GetGoalList();
  for (int32_t i = 0; i < goals.Count(); ++i) {
    const Goal* goal = goals.Get(i);
    std::fprintf(out, "goal %d \"%s\" %d\n", i, goal->name ? goal->name->c_str() : "", goal->done);
  }
  std::fprintf(out, "clock game %.3f turn %d alliance %d\n", static_cast<double>(GetFrameState().GameTime()),
               game.turnCounter, game.allianceWithTurn);
}

}  // namespace kvz
