// Tube routing: straight and diagonal segments become runs of the built graph (cut at the
// buildings in the way and at every run they cross or touch), and a computer player's new
// building is joined along its plan or by the grid pathfinder.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log_manager.h"
#include "buildings/building_base.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "world/building_placement.h"

namespace kvz {

namespace {

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }
// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2. A plain cast would round towards
// zero and treat the two directions differently.
int32_t Nearest(float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); }

// Calls of RouteSegment inside one another: far more than any hand-drawn or pathfinder segment
// needs; a deeper nesting is cut with a log line rather than exhausting the stack.
constexpr int kMaxRouteDepth = 256;
// Counts the nesting on the running thread, raised and lowered by the guard in RouteSegment.
thread_local int routeDepth = 0;

int32_t CentreCellX(const Entity* e) { return TubesNet::CellOf(e->state->position[0]); }
int32_t CentreCellY(const Entity* e) { return TubesNet::CellOf(e->state->position[2]); }

bool IsPlanTarget(const TubeNode* n) {
  // The first test takes pieces whose link flag ApplyTubeCreateParams set, the second the building
  // that such a network grows from, which may have no piece yet.
  return (n->tubePiece != nullptr && n->tubePiece->state->tubesLink != 0) ||
         (n->building != nullptr && n->building->TypeCode() == kTypeHQEconomyMode);
}

}  // namespace

int32_t GetBuildingPlacementKind(int32_t typeCode) {
  // The kind goes to the placement check in IsCellFree, and FindAIPath gives buildings of kind 5
  // two search areas instead of one.
  switch (typeCode) {
    case 48: return 2;
    case 49: return 3;
    case 61: return 4;
    case 53:
    case 60:
    case 65: return 5;
    default: return 1;
  }
}

bool TubesNet::IsCellFree(int32_t x, int32_t y) {
  uint8_t mask = 0;
  const uint8_t flat = CheckBuildingPlacement(&mask, player_, 2 * x, 2 * y, 1, 1,
                                              GetBuildingPlacementKind(kTypeTubeCenter), 0, false, 0, nullptr);
  if (mask != 0 && flat != 0) return true;
  // A cell that fails the placement check still counts as free on a building of the net, since
  // tubes may run up to and through those. Free here therefore does not mean empty.
  for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
    if (r->Holds(x, y)) return true;
  }
  return false;
}

bool TubesNet::IsLineFree(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlayerRecord*) {
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  // The longer side sets the number of steps and both coordinates move together, so the line must
  // be straight or exactly diagonal: (0,0)-(4,2) would test cells up to (4,4). Both ends are
  // tested, and a line without length tests its one cell.
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  for (int32_t i = 0; i <= steps; ++i) {
    if (!IsCellFree(x0 + Sign(dx) * i, y0 + Sign(dy) * i)) return false;
  }
  return true;
}

// Gives the share of the steps that needs new tube, from 0 to 1. Take a rectangle with x 4..7,
// with 5 and 6 inside it, and a level line through its middle from x 2 to 9: the steps onto 3, 4,
// 8 and 9 are paid, giving 4/7.
float TubesNet::RateSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (rects == nullptr) return 1.0f;
  for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
    if (r->Holds(x0, y0) && r->Holds(x1, y1)) return 0.0f;
  }
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) return 1.0f;
  enum Where { kNone, kInside, kBorder };
  // Where rectangles overlap, the first in the list decides.
  auto classify = [&](int32_t x, int32_t y, const TubeBuildingRect*& which) {
    for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
      if (r->Holds(x, y)) {
        which = r;
        return r->Inside(x, y) ? kInside : kBorder;
      }
    }
    which = nullptr;
    return kNone;
  };
  const TubeBuildingRect* prevRect = nullptr;
  Where prev = classify(x0, y0, prevRect);
  int32_t paid = 0;
  for (int32_t i = 1; i <= steps; ++i) {
    const TubeBuildingRect* rect = nullptr;
    const Where here = classify(x0 + Sign(dx) * i, y0 + Sign(dy) * i, rect);
    // The previous cell on the border of the same rectangle: the step runs along the ring.
    bool alongRing = false;
    if (here == kBorder && rect != nullptr) {
      const int32_t px = x0 + Sign(dx) * (i - 1);
      const int32_t py = y0 + Sign(dy) * (i - 1);
      alongRing = rect->OnBorder(px, py) && !rect->Inside(px, py);
    }
    // Stepping onto the border from outside is paid, as that cell needs a piece; coming out to it
    // from the inside, or moving along the ring, is not.
    const bool free = here == kInside || alongRing || (here == kBorder && prev == kInside);
    if (!free) ++paid;
    prev = here;
    prevRect = rect;
  }
  return static_cast<float>(paid) / static_cast<float>(steps);
}

