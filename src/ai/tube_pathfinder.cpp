// The economic AI's tube-route pathfinder: see tube_pathfinder.h.
#include "ai/tube_pathfinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log_manager.h"
#include "entities/entity.h"
#include "world/grid.h"

namespace kvz {
namespace {

void LogPass(const char* name) { LogEai("      {Pathfinding} - %s\n", name); }

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

int32_t King(int32_t dx, int32_t dz) { return std::max(std::abs(dx), std::abs(dz)); }

// Whether a leg runs straight or diagonally. Its cells are then exactly its steps, so a part of a
// free leg is free and two free legs in one direction make one free leg. A leg of another slope
// (a cut corner makes them) has no such parts: a leg made from it is checked cell by cell.
bool EightWay(int32_t dx, int32_t dz) { return dx == 0 || dz == 0 || std::abs(dx) == std::abs(dz); }

bool Set(const TubeArea& a) { return a.x0 != 0 || a.x1 != 0 || a.y0 != 0 || a.y1 != 0; }

int64_t CellKey(int32_t x, int32_t z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }

}  // namespace

// ---------------------------------------------------------------- the passability window

void PathWindow::Fill(const Grid* grid, int32_t x, int32_t z) {
  originX = x;
  originZ = z;
  // Every cell starts as 1, the value of a blocked cell, so cells off the map, on missing tiles or
  // outside the scanned range stay blocked, as does the whole window without a grid.
  std::memset(cells, 1, sizeof cells);
  if (grid == nullptr) return;
  const int32_t x0 = std::max<int32_t>(x - (kPathWindowHalf - 1), 0);
  const int32_t x1 = std::min<int32_t>(x + (kPathWindowHalf - 1), kCellsPerSide - 1);
  const int32_t z0 = std::max<int32_t>(z - (kPathWindowHalf - 1), 0);
  const int32_t z1 = std::min<int32_t>(z + (kPathWindowHalf - 1), kCellsPerSide - 1);
  // Tile by tile (4 x 4 cells): one tile look-up, then its cells' surface classes, and the
  // occupancy only where entities stand on the tile.
  for (int32_t tz = z0 & ~3; tz <= z1; tz += 4) {
    // Tiles start at multiples of 4 and may begin before the range: with x0 = 5 the first tx is 4,
    // and cx starts at 5.
    for (int32_t tx = x0 & ~3; tx <= x1; tx += 4) {
      GridTile* tile = grid->get_tile(static_cast<uint32_t>(2 * tx), static_cast<uint32_t>(2 * tz));
      if (tile == nullptr) continue;
      const bool anyEntity = !tile->entities.empty();
      for (int32_t cz = std::max(tz, z0); cz <= std::min(tz + 3, z1); ++cz) {
        const int32_t row = (cz - z + kPathWindowHalf) * kPathWindowSize - x + kPathWindowHalf;
        for (int32_t cx = std::max(tx, x0); cx <= std::min(tx + 3, x1); ++cx) {
          const int surface = tile->get_surface_class(cx & 3, cz & 3);
          bool blocked = surface == 1 || surface == 3;
          if (!blocked && anyEntity)
            blocked = grid->is_cell_occupied(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz), false);
          cells[row + cx] = blocked ? 1 : 0;
        }
      }
    }
  }
}

PathWindow& TubePathWindow() {
  static PathWindow window;
  return window;
}

// ---------------------------------------------------------------- the pathfinder

const TubeStep AiTubePathfinder::kSteps[8] = {{1, 0, 0},  {1, 1, 1},   {0, 1, 0},  {-1, 1, 1},
                                              {-1, 0, 0}, {-1, -1, 1}, {0, -1, 0}, {1, -1, 1}};

AiTubePathfinder::AiTubePathfinder() { Reset(); }

// Reset also clears the four areas, so they have to be set after it and before SetRoute, which
// tests both ends against them.
void AiTubePathfinder::Reset() {
  state = kTubeIdle;
  startArea = startSide = goalArea = goalSide = TubeArea{};
  nodes_.clear();
  nodes_.push_back(TubePathNode{});
  path_.clear();
  startX_ = startZ_ = goalX_ = goalZ_ = 0;
  current_ = 0;
  goalNode_ = -1;
  std::fill(std::begin(win_), std::end(win_), -1);
  optim3Runs_ = 0;
  optim3Unchanged_ = true;
  frontier_.clear();
  newCells_.clear();
  open_.clear();
  closing_.clear();
  closeAt_.clear();
  closePos_ = 0;
  closedInSweep_ = false;
  sweepEnd_ = eventStep_ = 0;
  idleSteps_ = 0;
  farIndex_.clear();
}

