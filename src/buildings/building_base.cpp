// The building base: fields, footprint, placement, models, warnings, stock switching, saves and
// the clock correction after a load. The per-frame construction step is building_update.cpp.
#include "buildings/building_base.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/string_append.h"
#include "buildings/b_hq_economy_mode.h"
#include "economy/economy_install.h"
#include "economy/items_net.h"
#include "economy/tubes_net.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/entity_table.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "mission/mission_services.h"
#include "net/game_server_services.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::object;

// The height a site takes where there is no world grid tile.
constexpr uint32_t kNoTileHeight = 40;

// The 32 values of "building_data" and their forms.
constexpr int kBuildingDataCount = 32;

}  // namespace

// Every building starts active, selectable and switched on (workState 1), and not as a map object.
// Derived constructors run after this one and can take these flags back, as the tube piece does
// with selection.
BuildingBase::BuildingBase() {
  state->flags |= kStateActive | kStateSelectable;
  state->flags &= ~static_cast<uint32_t>(kStateMapObject);
  state->workState = 1;
  // The angle and its cosine are a pair: cos(pi) is -1, so a change to one needs the other changed
  // with it.
  state->viewAngle = std::numbers::pi_v<float>;
  state->viewCosine = -1.0f;
}

BuildingBase::~BuildingBase() = default;

// Gives null when the economy HQ found for the owner is missing or is of another class, so a
// caller must test the result.
BHQEconomyMode* BuildingBase::OwnerHQ() const { return dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(state->owner)); }

// ---------------------------------------------------------------- game server

int32_t BuildingEntityCommand(EntityID id, int32_t command, int32_t argument) {
  return Server().EntityCommand(id, command, argument);
}

void BuildingDestroyEntity(EntityID id) {
  Server().DestroyEntity(id);
}

// Handles commands 2 to 5 and passes the rest to Entity. A derived class takes its own numbers
// first and hands the others here, as the tube piece does with 6 and 7.
void BuildingBase::ApplyClassNetCommand(int32_t command, int32_t argument) {
  switch (command) {
    // The argument is a whole number of thousandths, so 750 reports a progress of 0.75.
    case 2: SetReportedProgress(static_cast<float>(argument) / 1000.0f); break;
    case 3: Dismantle(argument); break;
    case 4: RequestCreator(argument); break;
    case 5: ReleaseCreator(argument); break;
    default: Entity::ApplyClassNetCommand(command, argument); break;
  }
}

// Reports other than 0 can only raise the value: after 0.4, a report of 0.3 arriving late leaves
// 0.4.
void BuildingBase::SetReportedProgress(float fraction) {
  // A report of 0 begins a new phase (dismantling after construction): the value grows again
  // from there instead of staying at the finished construction's 10.
  reportedProgress = fraction == 0.0f ? 0.0f : std::max(reportedProgress, fraction);
}

// ---------------------------------------------------------------- footprint and placement

void BuildingBase::RecomputeFootprint() {
  // Without a template or a footprint shape the cells keep their former values.
  const UnitProjection* shape = unitTemplate ? unitTemplate->footprint.get() : nullptr;
  if (shape == nullptr) return;
  // Bit 1 is set for facings 2 and 6, the quarter turns, where width and depth change places.
  const bool turned = (state->facing & 2) != 0;
  const int32_t width = turned ? shape->depth : shape->width;
  const int32_t depth = turned ? shape->width : shape->depth;
  // Sizes round up to whole cells of 16 units: a width of 32 gives 2 cells, 33 gives 3.
  footprintCells[2] = (width + 15) / 16;
  footprintCells[3] = (depth + 15) / 16;
  uint32_t gx = 0;
  uint32_t gy = 0;
  // The position is the middle of the building, so half the size is taken off to reach the corner.
  // The result is in grid units, two to a cell, hence the shift by one below.
  Grid::world_to_grid_int(state->position[0] - width / 2, state->position[2] - depth / 2, gx, gy);
  footprintCells[0] = static_cast<int32_t>(gx >> 1);
  footprintCells[1] = static_cast<int32_t>(gy >> 1);
}