// Cuts the leg at the first obstacle it finds, routes the part before it by a nested call and goes
// on with the rest, until a part meets nothing and becomes a run. startRect and endRect name the
// rectangles the ends already touch, which must not cut it again. This changes the graph alone;
// pieces follow with CreateRealTubes.
void TubesNet::RouteSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TubeBuildingRect* startRect,
                            const TubeBuildingRect* endRect) {
  if (routeDepth >= kMaxRouteDepth) {
    LogEai(" RouteSegment: segment (%d, %d)-(%d, %d) nests too deep, left out\n", x0, y0, x1, y1);
    return;
  }
  struct DepthGuard {
    // As a guard object it lowers the count on every return below, including those in the middle
    // of the loop.
    DepthGuard() { ++routeDepth; }
    ~DepthGuard() { --routeDepth; }
  } guard;
  TubeGraph& g = BuiltGraph();
  for (;;) {
    int32_t dx = x1 - x0;
    int32_t dy = y1 - y0;
    // 1. The leg logged; the route ends where the leg has no length.
    LogGeneral("BCP:x0=%u y0=%u x1=%u y1=%u B0=%c B1=%c dxa=%d dya=%d \n", static_cast<unsigned>(x0),
               static_cast<unsigned>(y0), static_cast<unsigned>(x1), static_cast<unsigned>(y1),
               startRect ? '1' : '0', endRect ? '1' : '0', dx, dy);
    if (dx == 0 && dy == 0) return;

    // 2. Buildings in the way.
    for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
      if (r == startRect || r == endRect) continue;
      // A building may own several rectangles; once an end touches one of them, none of the others
      // may cut the leg.
      if (startRect != nullptr && r->building == startRect->building) continue;
      if (endRect != nullptr && r->building == endRect->building) continue;
      // The part of the leg inside the rectangle, as fractions of its length. For (0,3)-(10,3)
      // against x 4..7 and y 2..5, tEnter is 0.4 and tExit 0.7, which are the cells 4 and 7 on the
      // ring.
      float tEnter = -1e30f;
      float tExit = 1e30f;
      bool miss = false;
      const int32_t lo[2] = {r->x0, r->y0};
      const int32_t hi[2] = {r->x1, r->y1};
      const int32_t origin[2] = {x0, y0};
      const int32_t delta[2] = {dx, dy};
      for (int axis = 0; axis < 2 && !miss; ++axis) {
        if (delta[axis] == 0) {
          // The leg does not move on this axis, so it either lies within the band all along or
          // misses; dividing by the zero step must be avoided.
          if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) miss = true;
          continue;
        }
        float a = static_cast<float>(lo[axis] - origin[axis]) / static_cast<float>(delta[axis]);
        float b = static_cast<float>(hi[axis] - origin[axis]) / static_cast<float>(delta[axis]);
        // A leg running towards smaller coordinates meets the high side first.
        if (a > b) std::swap(a, b);
        tEnter = std::max(tEnter, a);
        tExit = std::min(tExit, b);
      }
      if (miss || tEnter > tExit || tExit < 0.0f || tEnter > 1.0f) continue;
      // The whole leg lies within the rectangle, so no tube is needed.
      if (tEnter < 0.0f && tExit > 1.0f) return;
      if (tEnter >= 0.0f) {
        const int32_t ex = x0 + Nearest(static_cast<float>(dx) * tEnter);
        const int32_t ey = y0 + Nearest(static_cast<float>(dy) * tEnter);
        // The rectangle is passed as the end of the near part, and below as the start of the far
        // part, so that neither is cut by it again. In the example the parts are (0,3)-(4,3) and
        // (7,3)-(10,3), and the building bridges the gap.
        RouteSegment(x0, y0, ex, ey, startRect, r);
        ConnectToBuilding(ex, ey, r);
      }
      // The leg ends inside this building, so there is no far part.
      if (tExit > 1.0f) return;
      const int32_t xx = x0 + Nearest(static_cast<float>(dx) * tExit);
      const int32_t xy = y0 + Nearest(static_cast<float>(dy) * tExit);
      RouteSegment(xx, xy, x1, y1, r, endRect);
      ConnectToBuilding(xx, xy, r);
      return;
    }

    // 3. Eight directions only.
    const int32_t adx = std::abs(dx);
    const int32_t ady = std::abs(dy);
    if (adx != 0 && ady != 0 && adx != ady) {
      LogGeneral("REPAIR:adxa=%d , adya=%d\n", adx, ady);
      if (ady < adx) {
        // The diagonal comes first, over the shorter side, and the straight rest after it:
        // (0,0)-(7,3) becomes (0,0)-(3,3) and then (3,3)-(7,3).
        const int32_t mx = x0 + Sign(dx) * ady;
        RouteSegment(x0, y0, mx, y1, nullptr, nullptr);
        x0 = mx;
        y0 = y1;
      } else {
        const int32_t my = y0 + Sign(dy) * adx;
        RouteSegment(x0, y0, x1, my, nullptr, nullptr);
        x0 = x1;
        y0 = my;
      }
      // The corner belongs to no known rectangle, so the rest starts again at step 2 with all
      // buildings in play.
      startRect = nullptr;
      endRect = nullptr;
      continue;
    }

    // 4. Crossing runs.
    bool restarted = false;
    bool ended = false;
    // Cuts a run in two at a cell and puts a node between the halves. If SplitAtPoint refuses the
    // cell, nothing has changed.
    auto joinAt = [&](TubePath* path, int32_t cx, int32_t cy) {
      if (!path->SplitAtPoint(cx, cy)) return;
      TubeNode* node = g.FindOrMakeNode(cx, cy);
      TubePath* second = path->next;
      // The second half must take the old end before path->to is overwritten, or the far node
      // would be lost.
      second->to = path->to;
      second->from = node;
      path->to = node;
      // Links the halves of a run, so that a later cut can find the part that holds its cell.
      second->splitNext = path->splitNext;
      path->splitNext = second;
      if (!path->points.empty()) node->tubePiece = path->points.back().tubePiece;
      // Makes CreateRealTubes ask for a node piece here, since the cell now has more directions
      // than a run cell.
      node->pending = 1;
    };
    for (TubePath* p = g.paths; p != nullptr; p = p->next) {
      // Building links have no cells to cross.
      if (p->points.empty() || p->from == nullptr || p->to == nullptr) continue;
      const int32_t px = p->from->x;
      const int32_t py = p->from->y;
      const int32_t ex = p->to->x - px;
      const int32_t ey = p->to->y - py;
      if (ex == 0 && ey == 0) continue;
      // Zero when the two lines are parallel. Otherwise u/den is the place of the crossing along
      // the leg and s/den along the run, and both must lie in 0..1. Comparing u and s with den
      // keeps this in whole numbers; the test turns round when den is negative.
      const int64_t den = static_cast<int64_t>(ey) * dx - static_cast<int64_t>(ex) * dy;
      const int64_t s = static_cast<int64_t>(dy) * (px - x0) - static_cast<int64_t>(py - y0) * dx;
      if (den != 0) {
        const int64_t u = static_cast<int64_t>(px - x0) * ey - static_cast<int64_t>(py - y0) * ex;
        auto between = [den](int64_t v) { return den > 0 ? (v >= 0 && v <= den) : (v <= 0 && v >= den); };
        if (!between(s) || !between(u)) continue;
        // Twice the coordinates, because two diagonals can cross between cells. (0,0)-(3,3) and a
        // run from (0,3) to (3,0) meet at (1.5,1.5), kept as 3 and 3: cell 1 with a half left over
        // on each axis.
        const int64_t X2 = 2 * u * dx / den + 2 * static_cast<int64_t>(x0);
        const int64_t Y2 = 2 * u * dy / den + 2 * static_cast<int64_t>(y0);
        int32_t cx = static_cast<int32_t>(X2 >> 1);
        const int32_t cy = static_cast<int32_t>(Y2 >> 1);
        int32_t rx = static_cast<int32_t>(X2 & 1);
        const int32_t ry = static_cast<int32_t>(Y2 & 1);
        // On a run where x and y move in opposite ways, the rounded-down cell is beside the run.
        // Moving one to the right puts it on: (1,1) becomes (2,1) in the example, with rx now -1.
        if ((ex > 0 && ey < 0) || (ex < 0 && ey > 0)) {
          cx += rx;
          rx = -rx;
        }
        const bool pathEnd = (cx == p->from->x && cy == p->from->y) || (cx == p->to->x && cy == p->to->y);
        if (!pathEnd) joinAt(p, cx, cy);
        // The crossing is an end of the leg itself, so there is nothing to cut off. Restarting
        // here would repeat the same leg without end; the node is picked up when the run is made.
        if ((cx == x0 && cy == y0) || (cx == x1 && cy == y1)) continue;
        if (rx == 0 && ry == 0) {
          RouteSegment(x0, y0, cx, cy, nullptr, nullptr);
          x0 = cx;
          y0 = cy;
        } else {
          // A crossing between cells is bridged by two one-cell links from the run's cell. In the
          // example they are (2,1)-(1,1) and (2,1)-(2,2); the leg then arrives at (1,1) and goes
          // on from (2,2).
          RouteSegment(cx, cy, cx + rx, cy, nullptr, nullptr);
          RouteSegment(cx, cy, cx, cy + ry, nullptr, nullptr);
          // ry is never negative, so a leg moving down in y meets the row cy + ry first, and any
          // other the row cy.
          if (dy < 0) {
            RouteSegment(x0, y0, cx, cy + ry, nullptr, nullptr);
            x0 = cx + rx;
            y0 = cy;
          } else {
            RouteSegment(x0, y0, cx + rx, cy, nullptr, nullptr);
            x0 = cx;
            y0 = cy + ry;
          }
        }
        startRect = nullptr;
        endRect = nullptr;
        restarted = true;
        break;
      }
      // With parallel lines, s is zero just when they are the same line.
      if (s != 0) continue;  // parallel on another line
      // On the same line: t along the segment, u along the path, from the axis each moves on.
      auto tOf = [&](int32_t cx, int32_t cy) {
        return dx != 0 ? static_cast<float>(cx - x0) / static_cast<float>(dx)
                       : static_cast<float>(cy - y0) / static_cast<float>(dy);
      };
      auto uOf = [&](int32_t cx, int32_t cy) {
        return ex != 0 ? static_cast<float>(cx - px) / static_cast<float>(ex)
                       : static_cast<float>(cy - py) / static_cast<float>(ey);
      };
      float tA = tOf(p->from->x, p->from->y);
      float tB = tOf(p->to->x, p->to->y);
      if (tA > tB) std::swap(tA, tB);
      float uA = uOf(x0, y0);
      float uB = uOf(x1, y1);
      if (uA > uB) std::swap(uA, uB);
      TubePath* first = p;
      for (float uv : {uA, uB}) {
        // An end of the leg strictly within the run needs a node there; at an end of the run there
        // is one already.
        if (uv > 0.0f && uv < 1.0f) {
          const int32_t cx = px + Nearest(static_cast<float>(ex) * uv);
          const int32_t cy = py + Nearest(static_cast<float>(ey) * uv);
          // The first cut may have moved the second cell into the other half, so the parts are
          // tried in turn until one accepts it.
          for (TubePath* c = first; c != nullptr; c = c->splitNext) {
            if (c->SplitAtPoint(cx, cy)) {
              c->next->to = c->to;  // SplitAtPoint copied the record
              TubePath* second = c->next;
              TubeNode* node = g.FindOrMakeNode(cx, cy);
              second->from = node;
              c->to = node;
              second->splitNext = c->splitNext;
              c->splitNext = second;
              node->tubePiece = c->points.back().tubePiece;
              node->pending = 1;
              break;
            }
          }
        }
      }
      // What the run already covers is not laid again. For a leg from 0 to 10 and a run from 3 to
      // 6, tA is 0.3 and tB 0.6, so 0-3 and 6-10 are routed. With a run from 6 to 14 just 0-6
      // remains, and the run has been cut at 10.
      const bool splitA = tA > 0.0f && tA < 1.0f;
      const bool splitB = tB > 0.0f && tB < 1.0f;
      if (splitA) {
        RouteSegment(x0, y0, x0 + Nearest(static_cast<float>(dx) * tA), y0 + Nearest(static_cast<float>(dy) * tA),
                     nullptr, nullptr);
      }
      if (splitB) {
        RouteSegment(x0 + Nearest(static_cast<float>(dx) * tB), y0 + Nearest(static_cast<float>(dy) * tB), x1, y1,
                     nullptr, nullptr);
      }
      if (splitA || splitB) {
        ended = true;
        break;
      }
      // Whatever is left beyond this test lies outside the leg or touches its end, and the search
      // goes on with the next run.
      if (tA <= 0.0f && tB >= 1.0f) {
        ended = true;  // the run covers the whole segment
        break;
      }
    }
    if (ended) return;
    // The list of runs has changed, so the shortened leg is tested against all of them again.
    if (restarted) continue;

    // 5. No run crossed: one new run from the end cell to the start cell.
    TubeNode* endNode = g.FindOrMakeNode(x1, y1);
    TubeNode* startNode = g.FindOrMakeNode(x0, y0);
    endNode->pending = 1;
    startNode->pending = 1;
    const int32_t steps = std::max(adx, ady);
    std::vector<TubePoint> points;
    points.reserve(static_cast<size_t>(steps) + 1);
    // Both ends are included, so three steps give four points. The order from end to start matches
    // the nodes passed to MakePath, and NodeMask relies on it to read the directions.
    for (int32_t i = 0; i <= steps; ++i) points.push_back({nullptr, x1 - Sign(dx) * i, y1 - Sign(dy) * i});
    g.MakePath(endNode, startNode, std::move(points));
    return;
  }
}

