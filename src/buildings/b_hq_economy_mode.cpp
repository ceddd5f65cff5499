// The economy headquarters: see b_hq_economy_mode.h.
#include "buildings/b_hq_economy_mode.h"

#include <algorithm>
#include <cmath>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "entities/entity_class_table.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_server_services.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "ui/ui_services.h"
#include "units/classes/unit_creator.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

constexpr float kDoorOpenSpeed = 3.0f;
constexpr float kDoorCloseSpeed = 5.0f;
constexpr float kDoorOpenSeconds = 6.0f;
constexpr float kDoorFrames = 24.0f;
constexpr float kExitHeight = 65.0f;
constexpr int kInitialCreators = 4;

// Removes one entry by putting the last in its place.
void SwapRemove(std::vector<EntityID>& list, size_t i) {
  list[i] = list.back();
  list.pop_back();
}

}  // namespace

BHQEconomyMode::BHQEconomyMode() {
  // The door drives the frames of the headquarters' model; no working animation runs over it.
  state->flags &= ~static_cast<uint32_t>(kStateAnimates);
  requests.reserve(kCreatorRequestMax);
  dispatchList_.reserve(kCreatorsSpawnedMax);
}

// ---------------------------------------------------------------- requests

int32_t BHQEconomyMode::AskForCreator(EntityID building, int32_t count) {
  if (count == 0) return -1;
  Entity* entity = GetEntityTable().FindEntity(building);
  if (entity == nullptr || entity->Category() != kCategoryBuilding) return -1;
  LogGeneral("---- AskForCreator: %s (%08x)\n", entity->TemplateName(), building);
  if (static_cast<int>(requests.size()) >= kCreatorRequestMax) return -1;
  CreatorRequest r;
  r.building = building;
  r.serial = requestSerial++;
  r.wanted = count;
  requests.push_back(r);
  return r.serial;
}

void BHQEconomyMode::CancelCreatorRequest(EntityID building, int32_t count) {
  for (size_t i = 0; i < requests.size();) {
    CreatorRequest& r = requests[i];
    if (r.building != building) {
      ++i;
      continue;
    }
    if (r.wanted == kAllCreators) {
      r.wanted = registeredCreators;
      return;
    }
    if (count < r.wanted) {
      r.wanted -= count;
      return;
    }
    count -= r.wanted;
    requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(i));
    if (count <= 0) return;
  }
}

int32_t BHQEconomyMode::GetRequestedCreators(EntityID building) const {
  int32_t sum = 0;
  for (const CreatorRequest& r : requests) {
    if (r.building == building) sum += r.wanted;
  }
  return sum;
}

int32_t BHQEconomyMode::CountCreatorsWorkingFor(const Entity* building) const {
  if (building == nullptr) return 0;
  int32_t n = 0;
  for (EntityID id : workingCreatorIds) {
    const auto* c = dynamic_cast<const UnitCreator*>(GetEntityTable().FindEntity(id));
    if (c != nullptr && (c->GetWorkBuilding() == building->Id() || c->GetTarget() == building->Id())) ++n;
  }
  return n;
}

// ---------------------------------------------------------------- the drone pool

void BHQEconomyMode::RegisterCreator(Entity* creator) {
  if (creator == nullptr) return;
  // A drone read from a file is in the lists that the headquarters read: it keeps its place.
  const EntityID id = creator->Id();
  if (std::find(freeCreators.begin(), freeCreators.end(), id) != freeCreators.end() ||
      std::find(workingCreatorIds.begin(), workingCreatorIds.end(), id) != workingCreatorIds.end()) {
    return;
  }
  if (registeredCreators >= kCreatorsRegisteredMax) {
    BuildingDestroyEntity(creator->Id());
    return;
  }
  if (creatorsPerBuilding > registeredCreators) ++creatorsPerBuilding;
  ++registeredCreators;
  freeCreators.push_back(creator->Id());
  if (auto* c = dynamic_cast<UnitCreator*>(creator)) c->SetAssignment(assignmentCounter);
  ++assignmentCounter;
}

void BHQEconomyMode::ReturnCreator(Entity* creator) {
  if (creator == nullptr) return;
  freeCreators.push_back(creator->Id());
  auto it = std::find(workingCreatorIds.begin(), workingCreatorIds.end(), creator->Id());
  if (it != workingCreatorIds.end()) SwapRemove(workingCreatorIds, static_cast<size_t>(it - workingCreatorIds.begin()));
}

void BHQEconomyMode::GetCreatorNodePosition(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = state->floatPosition[i] + creatorNodeOffset[i];
}

void BHQEconomyMode::GetCreatorExitPoint(float out[3]) const {
  out[0] = state->floatPosition[0] + creatorNodeOffset[0];
  out[2] = state->floatPosition[2] + creatorNodeOffset[2];
  out[1] = GetEntityServices().GetGroundHeight(out[0], out[2]) + kExitHeight;
}

