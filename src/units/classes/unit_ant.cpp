// The land service vehicle: see unit_ant.h.
#include "units/classes/unit_ant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/ai_services.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "buildings/b_small_airport.h"
#include "economy/economy_install.h"
#include "entities/action_buffer.h"
#include "entities/entity_panels.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "entities/unit_template.h"
#include "entities/upgrade_table.h"
#include "game/alliance_players.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "game/turns.h"
#include "render/const_anim.h"
#include "units/fire_blocks.h"
#include "units/move_grid.h"
#include "units/service_acts.h"
#include "units/unit_commands.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Runs a vehicle that recharges, repairs and upgrades friendly entities near it out of its own
// energy and action points. CollectServiceTargets builds the list that player orders are tested
// against; StartService fixes the amounts, pays for them and marks the vehicle busy, and
// PrepareAction searches an arm pose that reaches the target or falls back to a beam. Update then
// steps the phases, poses the arm and lets ApplyService hand the amounts over. Orders on a target
// given while busy are buffered for ProcessOrders. Beside this, the vehicle is tied to a nearby
// building of its owner's energy net and refills from the owner's stock.
constexpr int32_t kSearchHalfSide = 151;
constexpr int kMaxCandidates = 768;
// The buffered orders of a busy Ant.
constexpr int32_t kOrderRepair = 2;
constexpr int32_t kOrderRecharge = 3;
constexpr int32_t kOrderUpgrade = 4;
// The four orders must stay consecutive: ProcessOrders tests the range from kOrderRepair to
// kOrderComplete and indexes its names by the difference, so 5 picks entry 3, "CompleteService".
constexpr int32_t kOrderComplete = 5;
// The entity commands that replay a service elsewhere, by kind.
constexpr int32_t kNetCommandOfKind[5] = {0, 12, 11, 13, 14};
// The unit voices of a transfer, by kind.
constexpr int kVoiceOfKind[5] = {0, 9, 3, 13, 9};
// The arm's pose search.
constexpr int kPoseIterations = 1000;
// Misses are squared distances: this one ends the search when the tip is within 0.01 units of the
// point, while kPoseAccepted takes a pose that ends less than 1 unit away.
constexpr float kPoseDone = 0.0001f;
constexpr float kPoseStep = 0.01f;
constexpr float kPoseRate = 0.001f;
constexpr float kPoseAccepted = 1.0f;
constexpr float kBeamArm1Angle = kPi / 2.0f;
constexpr float kBeamArmAngle = kPi * -0.1f;
constexpr float kRestArmAngle = kPi * -0.33567f;
// The beam of a transfer in beam mode and the supply beam.
constexpr int32_t kBeamKind = 9;
constexpr uint32_t kServiceBeamColour = 0x80C0FFE0u;
constexpr float kVoiceInterval = 2.0f;
constexpr float kMinWorkTime = 2.5f;
constexpr float kServicePointHeight = 15.0f;

// These values index armNodes, which BindModelNodes fills in the order of kArmNodeNames, so the
// two orders must match. kArm2 to kArm4 must also stay adjacent, because the pose code loops over
// them.
enum ArmNode { kTower, kArm1, kArm2, kArm3, kArm4, kTip, kEmitter2, kEmitter3, kEmitter4 };

// The team whose free entities a service-list search takes (the search runs on the main thread).
uint32_t g_searchTeam = 0;
// The grid search takes a plain function, so the team reaches it through g_searchTeam, which has
// to be set before each search.
bool SeenGroundOrWaterFreeEntity(const Entity* e) {
  return e->state->VisibleToTeam(g_searchTeam) && e->unitTemplate != nullptr && e->unitTemplate->movementKind != 0;
}

// The result is the time unit of the service phases: half the factor for the owner's unit speed.
// The speed is clamped to the table's indices 0 to 3, and a player without a record counts as
// speed 0.
float ServiceTimeUnit(int player) {
  const PlayerRecord* owner = GetGameState().Player(player);
  return UnitSpeedTimeFactor[std::clamp(owner ? owner->unitSpeed : 0, 0, 3)] / 2.0f;
}

// The arm's miss measured without posing the model. The tip's position is the translation row
// carried from the tip up to the root, each node's local matrix (its override, then its key
// matrix) and last the Ant's rotation as factors, exactly as the model's node_position carries
// it; here the chain is found once per search, the matrices of the nodes the pose does not turn
// are formed once, and a pose that changes one angle starts from the row the base pose had
// below the first node that angle turns. The factors and their order are the same, so every
// miss is the same to the bit as the posed model's.
class ArmReach {
 public:
  // The angles of a pose: the tower's yaw, arm1's angle, the other links' angle.
  static constexpr int kAngles = 3;