// Incoming coordinates are in half cells; the shift maps 6 and 7 both to cell 3.
void AiTubePathfinder::SetRoute(int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) {
  Start(startX >> 1, startY >> 1, goalX >> 1, goalY >> 1);
}

void AiTubePathfinder::SetRouteFromEntity(Entity* entity, int32_t goalX, int32_t goalY) {
  if (entity == nullptr || entity->state == nullptr) {
    state = kTubeIdle;
    return;
  }
  uint32_t gx = 0, gz = 0;
  Grid::world_to_grid_int(entity->state->position[0], entity->state->position[2], gx, gz);
  SetRoute(static_cast<int32_t>(gx), static_cast<int32_t>(gz), goalX, goalY);
}

bool AiTubePathfinder::InArea(int32_t x, int32_t z) const {
  for (const TubeArea* a : {&startArea, &startSide, &goalArea, &goalSide}) {
    if (Set(*a) && x >= a->x0 && x <= a->x1 && z >= a->y0 && z <= a->y1) return true;
  }
  return false;
}

// A cell is open when the window has it free or an area covers it, so the areas let a route enter
// cells that the window blocks. IsLineFree looks at the window alone, so the straightening passes
// never move a leg onto such cells.
bool AiTubePathfinder::Passable(int32_t x, int32_t z) const {
  if (x > 0 && z > 0 && x < kPathCellBound && z < kPathCellBound && TubePathWindow().GetCell(x, z) == 2) return true;
  return InArea(x, z);
}

// Cells near the start are found in a flat array, those beyond it in a map; -1 means that no node
// is indexed there, which the goal cell gives even when it has one.
int32_t AiTubePathfinder::CellNode(int32_t x, int32_t z) const {
  const int32_t col = x - indexOriginX_ + kPathWindowHalf, row = z - indexOriginZ_ + kPathWindowHalf;
  if (col >= 0 && col < kPathWindowSize && row >= 0 && row < kPathWindowSize)
    return cellIndex_[static_cast<size_t>(row * kPathWindowSize + col)];
  auto it = farIndex_.find(CellKey(x, z));
  return it == farIndex_.end() ? -1 : it->second;
}

void AiTubePathfinder::IndexCell(int32_t x, int32_t z, int32_t node) {
  if (x == goalX_ && z == goalZ_) return;  // nodes on the goal cell are never matched
  const int32_t col = x - indexOriginX_ + kPathWindowHalf, row = z - indexOriginZ_ + kPathWindowHalf;
  if (col >= 0 && col < kPathWindowSize && row >= 0 && row < kPathWindowSize) {
    cellIndex_[static_cast<size_t>(row * kPathWindowSize + col)] = node;
  } else {
    farIndex_.emplace(CellKey(x, z), node);
  }
}

// push_back may move the store, so references into nodes_ taken before a call are invalid after
// it. On false the search has already been set idle and the caller has to return at once.
bool AiTubePathfinder::AddNode(const TubePathNode& node) {
  if (static_cast<int32_t>(nodes_.size()) >= capacity_) {
    LogPass("!!! node store full - pathfinding stopped");
    state = kTubeIdle;
    return false;
  }
  nodes_.push_back(node);
  return true;
}

void AiTubePathfinder::Start(int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ) {
  startX_ = startX;
  startZ_ = startZ;
  goalX_ = goalX;
  goalZ_ = goalZ;
  PathWindow& window = TubePathWindow();
  // In site search mode the first Start fills the window and the following ones reuse its cells
  // and origin; otherwise each Start fills it anew.
  if (window.mode != PathWindowMode::kSiteSearchFilled) {
    window.Fill(RunningWorldGrid(), startX, startZ);
    if (window.mode == PathWindowMode::kSiteSearch) window.mode = PathWindowMode::kSiteSearchFilled;
  }
  nodes_.clear();
  // Node 0 is the start: parent -1 ends a walk along the parents, and direction -1 keeps StepCost
  // from charging a turn for the first step.
  nodes_.push_back(TubePathNode{8, startX, startZ, -1, -1.0, 0.0, -1, 0});
  path_.clear();
  goalNode_ = -1;
  state = kTubeIdle;
  idleSteps_ = 0;
  if (!Passable(startX, startZ) || !Passable(goalX, goalZ)) return;

  // AddPathStart.
  LogPass("AddPathStart");
  cellIndex_.assign(static_cast<size_t>(kPathWindowSize) * kPathWindowSize, -1);
  farIndex_.clear();
  indexOriginX_ = startX;
  indexOriginZ_ = startZ;
  IndexCell(startX, startZ, 0);
  state = kTubeExpand;
  current_ = 0;
  // With start and goal on one cell the search is skipped; the copy gives the passes a goal node,
  // Clean unlinks node 0 behind it, and Cells returns a single cell.
  if (startX == goalX && startZ == goalZ) {
    TubePathNode copy = nodes_[0];
    copy.parent = 0;
    if (AddNode(copy)) Recomp();
    return;
  }
  frontier_.clear();
  newCells_.clear();
  closing_.clear();
  open_.assign(1, 0);
  Discover(0);
  // The first sweep has one step more: its first neighbour is looked at by a step of its own.
  BeginSweep(1);
  // With one open node the sweep ends at step 1 + 8 = 9, so eight idle steps pass before the first
  // event.
  Schedule(0);
}