void BHQEconomyMode::SpawnCreator() {
  if (freeCreators.size() + workingCreatorIds.size() >= static_cast<size_t>(kCreatorsSpawnedMax)) return;
  // In a network game the server's headquarters make the drones of every player and announce
  // them: a client that asked too would have another player's refused and its own player's
  // made twice.
  if (IsNetworkClient()) return;
  const float x = state->floatPosition[0] + creatorNodeOffset[0];
  const float z = state->floatPosition[2] + creatorNodeOffset[2];
  const float ground = GetEntityServices().GetGroundHeight(state->floatPosition[0], state->floatPosition[2]);
  Server().CreatePlacedEntity("Creator", state->owner, static_cast<int32_t>(x), static_cast<int32_t>(z),
                              static_cast<int32_t>(ground + creatorNodeOffset[1] - 10.0f), 0);
}

void BHQEconomyMode::PurgeCreatorList() {
  std::erase_if(freeCreators, [](EntityID id) {
    const Entity* e = GetEntityTable().FindEntity(id);
    return e == nullptr || e->TypeCode() != kTypeCreator;
  });
}

// ---------------------------------------------------------------- the frame

bool BHQEconomyMode::StartsFromHome(const UnitCreator& creator) const {
  // Back from a site, a drone's work building is this headquarters. A new drone has never left:
  // it waits at the creator position with neither a work building nor a target, and leaves in
  // its turn like the others instead of with the first one.
  return creator.GetWorkBuilding() == Id() ||
         (creator.GetWorkBuilding() == kNoEntity && creator.GetTarget() == kNoEntity);
}

void BHQEconomyMode::Dispatch(float now) {
  if (freeCreators.empty()) return;
  // The drones' positions are looked up once: the pair search below runs over every drone for
  // every request each time a drone is chosen.
  dispatchList_.clear();
  for (EntityID id : freeCreators) {
    const Entity* creator = GetEntityTable().FindEntity(id);
    DispatchEntry entry;
    entry.id = id;
    entry.present = creator != nullptr;
    if (creator != nullptr) {
      entry.x = creator->state->floatPosition[0];
      entry.z = creator->state->floatPosition[2];
    }
    dispatchList_.push_back(entry);
  }
  freeCreators.clear();
  const int fake = Ui().FakeTimesFactor();
  std::vector<DispatchEntry>& f = dispatchList_;
  auto removeAt = [&f](size_t i) {
    f[i] = f.back();
    f.pop_back();
  };
  while (!f.empty()) {
    size_t bestCreator = 0;
    size_t bestRequest = requests.size();
    uint64_t bestDistance = UINT64_MAX;
    for (size_t r = 0; r < requests.size(); ++r) {
      const Entity* building = GetEntityTable().FindEntity(requests[r].building);
      if (building == nullptr) {
        // A request whose building is gone is settled first.
        bestRequest = r;
        break;
      }
      const float bx = building->state->floatPosition[0];
      const float bz = building->state->floatPosition[2];
      for (size_t c = 0; c < f.size(); ++c) {
        if (!f[c].present) continue;
        // In 64 bits: on a map 131,072 units wide the squared distance exceeds 32 bits.
        const auto dx = static_cast<int64_t>(bx - f[c].x);
        const auto dz = static_cast<int64_t>(bz - f[c].z);
        const auto d = static_cast<uint64_t>(dx * dx + dz * dz);
        if (d <= bestDistance) {
          bestDistance = d;
          bestCreator = c;
          bestRequest = r;
        }
      }
    }
    if (bestRequest == requests.size()) {
      if (requests.empty()) {
        // Nothing wanted: every drone left stays free and goes home, in the order the list had.
        // Taken one at a time from the front with the last put in its place, the list came back
        // reversed behind its first drone at every frame without requests, so which drone went
        // out next depended on the frame's parity (and a loaded game sent other drones than the
        // game saved would).
        for (const DispatchEntry& entry : f) {
          freeCreators.push_back(entry.id);
          if (auto* c = dynamic_cast<UnitCreator*>(GetEntityTable().FindEntity(entry.id))) c->SetTarget(Id());
        }
        f.clear();
        break;
      }
      // Only vanished drones are left.
      f.clear();
      break;
    }
    CreatorRequest& r = requests[bestRequest];
    auto* building = dynamic_cast<BuildingBase*>(GetEntityTable().FindEntity(r.building));
    if (building != nullptr && building->State() != kBuildingFinished) {
      const EntityID id = f[bestCreator].id;
      workingCreatorIds.push_back(id);
      ++r.sent;
      if (r.wanted != kAllCreators) --r.wanted;
      if (auto* c = dynamic_cast<UnitCreator*>(GetEntityTable().FindEntity(id))) {
        c->SetDepartureDelay(nextDispatchTime - now);
        if (StartsFromHome(*c)) {
          nextDispatchTime += fake > 0 ? kCreatorDepartureSpacing / static_cast<float>(fake) : kCreatorDepartureSpacing;
        }
        c->SetTarget(r.building);
      }
      removeAt(bestCreator);
    } else {
      r.wanted = 0;
    }
    if (r.wanted == 0) requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(bestRequest));
  }
}