void TubesNet::TakePath(const std::vector<std::pair<int32_t, int32_t>>& cells) {
  LogEai(" TakePath (Tubes Net)\n");
  // Every pair of neighbouring cells is one leg, so fewer than two cells do nothing. The caller
  // must run CreateRealTubes afterwards to get the pieces.
  for (size_t i = 1; i < cells.size(); ++i) {
    RouteSegment(cells[i - 1].first, cells[i - 1].second, cells[i].first, cells[i].second, nullptr, nullptr);
  }
}

void TubesNet::TakePathFromPlans(TubeNode* node) {
  LogEai(" TakePathFromPlans (Tubes Net)\n");
  if (node == nullptr || node->distance == 0) return;
  // The chain of predecessors must reach the start.
  size_t guard = 0;
  // Checked in full before anything is routed: an unreached node, a broken chain or a loop leaves
  // the graph as it was, not half changed.
  for (TubeNode* n = node; n->distance != 0; n = n->predecessor) {
    if (n->predecessor == nullptr || n->distance == -1 || ++guard > 1000000) return;
  }
  TubeNode* p = node;
  while (p->distance != 0) {
    TubeNode* r = p->predecessor;
    auto sameWay = [&](const TubeNode* a, const TubeNode* b) {
      return Sign(b->x - a->x) == Sign(r->x - p->x) && Sign(b->y - a->y) == Sign(r->y - p->y);
    };
    // Joins steps that go the same way into one leg. For (8,0), (5,0), (2,0), (2,-3) the legs are
    // (8,0)-(2,0) and (2,0)-(2,-3). Nodes on the same cell have no direction and are passed over,
    // or they would break the leg.
    while (r->distance != 0 && r->predecessor != nullptr) {
      TubeNode* q = r->predecessor;
      const bool sameCell = q->x == r->x && q->y == r->y;
      if (!sameCell && !sameWay(r, q)) break;
      r = q;
    }
    RouteSegment(p->x, p->y, r->x, r->y, nullptr, nullptr);
    p = r;
  }
}