  // False when the tip cannot be measured this way: no model, no overrides, no tip, a tip
  // under several parents (or none), or a node on the way without a key matrix in the frame.
  bool Build(const UnitAnt& ant, const Vector3& point) {
    const EntityState& s = *ant.state;
    const ConstAnim* model = s.model;
    const int tip = ant.armNodes[kTip];
    if (model == nullptr || s.nodeMatrixOverrides == nullptr || tip < 0 || tip >= model->node_count()) return false;
    if (!FindChain(*model, tip)) return false;
    for (int k = 0; k < count_; ++k) {
      const int node = node_[k];
      // The key matrices are held by pointer, not copied, so a built reach serves one search on
      // one model and frame; SearchArmPose builds a new one each time.
      key_[k] = model->node_matrix(node, s.animationFrame);
      if (key_[k] == nullptr) return false;
      // The value names the angle that turns the node: 0 the tower's yaw, 1 arm1's angle, 2 the
      // angle shared by the links kArm2 to kArm4. -1 marks a node the pose leaves alone.
      angle_[k] = -1;
      if (node == ant.armNodes[kTower]) angle_[k] = 0;
      if (node == ant.armNodes[kArm1]) angle_[k] = 1;
      for (int link = kArm2; link <= kArm4; ++link) {
        if (node == ant.armNodes[link]) angle_[k] = 2;
      }
      if (angle_[k] >= 0) continue;
      fixed_[k] = *key_[k];
      // An unturned node keeps the override it already has. For a turned node the pose supplies
      // the override, so its product is formed in Measure and Vary instead.
      if (const Matrix4* extra = s.nodeMatrixOverrides->get(node)) Matrix4::Multiply(*extra, *key_[k], fixed_[k]);
    }
    for (int a = 0; a < kAngles; ++a) {
      first_[a] = count_;
      // Scanning from the root end downwards leaves the lowest index, the turned node nearest the
      // tip. With the three links at 2, 3 and 4, first_[2] becomes 2. An angle that turns nothing
      // on the chain keeps count_.
      for (int k = count_ - 1; k >= 0; --k) {
        if (angle_[k] == a) first_[a] = k;
      }
    }
    Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]).ToMatrix(rotation_);
    position_ = Vector3(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]);
    point_ = point;
    return true;
  }

  // The miss of a whole pose, kept as the base of the next Vary calls.
  float Measure(const float angles[kAngles]) {
    Matrix4 turn[kAngles];
    for (int a = 0; a < kAngles; ++a) Turn(a, angles[a], turn[a]);
    // The tip's own origin as a row vector; the 1 in the last place is what brings in the
    // translation row of each matrix.
    float row[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int k = 0; k < count_; ++k) {
      // The row is saved before factor k is applied, so that Vary can resume at node k with
      // everything nearer the tip already multiplied in.
      std::memcpy(rows_[k], row, sizeof row);
      if (angle_[k] >= 0) Matrix4::Multiply(turn[angle_[k]], *key_[k], turned_[k]);
      Times(row, angle_[k] >= 0 ? turned_[k] : fixed_[k]);
    }
    base_ = MissOf(row);
    return base_;
  }

  // The miss of the base pose with angle `which` set to `value`.
  float Vary(int which, float value) const {
    // Nodes nearer the tip than the first one this angle turns are as in the base pose, so their
    // product is taken from rows_. Measure has to run before, since rows_, turned_ and base_ come
    // from it.
    const int from = first_[which];
    // The angle moves nothing between tip and root, so the miss stays that of the base pose. The
    // descent then finds a slope of zero and leaves the angle where it is.
    if (from == count_) return base_;
    Matrix4 turn;
    Turn(which, value, turn);
    float row[4];
    std::memcpy(row, rows_[from], sizeof row);
    for (int k = from; k < count_; ++k) {
      if (angle_[k] == which) {
        Matrix4 local;
        Matrix4::Multiply(turn, *key_[k], local);
        Times(row, local);
      } else {
        // Nodes turned by one of the other two angles reuse the matrices Measure formed for the
        // base pose.
        Times(row, angle_[k] >= 0 ? turned_[k] : fixed_[k]);
      }
    }
    return MissOf(row);
  }

 private:
  // The tip's one path from the root, tip first: the walk from the root (children in file
  // order, a node under each parent that names it) must reach the tip exactly once.
  bool FindChain(const ConstAnim& model, int tip) {
    // A depth-first walk with its own stack: path holds the nodes from the root to the current
    // one, next the index of the child to visit at each depth.
    int path[kMaxNodeDepth];
    int next[kMaxNodeDepth];
    int depth = 0;
    int found = 0;
    const int root = model.root_node();
    if (root < 0) return false;
    path[0] = root;
    next[0] = 0;
    depth = 1;
    if (root == tip) {
      Keep(path, depth);
      ++found;
    }
    // A second arrival at the tip ends the walk early, because a tip with two paths has no single
    // chain to measure.
    while (depth > 0 && found < 2) {
      const int at = path[depth - 1];
      if (next[depth - 1] >= model.child_count(at)) {
        --depth;
        continue;
      }
      const int child = model.child(at, next[depth - 1]++);
      // A path deeper than the fixed arrays, or a negative child, gives up here; SearchArmPose
      // then poses the model for every miss.
      if (child < 0 || depth >= kMaxNodeDepth) return false;
      path[depth] = child;
      next[depth] = 0;
      ++depth;
      if (child == tip && ++found == 1) Keep(path, depth);
    }
    return found == 1;
  }

  // Reverses the walk's order, since the row is carried from the tip upwards: a path 0, 3, 7 is
  // stored as 7, 3, 0.
  void Keep(const int* path, int depth) {
    count_ = depth;
    for (int k = 0; k < depth; ++k) node_[k] = path[depth - 1 - k];
  }

  // The override a pose gives the nodes of an angle, as UnitAnt::PoseArm turns them.
  static void Turn(int which, float value, Matrix4& out) {
    // The axes and the negated yaw have to match PoseArm. If they differ, the first miss can come
    // out different, and SearchArmPose then drops to posing the model each time.
    const Vector3 vertical(0.0f, 0.0f, 1.0f);
    const Vector3 across(0.0f, 1.0f, 0.0f);
    Quaternion q;
    if (which == 0) {
      q.FromAxisAngle(vertical, -value);
    } else {
      q.FromAxisAngle(across, value);
    }
    q.ToMatrix(out);
  }

  // row = row x b, the sums in the order of Matrix4::Multiply.
  static void Times(float row[4], const Matrix4& b) {
    float r[4];
    // Floating-point sums depend on their order, so regrouping these terms could change the last
    // bits and make the comparison in SearchArmPose fail.
    for (int j = 0; j < 4; ++j) r[j] = row[0] * b.m[0][j] + row[1] * b.m[1][j] + row[2] * b.m[2][j] + row[3] * b.m[3][j];
    std::memcpy(row, r, sizeof r);
  }

  // Applies the vehicle's rotation as the last factor, adds its position and returns the squared
  // distance to the point. The caller's row is overwritten on the way.
  float MissOf(float row[4]) const {
    Times(row, rotation_);
    Vector3 tip = position_;
    tip += Vector3(row[0], row[1], row[2]);
    return Vector3::LengthSq(tip - point_);
  }

  // The number of nodes on the chain. In the arrays below, index 0 is the tip and count_ - 1 the
  // root.
  int count_ = 0;
  int node_[kMaxNodeDepth];
  int angle_[kMaxNodeDepth];
  const Matrix4* key_[kMaxNodeDepth];
  // fixed_ is set only where angle_ is -1 and turned_ only where it is not, so angle_ has to be
  // checked before either is read.
  Matrix4 fixed_[kMaxNodeDepth];
  Matrix4 turned_[kMaxNodeDepth];
  float rows_[kMaxNodeDepth][4];
  int first_[kAngles];
  Matrix4 rotation_;
  Vector3 position_;
  Vector3 point_;
  float base_ = 0.0f;
};

