// The move reservations: the trace of a path into cells, the two checks of a new move against
// the moves under way, and the pruning and release of reservations. See move_reservations.h and
// the game server's section on them.
#include "net/move_reservations.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "entities/entity.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/move_buffers.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "units/fr_path.h"
#include "units/unit_base.h"
#include "world/grid.h"

namespace kvz {

const TraceDirection kTraceDirections[8] = {
    {1, 0, 0.0f, 1.0f},   {1, 1, 0.7f, 0.0f},   {0, 1, 1.0f, 0.0f},  {-1, 1, -0.7f, 0.0f},
    {-1, 0, 0.0f, -1.0f}, {-1, -1, -0.7f, 0.0f}, {0, -1, -1.0f, 0.0f}, {1, -1, 0.7f, 0.0f},
};

// ---------------------------------------------------------------- cell set

void CellSet::Clear() {
  std::fill(slots_.begin(), slots_.end(), kEmpty);
  count_ = 0;
  hasEmptyKey_ = false;
}

void CellSet::Reserve(size_t count) {
  size_t want = 16;
  while (want < count * 2) want <<= 1;
  if (want <= slots_.size()) return;
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(want, kEmpty);
  for (uint64_t key : old) {
    if (key != kEmpty) slots_[Slot(key)] = key;
  }
}

void CellSet::Grow() { Reserve(std::max<size_t>(slots_.size(), 8)); }

size_t CellSet::Slot(uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (slots_[i] != kEmpty && slots_[i] != key) i = (i + 1) & mask;
  return i;
}

bool CellSet::Insert(int32_t x, int32_t z) {
  const uint64_t key = Key(x, z);
  if (key == kEmpty) {
    const bool added = !hasEmptyKey_;
    hasEmptyKey_ = true;
    count_ += added ? 1 : 0;
    return added;
  }
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const size_t i = Slot(key);
  if (slots_[i] == key) return false;
  slots_[i] = key;
  ++count_;
  return true;
}

bool CellSet::Contains(int32_t x, int32_t z) const {
  const uint64_t key = Key(x, z);
  if (key == kEmpty) return hasEmptyKey_;
  if (slots_.empty()) return false;
  return slots_[Slot(key)] == key;
}

namespace {

// A trace never runs on for more sub-steps past the end than this, whatever the footprint says.
constexpr int kMaxPastEndSubSteps = 1000;

// What the trace takes from the unit: its integer position, move-grid pitch, half length and
// width (the footprint's first two extents).
struct TraceShape {
  int32_t x0 = 0;
  int32_t z0 = 0;
  int32_t pitch = 3;
  int32_t halfLength = 0;
  int32_t width = 0;
};

TraceShape ShapeOf(const Entity& unit) {
  TraceShape shape;
  shape.x0 = unit.state->position[0];
  shape.z0 = unit.state->position[2];
  const auto* mover = dynamic_cast<const UnitBase*>(&unit);
  shape.pitch = mover ? mover->GetMoveGridPitch()
                      : MoveGridPitchOfKind(unit.unitTemplate ? unit.unitTemplate->movementKind : -1);
  const UnitProjection* footprint = unit.unitTemplate ? unit.unitTemplate->footprint.get() : nullptr;
  if (footprint != nullptr) {
    shape.halfLength = std::max(footprint->width, 0) >> 1;
    shape.width = std::max(footprint->depth, 0);
  }
  return shape;
}

// Walks a path sub-step by sub-step. Each sub-step yields its candidates (the new centre cell
// and the new cells of the sideways sweep) and its front cell; Accept adds the candidates to
// the cells being traced.
class PathTracer {
 public:
  PathTracer(const TraceShape& shape, std::vector<ReservedCell>& cells) : shape_(shape), cells_(cells) {
    int32_t cx = 0;
    int32_t cz = 0;
    GameServer::WorldToCell(shape.x0, shape.z0, cx, cz);
    cells_.push_back({cx, cz, 0});
    inList_.Insert(cx, cz);
    lastCentreX_ = cx;
    lastCentreZ_ = cz;
  }