void AiTubePathfinder::Work() {
  switch (state) {
    case kTubeExpand: SearchEvent(); break;
    case kTubeFirstPass: FirstPass(); break;
    // Parents lead from the goal to the start, so each call moves the three-node window one node
    // towards the start. win_[1] is read again after CutCorner, as b's parent may now be the added
    // corner.
    case kTubeOptim1: {
      CutCorner(win_[0], win_[1], win_[2]);
      LogPass("CLR_B1");
      win_[0] = win_[1];
      win_[1] = nodes_[static_cast<size_t>(win_[0])].parent;
      win_[2] = win_[1] < 0 ? -1 : nodes_[static_cast<size_t>(win_[1])].parent;
      if (win_[2] < 0) EnterCleanUp(kTubeClrB1);
      break;
    }
    case kTubeOptim2: {
      ShiftSegment(win_[0], win_[1], win_[2], win_[3]);
      LogPass("CLR_B2");
      win_[0] = win_[1];
      win_[1] = nodes_[static_cast<size_t>(win_[0])].parent;
      win_[2] = win_[1] < 0 ? -1 : nodes_[static_cast<size_t>(win_[1])].parent;
      win_[3] = win_[2] < 0 ? -1 : nodes_[static_cast<size_t>(win_[2])].parent;
      if (win_[3] < 0) EnterCleanUp(kTubeClrB2);
      break;
    }
    // This window moves on by two nodes, so c of one call is a of the next; one successful swap
    // marks the round as changed.
    case kTubeOptim3: {
      if (SwapLegs(win_[0], win_[1], win_[2], win_[3])) optim3Unchanged_ = false;
      win_[0] = win_[2];
      win_[1] = win_[3];
      win_[2] = win_[1] < 0 ? -1 : nodes_[static_cast<size_t>(win_[1])].parent;
      win_[3] = win_[2] < 0 ? -1 : nodes_[static_cast<size_t>(win_[2])].parent;
      if (win_[3] < 0) {
        LogPass("CLR_B3");
        EnterCleanUp(kTubeClrB3);
      }
      break;
    }
    case kTubeTakePath: TakePath(); break;
    default: break;  // idle, failed or ready
  }
}

// ---------------------------------------------------------------- the search

namespace {

// The cost so far of the step from `from` in direction `d`: 1.0 straight or 1.4 diagonal, 2.0 more
// for a turn.
double StepCost(const TubePathNode& from, int32_t d) {
  return from.g + (from.dir >= 0 && from.dir != d ? 2.0 : 0.0) + (AiTubePathfinder::kSteps[d].diagonal ? 1.4 : 1.0);
}

}  // namespace

// The heap order of the frontier: the least search value on top, on a tie the entry a sweep
// meets first (lower node index, then lower direction).
bool AiTubePathfinder::FrontierAfter(const Frontier& a, const Frontier& b) {
  if (a.f != b.f) return a.f > b.f;
  if (a.node != b.node) return a.node > b.node;
  return a.dir > b.dir;
}

bool AiTubePathfinder::NewCell(int32_t x, int32_t z) const {
  return (x == goalX_ && z == goalZ_) || CellNode(x, z) < 0;
}