// The rectangle names the ring of cells around the footprint, not the footprint itself, in the
// order x low, x high, z low, z high. A footprint starting at cell 10 and 3 cells wide covers 10
// to 12 and gives 9 and 13.
void BuildingBase::GetFootprintRect(int32_t out[4]) const {
  out[0] = footprintCells[0] - 1;
  out[1] = footprintCells[0] + footprintCells[2];
  out[2] = footprintCells[1] - 1;
  out[3] = footprintCells[1] + footprintCells[3];
}

void BuildingBase::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool relink) {
  // The entity must move first, because the footprint is worked out from state->position.
  Entity::SetPosition(x, z, height, setFloatPosition, relink);
  RecomputeFootprint();
}

void BuildingBase::SetFacing(int32_t facing, bool setRotation) {
  // The facing must be stored first: it decides whether width and depth are swapped, which moves
  // the corner cell too.
  Entity::SetFacing(facing, setRotation);
  RecomputeFootprint();
}

namespace {

// A grid point's height, null outside the world grid (read only: the heights stay as they are).
const uint8_t* HeightAt(const Grid* grid, int64_t gx, int64_t gy) {
  // Coordinates come in as 64-bit so that a point left of or above the grid, such as -1, is caught
  // here. Cast straight to unsigned it would wrap to a huge index.
  if (grid == nullptr || gx < 0 || gy < 0 || gx > 0xFFFFFFFF || gy > 0xFFFFFFFF) return nullptr;
  return grid->get_height_ref(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
}

}  // namespace

// Lays out the site from the footprint in three steps: the rectangle to level, the height to level
// it to, and the construction time. A pre-built building goes straight on to constructing, any
// other waits as placed. The footprint must therefore be up to date before the call.
int BuildingBase::OnPlaced(int32_t) {
  EntityServices& services = GetEntityServices();
  const float now = services.GetGameTime();
  stateTime = now;
  // The rectangle is in grid units, as start x, start z, width and depth, with one extra point on
  // every side. Cells 5 to 7 give a start of 9 and a width of 8, so points 9 to 16.
  levelRect[0] = 2 * footprintCells[0] - 1;
  levelRect[1] = 2 * footprintCells[1] - 1;
  levelRect[2] = 2 * footprintCells[2] + 2;
  levelRect[3] = 2 * footprintCells[3] + 2;
  Grid* grid = RunningWorldGrid();
  const int64_t cx = footprintCells[0];
  const int64_t cz = footprintCells[1];
  GridTile* tile = grid && cx >= 0 && cz >= 0
                       ? grid->get_tile(static_cast<uint32_t>(2 * cx), static_cast<uint32_t>(2 * cz))
                       : nullptr;
  // The low two bits of the cell pick one of four by four cells within the tile. A missing tile
  // counts as surface 0 and so takes the branch without measuring.
  const int surface = tile ? tile->get_surface_class(static_cast<int>(cx & 3), static_cast<int>(cz & 3)) : 0;
  roughness = 0;
  if (tile != nullptr && surface != 0 && surface != 1) {
    // These two mines take the height of one point, the middle of their first cell, instead of a
    // mean, and their roughness stays 0.
    if (TypeCode() == kTypeIronOreMine || TypeCode() == kTypeAldiniumMine) {
      const uint8_t* h = HeightAt(grid, 2 * cx + 1, 2 * cz + 1);
      meanHeight = h ? *h : 0;
    } else {
      // The sum is 64-bit, so even a large rectangle of heights cannot overflow it.
      int64_t sum = 0;
      for (int32_t i = 0; i < levelRect[2]; ++i) {
        for (int32_t j = 0; j < levelRect[3]; ++j) {
          if (const uint8_t* h = HeightAt(grid, levelRect[0] + i, levelRect[1] + j)) sum += *h;
        }
      }
      // Points outside the grid count in the divisor though not in the sum.
      const double points = static_cast<double>(levelRect[2]) * static_cast<double>(levelRect[3]);
      // Adding 0.5 before the cast rounds to the nearest height: a sum of 2600 over 64 points is
      // 40.625 and gives 41.
      meanHeight = points > 0.0 ? static_cast<uint32_t>(static_cast<double>(sum) / points + 0.5) : 0;
      // A second pass is needed because the deviations can be taken only once the mean is known.
      // Both values are made signed first, as an unsigned difference would wrap for points below
      // the mean.
      for (int32_t i = 0; i < levelRect[2]; ++i) {
        for (int32_t j = 0; j < levelRect[3]; ++j) {
          if (const uint8_t* h = HeightAt(grid, levelRect[0] + i, levelRect[1] + j)) {
            roughness += static_cast<uint32_t>(std::abs(static_cast<int32_t>(*h) - static_cast<int32_t>(meanHeight)));
          }
        }
      }
    }
  } else {
    // Surfaces 0 and 1 build at the tile's water level, and their roughness stays 0.
    meanHeight = tile ? tile->water_level : kNoTileHeight;
  }
  // The time is kept at 1 or more because GetConstructionProgress divides by it.
  constructionTime = unitTemplate ? std::max<uint32_t>(1, ScaleTimeForMultiplayer(unitTemplate->buildCost)) : 1;
  work.buildingState = kBuildingPlaced;
  if (IsPreBuilt()) {
    buildingFlags &= ~static_cast<uint32_t>(kBuildingKlayworRemoved);
    work.buildingState = kBuildingConstructing;
    stateTime = stepTime = now;
    progress = 0.0f;
    // Lifts the building to the measured height at once, since it goes straight to the
    // constructing state.
    SetPosition(state->position[0], state->position[2], static_cast<int32_t>(meanHeight), true, false);
    if (buildModel != nullptr) {
      services.SetModel(this, buildModel);
      services.SetAnimationFrame(this, 0);
      // With a build animation its length replaces the time from the template, at 25 frames to one
      // unit of time. Adding 0.9 before the cut rounds up unless the fraction is below a tenth: 60
      // frames are 2.4 and give 3, 51 frames are 2.04 and give 2.
      constructionTime = static_cast<uint32_t>(static_cast<float>(buildModel->frame_count()) / 25.0f + 0.9f);
      constructionTime = std::max<uint32_t>(constructionTime, 1);
    }
  }
  // A saved site laid out again after its record was refused is no news to the economy, which
  // has it from the same save.
  if (!replaceAsSite_) ProgramEconomy().OnBuildingPlaced(state->owner, this);
  return 0;
}

// ---------------------------------------------------------------- models and nodes

int BuildingBase::InitModels() {
  // This must run before OnPlaced for a pre-built building to have its build animation, since
  // buildModel is loaded here.
  BindModelNodes();
  targetEmitterStarted = false;
  if (unitTemplate != nullptr && !unitTemplate->stateAnimations.empty() && unitTemplate->stateAnimations.front()) {
    // The name of the first state animation is looked up again in the build folder and in the
    // folders upgd1 to upgd3, so these variants must carry the same file name as the normal model.
    const std::string& modelName = unitTemplate->stateAnimations.front()->name();
    const std::string buildFolder = unitTemplate->folder + "\\build";
    buildModel = ConstAnim::get_mission(buildFolder.c_str(), modelName.c_str());
    for (int level = 1; level <= 3; ++level) {
      std::string folder = unitTemplate->folder;
      AppendFormat(folder, "\\upgd%d", level);
      upgradeModels[level - 1] = ConstAnim::get_mission(folder.c_str(), modelName.c_str());
    }
  }
  return 0;
}

void BuildingBase::BindModelNodes() {
  // Node numbers belong to one model, so the list is emptied and filled again when the nodes are
  // bound to another.
  lightNodes.clear();
  targetEmitterStarted = false;
  const ConstAnim* model = state->model;
  if (model != nullptr) {
    nightLightNode = model->find_node("NLight");
    targetNode = model->find_node("Target");
    for (int i = 0; i < model->node_count(); ++i) {
      const char* name = model->node_name(i);
      // Matches by prefix, whatever the case, so "korona02" counts too. The length is tested first
      // because the view reads six characters.
      if (name != nullptr && std::strlen(name) >= 6 && platform::EqualsI(std::string_view(name, 6), "Korona")) {
        lightNodes.push_back(i);
      }
    }
    // Comes after the loop because it switches the emitters of the light nodes just collected.
    UpdateSightRange();
    static const char* const kSmoke[4] = {"sm_01", "sm_02", "sm_03", "sm_04"};
    for (int i = 0; i < 4; ++i) buildingSmokeNodes[i] = model->find_node(kSmoke[i]);
  }
  Entity::BindModelNodes();
}

int32_t BuildingBase::UpdateSightRange() {
  const bool day = GetGameState().isDay;
  for (int32_t node : lightNodes) {
    // Each light is stopped first and started again if it is not day, so a call by day leaves them
    // dark.
    SetNodeEmitter(node, false, -1.0f);
    if (!day) SetNodeEmitter(node, true, -1.0f);
  }
  return Entity::UpdateSightRange();
}

void BuildingBase::SetUpgradeModel(int32_t level) {
  if (level < 1 || level > 3) return;
  ConstAnim* model = upgradeModels[level - 1];
  // Leaving early when the model is already shown keeps its animation from jumping back to frame
  // 0.
  if (model == nullptr || model == state->model) return;
  GetEntityServices().SetModel(this, model);
  GetEntityServices().SetAnimationFrame(this, 0);
}

// Counts the finished upgrades in order and stops at the first gap: with upgrades 1 and 3 done but
// not 2, the level is 1. Without an items net it is 0.
void BuildingBase::RefreshUpgradeLevel() {
  const items_net* net = ItemsNetOf(Owner());
  int32_t level = 0;
  if (net != nullptr) {
    while (level < 3 && net->is_done(unitTemplate, kItemUpgrade1 + level)) ++level;
  }
  const bool changed = level != state->upgradeLevel;
  if (changed) state->upgradeLevel = level;
  // The model is set even when the level has not changed, so a building whose stored level is
  // already right still gets the matching look.
  if (level > 0) SetUpgradeModel(level);
  // From here on the work is news of a change: the mission, the command that carries the new level
  // and, in a network game, the parameters. Repeated calls at the same level send nothing.
  if (!changed) return;
  Missions().OnUnitUpgraded(this);
  BuildingEntityCommand(Id(), 0, level);
  if (IsNetworkGameRunning()) RecalculateParameters();
}

// ---------------------------------------------------------------- warnings and the switch

void BuildingBase::ClearWarnings() { std::fill(std::begin(warnings), std::end(warnings), uint8_t{0}); }

void BuildingBase::CheckEnergyConnection() {
  // Raises the warning but does not lower it; ClearWarnings does that for all of them.
  if (unitTemplate != nullptr && (unitTemplate->flags & kTemplateEnergyNet) != 0 && state->energyLink == 0) {
    warnings[kWarningEnergy] = 2;
  }
}

void BuildingBase::SwitchByStockLevels(uint32_t resourceMask) {
  GameStateStruct& game = GetGameState();
  // Only the local player's buildings are switched here.
  if (state->owner != game.localPlayer) return;
  const PlayerRecord* owner = game.Player(state->owner);
  if (owner == nullptr) return;
  static constexpr struct {
    uint32_t bit;
    int kind;
  } kResources[] = {{kMaskWater, kResourceWater}, {kMaskIron, kResourceIron},   {kMaskAldinium, kResourceAldinium},
                    {kMaskEnergy, kResourceEnergy}, {kMaskSteel, kResourceSteel}, {kMaskHighSteel, kResourceHighSteel}};
  const GameOptions& options = GetGameOptions();
  // Read once before the loop, so all resources are judged against the same state and the building
  // changes over at most once per call.
  const bool on = state->workState != 0;
  bool wantsChange = false;
  for (const auto& r : kResources) {
    if ((resourceMask & r.bit) == 0) continue;
    const float capacity = owner->capacities[r.kind];
    // A store without room counts as empty rather than as a division by zero.
    const float fill = capacity > 0.0f ? owner->stocks[r.kind] / capacity * 100.0f : 0.0f;
    // The two limits leave a band in which nothing changes, which stops the building from
    // flickering. With limits of 20 and 80, a fill of 15 starts an idle building, 85 stops a
    // running one and 50 does neither. One resource of the mask is enough to ask for the change.
    if ((fill < options.waterQualityLow && !on) || (fill > options.waterQualityHigh && on)) wantsChange = true;
  }
  if (wantsChange && (state->flags & kStateBuildingSwitch) != 0) state->workState = on ? 0 : 1;
}

float BuildingBase::GetConstructionProgress() const {
  if (work.buildingState == kBuildingFinished) return 1.0f;
  // Any state other than constructing or finished reads as 0, a site just placed included. While
  // constructing, a progress of 30 with a time of 120 gives 0.25.
  if (work.buildingState != kBuildingConstructing || constructionTime == 0) return 0.0f;
  return progress / static_cast<float>(constructionTime);
}

// ---------------------------------------------------------------- saves

void BuildingBase::Save(std::string* file) {
  Entity::Save(file);
  if (file == nullptr) return;
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kWorkState), state->workState);
  AppendFormat(*file, "\t%s %d;\n", ObjectKeyword(kw::kBuildingData2), (state->flags & kStateBuildingSwitch) != 0 ? 1 : 0);
  // Flags are written as 0 or 1 rather than as their mask, so the file does not depend on the bit
  // positions.
  auto bit = [this](uint32_t b) { return (buildingFlags & b) != 0 ? 1u : 0u; };
  auto hex = [](int32_t v) { return static_cast<uint32_t>(v); };
  // The order of these 32 values is the file format: ReadBuildingData takes them by position, with
  // the building state at index 19. A value added or moved here must be changed there too.
  AppendFormat(*file,
               "\t%s 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x %f %f %f %f 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x %f 0x%08x 0x%08x %f %f %f;\n",
               ObjectKeyword(kw::kBuildingData), bit(kBuildingGroundLaid), bit(kBuildingReported), bit(kBuildingPreBuilt),
               bit(kBuildingKlayworRemoved), bit(kBuildingNoTubes), constructionTime, roughness, meanHeight,
               levelStepsDone, static_cast<double>(stateTime), static_cast<double>(stepTime),
               static_cast<double>(progress), static_cast<double>(placementRetryDelay), hex(levelRect[0]),
               hex(levelRect[1]), hex(levelRect[2]), hex(levelRect[3]), levelCursor[0], levelCursor[1],
               hex(work.buildingState), hex(workingCreators), hex(movingCreators), hex(footprintCells[0]),
               hex(footprintCells[1]), hex(footprintCells[2]), hex(footprintCells[3]), static_cast<double>(rayTime),
               hex(firstWorkingCreator), hex(creatorChainHead), static_cast<double>(reportCountdown),
               static_cast<double>(reportedProgress), static_cast<double>(work.lastWorkTime));
}