// Shortest distances in rounds: all open nodes at the smallest distance settle together and then
// offer their neighbours a way through them. The caller must have filled in the costs, as
// ConnectViaPlans does. A node left at -1 cannot be reached.
void TubesNet::ComputePlanDistances(TubeGraph* graph, TubeNode* start) {
  if (graph == nullptr || start == nullptr) return;
  for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
    n->distance = -1;
    n->settled = 0;
    n->predecessor = nullptr;
  }
  start->distance = 0;
  for (;;) {
    int32_t smallest = -1;
    for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
      if (!n->settled && n->distance >= 0 && (smallest < 0 || n->distance < smallest)) smallest = n->distance;
    }
    if (smallest < 0) return;
    for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
      if (!n->settled && n->distance == smallest) n->settled = 2;  // settled in this round
    }
    for (TubePath* p = graph->paths; p != nullptr; p = p->next) {
      for (int side = 0; side < 2; ++side) {
        TubeNode* a = side == 0 ? p->from : p->to;
        TubeNode* b = side == 0 ? p->to : p->from;
        if (a == nullptr || b == nullptr || a->settled != 2 || b->settled) continue;
        // A target is reached but never passed, so no route runs through one target to a farther
        // one.
        if (IsPlanTarget(a)) continue;
        // At equal length the predecessor found first stays.
        if (b->distance == -1 || b->distance > a->distance + p->cost) {
          b->distance = a->distance + p->cost;
          b->predecessor = a;
        }
      }
    }
    // Takes this round's mark off, so that the next round spreads from its own nodes alone.
    for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
      if (n->settled == 2) n->settled = 1;
    }
  }
}