  void Step(uint32_t direction) {
    const TraceDirection& d = kTraceDirections[direction & 7u];
    lastDirection_ = static_cast<int>(direction & 7u);
    dx_ += d.dx * shape_.pitch;
    dz_ += d.dz * shape_.pitch;
    distance_ += shape_.pitch;
    candidates_.clear();
    centreCandidate_ = false;
    const int32_t x = shape_.x0 + dx_;
    const int32_t z = shape_.z0 + dz_;
    int32_t cx = 0;
    int32_t cz = 0;
    GameServer::WorldToCell(x, z, cx, cz);
    int32_t sweepDistance = lastCentreDistance_;
    const ReservedCell& last = cells_.back();
    if ((cx != lastCentreX_ || cz != lastCentreZ_) && (cx != last.x || cz != last.z)) {
      candidates_.push_back({cx, cz, distance_});
      centreCandidate_ = true;
      sweepDistance = distance_;
    }
    for (int k = -1; k <= 1; k += 2) {
      const float side = static_cast<float>(k * shape_.width);
      const int32_t ox = static_cast<int32_t>(side * d.a);
      const int32_t oz = static_cast<int32_t>(side * d.b);
      // At most 16 world units per axis between two points of the sweep.
      const int32_t n = (std::max(std::abs(ox), std::abs(oz)) + 15) / 16;
      for (int32_t j = 1; j <= n; ++j) {
        int32_t sx = 0;
        int32_t sz = 0;
        GameServer::WorldToCell(x + ox * j / n, z + oz * j / n, sx, sz);
        if (!inList_.Contains(sx, sz) && !Pending(sx, sz)) candidates_.push_back({sx, sz, sweepDistance});
      }
    }
    const float half = static_cast<float>(shape_.halfLength);
    GameServer::WorldToCell(x + static_cast<int32_t>(half * d.b), z + static_cast<int32_t>(half * d.a), frontX_,
                            frontZ_);
  }

  void Accept() {
    for (const ReservedCell& c : candidates_) {
      cells_.push_back(c);
      inList_.Insert(c.x, c.z);
    }
    if (centreCandidate_) {
      lastCentreX_ = candidates_.front().x;
      lastCentreZ_ = candidates_.front().z;
      lastCentreDistance_ = distance_;
    }
    candidates_.clear();
    centreCandidate_ = false;
  }

  // Past the end the trace goes on in the last direction for half the unit's length; a path
  // that never ran goes nowhere.
  int PastEndSubSteps() const {
    if (lastDirection_ < 0 || shape_.pitch <= 0) return 0;
    const int steps = static_cast<int>(static_cast<float>(shape_.halfLength) / static_cast<float>(shape_.pitch));
    return std::min(steps, kMaxPastEndSubSteps);
  }
  uint32_t LastDirection() const { return static_cast<uint32_t>(std::max(lastDirection_, 0)); }

  const std::vector<ReservedCell>& Candidates() const { return candidates_; }
  int32_t FrontX() const { return frontX_; }
  int32_t FrontZ() const { return frontZ_; }

 private:
  bool Pending(int32_t x, int32_t z) const {
    for (const ReservedCell& c : candidates_) {
      if (c.x == x && c.z == z) return true;
    }
    return false;
  }