// A node joins the search: its passable neighbours that are new cells go to the frontier with
// their search values. Without any it is closed by the next sweep.
void AiTubePathfinder::Discover(int32_t node) {
  const TubePathNode n = nodes_[static_cast<size_t>(node)];
  uint8_t count = 0;
  for (int32_t d = 0; d < 8; ++d) {
    const TubeStep& s = kSteps[d];
    const int32_t x = n.x + s.dx, z = n.z + s.dz;
    if (!Passable(x, z) || !NewCell(x, z)) continue;
    ++count;
    // Straight-line distance to the goal plus 1.1 times the cost so far. From start (10, 10) to
    // goal (14, 13), cell (11, 11) gets 3.61 + 1.54 = 5.15 and (11, 10) gets 4.24 + 1.10 = 5.34,
    // so the diagonal step leads.
    const double f = std::hypot(static_cast<double>(x - goalX_), static_cast<double>(z - goalZ_)) + 1.1 * StepCost(n, d);
    frontier_.push_back(Frontier{f, node, d});
    std::push_heap(frontier_.begin(), frontier_.end(), FrontierAfter);
  }
  if (newCells_.size() <= static_cast<size_t>(node)) newCells_.resize(static_cast<size_t>(node) + 1, 0);
  // The number of passable neighbours that no node has taken yet; Join lowers it as cells are
  // taken, and at 0 the node has nothing left to offer.
  newCells_[static_cast<size_t>(node)] = count;
  if (count == 0) closing_.push_back(node);
}

// The sweep's best new cell joins as a node: its cell is no longer new to the nodes around it.
void AiTubePathfinder::Join(Frontier best) {
  // best is a copy, because Discover pushes to frontier_ and could move the entry it came from.
  const TubePathNode from = nodes_[static_cast<size_t>(best.node)];
  const TubeStep& s = kSteps[best.dir];
  const int32_t x = from.x + s.dx, z = from.z + s.dz;
  if (!AddNode(TubePathNode{8, x, z, best.node, best.f, StepCost(from, best.dir), best.dir, 0})) return;
  const int32_t added = static_cast<int32_t>(nodes_.size()) - 1;
  IndexCell(x, z, added);
  open_.push_back(added);
  // Nodes around the new cell counted it when they were discovered, so each loses one; the goal
  // cell stays new and changes no count.
  if (!NewCell(x, z)) {
    for (const TubeStep& t : kSteps) {
      const int32_t m = CellNode(x - t.dx, z - t.dz);
      if (m < 0 || m == added || newCells_[static_cast<size_t>(m)] == 0) continue;
      if (--newCells_[static_cast<size_t>(m)] == 0) closing_.push_back(m);
    }
  }
  Discover(added);
}

// Closings due at this step come first, because the closing of the last open node falls on the
// same step as the sweep's end, and EndSweep drops closed nodes.
void AiTubePathfinder::SearchEvent() {
  const int64_t step = eventStep_;
  // A node is closed by the step that moves the sweep past it.
  while (closePos_ < closeAt_.size() && closeAt_[closePos_].first == step) {
    nodes_[static_cast<size_t>(closeAt_[closePos_].second)].closed = 1;
    closedInSweep_ = true;
    ++closePos_;
  }
  if (step == sweepEnd_) {
    EndSweep(step);
  } else {
    Schedule(step);
  }
}

void AiTubePathfinder::EndSweep(int64_t step) {
  if (closedInSweep_) std::erase_if(open_, [this](int32_t n) { return nodes_[static_cast<size_t>(n)].closed != 0; });
  closedInSweep_ = false;
  // The best new frontier cell joins, and the scan starts again.
  while (!frontier_.empty()) {
    // Several nodes can offer the same cell. Once one of them has joined it the other entries are
    // stale, and they are dropped only when they reach the top.
    const Frontier& top = frontier_.front();
    const TubePathNode& from = nodes_[static_cast<size_t>(top.node)];
    if (NewCell(from.x + kSteps[top.dir].dx, from.z + kSteps[top.dir].dz)) break;
    std::pop_heap(frontier_.begin(), frontier_.end(), FrontierAfter);
    frontier_.pop_back();
  }
  // The joined entry is left on the heap; unless it is the goal, its cell is no longer new and the
  // loop above discards it in a later sweep.
  if (!frontier_.empty()) {
    Join(frontier_.front());
    if (state != kTubeExpand) return;  // the node store is full
  }
  const TubePathNode& last = nodes_.back();
  if (last.x == goalX_ && last.z == goalZ_ && nodes_.size() > 1) {
    // The goal gets a second node on its own cell with the first as parent; this zero-length leg
    // is removed by Clean.
    TubePathNode copy = last;
    copy.parent = static_cast<int32_t>(nodes_.size()) - 1;
    if (AddNode(copy)) Recomp();
    return;
  }
  if (open_.empty()) {
    state = kTubeIdle;  // no path
    return;
  }
  BeginSweep(step);
  Schedule(step);
}