bool TubesNet::ConnectViaPlans(int32_t x, int32_t y, PlayerRecord* player) {
  if (planned == nullptr) return false;
  bool found = false;
  for (TubeGraph* g = planned; g != nullptr && !found; g = g->next) {
    if (g->FindNode(x, y) != nullptr) found = true;
  }
  if (!found) {
    // The cell may lie in the middle of a planned path; cutting the path there gives the search a
    // node to start from.
    for (TubeGraph* g = planned; g != nullptr && !found; g = g->next) found = g->SplitPathsAt(x, y);
  }
  if (!found) return false;
  TubeGraph* graph = planned;
  TubeNode* start = nullptr;
  for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
    n->predecessor = nullptr;
    n->equalLink = nullptr;
    n->settled = 0;
    n->distance = -1;
    if (n->x == x && n->y == y) start = n;
  }
  for (TubePath* p = graph->paths; p != nullptr; p = p->next) {
    if (p->from == nullptr || p->to == nullptr) continue;
    const int32_t adx = std::abs(p->to->x - p->from->x);
    const int32_t ady = std::abs(p->to->y - p->from->y);
    // A diagonal costs 1.4 per step, cut to a whole number: 4 steps cost 5. The floor of 1 below
    // keeps a path between two nodes on one cell from being free.
    const int32_t cost = (adx == 0 || ady == 0) ? adx + ady : static_cast<int32_t>(static_cast<float>(std::max(adx, ady)) * 1.4f);
    p->cost = std::max(cost, 1);
  }
  if (start == nullptr) return false;
  ComputePlanDistances(graph, start);
  TubeNode* target = nullptr;
  for (TubeNode* n = graph->nodes; n != nullptr; n = n->next) {
    if (n->distance < 0 || !IsPlanTarget(n)) continue;
    if (target == nullptr || n->distance < target->distance) target = n;
  }
  if (target == nullptr) return false;
  TubeNode* kept = target;
  if (built != nullptr) {
    TubeNode* n = target;
    // Walks from the target towards the start over nodes the built runs already reach and keeps
    // the last of them. For target, A, B, start with target and A built, A is kept and the route
    // covers A, B and the start.
    while (n->distance != 0 && built->HasPathPoint(n->x, n->y)) {
      kept = n;
      if (n->predecessor == nullptr) return false;
      n = n->predecessor;
    }
    if (n->distance == 0) kept = n;
  }
  TakePathFromPlans(kept);
  CreateRealTubes(player, 1);
  return true;
}

