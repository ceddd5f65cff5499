// The economic AI's tube-route pathfinder: a step-wise best-first search over cells with eight
// neighbours and a turn penalty, then passes that straighten the route into few long straight or
// diagonal segments. The economy makes one per search (MakeAiTubePathfinder, through the
// computer players' seam), sets its route, steps it until it is ready (11) or failed (0) and takes the route.
//
// The passability window (512 x 512 cells around the start of the search that filled it) is
// program-wide: a cached site search fills it once and every tube test of that search reuses it
// (PathWindowReuse).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "economy/eai_services.h"

namespace kvz {

class Grid;

// ---------------------------------------------------------------- the passability window

constexpr int32_t kPathWindowSize = 512;
constexpr int32_t kPathWindowHalf = 256;
constexpr int32_t kPathCellBound = 8192;  // a cell with x or z 0 or >= this is never passable

// The window's fill mode, shared with the site search: idle refills at every search start; while
// a cached site search runs, the first search fills and the later ones reuse its window.
enum class PathWindowMode : int32_t { kIdle = 0, kSiteSearch = 1, kSiteSearchFilled = 2 };

struct PathWindow {
  int32_t originX = 0;  // the cell at row and column 256
  int32_t originZ = 0;
  PathWindowMode mode = PathWindowMode::kIdle;
  uint8_t cells[kPathWindowSize * kPathWindowSize] = {};  // row (dz + 256), column (dx + 256); bit 0 blocked

  // Fills offsets -255..255 around (x, z) from the grid: blocked without a tile, on deep water or
  // steep land, or under an entity other than railway tubes and tube centres. Null grid: all
  // blocked.
  void Fill(const Grid* grid, int32_t x, int32_t z);
  // 2 free, 3 blocked or outside offsets 1..511 of the window.
  int GetCell(int32_t x, int32_t z) const {
    const int32_t col = x - originX + kPathWindowHalf;
    const int32_t row = z - originZ + kPathWindowHalf;
    if (col < 1 || col > kPathWindowSize - 1 || row < 1 || row > kPathWindowSize - 1) return 3;
    return 2 | (cells[row * kPathWindowSize + col] & 1);
  }
};

// The program's one window.
PathWindow& TubePathWindow();

// Scope of a cached site search: the window is filled by the first tube search inside it and
// reused by the later ones; at its end the mode is idle again.
class PathWindowReuse {
 public:
  PathWindowReuse() { TubePathWindow().mode = PathWindowMode::kSiteSearch; }
  ~PathWindowReuse() { TubePathWindow().mode = PathWindowMode::kIdle; }
  PathWindowReuse(const PathWindowReuse&) = delete;
  PathWindowReuse& operator=(const PathWindowReuse&) = delete;
};

// ---------------------------------------------------------------- the pathfinder

// The states of the search.
enum TubePathState : int32_t {
  kTubeIdle = 0,
  kTubeExpand = 1,
  kTubeFirstPass = 2,
  kTubeOptim1 = 3,
  kTubeOptim2 = 4,
  kTubeOptim3 = 5,
  kTubeClrA = 6,
  kTubeClrB1 = 7,
  kTubeClrB2 = 8,
  kTubeClrB3 = 9,
  kTubeTakePath = 10,
  kTubeReady = 11,
};

constexpr int32_t kTubeNodeCapacity = 100000;

struct TubePathNode {
  int32_t level = 8;
  int32_t x = 0;
  int32_t z = 0;
  int32_t parent = -1;
  double f = -1.0;
  double g = 0.0;
  int32_t dir = -1;
  uint8_t closed = 0;
};

struct TubeStep {
  int32_t dx;
  int32_t dz;
  int32_t diagonal;
};

class AiTubePathfinder final : public TubePathfinder {
 public:
  AiTubePathfinder();

  void Reset() override;
  void SetRouteFromEntity(Entity* entity, int32_t goalX, int32_t goalY) override;
  void SetRoute(int32_t startX, int32_t startY, int32_t goalX, int32_t goalY) override;
  // One unit of work of the current state. The search (state 1) is worked out a sweep at a time
  // (see below); the steps in between change nothing that can be seen and only count down.
  void Step() override {
    if (idleSteps_ > 0 && state == kTubeExpand) {
      --idleSteps_;
      return;
    }
    Work();
  }
  // The corner cells of a ready route, start first.
  std::vector<std::pair<int32_t, int32_t>> Cells() const override;