// A sweep over the open nodes, its first neighbour looked at by the step `base`: eight steps a
// node, and the nodes without new neighbours closed by the step that leaves them.
void AiTubePathfinder::BeginSweep(int64_t base) {
  // Base 20 and open nodes 0, 3, 5 give a sweep end of 44, and node 3, of rank 1, closes at 20 + 8
  // * 2 = 36. lower_bound needs open_ ascending, which holds because new nodes have higher indices
  // and erasing keeps the order; sorting closing_ puts closeAt_ in step order for SearchEvent.
  sweepEnd_ = base + 8 * static_cast<int64_t>(open_.size());
  std::sort(closing_.begin(), closing_.end());
  closeAt_.clear();
  closePos_ = 0;
  for (int32_t n : closing_) {
    const auto rank = std::lower_bound(open_.begin(), open_.end(), n) - open_.begin();
    closeAt_.emplace_back(base + 8 * (static_cast<int64_t>(rank) + 1), n);
  }
  closing_.clear();
}

// After the event of `step`: the steps up to the next event only count down.
void AiTubePathfinder::Schedule(int64_t step) {
  eventStep_ = closePos_ < closeAt_.size() ? std::min(closeAt_[closePos_].first, sweepEnd_) : sweepEnd_;
  idleSteps_ = static_cast<int32_t>(eventStep_ - step - 1);
}

void AiTubePathfinder::Recomp() {
  LogPass("Recomp");
  goalNode_ = static_cast<int32_t>(nodes_.size()) - 1;
  current_ = goalNode_;
  state = kTubeFirstPass;
}

// ---------------------------------------------------------------- the straightening passes

int32_t AiTubePathfinder::DirOf(int32_t node, int32_t parent) const {
  // The direction of travel from the parent to the node, judged by signs alone: an offset of (5,
  // 2) gives direction 1, the same as a true diagonal. Two nodes on one cell give -1.
  const TubePathNode& n = nodes_[static_cast<size_t>(node)];
  const TubePathNode& p = nodes_[static_cast<size_t>(parent)];
  const int32_t sx = Sign(n.x - p.x), sz = Sign(n.z - p.z);
  for (int32_t d = 0; d < 8; ++d) {
    if (kSteps[d].dx == sx && kSteps[d].dz == sz) return d;
  }
  return -1;
}

bool AiTubePathfinder::IsLineFree(int32_t x0, int32_t z0, int32_t x1, int32_t z1) const {
  const PathWindow& window = TubePathWindow();
  const int32_t dx = x1 - x0, dz = z1 - z0;
  const int32_t n = King(dx, dz);
  if (n == 0) return window.GetCell(x0, z0) == 2;
  // The cell of step k: on the line for any slope (a straight or diagonal line steps by signs).
  // Where the line runs through a cell corner, a walk from either end rounds to another cell: both
  // must be free, as a route is walked from the goal and from the start alike.
  auto free = [&](int32_t k) {
    // From (0, 0) to (2, 1), step 1 rounds to (1, 1) seen from the start but to (1, 0) seen from
    // the end, since lround rounds halves away from zero.
    const int32_t cx = x0 + static_cast<int32_t>(std::lround(static_cast<double>(dx) * k / n));
    const int32_t cz = z0 + static_cast<int32_t>(std::lround(static_cast<double>(dz) * k / n));
    const int32_t bx = x1 + static_cast<int32_t>(std::lround(static_cast<double>(-dx) * (n - k) / n));
    const int32_t bz = z1 + static_cast<int32_t>(std::lround(static_cast<double>(-dz) * (n - k) / n));
    return window.GetCell(cx, cz) == 2 && ((bx == cx && bz == cz) || window.GetCell(bx, bz) == 2);
  };
  // These probes only reject blocked long lines early; the loop below still tests every cell.
  if (n > 5 && (!free(1) || !free(n - 1) || !free(n / 2))) return false;
  if (n > 11 && (!free(n / 4) || !free(3 * n / 4))) return false;
  for (int32_t k = 0; k <= n; ++k) {
    if (!free(k)) return false;
  }
  return true;
}