// The descent of the pose search from the angles (yaw, arm1, arm) whose miss is g: at most
// 1000 steps against the gradient of differences; measure(angles) gives the miss of a pose,
// vary(which, angles) that of the pose just measured with one angle changed as given.
template <class Measure, class Vary>
float DescendArmPose(float g, float angles[3], Measure&& measure, Vary&& vary) {
  for (int i = 0; i < kPoseIterations && g >= kPoseDone; ++i) {
    float slope[3];
    for (int a = 0; a < 3; ++a) {
      float varied[3] = {angles[0], angles[1], angles[2]};
      varied[a] += kPoseStep;
      // A forward difference: with g at 4.0 and a varied miss of 4.5 the slope is 0.5 / 0.01 = 50,
      // and the angle then moves back by 0.001 * 50 = 0.05 radians. All three slopes are taken
      // from the same pose before any angle moves.
      slope[a] = (vary(a, varied) - g) / kPoseStep;
    }
    for (int a = 0; a < 3; ++a) angles[a] -= kPoseRate * slope[a];
    // Besides giving the new miss, this makes the stepped pose the base of the next round's vary
    // calls, so it has to follow the change of all three angles.
    g = measure(angles);
  }
  return g;
}

}  // namespace

UnitAnt::UnitAnt() : service_list(std::make_unique<TAIUnitList>(true)) {
  restAngles[0] = kPi / 2.0f;
  restAngles[1] = kRestArmAngle;
}

// The beam is a ray held by the grid, not by this object, so it has to be taken out there when the
// vehicle goes.
UnitAnt::~UnitAnt() { RemoveSupplyBeam(); }

// ---------------------------------------------------------------- the service list

void UnitAnt::CollectServiceTargets() {
  // The list is rebuilt from nothing, and its flags are a snapshot of energy, health and action
  // points at this moment. CanRecharge, CanRepair and CanUpgrade read the flags without looking at
  // the entities again.
  service_list->clear();
  const EntityState& s = *state;
  const int32_t x = s.position[0];
  const int32_t z = s.position[2];
  Entity* found[kMaxCandidates];
  g_searchTeam = TeamMaskOf(s.owner);
  // The square only gathers candidates around the vehicle; the distance to the footprint, tested
  // against kServiceReach below, decides who enters the list.
  const int n = CollectGridEntities(x - kSearchHalfSide, z - kSearchHalfSide, x + kSearchHalfSide, z + kSearchHalfSide,
                                    this, SeenGroundOrWaterFreeEntity, found, kMaxCandidates);
  const float here[3] = {static_cast<float>(x), static_cast<float>(s.position[1]), static_cast<float>(z)};
  const uint32_t ownBit = 1u << s.owner;
  const bool stepPoints = s.actionPoints > kStepActionPoints;
  for (int k = 0; k < n; ++k) {
    Entity* e = found[k];
    if (e == this || e->unitTemplate == nullptr) continue;
    const int32_t category = e->unitTemplate->category;
    if (category != kCategoryBuilding && category != kCategoryUnit) continue;
    // The entity's owner must have this vehicle's owner in its team mask, so allied entities pass
    // as well as own ones.
    if ((TeamMaskOf(e->state->owner) & ownBit) == 0) continue;
    int32_t flags = 0;
    if (e->state->energy < e->unitTemplate->accTotal && stepPoints && s.energy > 0) flags |= kCanRecharge;
    if (e->state->health < e->unitTemplate->health && stepPoints && s.energy >= Ant_RepairEnergyPerHealthPoint) {
      flags |= kCanRepair;
    }
    // Unlike the other two services, an upgrade is offered only to entities of the same owner.
    // Both comparisons are strict: having exactly kUpgradeCost in points or energy is not enough.
    if (e->state->owner == s.owner && s.actionPoints > kUpgradeCost && s.energy > kUpgradeCost &&
        e->CanUpgradeFurther()) {
      flags |= kCanUpgrade;
    }
    if (flags != 0 && e->FootprintDistance(here, false) <= static_cast<float>(kServiceReach)) {
      service_list->add_with_value(e, flags);
    }
  }
  LogTai("\n Units for recharge and repair ... ");
  for (uint16_t i = 0; i < service_list->count(); ++i) {
    if (const Entity* e = service_list->get(i)) LogTai("\n\t\t%s(%d)", e->TemplateName(), service_list->get_value(i));
  }
}

bool UnitAnt::IsInServiceList(Entity* entity) { return entity != nullptr && service_list->contains(entity); }

int32_t UnitAnt::GetServiceQueueValue(Entity* entity) {
  // A null or unlisted entity yields 0, so every flag test built on this comes out false for it.
  if (!IsInServiceList(entity)) return 0;
  return service_list->get_value(service_list->index_of(entity));
}

bool UnitAnt::CanRecharge(Entity* target) { return (GetServiceQueueValue(target) & kCanRecharge) != 0; }
bool UnitAnt::CanRepair(Entity* target) { return (GetServiceQueueValue(target) & kCanRepair) != 0; }
bool UnitAnt::CanUpgrade(Entity* target) { return (GetServiceQueueValue(target) & kCanUpgrade) != 0; }
bool UnitAnt::CanServiceAny(Entity* target) {
  return (GetServiceQueueValue(target) & (kCanRecharge | kCanRepair | kCanUpgrade)) != 0;
}

// ---------------------------------------------------------------- starting a service

int32_t UnitAnt::GetRechargeAmount(const Entity& target) const {
  // Too few action points for one step give an amount of 0, which StartService treats as nothing
  // to do.
  if (state->actionPoints < kStepActionPoints) return 0;
  return std::max(0, std::min(state->energy, target.state->maxEnergy - target.state->energy));
}