void BuildingBase::RefuseBuildingData(int32_t savedState) {
  // Left as the constructor makes it, a refused building would stand finished: a site whose
  // record is spoilt would be a building for nothing. Only a building saved as working (or about
  // to be dismantled) keeps working; anything else starts again as a new site at its place,
  // measured as the placement measures one once it stands there (its first update).
  if (savedState >= kBuildingFinished && savedState < kBuildingStateCount) {
    work.buildingState = kBuildingFinished;
    return;
  }
  work.buildingState = kBuildingPlaced;
  // Counts and ids of the creators are cleared together, so the new site does not wait for
  // creators from the spoilt record.
  movingCreators = workingCreators = 0;
  firstWorkingCreator = creatorChainHead = kNoEntity;
  // Tells OnPlaced not to report the site to the economy a second time.
  replaceAsSite_ = true;
}

// All checks come before the first field is written, so a record is taken whole or not at all.
// False means that RefuseBuildingData has chosen the state instead.
bool BuildingBase::ReadBuildingData(const DefCommand& command) {
  if (command.paramCount < kBuildingDataCount) {
    LogGeneral("BuildingBase::LoadKey: building_data of %s has %d values, 32 needed\n", TemplateName(),
               command.paramCount);
    // The state can be read only if the short record reaches index 19. Otherwise -1 stands for
    // unknown and makes the building a new site.
    RefuseBuildingData(command.paramCount > 19 ? command.Param(19).AsInt() : -1);
    return false;
  }
  auto u = [&command](int i) { return command.Param(i).AsUint(); };
  auto s = [&command](int i) { return command.Param(i).AsInt(); };
  // Times and progress are saved again as decimals: an infinity or NaN would be written as "inf"
  // or "nan", which no reader takes back (and a NaN progress reaches integer casts), so they read
  // as 0.
  auto f = [&command](int i) { return FiniteOrZero(command.Param(i).AsFloat()); };
  const int32_t newState = s(19);
  // Start x, start z, width and depth, as OnPlaced lays them out. A footprint of 3 by 2 cells
  // allows a rectangle of 8 by 6 at most.
  const int32_t rect[4] = {s(13), s(14), s(15), s(16)};
  const int32_t cells[4] = {s(22), s(23), s(24), s(25)};
  // The levelling walks the rectangle point by point: it can be no larger than the footprint it
  // was made from gives (two grid units per cell and one on every side).
  const bool rectOk = rect[2] >= 0 && rect[3] >= 0 && cells[2] >= 0 && cells[3] >= 0 && cells[2] <= 0x4000 &&
                      cells[3] <= 0x4000 && rect[2] <= 2 * cells[2] + 2 && rect[3] <= 2 * cells[3] + 2;
  const bool countsOk = s(20) >= 0 && s(21) >= 0;
  // A cursor may equal the size, one past the last point. A negative size is raised to 0 before
  // the cast, or it would become a huge limit that lets every cursor through.
  const bool cursorOk = u(17) <= static_cast<uint32_t>(std::max(rect[2], 0)) &&
                        u(18) <= static_cast<uint32_t>(std::max(rect[3], 0));
  if (newState < 0 || newState >= kBuildingStateCount || !rectOk || !countsOk || !cursorOk) {
    LogGeneral("BuildingBase::LoadKey: building_data of %s refused (state %d, levelling %d x %d, footprint %d x %d, "
               "creators %d %d)\n",
               TemplateName(), newState, rect[2], rect[3], cells[2], cells[3], s(20), s(21));
    RefuseBuildingData(newState);
    return false;
  }
  // The saved flags replace those set by the constructor, so a 0 in the file also takes a flag
  // away.
  buildingFlags = 0;
  const uint32_t bits[5] = {kBuildingGroundLaid, kBuildingReported, kBuildingPreBuilt, kBuildingKlayworRemoved,
                            kBuildingNoTubes};
  for (int i = 0; i < 5; ++i) {
    if (u(i) != 0) buildingFlags |= bits[i];
  }
  constructionTime = u(5);
  roughness = u(6);
  meanHeight = u(7);
  levelStepsDone = u(8);
  stateTime = f(9);
  stepTime = f(10);
  progress = f(11);
  // The retry delay is saved but starts again from 0 after a load.
  placementRetryDelay = 0.0f;  // value 13 is read past
  std::copy(rect, rect + 4, levelRect);
  levelCursor[0] = u(17);
  levelCursor[1] = u(18);
  work.buildingState = newState;
  workingCreators = s(20);
  movingCreators = s(21);
  std::copy(cells, cells + 4, footprintCells);
  rayTime = f(26);
  firstWorkingCreator = static_cast<EntityID>(u(27));
  creatorChainHead = static_cast<EntityID>(u(28));
  reportCountdown = f(29);
  reportedProgress = f(30);
  work.lastWorkTime = f(31);
  return true;
}