void AiTubePathfinder::FirstPass() {
  LogPass("ClR_A");
  TubePathNode& node = nodes_[static_cast<size_t>(current_)];
  const int32_t parent = node.parent;
  if (parent >= 0) {
    const TubePathNode p = nodes_[static_cast<size_t>(parent)];
    const int32_t dx = p.x - node.x, dz = p.z - node.z;
    if (dx != 0 && dz != 0 && std::abs(dx) != std::abs(dz)) {
      // Split into a diagonal and a straight part, either way round.
      const int32_t m = std::min(std::abs(dx), std::abs(dz));
      // For node (0, 0) and parent (5, 2), m is 2 and the corners are (2, 2), diagonal first, and
      // (3, 0), straight first.
      const int32_t corners[2][2] = {{node.x + Sign(dx) * m, node.z + Sign(dz) * m},
                                     {p.x - Sign(dx) * m, p.z - Sign(dz) * m}};
      bool done = false;
      for (const auto& c : corners) {
        if (TubePathWindow().GetCell(c[0], c[1]) != 2 || !IsLineFree(node.x, node.z, c[0], c[1]) ||
            !IsLineFree(c[0], c[1], p.x, p.z)) {
          continue;
        }
        TubePathNode corner = p;
        corner.x = c[0];
        corner.z = c[1];
        corner.parent = parent;
        const int32_t self = current_;
        if (!AddNode(corner)) return;
        nodes_[static_cast<size_t>(self)].parent = static_cast<int32_t>(nodes_.size()) - 1;
        done = true;
        break;
      }
      if (!done) {
        state = kTubeIdle;
        return;
      }
    }
  }
  current_ = nodes_[static_cast<size_t>(current_)].parent;
  if (current_ < 0 || nodes_[static_cast<size_t>(current_)].parent < 0) EnterCleanUp(kTubeClrA);
}

void AiTubePathfinder::Clean() {
  // A bounded walk: a link loop can never hold the search.
  int32_t guard = static_cast<int32_t>(nodes_.size());
  for (int32_t n = goalNode_; n >= 0 && guard-- > 0;) {
    TubePathNode& node = nodes_[static_cast<size_t>(n)];
    if (node.parent < 0) {
      node.dir = -1;
      break;
    }
    const TubePathNode& p = nodes_[static_cast<size_t>(node.parent)];
    // A node on its parent's cell takes over the grandparent and is looked at again, so a whole
    // run of doubles goes; the unlinked nodes stay in the store.
    if (p.x == node.x && p.z == node.z) {
      node.parent = p.parent;
      continue;
    }
    node.dir = DirOf(n, node.parent);
    n = node.parent;
  }
}

bool AiTubePathfinder::MergedLegFree(const TubePathNode& a, const TubePathNode& b, const TubePathNode& c) const {
  if (EightWay(b.x - a.x, b.z - a.z) && EightWay(c.x - b.x, c.z - b.z)) return true;
  return IsLineFree(a.x, a.z, c.x, c.z);
}

void AiTubePathfinder::Merge() {
  int32_t guard = static_cast<int32_t>(nodes_.size());
  for (int32_t n = goalNode_; n >= 0 && guard-- > 0;) {
    TubePathNode& node = nodes_[static_cast<size_t>(n)];
    if (node.parent < 0) break;
    const TubePathNode& p = nodes_[static_cast<size_t>(node.parent)];
    // Directions are compared, so Clean has to set them first. The node keeps its place after a
    // merge to take in further legs: (0, 0), (3, 0), (7, 0) becomes one leg from (0, 0) to (7, 0).
    if (p.parent >= 0 && p.dir == node.dir && MergedLegFree(node, p, nodes_[static_cast<size_t>(p.parent)])) {
      node.parent = p.parent;
      continue;
    }
    n = node.parent;
  }
}

bool AiTubePathfinder::Window(int count) {
  win_[0] = goalNode_;
  // The goal and its next three ancestors, -1 past the start. A chain with fewer than count nodes
  // goes straight to TakePath.
  for (int i = 1; i < 4; ++i) win_[i] = win_[i - 1] < 0 ? -1 : nodes_[static_cast<size_t>(win_[i - 1])].parent;
  if (win_[0] < 0) {
    state = kTubeIdle;
    return false;
  }
  for (int i = 1; i < count; ++i) {
    if (win_[i] < 0) {
      state = kTubeTakePath;
      return false;
    }
  }
  return true;
}

void AiTubePathfinder::EnterCleanUp(int32_t cleanState) {
  // cleanState lasts only for this call: the branches below replace it by the next pass, TakePath
  // or idle. The order is Optim1, Optim2, then rounds of Optim3.
  state = cleanState;
  Clean();
  if (cleanState == kTubeClrA || cleanState == kTubeClrB3) Merge();
  switch (cleanState) {
    case kTubeClrA:
      if (Window(3)) {
        state = kTubeOptim1;
        LogPass("Optim1");
      }
      break;
    case kTubeClrB1:
      if (Window(4)) {
        state = kTubeOptim2;
        LogPass("Optim2");
      }
      break;
    default:
      // Between two and ten rounds of Optim3.
      if (cleanState == kTubeClrB2) optim3Runs_ = 0;
      // optim3Unchanged_ still tells of the round just ended: from round 2 on an unchanged route
      // is taken, and after round 10 a changed one too.
      if (optim3Runs_ >= 10 || (optim3Runs_ >= 2 && optim3Unchanged_)) {
        state = kTubeTakePath;
        break;
      }
      if (Window(4)) {
        ++optim3Runs_;
        optim3Unchanged_ = true;
        state = kTubeOptim3;
        LogPass("Optim3");
      }
      break;
  }
}

