// The shipyard: its dock test and dock footprint, the ship's creation animation while it is
// built, the launch at "Center", and the buoys of the dock.
#include "buildings/b_shipyard.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/movement_cost.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The ship types: the template name and the creation animation in the template folder's
// "create" folder.
struct ShipType {
  const char* templateName;
  const char* animation;
};
constexpr ShipType kShipTypes[kShipyardShipTypes] = {
    {"aligator", "A_Shipyard_aligator"}, {"orca_u9", "A_Shipyard_orca"},   {"spider_h2", "A_Shipyard_spider"},
    {"titan_s1", "A_Shipyard_titan"},    {"wrecker", "A_Shipyard_wrecker"}, {"zenit_w232", "A_Shipyard_zenit"},
};

// The creation animation rises and falls over this many seconds of production time.
constexpr float kCreationPhaseSeconds = 4.0f;
// The buoys ride the waves of a moment ago.
constexpr float kBuoyWaveDelay = 0.3f;
constexpr const char* kBuoyParent = "bojkynebojtesa";

Quaternion Orientation(const Entity& e) {
  return Quaternion(e.state->rotation[0], e.state->rotation[1], e.state->rotation[2], e.state->rotation[3]);
}

int32_t Extents(const UnitProjection* p) { return p != nullptr ? p->width + p->depth : 0; }

}  // namespace

BShipyard::BShipyard() = default;

BShipyard::~BShipyard() = default;

ConstAnim* BShipyard::DefaultModel() const {
  return unitTemplate != nullptr && !unitTemplate->stateAnimations.empty() ? unitTemplate->stateAnimations.front()
                                                                          : nullptr;
}

// ---------------------------------------------------------------- the dock

const UnitProjection* BShipyard::GetDockFootprint() const { return dockLoaded_ ? dockFootprint.get() : nullptr; }

std::array<std::array<float, 3>, 4> BShipyard::GetDockCorners() const {
  const UnitProjection* p = unitTemplate != nullptr ? unitTemplate->footprint.get() : nullptr;
  const int32_t e1 = p != nullptr ? p->width & ~1 : 0;
  const int32_t e2 = p != nullptr ? p->depth & ~1 : 0;
  const float h1 = static_cast<float>(e1 / 2), h2 = static_cast<float>(e2 / 2);
  // The dock leaves the 30 units of the quay at the far end of the yard's length.
  const float local[4][2] = {{-h1, h2}, {h1 - 30.0f, h2}, {h1 - 30.0f, -h2}, {-h1, -h2}};
  float s = 0.0f, c = 1.0f;
  FacingSinCos(state->facing, s, c);
  std::array<std::array<float, 3>, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const float x = local[i][0], z = local[i][1];
    out[static_cast<size_t>(i)] = {x * c + z * s + static_cast<float>(state->position[0]), 0.0f,
                                   z * c - x * s + static_cast<float>(state->position[2])};
  }
  return out;
}

bool BShipyard::IsDockFree() {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return true;
  const std::array<std::array<float, 3>, 4> dock = GetDockCorners();
  const int32_t own = Extents(unitTemplate != nullptr ? unitTemplate->footprint.get() : nullptr);
  for (Entity* e : grid->free_entities()) {
    if (e == nullptr || e->unitTemplate == nullptr) continue;
    const int32_t kind = e->unitTemplate->movementKind;
    if (kind != static_cast<int32_t>(MoveKind::SmallWater) && kind != static_cast<int32_t>(MoveKind::Water)) continue;
    const int64_t dx = e->state->position[0] - state->position[0];
    const int64_t dy = e->state->position[1] - state->position[1];
    const int64_t dz = e->state->position[2] - state->position[2];
    const int64_t theirs = Extents(e->unitTemplate->footprint.get());
    if (dx * dx + dy * dy + dz * dz > theirs * theirs + int64_t{own} * own) continue;
    const std::array<std::array<float, 3>, 4> ship = e->GetFootprintCorners();
    bool separated = false;
    for (size_t i = 0; i < 4 && !separated; ++i) {
      const std::array<float, 3>& a = ship[i];
      const std::array<float, 3>& b = ship[(i + 1) % 4];
      const float ex = b[0] - a[0], ez = b[2] - a[2];
      // The edge separates the ship from the dock when all four dock corners lie outside it.
      separated = std::all_of(dock.begin(), dock.end(), [&](const std::array<float, 3>& p) {
        return ez * (p[0] - a[0]) - ex * (p[2] - a[2]) < 0.0f;
      });
    }
    if (!separated) return false;
  }
  return true;
}