bool TubesNet::FindNearestConn(int32_t x, int32_t y, int32_t& outX, int32_t& outY, Entity*& outEntity,
                               TubeGraph* chain) {
  LogEai(" FindNearestConn - 1 (Tubes Net)\n");
  // FindAIPath may pass a null plan. The search then runs over the built graphs, and
  // ConnectViaPlans, which needs a plan, returns false afterwards.
  if (chain == nullptr) chain = built;
  const TubeNode* bestNode = nullptr;
  int32_t nodeDistance = 0;
  const TubePoint* bestPoint = nullptr;
  int32_t pointDistance = 0;
  for (TubeGraph* g = chain; g != nullptr; g = g->next) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      if (!n->connected) continue;
      const int32_t d = DistanceSq(x, y, n->x, n->y);
      if (bestNode == nullptr || d < nodeDistance) {
        bestNode = n;
        nodeDistance = d;
      }
    }
    for (TubePath* p = g->paths; p != nullptr; p = p->next) {
      if (p->from == nullptr || !p->from->connected) continue;
      for (const TubePoint& pt : p->points) {
        const int32_t d = DistanceSq(x, y, pt.x, pt.y);
        if (bestPoint == nullptr || d < pointDistance) {
          bestPoint = &pt;
          pointDistance = d;
        }
      }
    }
  }
  if (bestNode == nullptr && bestPoint == nullptr) return false;
  // A tie goes to the node: the end point of a run has the same cell as its node, and the node
  // names the building instead of the tube piece.
  if (bestNode == nullptr || (bestPoint != nullptr && pointDistance < nodeDistance)) {
    // Results are in grid cells, two to a tube cell, so FindAIPath halves them again. The entity
    // may be null.
    outX = bestPoint->x * 2;
    outY = bestPoint->y * 2;
    outEntity = bestPoint->tubePiece;
    return true;
  }
  outX = bestNode->x * 2;
  outY = bestNode->y * 2;
  outEntity = bestNode->building;
  return true;
}