int32_t UnitAnt::GetRepairAmount(const Entity& target) const {
  if (state->actionPoints < kStepActionPoints) return 0;
  // The limit is worked out in energy and then cut to whole health points. If a point cost 10
  // energy, 45 energy and 8 missing points would give min(45, 80) / 10 = 4 points. The product is
  // formed in 64 bits so that it cannot overflow.
  const int64_t missing = static_cast<int64_t>(target.state->maxHealth - target.state->health) *
                          Ant_RepairEnergyPerHealthPoint;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(state->energy, missing)) /
                              Ant_RepairEnergyPerHealthPoint);
}

int32_t UnitAnt::ReserveBudget() const {
  // One twenty-fifth of the maximum is held back: with a maximum of 1000 the reserve is 40, so 500
  // energy gives a budget of 460. At or below the reserve the whole energy is returned.
  const int32_t reserve = state->maxEnergy / 25;
  return state->energy > reserve ? state->energy - reserve : state->energy;
}

void UnitAnt::Recharge(EntityID target, int32_t amount) { StartService(target, kServiceRecharge, amount); }
void UnitAnt::Repair(EntityID target, int32_t amount) { StartService(target, kServiceRepair, amount); }
void UnitAnt::Upgrade(EntityID target, int32_t) { StartService(target, kServiceUpgrade, -1); }
void UnitAnt::CompleteService(EntityID target, int32_t budget) {
  // -1 has to be replaced here, because StartService turns a negative budget of a complete service
  // into 0.
  StartService(target, kServiceComplete, budget == -1 ? state->energy : budget);
}

void UnitAnt::StartService(EntityID requested, int32_t serviceKind, int32_t amount) {
  EntityState& s = *state;
  requestedAmount = amount;
  EntityID id = requested;
  if (autoService) {
    // Continuous service takes the list's entries in turn and ends with the list.
    id = kNoEntity;
    while (id == kNoEntity && service_list->count() > 0) {
      // The requested id is ignored in this mode. An entry leaves the list as it is taken, and
      // empty ids are skipped.
      id = service_list->get_id(0);
      service_list->remove_at(0);
    }
    if (id == kNoEntity) {
      autoService = false;
      return;
    }
  }
  if (serviceKind >= kServiceRecharge && serviceKind <= kServiceComplete) {
    // The budget travels: every computer then reserves the same amounts from the same state.
    AnnounceServiceAct(*this, kNetCommandOfKind[serviceKind], id, amount);
  }
  Entity* target = GetEntityTable().FindEntity(id);
  if (target == nullptr) return;
  const EntityState& t = *target->state;
  // ApplyService hands over whatever these three hold, so amounts left from the previous service
  // must be cleared first.
  rechargeAmount = repairAmount = upgradeSteps = 0;
  const int32_t R = Ant_RepairEnergyPerHealthPoint;
  int32_t energyCost = 0;
  int32_t pointsCost = 0;
  bool failed = false;
  switch (serviceKind) {
    case kServiceRecharge:
      // -1 asks for as much as the vehicle can give and the target can take; another amount is
      // used as passed, with negatives raised to 0.
      rechargeAmount = amount == -1 ? GetRechargeAmount(*target) : std::max(amount, 0);
      energyCost = rechargeAmount;
      pointsCost = kStepActionPoints;
      break;
    case kServiceRepair:
      repairAmount = amount == -1 ? GetRepairAmount(*target) : std::max(amount, 0);
      energyCost = repairAmount * R;
      pointsCost = kStepActionPoints;
      break;
    case kServiceUpgrade:
      upgradeSteps = 1;
      energyCost = kUpgradeCost;
      pointsCost = kUpgradeCost;
      break;
    case kServiceComplete: {
      // Each step is tested against the action points the steps before it leave, so that the
      // service never pays more action points than the Ant has.
      const int32_t budget = std::max(amount, 0);
      const int32_t missingEnergy = std::max(0, t.maxEnergy - t.energy);
      const int32_t missingHealth = std::max(0, t.maxHealth - t.health);
      if (missingEnergy > 0 && s.actionPoints - pointsCost > kStepActionPoints) {
        rechargeAmount = std::min(missingEnergy, budget);
        pointsCost += kStepActionPoints;
      }
      energyCost = rechargeAmount;
      // Repair gets what the recharge left of the budget. With a budget of 100 and 60 energy
      // missing, 40 remain; at 10 energy a health point they would buy 4 points. The comparison is
      // strict, so at least one action point stays unspent.
      if (rechargeAmount < budget && s.actionPoints - pointsCost > kStepActionPoints && missingHealth > 0) {
        pointsCost += kStepActionPoints;
        repairAmount = std::min(missingHealth, (budget - rechargeAmount) / R);
        energyCost += repairAmount * R;
      }
      const int32_t offered = Economy().ItemsNetUpgradeLevel(target);
      // Levels are added one at a time while the total stays below the budget and the action
      // points last. The target's level is capped by the lower of the offered level and
      // kMaxUpgradeLevel: from level 1 with a cap of 3, at most two steps are added.
      while (energyCost + kUpgradeCost < budget && s.actionPoints - pointsCost > kUpgradeCost &&
             t.upgradeLevel + upgradeSteps < std::min(offered, kMaxUpgradeLevel)) {
        ++upgradeSteps;
        energyCost += kUpgradeCost;
        pointsCost += kUpgradeCost;
      }
      failed = pointsCost == 0;
      break;
    }
    default:
      failed = true;
      break;
  }
  // Nothing has been paid yet, so leaving here costs no energy or action points. Continuous
  // service ends too, and the list is brought up to date.
  if (failed || (rechargeAmount == 0 && repairAmount == 0 && upgradeSteps == 0)) {
    autoService = false;
    CollectServiceTargets();
    return;
  }
  // The whole price is taken before the arm starts to move; ApplyService later only hands the
  // amounts over.
  s.actionPoints = std::max(0, s.actionPoints - pointsCost);
  s.energy = std::max(0, s.energy - energyCost);
  kind = serviceKind;
  targetId = id;
  s.flags |= kStateBusy;
  PrepareAction(*target);
}