void BHQEconomyMode::UpdateDoor(float now) {
  const float dt = lastDoorTime_ < 0.0f ? 0.0f : now - lastDoorTime_;
  lastDoorTime_ = now;
  bool moving = false;
  switch (doorState) {
    case kDoorOpening:
      doorPosition += kDoorOpenSpeed * dt;
      if (doorPosition > 1.0f) {
        doorPosition = 1.0f;
        doorState = kDoorOpen;
        doorOpenedTime = now;
      }
      moving = true;
      break;
    case kDoorOpen:
      if (now - doorOpenedTime > kDoorOpenSeconds) doorState = kDoorClosing;
      break;
    case kDoorClosing:
      doorPosition -= kDoorCloseSpeed * dt;
      moving = true;
      if (doorPosition < 0.0f) {
        doorPosition = 0.0f;
        doorState = kDoorClosed;
        moving = false;
        ConstAnim* model = unitTemplate && !unitTemplate->stateAnimations.empty()
                               ? unitTemplate->stateAnimations.front()
                               : nullptr;
        GetEntityServices().SetModel(this, model);
      }
      break;
    default: break;
  }
  if (moving && doorModel != nullptr) {
    GetEntityServices().SetModel(this, doorModel);
    GetEntityServices().SetAnimationFrame(this, static_cast<int>(doorPosition * kDoorFrames));
  }
}

int BHQEconomyMode::Update(float gameTime) {
  const float now = gameTime;
  if (freeCreators.empty() && workingCreatorIds.empty() && !firstCreatorsOrdered) {
    for (int i = 0; i < kInitialCreators; ++i) SpawnCreator();
    firstCreatorsOrdered = true;
  }
  const PlayerRecord* owner = GetGameState().Player(state->owner);
  bool lit = state->owner != GetGameState().localPlayer || (owner && owner->stocks[kResourceEnergy] >= 1.0f);
  if (IsBeingDestroyed()) lit = false;
  if (lit != lampsOn) {
    for (int32_t node : lampNodes) SetNodeEmitter(node, lit, -1.0f);
    lampsOn = lit;
  }
  if (now > nextDispatchTime) nextDispatchTime = now;
  Dispatch(now);
  UpdateDoor(now);
  return BuildingBase::Update(now);
}

void BHQEconomyMode::Work(float gameTime) {
  if (work.lastWorkTime < 0.0f) {
    work.lastWorkTime = gameTime;
    return;
  }
  const float dt = gameTime - work.lastWorkTime;
  GameStateStruct& game = GetGameState();
  if (state->owner == game.localPlayer) {
    if (PlayerRecord* owner = game.Player(state->owner)) {
      const struct {
        int kind;
        float rate;
      } income[] = {{kResourceIron, EconomyHQ_IronPerSecond},
                    {kResourceWater, EconomyHQ_WaterPerSecond},
                    {kResourceEnergy, EconomyHQ_EnergyPerSecond},
                    {kResourceSteel, EconomyHQ_SteelPerSecond},
                    {kResourceHighSteel, EconomyHQ_HighSteelPerSecond}};
      for (const auto& i : income) {
        owner->stocks[i.kind] += i.rate * dt;
        owner->productionRates[i.kind] += i.rate * dt;
      }
    }
  }
  work.lastWorkTime = gameTime;
}

void BHQEconomyMode::Destroy(float seconds) {
  for (const std::vector<EntityID>* list : {&freeCreators, &workingCreatorIds}) {
    for (EntityID id : *list) {
      if (Entity* c = GetEntityTable().FindEntity(id)) c->Destroy(-1.0f);
    }
  }
  BuildingBase::Destroy(seconds);
}

void BHQEconomyMode::SetTabListPosition(int32_t tab, int32_t position) {
  if (tab >= 0 && tab < 3) tabScroll[tab] = position;
}

// ---------------------------------------------------------------- models

int BHQEconomyMode::InitModels() {
  BuildingBase::InitModels();
  if (unitTemplate != nullptr) {
    const std::string folder = unitTemplate->folder + "\\open";
    doorModel = ConstAnim::get_mission(folder.c_str(), "hqeconomy.ani");
  }
  BindModelNodes();
  return 0;
}