// ---------------------------------------------------------------- production

void BShipyard::Work(float now) {
  float* done = state->creationResources;
  if (done[kCreationElapsed] == 0.0f) launched = 0;
  if (work.lastWorkTime > 0.0f && state->tubesLink != 0 && state->workState != 0 && State() == kBuildingFinished) {
    state->flags |= kStateAnimates;
    // A ship is started only while the dock is free; once begun it is finished whatever lies there.
    if (state->productionQueue.empty() || (done[kCreationElapsed] == 0.0f && !IsDockFree())) {
      GetProductionSlowdown();  // for its warnings
      GiveBackReceived(true, true);
      work.lastWorkTime = now;
      return;
    }
  }
  // Ships are never sent to a delivery point.
  state->creationTarget = kNoEntity;
  UpdateProduction(now);
}

void BShipyard::OnUnitTabCommand(int32_t actionId, int32_t editType, int32_t index) {
  if (editType == 0 && !IsDockFree()) return;
  // The launched ship exists: its entry can no longer be taken off for a refund.
  if (editType == 2 && index == 0 && launched != 0) return;
  EditProductionQueue(actionId, editType, index);
}

void BShipyard::LaunchShip() {
  if (launched != 0 || state->productionQueue.empty()) return;
  const UnitTemplate* head = state->productionQueue.front().unitTemplate;
  if (head == nullptr) return;
  float x = state->floatPosition[0], z = state->floatPosition[2];
  ConstAnim* model = state->model;
  const int node = model != nullptr ? model->find_node("Center") : -1;
  if (node >= 0) {
    Vector3 local;
    model->node_position(local, Orientation(*this), node, state->animationFrame, state->nodeMatrixOverrides);
    x += local.x;
    z += local.z;
  }
  Server().CreateProducedUnit(head->name.c_str(), state->owner, static_cast<int32_t>(x), static_cast<int32_t>(z), -1,
                              (state->facing - 2) & 7, kNoCarriedStructure,
                              ProducedUnitUpgradeLevel(state->owner, head));
  launched = 1;
}

// ---------------------------------------------------------------- models

ConstAnim* BShipyard::GetCreationAnimation(const UnitTemplate* ship) const {
  if (ship == nullptr) return nullptr;
  for (int i = 0; i < kShipyardShipTypes; ++i) {
    if (platform::EqualsI(ship->name, kShipTypes[i].templateName)) return creationAnimations[i];
  }
  return nullptr;
}

int BShipyard::InitModels() {
  if (unitTemplate != nullptr) {
    const std::string createFolder = unitTemplate->folder + "\\create";
    for (int i = 0; i < kShipyardShipTypes; ++i) {
      const std::string file = std::string(kShipTypes[i].animation) + ".ani";
      creationAnimations[i] = ConstAnim::get_mission(createFolder.c_str(), file.c_str());
    }
    dockFootprint = std::make_unique<UnitProjection>();
    dockLoaded_ = dockFootprint->load(unitTemplate->folder, true) == 0;
  }
  BuildingBase::InitModels();
  BindBuoys(DefaultModel());
  return 0;
}

void BShipyard::BindModelNodes() {
  BindBuoys(DefaultModel());
  BuildingBase::BindModelNodes();
}

void BShipyard::ShowModel(ConstAnim* model) {
  GetEntityServices().SetModel(this, model);
  BindBuoys(model);
  PlayerRecord* owner = GetGameState().Player(state->owner);
  for (Entity* e = owner != nullptr ? owner->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    e->ResetWorkTarget();
  }
}