void UnitAnt::PrepareAction(const Entity& target) {
  const float h = phases.Aim(*this, target.state->floatPosition);
  const float T = ServiceTimeUnit(Owner());
  // The factor from Aim scales the first and last durations only. With a time unit of 0.5 and a
  // factor of 0.4 the four are 0.2, 0.5, 0.5 and 0.2.
  phases.durations[0] = h * T;
  phases.durations[1] = T;
  phases.durations[2] = T;
  phases.durations[3] = h * T;
  GetGameState().frameFlags |= kFrameFlagRefreshSelection;
  // Starting from the rest angles keeps the arm still when there is no model to search a pose
  // with.
  targetAngles[0] = restAngles[0];
  targetAngles[1] = restAngles[1];
  beamMode = false;
  if (state->model == nullptr) {
    AlignToTerrain(state->floatPosition[0], state->floatPosition[2], 0.0f, false);
    return;
  }
  const Vector3 point = GetServicePoint(target);
  // The search compares the tip's place in the world with the service point, so the vehicle must
  // first stand on the terrain at its starting heading with its nodes refreshed.
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], phases.startHeading, true);
  RefreshAllModelNodes();
  float yaw = phases.towerYaw;
  float arm1 = restAngles[0];
  float arm = restAngles[1];
  // Only an accepted pose replaces the tower's yaw. Otherwise the yaw already in phases stays, the
  // arm goes to its fixed beam angles and ApplyService draws a ray over the gap.
  if (SearchArmPose(point, yaw, arm1, arm) < kPoseAccepted) {
    phases.towerYaw = yaw;
    targetAngles[0] = arm1;
    targetAngles[1] = arm;
  } else {
    targetAngles[0] = kBeamArm1Angle;
    targetAngles[1] = kBeamArmAngle;
    beamMode = true;
  }
  // The search leaves the model in the last pose it tried, so the arm is put back to rest before
  // the action begins.
  PoseArm(0.0f, restAngles[0], restAngles[1]);
}

// ---------------------------------------------------------------- the arm

Vector3 UnitAnt::PoseArm(float towerYaw, float arm1Angle, float armAngle) {
  const Vector3 vertical(0.0f, 0.0f, 1.0f);
  const Vector3 across(0.0f, 1.0f, 0.0f);
  TurnNodeAbout(*this, armNodes[kTower], vertical, -towerYaw);
  TurnNodeAbout(*this, armNodes[kArm1], across, arm1Angle);
  for (int link = kArm2; link <= kArm4; ++link) TurnNodeAbout(*this, armNodes[link], across, armAngle);
  const EntityState& s = *state;
  // The tip is returned in world coordinates. Without a model or a tip node the result is the
  // vehicle's own position.
  Vector3 tip(s.floatPosition[0], s.floatPosition[1], s.floatPosition[2]);
  if (s.model != nullptr && armNodes[kTip] >= 0) {
    Vector3 p;
    s.model->node_position(p, Quaternion(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]), armNodes[kTip],
                           s.animationFrame, s.nodeMatrixOverrides);
    tip += p;
  }
  return tip;
}

float UnitAnt::SearchArmPose(const Vector3& point, float& yaw, float& arm1Angle, float& armAngle) {
  auto miss = [&](const float a[3]) { return Vector3::LengthSq(PoseArm(a[0], a[1], a[2]) - point); };
  float angles[3] = {yaw, arm1Angle, armAngle};
  // The first miss is taken from the posed model in either case, as the reference the faster chain
  // has to reproduce.
  float g = miss(angles);
  // The measured chain must give the posed model's first miss to the bit; a model it cannot
  // follow is posed for every miss.
  ArmReach reach;
  if (reach.Build(*this, point) && std::bit_cast<uint32_t>(reach.Measure(angles)) == std::bit_cast<uint32_t>(g)) {
    g = DescendArmPose(
        g, angles, [&](const float a[3]) { return reach.Measure(a); },
        [&](int which, const float a[3]) { return reach.Vary(which, a[which]); });
    // The model is left in the last pose measured, as posing every miss leaves it.
    PoseArm(angles[0], angles[1], angles[2]);
  } else {
    // Which angle changed does not matter here: the array passed already contains the change, and
    // the whole model is posed again.
    g = DescendArmPose(g, angles, miss, [&](int, const float a[3]) { return miss(a); });
  }
  yaw = angles[0];
  arm1Angle = angles[1];
  armAngle = angles[2];
  return g;
}

Vector3 UnitAnt::GetServicePoint(const Entity& target) {
  const EntityState& s = *state;
  const Vector3 start(s.floatPosition[0], s.floatPosition[1] + kServicePointHeight, s.floatPosition[2]);
  const Vector3 end(target.state->floatPosition[0], target.state->floatPosition[1], target.state->floatPosition[2]);
  float f = 1.0f;
  if (Grid* grid = RunningWorldGrid()) {
    const Entity* excluded[1] = {this};
    float parameter = 1.0f;
    if (grid->pick_entity(start, end, &parameter, excluded, 1, PickFilter::kEveryEntity) != nullptr) f = parameter;
  }
  return start + (end - start) * f;
}

// ---------------------------------------------------------------- the action and the transfer

int32_t UnitAnt::UpdateServiceAction(float now, MotionSample& sample) {
  if (kind == kServiceNone) {
    // An idle vehicle in continuous service collects the list again before each start, so targets
    // still in need come round once more. The mode ends when energy falls below a twenty-fifth of
    // the maximum, when the list is empty or when StartService finds nothing to do.
    if (autoService) {
      CollectServiceTargets();
      if (state->energy >= state->maxEnergy / 25) {
        CompleteService(kNoEntity, state->energy);
      } else {
        autoService = false;
      }
    }
    // -1 tells Update that no service is being animated, so the base class runs this step; a
    // service started just above is first stepped in the next call.
    return -1;
  }
  state->flags |= kStateBusy;
  const EntityID target = targetId;
  const int32_t running = kind;
  // The callback lets the phases choose the moment of the transfer. Once Step reports the end, the
  // busy flag is cleared, which lets ProcessOrders take the next buffered order.
  if (phases.Step(now, sample, [&] { ApplyService(now, target, running); })) {
    state->flags &= ~static_cast<uint32_t>(kStateBusy);
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    kind = kServiceNone;
  }
  return 0;
}