  // Start and goal in cells (the economy's calls give grid units); fills the window (unless a
  // site search reuses it) and begins the search.
  void Start(int32_t startX, int32_t startZ, int32_t goalX, int32_t goalZ);

  // The result: node indices from the goal back to the start.
  const std::vector<int32_t>& Path() const { return path_; }
  const std::vector<TubePathNode>& Nodes() const { return nodes_; }
  // Whether a cell is passable for the search: within the bounds and free in the window, or
  // inside one of the four areas.
  bool Passable(int32_t x, int32_t z) const;
  bool IsLineFree(int32_t x0, int32_t z0, int32_t x1, int32_t z1) const;
  // Whether the leg from a to c is free, where a's leg to b and b's to c run in one direction.
  bool MergedLegFree(const TubePathNode& a, const TubePathNode& b, const TubePathNode& c) const;
  // The node store's size; a search needing more nodes fails (state 0) with a log line.
  void SetNodeCapacity(int32_t capacity) { capacity_ = capacity; }

  static const TubeStep kSteps[8];

 private:
  // A neighbour of an open node that was a new cell when the node joined, with its search value.
  struct Frontier {
    double f;
    int32_t node;
    int32_t dir;
  };

  static bool FrontierAfter(const Frontier& a, const Frontier& b);
  bool InArea(int32_t x, int32_t z) const;
  bool AddNode(const TubePathNode& node);
  void Work();
  void Recomp();
  bool NewCell(int32_t x, int32_t z) const;
  void Discover(int32_t node);
  void Join(Frontier best);
  void SearchEvent();
  void EndSweep(int64_t step);
  void BeginSweep(int64_t base);
  void Schedule(int64_t step);
  void FirstPass();
  void Clean();
  void Merge();
  void EnterCleanUp(int32_t cleanState);
  bool Window(int count);
  void CutCorner(int32_t a, int32_t b, int32_t c);
  void ShiftSegment(int32_t a, int32_t b, int32_t c, int32_t d);
  bool SwapLegs(int32_t a, int32_t b, int32_t c, int32_t d);
  void TakePath();
  int32_t DirOf(int32_t node, int32_t parent) const;
  int32_t CellNode(int32_t x, int32_t z) const;
  void IndexCell(int32_t x, int32_t z, int32_t node);

  std::vector<TubePathNode> nodes_;
  std::vector<int32_t> path_;
  int32_t capacity_ = kTubeNodeCapacity;
  int32_t startX_ = 0, startZ_ = 0, goalX_ = 0, goalZ_ = 0;
  int32_t current_ = 0;
  int32_t goalNode_ = -1;
  // The search. A sweep visits the open nodes in index order, eight steps each (one neighbour a
  // step; the step that moves on to the next node also looks at its first neighbour), closes a
  // node that found no new cell and, at its end, adds the best new cell it saw (least search
  // value, the first seen on a tie). So the sweep's outcome is known when it begins: the best
  // entry of the frontier heap whose cell is still new, and the nodes whose neighbours are all
  // taken. Only these events are worked at their steps; the steps between them count down.
  std::vector<Frontier> frontier_;  // heap, least (f, node, dir) first; taken cells dropped lazily
  std::vector<uint8_t> newCells_;   // per node: its neighbours still new
  std::vector<int32_t> open_;       // the open nodes in index order
  std::vector<int32_t> closing_;    // open nodes without new neighbours, closed by the next sweep
  std::vector<std::pair<int64_t, int32_t>> closeAt_;  // this sweep's closings: step, node
  size_t closePos_ = 0;
  bool closedInSweep_ = false;
  int64_t sweepEnd_ = 0;   // the step that ends the sweep
  int64_t eventStep_ = 0;  // the step of the next event
  int32_t idleSteps_ = 0;  // steps before it
  int32_t win_[4] = {-1, -1, -1, -1};
  int32_t optim3Runs_ = 0;
  bool optim3Unchanged_ = true;
  // Cell -> node of the expansion: a table over the window, a map for cells outside it (only
  // cells of the areas can lie there).
  std::vector<int32_t> cellIndex_;
  int32_t indexOriginX_ = 0, indexOriginZ_ = 0;
  std::unordered_map<int64_t, int32_t> farIndex_;
};

// The economy's maker of pathfinders (the computer players' MakeTubePathfinder).
std::unique_ptr<TubePathfinder> MakeAiTubePathfinder();

}  // namespace kvz