bool TubesNet::FindNearestConn(Entity* building, int32_t& outX, int32_t& outY, Entity*& outEntity) {
  LogEai(" FindNearestConn - 2 (Tubes Net)\n");
  if (building == nullptr) return false;
  return FindNearestConn(CentreCellX(building), CentreCellY(building), outX, outY, outEntity, built);
}

bool TubesNet::FindAIPath(Entity* building, PlayerRecord* player) {
  if (building == nullptr) return false;
  const int32_t cx = CentreCellX(building);
  const int32_t cy = CentreCellY(building);
  // 1. Joined already.
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      if (n->connected && n->x == cx && n->y == cy) return true;
    }
    for (TubePath* p = g->paths; p != nullptr; p = p->next) {
      if (p->from == nullptr || !p->from->connected) continue;
      for (const TubePoint& pt : p->points) {
        if (pt.x == cx && pt.y == cy) return true;
      }
    }
  }
  // 2. On the plan.
  for (TubeGraph* g = planned; g != nullptr; g = g->next) {
    // The answer of the plan is final here; the pathfinder is not tried when it fails.
    if (g->FindNode(cx, cy) != nullptr || g->HasPathPoint(cx, cy)) return ConnectViaPlans(cx, cy, player);
  }
  // 3. The nearest connection of the plan.
  int32_t tx = 0;
  int32_t ty = 0;
  Entity* entity = nullptr;
  if (!FindNearestConn(cx, cy, tx, ty, entity, planned)) return false;
  // The plan is laid as far as the connection before the search starts, so those tubes stay even
  // when the search then fails.
  if (!ConnectViaPlans(tx / 2, ty / 2, player)) return false;
  // 4-5. The grid pathfinder between the building and the connection.
  std::unique_ptr<TubeRouteSearch> pathfinder;
  // A search set on the net is borrowed; one made here belongs to the local pointer and goes with
  // it on return.
  TubeRouteSearch* search = routeSearch;
  if (search == nullptr) {
    pathfinder = MakePathfinderRouteSearch();
    search = pathfinder.get();
  }
  TubeRouteRequest request;
  request.fromX = 2 * cx;
  request.fromY = 2 * cy;
  request.toX = tx;
  request.toY = ty;
  Entity* goalBuilding = nullptr;
  PlayerRecord* owner = Owner();
  // Looks for a building of the owner that holds the goal cell, so that the search may end
  // anywhere on it and not just on that cell.
  for (Entity* e = owner ? owner->entityList : nullptr; e != nullptr && goalBuilding == nullptr; e = e->nextOfOwner) {
    const UnitTemplate* t = e->unitTemplate;
    if (t == nullptr || t->category != kCategoryBuilding || e->TypeCode() == kTypeRailwayTube ||
        (t->flags & kTemplateTubesNet) == 0) {
      continue;
    }
    TubeBuildingRect r;
    if (TubeRectOf(e, r) && r.Holds(tx / 2, ty / 2)) goalBuilding = e;
  }
  // Kind 5 is entered through one side: its first area is the rectangle less its ring, its second
  // a strip k cells deep on the side it faces. Facing 0 with x 4..7, y 2..5 and k 2 gives x 4..7,
  // y 5..7. The other kinds offer their whole rectangle as one area.
  auto areasOf = [](Entity* e, int k, TubeSearchArea out[2]) {
    TubeBuildingRect r;
    TubeRectOf(e, r);
    out[0] = {r.x0, r.x1, r.y0, r.y1};
    if (GetBuildingPlacementKind(e->TypeCode()) != 5) return 1;
    out[0] = {r.x0 + 1, r.x1 - 1, r.y0 + 1, r.y1 - 1};
    switch (e->state->facing) {
      case 0: out[1] = {r.x0, r.x1, r.y1, r.y1 + k}; break;
      case 2: out[1] = {r.x1, r.x1 + k, r.y0, r.y1}; break;
      case 4: out[1] = {r.x0, r.x1, r.y0 - k, r.y0}; break;
      case 6: out[1] = {r.x0 - k, r.x0, r.y0, r.y1}; break;
      default: out[1] = {r.x0, r.x1, r.y0, r.y1}; break;
    }
    return 2;
  };
  if (goalBuilding != nullptr) {
    request.goalCount = areasOf(goalBuilding, 1, request.goal);
  } else {
    // Without a building the goal is the cell and its neighbours: grid goal (20,12) gives x 9..11
    // and y 5..7. Both areas are filled because the count is 2.
    request.goal[0] = {tx / 2 - 1, tx / 2 + 1, ty / 2 - 1, ty / 2 + 1};
    request.goal[1] = request.goal[0];
    request.goalCount = 2;
  }
  request.startCount = areasOf(building, 2, request.start);
  search->Begin(request);
  // The search ends with its own found or failed state, or after the step cap: a route it
  // cannot settle must not hold the game for ever.
  for (int32_t step = 0; step < kTubePathfinderStepCap; ++step) {
    const int32_t searchState = search->Step();
    if (searchState == kTubeSearchFailed) return false;
    if (searchState == kTubeSearchFound) {
      TakePath(search->Route());
      // Reuse is on, so pieces laid by the plan or earlier are kept and updated, and just the
      // cells without one get a new piece.
      CreateRealTubes(player, 1);
      return true;
    }
  }
  LogEai("           !!! too much iterations - pathfinding interrupted\n");
  return false;
}

}  // namespace kvz