void BuildingBase::LoadKey(const DefCommand& command) {
  switch (command.KeywordIndex()) {
    case kw::kWorkState:
      // A cast of an infinity or NaN to an integer is undefined: such a state reads as 0.
      state->workState = static_cast<uint8_t>(TruncToInt(FiniteOrZero(command.Param(0).AsFloat())));
      return;
    case kw::kBuildingData2:
      if (command.Param(0).AsFloat() != 0.0f) {
        state->flags |= kStateBuildingSwitch;
      } else {
        state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
      }
      return;
    case kw::kBuildingData:
      // The result can be ignored: a refused record has already left the building in a usable
      // state.
      ReadBuildingData(command);
      return;
    default:
      Entity::LoadKey(command);
      return;
  }
}

void BuildingBase::RebaseTimes(float now) {
  // Shifts the stored clock times by the gap between the old clock and the new one, so that ages
  // stay the same. Saved at 500 and resumed at 20, a stateTime of 470 becomes -10, still 30 in the
  // past. Durations such as progress and reportCountdown are not clock times and are left alone.
  if (prevTime >= 0.0f) {
    const float d = now - prevTime;
    stateTime += d;
    stepTime += d;
    rayTime += d;
    // -1 means no work step yet and stays so.
    if (work.lastWorkTime != -1.0f) work.lastWorkTime += d;
  }
  // Called last, so that the shift above uses prevTime as it stood before the base class handles
  // it.
  Entity::RebaseTimes(now);
}