void BHQEconomyMode::BindModelNodes() {
  lampsOn = false;
  std::fill(std::begin(creatorNodeOffset), std::end(creatorNodeOffset), 0.0f);
  if (doorModel != nullptr) {
    const int node = doorModel->find_node("Creatorpos");
    if (node >= 0) {
      const Quaternion rotation(state->rotation[0], state->rotation[1], state->rotation[2], state->rotation[3]);
      Vector3 p;
      doorModel->node_position(p, rotation, node, 0, nullptr);
      creatorNodeOffset[0] = p.x;
      creatorNodeOffset[1] = p.y;
      creatorNodeOffset[2] = p.z;
    }
  }
  static const char* const kLamps[3] = {"beam", "antibeam", "target01"};
  for (int i = 0; i < 3; ++i) lampNodes[i] = state->model ? state->model->find_node(kLamps[i]) : -1;
  BuildingBase::BindModelNodes();
}

// ---------------------------------------------------------------- saves

void BHQEconomyMode::Save(std::string* file) {
  BuildingBase::Save(file);
  if (file == nullptr) return;
  AppendFormat(*file, "\t%s 0x%08x %f 0x%08x %f %f;\n", ObjectKeyword(kw::kEhqData), static_cast<uint32_t>(creatorsPerBuilding),
               static_cast<double>(nextDispatchTime), static_cast<uint32_t>(doorState),
               static_cast<double>(doorPosition), static_cast<double>(doorOpenedTime));
  for (EntityID id : freeCreators) AppendFormat(*file, "\t%s 0x%08x;\n", ObjectKeyword(kw::kFreeCreatorId), id);
  for (EntityID id : workingCreatorIds) AppendFormat(*file, "\t%s 0x%08x;\n", ObjectKeyword(kw::kWorkingCreatorId), id);
  for (const CreatorRequest& r : requests) {
    AppendFormat(*file, "\t%s 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x;\n", ObjectKeyword(kw::kCrqData), r.building, r.reserved,
                 static_cast<uint32_t>(r.serial), static_cast<uint32_t>(r.wanted), static_cast<uint32_t>(r.sent));
  }
  // Whether the first drones were made: a headquarters that lost every drone would otherwise
  // make four free ones at every load (the saving once described kept no such flag). A map's
  // own headquarters has no such line and makes its first drones.
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kEhqFirstCreators), firstCreatorsOrdered ? 1 : 0);
}

void BHQEconomyMode::LoadKey(const DefCommand& command) {
  switch (command.KeywordIndex()) {
    case kw::kEhqData:
      creatorsPerBuilding = command.Param(0).AsInt();
      // A time or door position that is no number (bits such as 0xffffffff) or infinite would be
      // saved as "nan" / "inf", which no reader takes back: it counts as 0 (std::clamp lets a
      // NaN through).
      nextDispatchTime = FiniteOrZero(command.Param(1).AsFloat());
      doorState = std::clamp(command.Param(2).AsInt(), 0, 3);
      doorPosition = std::clamp(FiniteOrZero(command.Param(3).AsFloat()), 0.0f, 1.0f);
      doorOpenedTime = FiniteOrZero(command.Param(4).AsFloat());
      return;
    case kw::kEhqFirstCreators:
      firstCreatorsOrdered = command.Param(0).AsFloat() != 0.0f;
      return;
    case kw::kFreeCreatorId:
    case kw::kWorkingCreatorId: {
      if (registeredCreators >= kCreatorsRegisteredMax) {
        LogGeneral("BHQEconomyMode::LoadKey: creator id 0x%08x beyond %d registrations ignored\n",
                   command.Param(0).AsUint(), kCreatorsRegisteredMax);
        return;
      }
      const auto id = static_cast<EntityID>(command.Param(0).AsUint());
      (command.KeywordIndex() == kw::kFreeCreatorId ? freeCreators : workingCreatorIds).push_back(id);
      ++registeredCreators;
      return;
    }
    case kw::kCrqData: {
      if (static_cast<int>(requests.size()) >= kCreatorRequestMax) {
        LogGeneral("BHQEconomyMode::LoadKey: creator request beyond %d ignored\n", kCreatorRequestMax);
        return;
      }
      CreatorRequest r;
      r.building = static_cast<EntityID>(command.Param(0).AsUint());
      r.reserved = command.Param(1).AsUint();
      r.serial = command.Param(2).AsInt();
      r.wanted = command.Param(3).AsInt();
      r.sent = command.Param(4).AsInt();
      requests.push_back(r);
      return;
    }
    default:
      BuildingBase::LoadKey(command);
      return;
  }
}

void BHQEconomyMode::RebaseTimes(float now) {
  if (prevTime >= 0.0f) {
    const float d = now - prevTime;
    nextDispatchTime += d;
    doorOpenedTime += d;
  }
  if (std::fabs(nextDispatchTime - now) > 4.0f) nextDispatchTime = now;
  BuildingBase::RebaseTimes(now);
}

}  // namespace kvz
