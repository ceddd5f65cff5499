// The state report of the running mission, line by line. Every line is written from the game's
// own state, so that two games that play alike print alike; values a load sets anew on purpose
// (times rebased to the loaded clock, the ids of the tube pieces the tubes files make again) are
// left out or printed without what changes.
#include "mission/state_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_base.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_id.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/group_orders.h"
#include "game/user_paths.h"
#include "mission/goal_list.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/scenario_script.h"
#include "mission/spawn_points.h"

namespace kvz {
namespace {

std::string Format(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// The entity line after its id: owner, template, place, health, the building's state and links,
// energy, action points and the transport it is aboard.
std::string EntityLineBody(Entity& e) {
  const EntityState& s = *e.state;
  std::string line = Format("player %d template %s pos %.3f %.3f %.3f facing %d health %.3f upgrade %d", s.owner,
                            e.unitTemplate != nullptr ? e.unitTemplate->name.c_str() : "-",
                            static_cast<double>(s.floatPosition[0]), static_cast<double>(s.floatPosition[1]),
                            static_cast<double>(s.floatPosition[2]), s.facing, static_cast<double>(s.health),
                            s.upgradeLevel);
  if (e.Category() == kCategoryBuilding) {
    if (const BuildingWork* work = e.GetBuildingWork()) line += Format(" building %d", work->buildingState);
    // Joined to the economy headquarters by tubes, and linked into the energy net.
    line += Format(" connected %d enet %d", s.tubesLink, s.energyLink);
  }
  // An entity aboard nothing holds "no entity" as its transport.
  const EntityID transport = s.transpId == kNoEntity ? 0 : s.transpId;
  line += Format(" energy %d ap %d transport 0x%08x", s.energy, s.actionPoints, transport);
  return line;
}

// What an entity carries, builds, produces or researches, a line each, after its entity line.
void WriteEntityWork(std::FILE* out, Entity& e) {
  const EntityState& s = *e.state;
  if (!s.cargo.empty()) {
    std::fprintf(out, "cargo 0x%08x", s.entityId);
    for (const Entity* c : s.cargo) std::fprintf(out, " 0x%08x", c != nullptr ? c->state->entityId : 0u);
    std::fprintf(out, "\n");
  }
  if (const auto* b = dynamic_cast<const BuildingBase*>(&e); b != nullptr && b->State() != kBuildingFinished) {
    std::fprintf(out, "construction 0x%08x progress %.3f levelled %u creators %d %d first 0x%08x\n", s.entityId,
                 static_cast<double>(b->progress), b->levelStepsDone, b->workingCreators, b->movingCreators,
                 b->firstWorkingCreator == kNoEntity ? 0u : b->firstWorkingCreator);
  }
  if (!s.productionQueue.empty()) {
    // The queue (units of a factory, research of an academy) with the head's paid amounts and
    // its elapsed seconds.
    std::fprintf(out, "queue 0x%08x", s.entityId);
    for (const ProductionOrder& order : s.productionQueue) {
      std::fprintf(out, " %s %d", order.unitTemplate != nullptr ? order.unitTemplate->name.c_str() : "-", order.count);
    }
    std::fprintf(out, " made");
    for (float paid : s.creationResources) std::fprintf(out, " %.3f", static_cast<double>(paid));
    std::fprintf(out, "\n");
  }
}

// The economy headquarters' drones and requests.
void WriteHeadquarters(std::FILE* out, Entity& e) {
  const auto* hq = dynamic_cast<const BHQEconomyMode*>(&e);
  if (hq == nullptr) return;
  std::fprintf(out, "ehq 0x%08x first %d per %d free", e.state->entityId, hq->firstCreatorsOrdered ? 1 : 0,
               hq->creatorsPerBuilding);
  for (EntityID id : hq->freeCreators) std::fprintf(out, " 0x%08x", id);
  std::fprintf(out, " working");
  for (EntityID id : hq->workingCreatorIds) std::fprintf(out, " 0x%08x", id);
  std::fprintf(out, " requests");
  for (const CreatorRequest& r : hq->requests) {
    std::fprintf(out, " 0x%08x/%d/%d/%d", r.building, r.serial, r.wanted, r.sent);
  }
  std::fprintf(out, "\n");
}

void WriteSpawnPoints(std::FILE* out) {
  for (const SpawnPoint* p : GetGameLists().spawnPoints) {
    std::fprintf(out, "spawn %s player %d pos %d %d %s count %d %d active %d delay %.3f %.3f next %.3f units",
                 p->name.c_str(), p->player, p->x, p->z, p->ground == 1 ? "ground" : "water", p->minCount, p->maxCount,
                 p->active, static_cast<double>(p->baseDelay), static_cast<double>(p->delayRange),
                 static_cast<double>(p->currentDelay));
    for (const std::string& unit : p->units) std::fprintf(out, " %s", unit.c_str());
    std::fprintf(out, "\n");
  }
}

void WriteWeather(std::FILE* out) {
  const GameStateStruct& game = GetGameState();
  std::fprintf(out, "weather start %.3f records %u\n", static_cast<double>(game.scheduleStartTime), game.scheduleCount);
  for (uint32_t i = 0; i < game.scheduleCount && i < game.weatherSchedule.size(); ++i) {
    const WeatherScheduleEntry& w = game.weatherSchedule[i];
    std::fprintf(out, "weather %u type %d start %.3f wind %.3f %.3f temperature %.3f values 0x%08x 0x%08x 0x%08x\n", i,
                 w.type, static_cast<double>(w.startTime), static_cast<double>(w.windStrength),
                 static_cast<double>(w.windDirection), static_cast<double>(w.temperature),
                 static_cast<uint32_t>(w.reserved[0]), static_cast<uint32_t>(w.reserved[1]),
                 static_cast<uint32_t>(w.reserved[2]));
  }
}

void WriteConditions(std::FILE* out, int32_t event, const char* kind,
                     const std::vector<std::unique_ptr<EventCondition>>& conditions) {
  for (size_t j = 0; j < conditions.size(); ++j) {
    const EventCondition& c = *conditions[j];
    std::fprintf(out, "condition %d %s %zu kind %d met 0x%08x", event, kind, j, c.kind, static_cast<uint32_t>(c.met));
    // An objects_created condition counts down the objects still to come.
    if (c.kind == kCondObjectsCreated) std::fprintf(out, " left %.3f", static_cast<double>(c.numbers[1]));
    std::fprintf(out, "\n");
  }
}

void WriteEvents(std::FILE* out) {
  const MissionEventList& events = GetMissionEvents();
  for (int32_t i = 0; i < events.Count(); ++i) {
    const MissionEvent* event = events.GetEvent(i);
    std::fprintf(out, "event %d \"%s\" flags 0x%02x\n", i, event->Name() != nullptr ? event->Name() : "", event->flags);
    WriteConditions(out, i, "activation", event->activation);
    WriteConditions(out, i, "start", event->start);
  }
}

// The scenario's position as its scenario_pos file keeps it, on one line.
void WriteScenario(std::FILE* out) {
  const std::string text = ScenarioPosText();
  if (text.empty()) {
    std::fprintf(out, "scenario -\n");
    return;
  }
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    start = end + 1;
    while (!part.empty() && (part.front() == '\t' || part.front() == ' ')) part.remove_prefix(1);
    if (!part.empty() && part.back() == ';') part.remove_suffix(1);
    if (part.empty() || part == "state {" || part == "}") continue;
    if (!line.empty()) line += ' ';
    line += part;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

void WriteUserPaths(std::FILE* out) {
  const UserPaths& paths = GetUserPaths();
  for (int i = 0; i < paths.groups.GetCount(); ++i) {
    const GroupOrder* order = paths.groups.Get(i);
    std::fprintf(out, "pathgroup %d", i);
    for (uint16_t u = 0; order != nullptr && u < order->GetUnitCount(); ++u) {
      if (const Entity* unit = order->GetUnit(u)) std::fprintf(out, " 0x%08x", unit->state->entityId);
    }
    std::fprintf(out, "\n");
  }
  for (size_t i = 0; i < paths.paths.size(); ++i) {
    const UserPath& path = *paths.paths[i];
    for (const UserPathPoint& p : path.points) {
      std::fprintf(out, "path %zu point %.3f %.3f %.3f flags 0x%02x target 0x%08x\n", i, static_cast<double>(p.x),
                   static_cast<double>(p.z), static_cast<double>(p.radius), p.flags,
                   p.target == kNoEntity ? 0u : p.target);
    }
    for (const auto* list : {&path.forwardGroups, &path.reverseGroups}) {
      std::fprintf(out, "path %zu %s", i, list == &path.forwardGroups ? "groups" : "rgroups");
      for (const auto& order : *list) std::fprintf(out, " %d", paths.groups.IndexOf(order.get()));
      std::fprintf(out, "\n");
    }
  }
}

}  // namespace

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
  // Tube pieces are made anew from the tubes files at every load, with new ids: they are listed
  // apart, without ids, in the order of their lines.
  std::vector<std::string> tubes;
  for (Entity* e : entities) {
    if (e->TypeCode() == kTypeTubeCenter) {
      tubes.push_back("tube " + EntityLineBody(*e));
      continue;
    }
    std::fprintf(out, "entity 0x%08x %s\n", e->state->entityId, EntityLineBody(*e).c_str());
    WriteEntityWork(out, *e);
  }
  std::sort(tubes.begin(), tubes.end());
  for (const std::string& line : tubes) std::fprintf(out, "%s\n", line.c_str());
  for (Entity* e : entities) WriteHeadquarters(out, *e);
  WriteSpawnPoints(out);
  WriteWeather(out);
  WriteEvents(out);
  WriteScenario(out);
  WriteUserPaths(out);
  const GoalList& goals = GetGoalList();
  for (int32_t i = 0; i < goals.Count(); ++i) {
    const Goal* goal = goals.Get(i);
    std::fprintf(out, "goal %d \"%s\" %d\n", i, goal->name ? goal->name->c_str() : "", goal->done);
  }
  std::fprintf(out, "clock game %.3f turn %d alliance %d\n", static_cast<double>(GetFrameState().GameTime()),
               game.turnCounter, game.allianceWithTurn);
}

}  // namespace kvz