void UnitAnt::ApplyService(float now, EntityID id, int32_t serviceKind) {
  Entity* target = GetEntityTable().FindEntity(id);
  if (target == nullptr) return;
  // Never past the maxima: a target repaired meanwhile stops at its maximum.
  GiveHealth(*target, repairAmount);
  GiveEnergy(*target, rechargeAmount);
  UpdateHealthWarnings();
  if (upgradeSteps > 0) GrantUpgradeLevels(*target, upgradeSteps);
  // Only the effects depend on a model and on what the local team perceives; the transfer above
  // has already been made for everyone.
  if (state->model != nullptr && PerceivedByLocalTeam(this)) {
    if (beamMode) {
      const Vector3 point = GetServicePoint(*target);
      RayEnd to;
      to.point[0] = point.x;
      to.point[1] = point.y;
      to.point[2] = point.z;
      DrawFireRay(NodeRayEnd(*this, "_zvar01"), to, kBeamKind, kServiceBeamColour, 2.0f, 128.0f, 1.0f, 1.0f);
    } else {
      SetNodeEmitter(armNodes[kTip], true, -1.0f);
      SetNodeEmitter(armNodes[kEmitter2], true, -1.0f);
    }
  }
  if (Owner() == GetGameState().localPlayer) {
    // A new target is voiced at once, the same one again only after more than two seconds. A
    // negative lastVoiceTime also lets the voice through.
    if (id != lastVoicedTarget || lastVoiceTime < 0.0f || now - lastVoiceTime > kVoiceInterval) {
      lastVoiceTime = now;
      if (serviceKind >= kServiceRecharge && serviceKind <= kServiceComplete) {
        GetEntityServices().PlayUnitVoice(kVoiceOfKind[serviceKind], target);
      }
    }
    lastVoicedTarget = id;
  }
  // PrepareAction set this duration from the owner's unit speed; the working phase is raised here
  // to at least 2.5, however fast that speed is.
  phases.durations[2] = std::max(phases.durations[2], kMinWorkTime);
}

// ---------------------------------------------------------------- model and frame

void UnitAnt::BindModelNodes() {
  for (int k = 0; k < kArmNodeCount; ++k) {
    // A node that cannot be looked up for want of a model gets -1; PoseArm and ArmReach test the
    // tip for this before using it.
    armNodes[k] = state->model != nullptr ? state->model->find_node(kArmNodeNames[k]) : -1;
  }
  restAngles[0] = kPi / 2.0f;
  restAngles[1] = kRestArmAngle;
  PoseArm(0.0f, restAngles[0], restAngles[1]);
  TurretVehicle::BindModelNodes();
}

int UnitAnt::InitModels() {
  BindModelNodes();
  state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  ResetWorkTarget();
  return TurretVehicle::InitModels();
}

int UnitAnt::Update(float gameTime) {
  // The supply comes first, so the vehicle draws energy while moving and while serving as well as
  // when idle.
  SupplyEnergy();
  if (IsMoving()) {
    UpdateMoveStep(gameTime);
    return 0;
  }
  MotionSample pose;
  if (UpdateServiceAction(gameTime, pose) == -1) return TurretVehicle::Update(gameTime);
  AlignToTerrain(state->floatPosition[0], state->floatPosition[2], pose.yaw, true);
  float arm1 = restAngles[0];
  float arm = restAngles[1];
  const float s = pose.smooth;
  // Phase 2 swings the arm from rest to its target angles, 3 holds it there and 4 brings it back;
  // in other phases it stays at rest. With smooth at 0.25, an angle going from 1.0 to 2.0 stands
  // at 1.25.
  if (pose.phase == 2.0f) {
    arm1 = restAngles[0] + (targetAngles[0] - restAngles[0]) * s;
    arm = restAngles[1] + (targetAngles[1] - restAngles[1]) * s;
    if (beamMode && state->model != nullptr && PerceivedByLocalTeam(this)) {
      SetNodeEmitter(armNodes[kEmitter3], true, -1.0f);
      SetNodeEmitter(armNodes[kEmitter4], true, -1.0f);
    }
  } else if (pose.phase == 3.0f) {
    arm1 = targetAngles[0];
    arm = targetAngles[1];
  } else if (pose.phase == 4.0f) {
    arm1 = targetAngles[0] + (restAngles[0] - targetAngles[0]) * s;
    arm = targetAngles[1] + (restAngles[1] - targetAngles[1]) * s;
  }
  PoseArm(pose.turret_yaw, arm1, arm);
  AfterAttackStep(gameTime);
  return 0;
}

// ---------------------------------------------------------------- the energy supply

void UnitAnt::RemoveSupplyBeam() {
  if (!supplyBeam) return;
  if (Grid* grid = RunningWorldGrid()) grid->remove_ray(supplyBeam);
  // The handle is cleared even when no grid is running, so a repeated call returns at once.
  supplyBeam = RayHandle{};
}

void UnitAnt::ResetWorkTarget() {
  // The old beam must go before a new building is chosen: RefreshSupplyBeam keeps a ray that still
  // exists and would leave it tied to the former building.
  RemoveSupplyBeam();
  supplyBuilding = kNoEntity;
  // A vehicle aboard a transport gets no supply building, and neither does one whose owner has no
  // energy net.
  if (!ProgramEconomy().HasEnergyNet(Owner()) || state->transpId != kNoEntity) return;
  Entity* building =
      ProgramEconomy().EnergyNetNearestBuilding(Owner(), state->position[0], state->position[2], Ant_RangeFromERP);
  if (building != nullptr) supplyBuilding = building->Id();
  RefreshSupplyBeam();
}