void BuildingBase::StartTubeFromBuilding() {
  // The net is the local player's, not looked up by the building's owner.
  TubesNet* net = FindTubesNet(GetGameState().localPlayer);
  if (net == nullptr) return;
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(state->position[0], state->position[2], gx, gz);
  const auto cx = static_cast<int32_t>(gx / 2), cz = static_cast<int32_t>(gz / 2);
  net->drawnPath.drawing = kTubeLaying;
  // The drawn path begins as a single point at the building's middle cell, put at the head of the
  // path's list. It stays there unless a shore building finds a better cell below.
  auto* segment = new DrawnTubeSegment;
  segment->x0 = segment->x1 = cx;
  segment->y0 = segment->y1 = cz;
  segment->next = net->drawnPath.first;
  net->drawnPath.first = segment;
  // A shore building's tube leaves from the side it faces: the free cell nearest the middle of
  // the line just outside that side.
  if (GetBuildingPlacementKind(TypeCode()) != 5) return;
  int32_t r[4];
  GetFootprintRect(r);
  const int32_t x0 = r[0], x1 = r[1], z0 = r[2], z1 = r[3];
  bool alongX = true;
  int32_t fixed = 0, a = 0, b = 0;
  // The rectangle is already the ring around the footprint, and the line searched lies one cell
  // beyond it: with z1 at 13, facing 0 searches along z 14. Facings 2 and 6 search along z at a
  // fixed x.
  switch (state->facing) {
    case 0: fixed = z1 + 1, a = x0, b = x1; break;
    case 2: alongX = false, fixed = x0 - 1, a = z0, b = z1; break;
    case 4: fixed = z0 - 1, a = x0, b = x1; break;
    case 6: alongX = false, fixed = x1 + 1, a = z0, b = z1; break;
    // A diagonal facing has no single side to leave from, so the path keeps its start at the
    // building.
    default: return;
  }
  const int32_t m = (a + b) / 2;
  // An odd length needs one more step to reach the far end: from 9 to 14 the middle is 11, and 14
  // is reached at step 3.
  const int32_t steps = (b - a) / 2 + ((b - a) & 1);
  for (int32_t k = 0; k <= steps; ++k) {
    // Cells are tried outwards from the middle, the lower one first at equal distance: 11, 10, 12,
    // 9, 13 and so on.
    for (const int32_t v : {m - k, m + k}) {
      if (v < a || v > b || (k == 0 && v != m - k)) continue;
      const int32_t x = alongX ? v : fixed, z = alongX ? fixed : v;
      if (!net->IsCellFree(x, z)) continue;
      net->drawnPath.drawing = kTubeLaying;
      // Plans the stretch from the building to the free cell, then moves the path's starting point
      // to that cell. If no cell on the line is free, the start stays at the building.
      net->AddPlannedPath(cx, cz, x, z, this);
      segment->x0 = segment->x1 = x;
      segment->y0 = segment->y1 = z;
      return;
    }
  }
}

}  // namespace kvz