void AiTubePathfinder::CutCorner(int32_t a, int32_t b, int32_t c) {
  TubePathNode& na = nodes_[static_cast<size_t>(a)];
  TubePathNode& nb = nodes_[static_cast<size_t>(b)];
  const TubePathNode nc = nodes_[static_cast<size_t>(c)];
  if (na.dir < 0 || nb.dir < 0 || na.dir == nb.dir) return;
  // Directions are numbered in a circle, 45 degrees apart, so 4 means straight on, 3 and 5 a bend
  // of 45 degrees and 0 a reversal. Only sharper bends are cut: directions 2 and 0 give (2 - 0 +
  // 12) % 8 = 6.
  const int32_t turn = (na.dir - nb.dir + 12) % 8;
  if (turn >= 3 && turn <= 5) return;
  const int32_t ax = Sign(na.x - nb.x), az = Sign(na.z - nb.z);
  const int32_t cx = Sign(nc.x - nb.x), cz = Sign(nc.z - nb.z);
  const int32_t n = std::min(King(na.x - nb.x, na.z - nb.z), King(nc.x - nb.x, nc.z - nb.z));
  const bool aEightWay = EightWay(na.x - nb.x, na.z - nb.z), cEightWay = EightWay(nc.x - nb.x, nc.z - nb.z);
  int32_t best = 0;
  // The longest free cut wins. With a (10, 6), b (10, 2) and c (4, 2), n is 4 and i = 4 links (10,
  // 6) to (6, 2) by a diagonal; were that blocked, i = 3 would try (10, 5) to (7, 2).
  for (int32_t i = n; i >= 1; --i) {
    const int32_t bx = nb.x + i * ax, bz = nb.z + i * az, kx = nb.x + i * cx, kz = nb.z + i * cz;
    if (IsLineFree(bx, bz, kx, kz) && (aEightWay || IsLineFree(na.x, na.z, bx, bz)) &&
        (cEightWay || IsLineFree(kx, kz, nc.x, nc.z))) {
      best = i;
      break;
    }
  }
  if (best == 0) return;
  TubePathNode corner = nc;
  corner.x = nb.x + best * cx;
  corner.z = nb.z + best * cz;
  corner.parent = c;
  if (!AddNode(corner)) return;
  const int32_t added = static_cast<int32_t>(nodes_.size()) - 1;
  TubePathNode& mb = nodes_[static_cast<size_t>(b)];  // the store may have moved
  // b slides to the goal end of the cut and the added node takes the start end. When b lands on a,
  // DirOf gives a the direction -1 and Clean later unlinks b.
  mb.x += best * ax;
  mb.z += best * az;
  mb.parent = added;
  nodes_[static_cast<size_t>(added)].dir = DirOf(added, c);
  mb.dir = DirOf(b, added);
  nodes_[static_cast<size_t>(a)].dir = DirOf(a, b);
}