int BShipyard::Update(float now) {
  const int result = BuildingBase::Update(now);
  if (State() != kBuildingFinished) return result;
  int frame = 0;
  const UnitTemplate* head = state->productionQueue.empty() ? nullptr : state->productionQueue.front().unitTemplate;
  const float done = state->creationResources[kCreationElapsed];
  // A ship without production time is never built: the yard shows its own model.
  const float total = head != nullptr ? static_cast<float>(ScaleTimeForMultiplayer(head->buildCost)) : 0.0f;
  if (head != nullptr && total > 0.0f && (done > 0.0f || IsDockFree())) {
    ConstAnim* animation = GetCreationAnimation(head);
    if (animation == nullptr) animation = DefaultModel();
    const int n = animation != nullptr ? animation->frame_count() : 0;
    if (animation != state->model) ShowModel(animation);
    // The frames rise over the first 4 s of production time, hold at the last frame, and fall
    // over the last 4 s, when the ship is launched (a ship of less than 8 s has no hold). In
    // seconds rather than shares of the time, so that the phase ends fall on whole frames.
    const float frames = static_cast<float>(n);
    if (done > total) {
      frame = 0;
    } else if (done < kCreationPhaseSeconds) {
      frame = static_cast<int>(frames * done / kCreationPhaseSeconds);
    } else if (done <= total - kCreationPhaseSeconds) {
      frame = n - 1;
    } else {
      LaunchShip();
      frame = static_cast<int>(frames * (total - done) / kCreationPhaseSeconds);
    }
    frame = std::clamp(frame, 0, std::max(0, n - 1));
  } else if (state->model != DefaultModel()) {
    ShowModel(DefaultModel());
  }
  GetEntityServices().SetAnimationFrame(this, frame);
  UpdateBuoys();
  return result;
}

// ---------------------------------------------------------------- buoys

void BShipyard::SetFacing(int32_t facing, bool setRotation) {
  BuildingBase::SetFacing(facing, setRotation);
  ComputeBuoyOffsets();
}

void BShipyard::BindBuoys(ConstAnim* model) {
  if (model == nullptr) return;
  buoyOffsets.clear();
  buoyNode = model->find_node(kBuoyParent);
  buoyCount = buoyNode >= 0 ? model->child_count(buoyNode) : 0;
  buoyOffsets.assign(static_cast<size_t>(buoyCount) * 3, 0.0f);
  ComputeBuoyOffsets();
}

void BShipyard::ComputeBuoyOffsets() {
  const ConstAnim* model = DefaultModel();
  if (model == nullptr || buoyOffsets.empty()) return;
  const int parent = model->find_node(kBuoyParent);
  if (parent < 0) return;
  const int children = std::min(buoyCount, model->child_count(parent));
  for (int i = 0; i < children; ++i) {
    Vector3 p;
    model->node_position(p, Orientation(*this), model->child(parent, i), 0, nullptr);
    buoyOffsets[static_cast<size_t>(i) * 3] = p.x;
    buoyOffsets[static_cast<size_t>(i) * 3 + 1] = p.y;
    buoyOffsets[static_cast<size_t>(i) * 3 + 2] = p.z;
  }
}

void BShipyard::UpdateBuoys() {
  const ConstAnim* model = state->model;
  if (DefaultModel() == nullptr || state->nodeMatrixOverrides == nullptr || model == nullptr || buoyNode < 0) return;
  if (buoyNode >= model->node_count()) return;
  const float t = GetEntityServices().GetGameTime() - kBuoyWaveDelay;
  const int children = std::min(buoyCount, model->child_count(buoyNode));
  for (int i = 0; i < children; ++i) {
    const float x = state->floatPosition[0] + buoyOffsets[static_cast<size_t>(i) * 3];
    const float z = state->floatPosition[2] + buoyOffsets[static_cast<size_t>(i) * 3 + 2];
    Matrix4 shift;
    Matrix4::SetIdentity(shift);
    shift.m[3][2] = GetEntityServices().GetWaveHeight(x, z, t);
    state->nodeMatrixOverrides->set(model->child(buoyNode, i), shift);
  }
}

}  // namespace kvz