void UnitAnt::SupplyEnergy() {
  // The building is looked up by id every time, so one that has left the entity table ends the
  // supply and its beam. A new one is sought only by ResetWorkTarget.
  Entity* building = supplyBuilding != kNoEntity ? GetEntityTable().FindEntity(supplyBuilding) : nullptr;
  if (building == nullptr) {
    supplyBuilding = kNoEntity;
    RemoveSupplyBeam();
    return;
  }
  if (PlayerRecord* owner = GetGameState().Player(Owner())) {
    DrawEnergyFromStock(*state, owner->stocks[kResourceEnergy], kPillboxStockReserve);
  }
  RefreshSupplyBeam();
}

void UnitAnt::RefreshSupplyBeam() {
  Entity* building = supplyBuilding != kNoEntity ? GetEntityTable().FindEntity(supplyBuilding) : nullptr;
  const bool shown = building != nullptr && building->state->model != nullptr && state->model != nullptr &&
                     PerceivedByLocalTeam(this) && state->transpId == kNoEntity;
  Grid* grid = RunningWorldGrid();
  if (!shown || grid == nullptr) {
    RemoveSupplyBeam();
    return;
  }
  // A live ray is left alone, while a handle whose ray is gone from the grid falls through and
  // gets a new one.
  if (supplyBeam && grid->get_ray(supplyBeam) != nullptr) return;
  RayEnd from;
  from.kind = kRayEndEntity;
  from.entity = supplyBuilding;
  from.node = kRayTargetNode;
  const RayEnd to = NodeRayEnd(*this, "_target");
  supplyBeam = grid->add_ray(&from, &to, kBeamKind, PlayerBeamColour(Owner()), -1.0f, 64.0f, 1.0f, 0.5f);
}

void UnitAnt::RefillFromStock() {
  EntityState& s = *state;
  const bool near = ProgramEconomy().HasEnergyNet(Owner()) &&
                    ProgramEconomy().EnergyNetIsNear(Owner(), s.position[0], s.position[2], Ant_RangeFromERP);
  const char* key = nullptr;
  const char* voice = nullptr;
  PlayerRecord* owner = GetGameState().Player(Owner());
  // The obstacles are tested in a fixed order, and only the first is reported: no net in range, no
  // stock, no action points. The warning goes to the local player alone.
  if (!near) {
    key = "war_noerpnearby";
    voice = "c010.wav";
  } else if (owner == nullptr || owner->stocks[kResourceEnergy] == 0.0f) {
    key = "war_noenergyinhq";
    voice = "c011.wav";
  } else if (s.actionPoints == 0) {
    key = "war_noapleft";
    voice = "c012.wav";
  } else {
    DrawEnergyFromStock(s, owner->stocks[kResourceEnergy], kPillboxStockReserve);
    return;
  }
  if (Owner() == GetGameState().localPlayer) GiveServiceWarning(key, voice);
}

bool UnitAnt::CanPlaceAt(int32_t x, int32_t z) {
  if (!ProgramEconomy().HasEnergyNet(Owner())) return false;
  // Rounds down to a multiple of 3 for negative values too: 7 becomes 6 and -7 becomes -9, where
  // plain truncation would give -6.
  auto down3 = [](int32_t v) { return v >= 0 ? v - v % 3 : v - ((v % 3) + 3) % 3; };
  // The range is 8 shorter than the one ResetWorkTarget searches with, so placement is stricter
  // than the supply itself.
  return ProgramEconomy().EnergyNetIsNear(Owner(), down3(x), down3(z), Ant_RangeFromERP - 8);
}

void UnitAnt::SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) {
  TurretVehicle::SetPosition(x, z, height, setFloatPosition, regrid);
  // The nearest building and the beam's end depend on the position, so both are worked out again
  // after every placement.
  ResetWorkTarget();
}

// ---------------------------------------------------------------- orders

void UnitAnt::BuildActionList() {
  BuildUnarmedActionList();
  AddSpecialAction(kActionRepair);
  AddSpecialAction(kActionUpgrade);
  AddSpecialAction(kActionRechargeTarget);
  AddSpecialAction(kActionService);
}

void UnitAnt::OpenActionPanel() {
  if (GetGameState().selectionHead != this) {
    TurretVehicle::OpenActionPanel();
    return;
  }
  // The list is refreshed as the panel opens, because the orders given from it are accepted by the
  // list's flags.
  CollectServiceTargets();
  ShowUnitPanel(false, true);
}

int32_t UnitAnt::GetFriendlyClickCommand(Entity* target) { return BSmallAirport::SelectOwnOnly(target); }

void UnitAnt::ExecuteAction(int32_t actionId) {
  UseSharedMoveBuffers();
  switch (actionId) {
    case kActionRecharge:
      RefillFromStock();
      break;
    case kActionService:
      // With Ctrl held, continuous service starts at once; otherwise only the mode is set and the
      // service waits for a click on a target.
      if (CtrlHeld()) {
        autoService = true;
        CompleteService(kNoEntity, ReserveBudget());
      } else {
        commandMode = kCommandModeCapture;
      }
      break;
    case kActionRepair:
      commandMode = kCommandModeRepair;
      break;
    case kActionUpgrade:
      commandMode = kCommandModeUpgrade;
      break;
    case kActionRechargeTarget:
      commandMode = kCommandModeRecharge;
      break;
    default:
      UnitBase::ExecuteAction(actionId);
      break;
  }
  DockUnitPanel();
  UsePlayerMoveBuffers();
}