  TraceShape shape_;
  std::vector<ReservedCell>& cells_;
  CellSet inList_;
  std::vector<ReservedCell> candidates_;
  bool centreCandidate_ = false;
  int32_t dx_ = 0;
  int32_t dz_ = 0;
  int32_t distance_ = 0;
  int32_t lastCentreX_ = 0;
  int32_t lastCentreZ_ = 0;
  int32_t lastCentreDistance_ = 0;
  int lastDirection_ = -1;
  int32_t frontX_ = 0;
  int32_t frontZ_ = 0;
};

// Every sub-step of the path's runs, then those past the end, all accepted.
void TraceWholePath(PathTracer& tracer, const FRPath& path) {
  const int playable = path.PlayableStepCount();
  for (int i = 0; i < playable; ++i) {
    if (path.GetKindAt(i) != FRPath::kStepRun) continue;
    for (uint32_t c = path.GetCountAt(i); c > 0; --c) {
      tracer.Step(path.GetDirectionAt(i));
      tracer.Accept();
    }
  }
  for (int s = tracer.PastEndSubSteps(); s > 0; --s) {
    tracer.Step(tracer.LastDirection());
    tracer.Accept();
  }
}

// The full check's test of a sub-step: a candidate on a reserved cell, or the front cell within
// `reach` cells of one on both axes.
bool Conflicts(const PathTracer& tracer, const CellSet& reserved, int32_t reach) {
  for (const ReservedCell& c : tracer.Candidates()) {
    if (reserved.Contains(c.x, c.z)) return true;
  }
  for (int32_t ox = -reach; ox <= reach; ++ox) {
    for (int32_t oz = -reach; oz <= reach; ++oz) {
      if (reserved.Contains(tracer.FrontX() + ox, tracer.FrontZ() + oz)) return true;
    }
  }
  return false;
}

// Human players' units get the full check: outside a network game the human player's, in one
// every player that is not a computer player.
bool UsesFullCheck(int owner, bool networkGame) {
  const PlayerRecord* record = GetGameState().Player(owner);
  const PlayerControl control = record ? record->control : kPlayerEmpty;
  return networkGame ? control != kPlayerComputer : control == kPlayerHuman;
}

// The full check: the path is rebuilt sub-step by sub-step until a sub-step conflicts. The
// rebuilt path (ending after the last accepted sub-step) when one did, else null.
std::unique_ptr<FRPath> AdaptPath(const Entity& unit, const FRPath& given, PathTracer& tracer,
                                  const CellSet& reserved, int32_t reach) {
  auto adapted = std::make_unique<FRPath>();
  adapted->Clear();
  adapted->SetActionPointsTotal(unit.state->actionPoints);
  adapted->SetEnergyTotal(unit.state->energy);
  adapted->SetStepCount(0);
  const int playable = given.PlayableStepCount();
  int next = 0;  // the adapted path's next step
  bool conflict = false;
  for (int i = 0; i < playable && !conflict; ++i) {
    if (given.GetKindAt(i) != FRPath::kStepRun) {
      adapted->steps[next++] = given.steps[i];
      continue;
    }
    const uint32_t direction = given.GetDirectionAt(i);
    uint32_t accepted = 0;
    for (uint32_t c = given.GetCountAt(i); c > 0; --c) {
      tracer.Step(direction);
      if (!tracer.Candidates().empty() && Conflicts(tracer, reserved, reach)) {
        conflict = true;
        break;
      }
      tracer.Accept();
      ++accepted;
      adapted->steps[next] = FRPath::MakeStep(FRPath::kStepRun, accepted, direction, given.GetValueAt(i));
      const auto cell = static_cast<int>(adapted->GetStepCount());
      if (cell < FRPath::kMaxSteps) {
        adapted->SetActionPointsAt(cell, given.GetActionPointsAt(cell));
        adapted->SetEnergyAt(cell, given.GetEnergyAt(cell));
        adapted->SetActionPointsTotal(given.GetActionPointsAt(cell));
        adapted->SetEnergyTotal(given.GetEnergyAt(cell));
        adapted->SetStepCount(static_cast<uint32_t>(cell) + 1);
      }
    }
    if (accepted > 0) ++next;
  }
  if (conflict) {
    adapted->SetKindAt(next, FRPath::kStepEnd);
    return adapted;
  }
  // The whole path holds; past its end the reservation reaches as far as nothing is in the way.
  for (int s = tracer.PastEndSubSteps(); s > 0; --s) {
    tracer.Step(tracer.LastDirection());
    if (!tracer.Candidates().empty() && Conflicts(tracer, reserved, reach)) break;
    tracer.Accept();
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the game server's part

void GameServer::WorldToCell(int32_t x, int32_t z, int32_t& cellX, int32_t& cellZ) {
  uint32_t gx = 0;
  uint32_t gz = 0;
  Grid::world_to_grid_int(x, z, gx, gz);
  cellX = static_cast<int32_t>(gx >> 1);
  cellZ = static_cast<int32_t>(gz >> 1);
}

MoveReservation GameServer::TracePathCells(const Entity& unit, const FRPath& path) const {
  MoveReservation reservation;
  reservation.id = unit.Id();
  reservation.startTime = platform::GetTickCount();
  PathTracer tracer(ShapeOf(unit), reservation.cells);
  TraceWholePath(tracer, path);
  return reservation;
}

bool GameServer::CheckAndAdaptPath(Entity& unit, std::unique_ptr<FRPath>& path, bool& shortened) {
  shortened = false;
  if (path == nullptr || unit.state == nullptr) return false;
  // The unit's own earlier reservation is where it stands: it never stands in its own way.
  CellSet reserved;
  size_t count = 0;
  for (const MoveReservation& r : reservations_) count += r.id == unit.Id() ? 0 : r.cells.size();
  reserved.Reserve(count);
  for (const MoveReservation& r : reservations_) {
    if (r.id == unit.Id()) continue;
    for (const ReservedCell& c : r.cells) reserved.Insert(c.x, c.z);
  }
  const TraceShape shape = ShapeOf(unit);
  MoveReservation reservation;
  reservation.id = unit.Id();
  reservation.startTime = platform::GetTickCount();
  PathTracer tracer(shape, reservation.cells);
  if (!UsesFullCheck(unit.Owner(), IsNetworkGame())) {
    TraceWholePath(tracer, *path);
    for (const ReservedCell& c : reservation.cells) {
      if (reserved.Contains(c.x, c.z)) return false;
    }
  } else {
    const int32_t reach = shape.halfLength > 10 ? 2 : 1;
    std::unique_ptr<FRPath> adapted = AdaptPath(unit, *path, tracer, reserved, reach);
    if (adapted != nullptr) {
      shortened = true;
      path = std::move(adapted);
      // Not one cell of the move is left.
      if (path->GetStepCount() == 0) return false;
    }
  }
  ReleaseReservation(unit.Id());
  reservations_.push_back(std::move(reservation));
  return true;
}

void GameServer::PruneReservations() {
  // The unit speed settings 0-3 as factors of a unit's speed.
  static constexpr float kUnitSpeedFactor[4] = {1.0f, 0.5f, 0.2f, 0.04f};
  const uint32_t now = platform::GetTickCount();
  std::erase_if(reservations_, [&](MoveReservation& reservation) {
    const Entity* unit = FindEntity(reservation.id);
    if (unit == nullptr || unit->state == nullptr) return true;
    const TraceShape shape = ShapeOf(*unit);
    const PlayerRecord* owner = GetGameState().Player(unit->Owner());
    const int setting = std::clamp(owner ? owner->unitSpeed : 0, 0, 3);
    const float factor = kUnitSpeedFactor[setting] * unit->state->speed;
    // A unit without speed makes no progress.
    int64_t travelled = 0;
    if (factor > 0.0f) {
      const float rate = static_cast<float>(shape.pitch) / factor * 10.0f;
      const double d = static_cast<double>(now - reservation.startTime) * static_cast<double>(rate) / 1000.0;
      travelled = d >= static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                 : static_cast<int64_t>(d);
    }
    const int64_t threshold = travelled - shape.halfLength;
    int32_t ux = 0;
    int32_t uz = 0;
    WorldToCell(static_cast<int32_t>(unit->state->floatPosition[0]), static_cast<int32_t>(unit->state->floatPosition[2]),
                ux, uz);
    std::vector<ReservedCell>& cells = reservation.cells;
    size_t kept = 0;
    size_t i = 0;
    for (; i < cells.size(); ++i) {
      const ReservedCell& c = cells[i];
      if (c.distance > threshold) {
        cells[kept++] = c;
        continue;
      }
      // A passed cell next to where the unit is now: the unit has not left it yet.
      if (std::abs(c.x - ux) <= 1 && std::abs(c.z - uz) <= 1) break;
    }
    for (; i < cells.size(); ++i) cells[kept++] = cells[i];
    cells.resize(kept);
    return false;
  });
}

void GameServer::ReleaseReservation(EntityID id) {
  std::erase_if(reservations_, [id](const MoveReservation& r) { return r.id == id; });
}

}  // namespace kvz