void AiTubePathfinder::ShiftSegment(int32_t a, int32_t b, int32_t c, int32_t d) {
  TubePathNode& na = nodes_[static_cast<size_t>(a)];
  TubePathNode& nb = nodes_[static_cast<size_t>(b)];
  TubePathNode& nc = nodes_[static_cast<size_t>(c)];
  const TubePathNode& nd = nodes_[static_cast<size_t>(d)];
  if (nb.x == nc.x && nb.z == nc.z) return;
  if (na.dir < 0 || nb.dir < 0 || nc.dir < 0) return;
  const int32_t t1 = (na.dir - nb.dir + 12) % 8, t2 = (nb.dir - nc.dir + 12) % 8;
  // As in CutCorner, 4 is straight on and 0 a reversal. What passes these tests is a single bend
  // or two bends to the same side, as in a U; a staircase goes no further.
  if (t1 == 0 || t2 == 0 || (t1 == 4 && t2 == 4)) return;
  if ((t1 < 4 && t2 > 4) || (t1 > 4 && t2 < 4)) return;
  if (kSteps[nb.dir].diagonal && kSteps[na.dir].diagonal != kSteps[nc.dir].diagonal) return;
  const int32_t ax = Sign(na.x - nb.x), az = Sign(na.z - nb.z);
  const int32_t dx = Sign(nd.x - nc.x), dz = Sign(nd.z - nc.z);
  const int32_t n = std::min(King(na.x - nb.x, na.z - nb.z), King(nd.x - nc.x, nd.z - nc.z));
  const bool aEightWay = EightWay(na.x - nb.x, na.z - nb.z), dEightWay = EightWay(nd.x - nc.x, nd.z - nc.z);
  // The farthest free shift wins. With d (0, 6), c (0, 0), b (5, 0) and a (5, 4), i = 4 makes the
  // middle leg run from (0, 4) to (5, 4), and the route shrinks from 15 steps to 7.
  for (int32_t i = n; i >= 1; --i) {
    const int32_t bx = nb.x + i * ax, bz = nb.z + i * az, cx = nc.x + i * dx, cz = nc.z + i * dz;
    if (!IsLineFree(bx, bz, cx, cz) || (!aEightWay && !IsLineFree(na.x, na.z, bx, bz)) ||
        (!dEightWay && !IsLineFree(cx, cz, nd.x, nd.z))) {
      continue;
    }
    nb.x += i * ax;
    nb.z += i * az;
    nc.x += i * dx;
    nc.z += i * dz;
    na.dir = DirOf(a, b);
    nb.dir = DirOf(b, c);
    nc.dir = DirOf(c, d);
    return;
  }
}

bool AiTubePathfinder::SwapLegs(int32_t a, int32_t b, int32_t c, int32_t d) {
  TubePathNode& na = nodes_[static_cast<size_t>(a)];
  TubePathNode& nb = nodes_[static_cast<size_t>(b)];
  TubePathNode& nc = nodes_[static_cast<size_t>(c)];
  const TubePathNode& nd = nodes_[static_cast<size_t>(d)];
  // The legs a-b and c-d must run the same way: once one of them has changed places with b-c they
  // lie end to end, and Merge can make them one.
  if (na.dir < 0 || na.dir != nc.dir) return false;
  if (nb.dir != nd.dir && nd.parent >= 0 && a != goalNode_) return false;
  if ((na.x == nb.x && na.z == nb.z) || (nb.x == nc.x && nb.z == nc.z)) return false;
  // b to c + (a - b): the two legs change places.
  const int32_t bx = nc.x + na.x - nb.x, bz = nc.z + na.z - nb.z;
  // For d (0, 0), c (3, 0), b (3, 2) and a (7, 2), b moves to (7, 0): the route then runs straight
  // to (7, 0) and turns once.
  if (IsLineFree(na.x, na.z, bx, bz) && IsLineFree(bx, bz, nc.x, nc.z)) {
    nb.x = bx;
    nb.z = bz;
  } else {
    // Otherwise c moves, so that b-c changes places with c-d: in the same example c goes to (0,
    // 2).
    const int32_t cx = nd.x + nb.x - nc.x, cz = nd.z + nb.z - nc.z;
    if (!IsLineFree(nb.x, nb.z, cx, cz) || !IsLineFree(cx, cz, nd.x, nd.z)) return false;
    nc.x = cx;
    nc.z = cz;
  }
  na.dir = DirOf(a, b);
  nb.dir = DirOf(b, c);
  nc.dir = DirOf(c, d);
  return true;
}

void AiTubePathfinder::TakePath() {
  LogPass("TakePath");
  path_.clear();
  int32_t guard = static_cast<int32_t>(nodes_.size());
  for (int32_t n = goalNode_; n >= 0; n = nodes_[static_cast<size_t>(n)].parent) {
    if (guard-- <= 0) {
      path_.clear();
      state = kTubeIdle;
      return;
    }
    path_.push_back(n);
  }
  state = kTubeReady;
  LogPass("Ready");
}

std::vector<std::pair<int32_t, int32_t>> AiTubePathfinder::Cells() const {
  std::vector<std::pair<int32_t, int32_t>> cells;
  if (state != kTubeReady) return cells;
  cells.reserve(path_.size());
  // path_ runs from goal to start, so it is read backwards; the result holds the nodes of the
  // route, not the cells between them.
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    const TubePathNode& n = nodes_[static_cast<size_t>(*it)];
    cells.emplace_back(n.x, n.z);
  }
  return cells;
}

std::unique_ptr<TubePathfinder> MakeAiTubePathfinder() { return std::make_unique<AiTubePathfinder>(); }

}  // namespace kvz