int32_t UnitAnt::ExecuteCommandOnTarget(Entity* clicked) {
  // Every way out of this method has to switch back with UsePlayerMoveBuffers, the early returns
  // included.
  UseSharedMoveBuffers();
  const int32_t command = GetCommandForTarget(clicked);
  const bool busy = (state->flags & kStateBusy) != 0;
  bool accepted = clicked != nullptr;
  int32_t order = 0;
  switch (command) {
    case kTargetRecharge:
      accepted = accepted && CanRecharge(clicked);
      order = kOrderRecharge;
      break;
    case kTargetRepair:
      accepted = accepted && CanRepair(clicked);
      order = kOrderRepair;
      break;
    case kTargetUpgrade:
      accepted = accepted && CanUpgrade(clicked);
      order = kOrderUpgrade;
      break;
    case kTargetCapture:
      // Clicking the vehicle itself in this mode starts continuous service, as Ctrl does in
      // ExecuteAction.
      if (clicked == this) {
        autoService = true;
        CompleteService(kNoEntity, ReserveBudget());
        DockUnitPanel();
        UsePlayerMoveBuffers();
        return command;
      }
      accepted = accepted && CanServiceAny(clicked);
      order = kOrderComplete;
      break;
    default:
      UsePlayerMoveBuffers();
      return UnitBase::ExecuteCommandOnTarget(clicked);
  }
  if (!accepted) {
    UsePlayerMoveBuffers();
    return command;
  }
  if (busy) {
    // Only the order and the target's id are stored. The amounts are worked out when ProcessOrders
    // starts it, from the energy and points left by then.
    AddActionCommand(order, 0, 0, clicked->Id(), 0);
  } else if (order == kOrderRecharge) {
    Recharge(clicked->Id(), -1);
  } else if (order == kOrderRepair) {
    Repair(clicked->Id(), -1);
  } else if (order == kOrderUpgrade) {
    Upgrade(clicked->Id(), -1);
  } else {
    CompleteService(clicked->Id(), ReserveBudget());
  }
  DockUnitPanel();
  UsePlayerMoveBuffers();
  return command;
}

void UnitAnt::ProcessOrders(float gameTime) {
  // A buffered order waits until UpdateServiceAction has cleared the busy flag.
  if ((state->flags & kStateBusy) != 0 || orders.count == 0) return;
  const ActionCommand* head = GetActionCommand(0);
  static const char* const kNames[] = {"Repair", "RechargeTarget", "Upgrade", "CompleteService"};
  if (head == nullptr || head->command < kOrderRepair || head->command > kOrderComplete) {
    UnitBase::ProcessOrders(gameTime);
    return;
  }
  const int32_t order = head->command;
  const EntityID id = head->object;
  const char* name = kNames[order - kOrderRepair];
  LogGeneral("Applying buffered %s (%08x)....\n", name, id);
  // The target may have gone, or its flags may have changed since the click, so both are tested
  // again. An order that fails is dropped, as the head is removed either way.
  if (Entity* target = GetEntityTable().FindEntity(id)) {
    if (order == kOrderRepair && CanRepair(target)) {
      Repair(id, -1);
    } else if (order == kOrderRecharge && CanRecharge(target)) {
      Recharge(id, -1);
    } else if (order == kOrderUpgrade && CanUpgrade(target)) {
      Upgrade(id, -1);
    } else if (order == kOrderComplete && CanServiceAny(target)) {
      CompleteService(id, ReserveBudget());
    }
    LogGeneral("....buffered %s applied\n", name);
  }
  RemoveActionCommand(0);
}

// ---------------------------------------------------------------- the computer player

int32_t UnitAnt::RepairWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit ant is repairing %s with energy %d", target->TemplateName(), energy);
  // Energy is turned into whole health points, and only their price is returned. At 10 energy a
  // point, 45 energy and 20 missing points would give 4 points and a return of 40.
  const int32_t points =
      std::min(energy / Ant_RepairEnergyPerHealthPoint, target->state->maxHealth - target->state->health);
  Repair(target->Id(), points);
  return points * Ant_RepairEnergyPerHealthPoint;
}

int32_t UnitAnt::RechargeWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit ant is recharge %s with energy %d", target->TemplateName(), energy);
  const int32_t amount = std::min(energy, target->GetMissingEnergy());
  Recharge(target->Id(), amount);
  return amount;
}

int32_t UnitAnt::UpgradeWithEnergy(Entity* target, int32_t energy) {
  if (target == nullptr) return 0;
  LogTai("\n\t\t\tUnit ant is upgrade %s with energy %d", target->TemplateName(), energy);
  if (energy < kUpgradeCost) return 0;
  Upgrade(target->Id(), -1);
  return kUpgradeCost;
}

int32_t UnitAnt::RTCommandSpecial() {
  CollectServiceTargets();
  tactical_state = 0;
  PlayerCommands().ClearCommand(Owner());
  if (service_list->count() == 0) return 0;
  // A tenth of the maximum is held back: with 300 of 1000 energy the budget is 200. A vehicle with
  // a supply building ignores this reserve and may spend all it has.
  const int32_t budget = state->energy - static_cast<int32_t>(0.1f * static_cast<float>(state->maxEnergy));
  const bool supplied = supplyBuilding != kNoEntity;
  if (!supplied && budget <= 3 * Ant_RepairEnergyPerHealthPoint) return 0;
  Entity* damaged = nullptr;
  Entity* emptiest = nullptr;
  float lowestHealth = 1.0f;
  float lowestEnergy = 1.0f;
  for (uint16_t i = 0; i < service_list->count(); ++i) {
    Entity* e = service_list->get(i);
    if (e == nullptr) continue;
    const EntityState& t = *e->state;
    const float health = t.maxHealth > 0 ? static_cast<float>(t.health) / static_cast<float>(t.maxHealth) : 1.0f;
    const float energy = t.maxEnergy > 0 ? static_cast<float>(t.energy) / static_cast<float>(t.maxEnergy) : 1.0f;
    // Starting from 1.0 with a strict comparison leaves out entities at full health, and the first
    // of equals wins. The energy test below works the same way, and a maximum of 0 counts as full.
    if (health < lowestHealth) {
      lowestHealth = health;
      damaged = e;
    }
    if (energy < lowestEnergy) {
      lowestEnergy = energy;
      emptiest = e;
    }
  }
  const int32_t spend = supplied ? state->energy : budget;
  // Damage goes before missing energy, and one service is ordered per call. The result is 1 when a
  // target was chosen and 0 when there was nothing to do.
  if (damaged != nullptr) {
    PlayerCommands().SetCommand(Owner(), kCommandWorkAction);
    RepairWithEnergy(damaged, std::min(spend, damaged->GetRepairEnergyCost()));
    return 1;
  }
  if (emptiest != nullptr) {
    PlayerCommands().SetCommand(Owner(), kCommandWorkAction);
    RechargeWithEnergy(emptiest, std::min(spend, emptiest->GetMissingEnergy()));
    return 1;
  }
  return 0;
}

}  // namespace kvz
