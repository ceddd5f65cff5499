// The tubes net's records, its search for the buildings joined to the headquarters, the binding
// of tube pieces and the water shared among the joined buildings; and the graph edits (buildings
// placed and removed, runs received from other players, nodes removed).
#include "economy/tubes_net.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "base/log_manager.h"
#include "buildings/building_base.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz {

namespace {

// Holds a player's tube network as chains of graphs, whose nodes sit on grid cells and are joined
// by paths, and edits them as runs and buildings come and go. CreatePath and AddBuilding cut runs
// at crossings and building rectangles and tie the building's nodes to its centre by links without
// points. LookWhoIsWithHQ then walks from the headquarters node and sets tubesLink on the entities
// it reaches; DistributeWater shares water by that flag, so it depends on an earlier walk.
// RemoveBuilding, RemoveNode and RemoveNodeS take runs out again and queue mask updates for the
// nodes left behind. Graphs own their nodes and paths, but hold entities by bare pointer.
const UnitTemplate* TemplateOf(const Entity* e) { return e ? e->unitTemplate : nullptr; }

// Accepts null and entities without a template, so callers need no test of their own.
bool IsTubeBuilding(const Entity* e) {
  const UnitTemplate* t = TemplateOf(e);
  return t != nullptr && t->category == kCategoryBuilding && (t->flags & kTemplateTubesNet) != 0;
}

bool IsHeadquarters(const Entity* e) { return e != nullptr && e->TypeCode() == kTypeHQEconomyMode; }

// The grid's x and y come from the first and third position components. The entity must not be
// null.
int32_t CentreX(const Entity* e) { return TubesNet::CellOf(e->state->position[0]); }
int32_t CentreY(const Entity* e) { return TubesNet::CellOf(e->state->position[2]); }

}  // namespace

// ---------------------------------------------------------------- graph records

TubeGraph::~TubeGraph() { FreeAll(); }

// The headquarters pointer aims into the node list just freed, so it is cleared as well and the
// graph can be filled again.
void TubeGraph::FreeAll() {
  while (paths != nullptr) {
    TubePath* next = paths->next;
    delete paths;
    paths = next;
  }
  while (nodes != nullptr) {
    TubeNode* next = nodes->next;
    delete nodes;
    nodes = next;
  }
  hqNode = nullptr;
}

// Takes the head by reference, so the owner's pointer ends as null and a second call does nothing.
void FreeGraphChain(TubeGraph*& chain) {
  while (chain != nullptr) {
    TubeGraph* next = chain->next;
    delete chain;
    chain = next;
  }
}

// Several nodes may share a cell, as MakeNode does not look for an existing one. The first in the
// list, which is the latest made, is returned.
TubeNode* TubeGraph::FindNode(int32_t x, int32_t y) const {
  for (TubeNode* n = nodes; n != nullptr; n = n->next) {
    if (n->x == x && n->y == y) return n;
  }
  return nullptr;
}

// Inserts at the front, so a loop already walking the list does not meet the new node. The graph
// owns it and frees it in FreeAll or UnlinkNode.
TubeNode* TubeGraph::MakeNode(int32_t x, int32_t y, bool pending) {
  auto* n = new TubeNode;
  n->x = x;
  n->y = y;
  n->pending = pending ? 1 : 0;
  n->next = nodes;
  if (nodes != nullptr) nodes->previous = n;
  nodes = n;
  return n;
}

TubeNode* TubeGraph::FindOrMakeNode(int32_t x, int32_t y) {
  if (TubeNode* n = FindNode(x, y)) return n;
  return MakeNode(x, y);
}

// The path takes over the points but merely refers to its end nodes, which must outlive it.
TubePath* TubeGraph::MakePath(TubeNode* from, TubeNode* to, std::vector<TubePoint> points, bool internal) {
  auto* p = new TubePath;
  p->from = from;
  p->to = to;
  p->points = std::move(points);
  p->internal = internal ? 1 : 0;
  p->next = paths;
  if (paths != nullptr) paths->previous = p;
  paths = p;
  return p;
}

// Frees the node without looking at paths, so those ending at it must be unlinked first, as
// RemoveNode does.
void TubeGraph::UnlinkNode(TubeNode* node) {
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else if (nodes == node) {
    nodes = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
  if (hqNode == node) hqNode = nullptr;
  delete node;
}

void TubeGraph::UnlinkPath(TubePath* path) {
  if (path->previous != nullptr) {
    path->previous->next = path->next;
  } else if (paths == path) {
    paths = path->next;
  }
  if (path->next != nullptr) path->next->previous = path->previous;
  // Closes the gap in the split chain before the record is freed: with 1, 2, 3 chained, removing 2
  // leaves 1 followed by 3. IsOnOtherPath would otherwise follow a freed record.
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    if (p->splitNext == path) p->splitNext = path->splitNext;
  }
  delete path;
}

size_t TubeGraph::NodeCount() const {
  size_t count = 0;
  for (TubeNode* n = nodes; n != nullptr; n = n->next) ++count;
  return count;
}

size_t TubeGraph::PathCount() const {
  size_t count = 0;
  for (TubePath* p = paths; p != nullptr; p = p->next) ++count;
  return count;
}

// ---------------------------------------------------------------- splitting

TubePath* TubePath::SplitAfter(int32_t index) {
  // The copy starts with the same two ends as this path; JoinSplit must then set the node between
  // them. An index out of range gives a copy without points and leaves this path's points as they
  // are.
  auto* copy = new TubePath;
  copy->cost = cost;
  copy->internal = internal;
  copy->from = from;
  copy->to = to;
  if (index >= 0 && static_cast<size_t>(index) < points.size()) {
    // Both halves keep the point at the index. Five points cut at index 2 become 0, 1, 2 here and
    // 2, 3, 4 in the copy, which has to be filled before this list is shortened.
    copy->points.assign(points.begin() + index, points.end());
    points.resize(static_cast<size_t>(index) + 1);
  }
  // Right after this record in its list.
  copy->previous = this;
  // JoinSplit finds the second half as the next record, and a loop over the paths visits it next.
  copy->next = next;
  if (next != nullptr) next->previous = copy;
  next = copy;
  return copy;
}

// Cuts the path if the cell is one of its points, lies in the box spanned by its two ends and is
// not an end itself. With ends (2,3) and (6,3), the cell (4,3) can cut while (2,3) and (4,4)
// cannot. On true the caller must call JoinSplit, as both halves still have the old ends.
bool TubePath::SplitAtPoint(int32_t x, int32_t y) {
  if (from == nullptr || to == nullptr) return false;
  if (x < std::min(from->x, to->x) || x > std::max(from->x, to->x)) return false;
  if (y < std::min(from->y, to->y) || y > std::max(from->y, to->y)) return false;
  if ((x == from->x && y == from->y) || (x == to->x && y == to->y)) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].x == x && points[i].y == y) {
      SplitAfter(static_cast<int32_t>(i));
      return true;
    }
  }
  return false;
}

namespace {

// Joins the two pieces of a split path at the node: the first ends there, the second starts
// there and follows the first in its split chain; the node takes the first piece's last piece.
void JoinSplit(TubePath* first, TubeNode* node) {
  // Relies on SplitAfter having just put the second half behind the first; no path may be inserted
  // between the two calls.
  TubePath* second = first->next;
  // The old far end is handed to the second half before it is overwritten in the first: a run from
  // A to B cut at N becomes A to N and N to B.
  second->to = first->to;
  second->from = node;
  first->to = node;
  second->splitNext = first->splitNext;
  first->splitNext = second;
  // The last point of the first half is the cut cell, so its piece is the one standing on the
  // node.
  if (!first->points.empty()) node->tubePiece = first->points.back().tubePiece;
}

}  // namespace

// Cuts the paths running through the cell and joins their halves at one shared node, so that the
// runs become connected there. The second half of a cut comes next in the loop but now ends at
// this cell, so it is not cut again.
bool TubeGraph::SplitPathsAt(int32_t x, int32_t y) {
  bool any = false;
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    if (!p->SplitAtPoint(x, y)) continue;
    TubeNode* node = FindNode(x, y);
    if (node != nullptr) {
      node->pending = 1;
    } else {
      node = MakeNode(x, y);
    }
    JoinSplit(p, node);
    any = true;
  }
  return any;
}

// Unlike SplitPathsAt, makes a new node for each path it cuts, and also returns true when a path
// already ends at the cell. True therefore means that some path has an end here.
bool TubeGraph::SplitAllAt(int32_t x, int32_t y) {
  bool any = false;
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    if ((p->from != nullptr && p->from->x == x && p->from->y == y) ||
        (p->to != nullptr && p->to->x == x && p->to->y == y)) {
      any = true;
      continue;
    }
    if (!p->SplitAtPoint(x, y)) continue;
    JoinSplit(p, MakeNode(x, y, false));
    any = true;
  }
  return any;
}

bool TubeGraph::IsOnOtherPath(int32_t x, int32_t y, const TubePath* path) const {
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    // The pieces that follow the path in its split chain count as the path itself. Neighbouring
    // pieces share their cut point, so without this a run would appear to cross itself at each
    // cut.
    bool inChain = false;
    for (const TubePath* c = path; c != nullptr; c = c->splitNext) {
      if (c == p) {
        inChain = true;
        break;
      }
    }
    if (inChain) continue;
    for (const TubePoint& pt : p->points) {
      if (pt.x == x && pt.y == y) return true;
    }
  }
  return false;
}

bool TubeGraph::HasPathPoint(int32_t x, int32_t y) const {
  // Starts at this graph and goes on through those after it, so a call on the head searches the
  // whole chain.
  for (const TubeGraph* g = this; g != nullptr; g = g->next) {
    for (TubePath* p = g->paths; p != nullptr; p = p->next) {
      for (const TubePoint& pt : p->points) {
        if (pt.x == x && pt.y == y) return true;
      }
    }
  }
  return false;
}

// Fits the graph to a building in three passes whose order matters: the first makes the nodes on
// the ring that the second claims, and leaves the covered parts as paths with both ends in the
// rectangle, which the third looks for.
void TubeGraph::CutByBuildingRect(const TubeBuildingRect& rect, TubesNet& net) {
  Entity* building = rect.building;
  auto claim = [&](TubeNode* n) {
    if (n != nullptr && rect.Holds(n->x, n->y)) {
      n->building = building;
      n->pending = 1;
    }
  };
  // 1. Runs entering the rectangle are cut where they reach its ring.
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    TubePath* piece = p;
    // Follows one run through its successive pieces, so a run that crosses the building is cut
    // where it enters and again where it leaves.
    while (piece != nullptr) {
      claim(piece->from);
      claim(piece->to);
      const bool fromIn = piece->from && rect.Holds(piece->from->x, piece->from->y);
      const bool toIn = piece->to && rect.Holds(piece->to->x, piece->to->y);
      if ((fromIn && toIn) || piece->points.empty()) break;
      const std::vector<TubePoint>& pts = piece->points;
      int32_t cut = -1;
      // The first and last points are passed over: they lack a neighbour on one side and already
      // have a node.
      for (size_t i = 1; i + 1 < pts.size(); ++i) {
        if (!rect.OnBorder(pts[i].x, pts[i].y)) continue;
        // A border point is a cut when at least one neighbour is off the border, so a run along
        // the border is not cut in its middle. Take a run from x=0 to 6 with border cells at 2 and
        // 4: it is cut at 2, then the rest at 4, giving 0 to 2, 2 to 4 and 4 to 6.
        if (!rect.OnBorder(pts[i - 1].x, pts[i - 1].y) || !rect.OnBorder(pts[i + 1].x, pts[i + 1].y)) {
          cut = static_cast<int32_t>(i);
          break;
        }
      }
      if (cut < 0) break;
      piece->SplitAfter(cut);
      // The points still belong to the first half, now shortened to end at the cut, so the index
      // remains in range.
      TubeNode* node = MakeNode(pts[static_cast<size_t>(cut)].x, pts[static_cast<size_t>(cut)].y);
      node->building = building;
      JoinSplit(piece, node);
      piece = piece->next;
      // The outer loop continues behind the pieces already handled.
      p = piece;
    }
  }
  // 2. Border nodes belong to the building; one whose runs all lead into it loses its piece.
  for (TubeNode* n = nodes; n != nullptr; n = n->next) {
    if (!rect.OnBorder(n->x, n->y)) continue;
    n->building = building;
    n->pending = 1;
    if (n->tubePiece == nullptr) continue;
    // The node keeps its piece as soon as one of its paths has its other end outside the
    // rectangle. A node without paths keeps it as well, which is why two flags are needed.
    bool any = false;
    bool allIn = true;
    for (TubePath* p = paths; p != nullptr; p = p->next) {
      TubeNode* other = p->from == n ? p->to : (p->to == n ? p->from : nullptr);
      if (other == nullptr) continue;
      any = true;
      if (!rect.Holds(other->x, other->y)) allIn = false;
    }
    if (any && allIn) net.DestroyTubeEntity(n->tubePiece);
  }
  // 3. Pieces under the building go.
  for (TubePath* p = paths; p != nullptr; p = p->next) {
    if (p->from == nullptr || p->to == nullptr) continue;
    if (!rect.Holds(p->from->x, p->from->y) || !rect.Holds(p->to->x, p->to->y)) continue;
    for (TubeNode* end : {p->from, p->to}) {
      // The node merely drops its pointer here; the entity itself goes with the points below.
      if (rect.Inside(end->x, end->y)) end->tubePiece = nullptr;
    }
    for (size_t i = 0; i < p->points.size(); ++i) {
      TubePoint& pt = p->points[i];
      if (pt.tubePiece == nullptr) continue;
      // End points go by Inside and the points between them by Holds, so an end on the ring that
      // Inside does not accept keeps its piece, the joint to a run outside.
      const bool ends = i == 0 || i + 1 == p->points.size();
      if (ends ? rect.Inside(pt.x, pt.y) : rect.Holds(pt.x, pt.y)) net.DestroyTubeEntity(pt.tubePiece);
    }
  }
}

// Adds a run in a set order: end nodes, the path itself, crossings, then building rectangles.
// Fewer than two points change nothing.
void TubeGraph::AddPath(const std::vector<TubePoint>& points, Entity* startBuilding, Entity* endBuilding,
                        const TubeBuildingRect* rectList, TubesNet& net) {
  LogEai(" AddPath (Tubes Net)\n");
  if (points.size() < 2) return;
  auto endNode = [&](const TubePoint& cell, Entity* building) {
    TubeNode* node = nullptr;
    // An end on an existing run joins that run's node and leaves the node's building as it is;
    // otherwise a new node is made and given the building.
    if (SplitAllAt(cell.x, cell.y) && (node = FindNode(cell.x, cell.y)) != nullptr) {
      node->pending = 1;
    } else {
      node = MakeNode(cell.x, cell.y);
      node->building = building;
    }
    if (IsHeadquarters(building)) hqNode = node;
    return node;
  };
  TubeNode* start = endNode(points.front(), startBuilding);
  TubeNode* end = endNode(points.back(), endBuilding);
  TubePath* added = MakePath(start, end, points);
  // Walks the caller's list, because the new path's own list gets shorter as it is cut. A cell
  // shared with another run cuts both runs and joins them at one node.
  for (size_t i = 0; i < points.size(); ++i) {
    if (IsOnOtherPath(points[i].x, points[i].y, added)) SplitPathsAt(points[i].x, points[i].y);
  }
  for (const TubeBuildingRect* r = rectList; r != nullptr; r = r->next) {
    // Rectangles of buildings that do not use the tubes net leave the run uncut.
    if (IsTubeBuilding(r->building)) CutByBuildingRect(*r, net);
  }
}

// ---------------------------------------------------------------- the net

namespace {

// Returns the slot by reference so the constructor and destructor can write it. An unknown player
// gets a spare slot that is reset on each such call, so it reads as null and nothing stored there
// lasts.
TubesNet*& NetSlot(int player) {
  static TubesNet* nets[kPlayerCount] = {};
  static TubesNet* none = nullptr;
  if (player < 0 || player >= kPlayerCount) {
    none = nullptr;
    return none;
  }
  return nets[player];
}

}  // namespace

TubesNet* FindTubesNet(int player) { return NetSlot(player); }

// A piece whose owner has no net still gets its creation parameters, just without any net taking
// part. The node value keeps its bit pattern: -1 is passed on as 0xFFFF.
void PlaceTubeEntity(Entity* piece, int16_t nodeValue, int32_t netCode) {
  if (piece == nullptr) return;
  const auto word = static_cast<uint16_t>(nodeValue);
  if (TubesNet* net = FindTubesNet(piece->Owner())) {
    net->PlaceTubeEntity(piece, word, netCode);
  } else {
    TubesNet::ApplyTubeCreateParams(piece, word, netCode);
  }
}

TubesNet::TubesNet(int player) : player_(player) { NetSlot(player) = this; }
TubesNet::~TubesNet() {
  Destroy();
  TubesNet*& slot = NetSlot(player_);
  // Another net may have taken this player's slot since, and its entry must stay.
  if (slot == this) slot = nullptr;
}

PlayerRecord* TubesNet::Owner() const { return GetGameState().Player(player_); }

// Only the signs count, so a step of any length gives one of eight directions: (5,-3) becomes
// (+1,-1), north-east. No movement gives 0. Negative y is north.
uint32_t TubesNet::DirectionBit(int32_t dx, int32_t dy) {
  const int sx = (dx > 0) - (dx < 0);
  const int sy = (dy > 0) - (dy < 0);
  static constexpr uint32_t kBits[3][3] = {
      // sy = -1, 0, +1
      {kTubeNorthWest, kTubeWest, kTubeSouthWest},  // sx = -1
      {kTubeNorth, 0, kTubeSouth},                  // sx = 0
      {kTubeNorthEast, kTubeEast, kTubeSouthEast},  // sx = +1
  };
  return kBits[sx + 1][sy + 1];
}

// Stays squared, which is enough for comparing: (1,2) to (4,6) gives 9 + 16 = 25. The sum has to
// fit in 32 bits, which holds for differences up to 32767 on each axis.
int32_t TubesNet::DistanceSq(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  return dx * dx + dy * dy;
}

bool TubesNet::TubeRectOf(Entity* building, TubeBuildingRect& rect) {
  auto* b = dynamic_cast<BuildingBase*>(building);
  if (b == nullptr) return false;
  int32_t r[4];
  b->GetFootprintRect(r);
  rect.building = building;
  // The footprint lists both x limits first and then both y limits. On a false result the
  // rectangle is left unchanged.
  rect.x0 = r[0];
  rect.x1 = r[1];
  rect.y0 = r[2];
  rect.y1 = r[3];
  return true;
}

// Creates the first built graph on demand. Edits that go through here work on the head of the
// chain, not on graphs behind it.
TubeGraph& TubesNet::BuiltGraph() {
  if (built == nullptr) built = new TubeGraph;
  return *built;
}

const TubeBuildingRect* TubesNet::FindRect(const Entity* building) const {
  for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
    if (r->building == building) return r;
  }
  return nullptr;
}

void TubesNet::FreeRects() {
  while (rects != nullptr) {
    TubeBuildingRect* next = rects->next;
    delete rects;
    rects = next;
  }
}

void TubesNet::FreePlannedBuildings() {
  while (plannedBuildings != nullptr) {
    PlannedBuilding* next = plannedBuildings->next;
    delete plannedBuildings;
    plannedBuildings = next;
  }
}

void TubesNet::FreeDrawnSegments() {
  while (drawnPath.first != nullptr) {
    DrawnTubeSegment* next = drawnPath.first->next;
    delete drawnPath.first;
    drawnPath.first = next;
  }
  // Dropping the segments ends the drawing too, so no drawing state outlives its list.
  drawnPath.drawing = kTubeNotDrawing;
}

void TubesNet::FreeCreations() {
  while (creations != nullptr) {
    TubeCreateRequest* next = creations->next;
    delete creations;
    creations = next;
  }
}

// Leaves the net empty but usable, since the lists end as null and the headquarters position is
// forgotten.
void TubesNet::Destroy() {
  FreeGraphChain(built);
  FreeGraphChain(planned);
  FreeRects();
  FreePlannedBuildings();
  FreeDrawnSegments();
  FreeCreations();
  while (maskUpdates != nullptr) {
    TubeMaskUpdate* next = maskUpdates->next;
    delete maskUpdates;
    maskUpdates = next;
  }
  hqGraphNumber = -1;
}

// Clears the marks in the built chain; those of the planned chain stay.
void TubesNet::ClearPathMarks() {
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) n->pending = 0;
  }
}

// ---------------------------------------------------------------- connections

bool TubesNet::FindHQGraph() {
  // Positions count from 1, so a headquarters in the third graph gives 3, and -1 is left to mean
  // not known. Both the position and the node are stored for LookWhoIsWithHQ.
  int32_t position = 1;
  for (TubeGraph* g = built; g != nullptr; g = g->next, ++position) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      if (IsHeadquarters(n->building)) {
        g->hqNode = n;
        hqGraphNumber = position;
        return true;
      }
    }
  }
  return false;
}

void TubesNet::MarkConnected(TubeGraph& graph, TubeNode* start) {
  // Depth first from the headquarters node, in the order the paths are listed; an adjacency
  // index and an explicit stack stand in for the recursion, so a long run cannot exhaust the
  // stack. Neighbours go onto the stack in reverse so that they are visited in list order.
  std::unordered_map<TubeNode*, std::vector<TubeNode*>> adjacent;
  for (TubePath* p = graph.paths; p != nullptr; p = p->next) {
    if (p->from == nullptr || p->to == nullptr) continue;
    // Tubes connect both ways, so each path is entered under both of its ends.
    adjacent[p->from].push_back(p->to);
    adjacent[p->to].push_back(p->from);
  }
  std::vector<TubeNode*> stack{start};
  while (!stack.empty()) {
    TubeNode* n = stack.back();
    stack.pop_back();
    // A node reached over several paths can be on the stack more than once before its first visit,
    // so the test is needed here as well as when pushing.
    if (n->visited) continue;
    n->connected = 1;
    if (n->tubePiece != nullptr) n->tubePiece->state->tubesLink = 1;
    if (n->building != nullptr) {
      n->building->state->tubesLink = 1;
      LogEai("   building connected: %s\n", TemplateOf(n->building) ? TemplateOf(n->building)->name.c_str() : "");
    }
    n->visited = 1;
    auto it = adjacent.find(n);
    if (it == adjacent.end()) continue;
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
      if (!(*r)->visited) stack.push_back(*r);
    }
  }
}

// Clears the old result first, so without a headquarters no node stays marked as connected.
void TubesNet::LookWhoIsWithHQ() {
  LogEai(" LookWhoIsWithHQ (Tubes Net)\n");
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      n->visited = 0;
      n->connected = 0;
    }
  }
  if (hqGraphNumber == -1 && !FindHQGraph()) return;
  TubeGraph* g = built;
  // Position 1 is the head itself. If the headquarters node has been unlinked since, hqNode is
  // null and the walk is skipped.
  for (int32_t i = 1; g != nullptr && i < hqGraphNumber; ++i) g = g->next;
  if (g == nullptr || g->hqNode == nullptr) return;
  MarkConnected(*g, g->hqNode);
}

void TubesNet::AssignBuildEnt(Entity* tubePiece) {
  LogEai(" AssignBuildEnt (Tubes Net)\n");
  if (tubePiece == nullptr) return;
  const int32_t x = CentreX(tubePiece);
  const int32_t y = CentreY(tubePiece);
  for (TubeGraph* chain : {built, planned}) {
    for (TubeGraph* g = chain; g != nullptr; g = g->next) {
      for (TubePath* p = g->paths; p != nullptr; p = p->next) {
        // The search goes on after a match, because the pieces of a cut run share their cut cell
        // and each copy of the point needs the entity. Among nodes, the first at the cell in each
        // graph is bound.
        for (TubePoint& pt : p->points) {
          if (pt.x == x && pt.y == y) pt.tubePiece = tubePiece;
        }
      }
      if (TubeNode* n = g->FindNode(x, y)) n->tubePiece = tubePiece;
    }
  }
}

// Pools the stock with the surpluses of linked working buildings. If that covers the deficits,
// buildings get their full need and the rest returns to the stock; otherwise needs are scaled by
// one factor.
void TubesNet::DistributeWater(float stepSeconds, PlayerRecord& player) {
  struct Share {
    Entity* building;
    float need;
  };
  std::vector<Share> shares;
  float available = player.stocks[kResourceWater];
  float total = player.stocks[kResourceWater];
  float negative = 0.0f;
  for (Entity* e = player.entityList; e != nullptr; e = e->nextOfOwner) {
    if (!IsTubeBuilding(e) || e->state->tubesLink == 0) continue;
    // Reset before the working test, so a linked building that is idle or unfinished does not keep
    // the amount of an earlier step.
    e->state->waterReceived = 0.0f;
    auto* b = dynamic_cast<BuildingBase*>(e);
    if (b == nullptr || e->state->workState == 0 || b->State() != kBuildingFinished) continue;
    const float need = stepSeconds * e->unitTemplate->resourceConsumption[1];
    // A surplus raises both sums, a deficit lowers only the total, so total minus available is the
    // sum of the deficits.
    const float balance = e->state->tickOutput[0] - need;
    if (balance > 0.0f) available += balance;
    if (balance < 0.0f) negative += balance;
    total += balance;
    shares.push_back({e, need});
  }
  player.stocks[kResourceWater] = 0.0f;
  // With practically nothing to share, the zeros set in the loop stand and the stock stays empty.
  if (available >= -0.001f && available <= 0.001f) return;
  if (total >= 0.0f) {
    for (const Share& s : shares) s.building->state->waterReceived = s.need;
    // Equals the total: a stock of 10 with needs of 4 and 3 and no output leaves 3, stored up to
    // the capacity.
    const float remainder = available + negative;
    if (remainder > 0.0f) player.stocks[kResourceWater] = std::min(remainder, player.capacities[kResourceWater]);
    return;
  }
  // A stock of 10 with needs of 12 and 8 and no output gives 10 / 20 = 0.5, so the buildings
  // receive 6 and 4. The total is negative here, so with a positive pool the divisor cannot be
  // zero.
  const float share = available / std::fabs(total - available);
  for (const Share& s : shares) s.building->state->waterReceived = s.need * share;
}

// ---------------------------------------------------------------- editing

void TubesNet::ScanForBuildings() {
  LogEai("  AllConnections:ScanForBuildings\n");
  PlayerRecord* owner = Owner();
  if (owner == nullptr) return;
  for (Entity* e = owner->entityList; e != nullptr; e = e->nextOfOwner) {
    // Railway tubes are passed over, so they get no rectangle and no link to a centre.
    if (IsTubeBuilding(e) && e->TypeCode() != kTypeRailwayTube) AddBuilding(e);
  }
}

// Stores the building's rectangle, cuts both chains by it and then links the building to its
// centre cell in the first built graph. An entity without a footprint is ignored. No search is
// made for a rectangle already kept; RemoveBuilding drops each one that names the entity.
void TubesNet::AddBuilding(Entity* building) {
  LogEai(" AddBuilding (Tubes Net)\n");
  auto* rect = new TubeBuildingRect;
  if (!TubeRectOf(building, *rect)) {
    delete rect;
    return;
  }
  rect->next = rects;
  rects = rect;
  for (TubeGraph* chain : {built, planned}) {
    for (TubeGraph* g = chain; g != nullptr; g = g->next) g->CutByBuildingRect(*rect, *this);
  }
  TubeGraph& g = BuiltGraph();
  const int32_t cx = CentreX(building);
  const int32_t cy = CentreY(building);
  TubeNode* centre = g.FindOrMakeNode(cx, cy);
  TubeNode* own = nullptr;
  // Cutting has just given the building the nodes within its rectangle, so a run that reaches it
  // supplies this node.
  for (TubeNode* n = g.nodes; n != nullptr; n = n->next) {
    if (n->building == building) {
      own = n;
      break;
    }
  }
  // With no run at the building, a second node is made on the centre cell, so that the link has
  // two distinct ends.
  if (own == nullptr) own = g.MakeNode(cx, cy);
  own->building = building;
  own->pending = 1;
  if (loadingPaths_) {
    // The file holds this building's links already: a second one would grow it at every save.
    for (TubePath* p = g.paths; p != nullptr; p = p->next) {
      // A link is known by having no points and both ends at this building. Loaded nodes pass this
      // test because the cutting above has already claimed them.
      if (p->points.empty() && p->from && p->to && p->from->building == building && p->to->building == building) {
        return;
      }
    }
  }
  // The link has no points, as no tube lies there, but MarkConnected crosses it like any path.
  g.MakePath(own, centre, {}, true);
}

void TubesNet::AddBuildingToPlan(Entity* building) {
  LogEai(" AddBuildingToPlan (Tubes Net)\n");
  if (building == nullptr) return;
  const int32_t x = building->state->position[0];
  const int32_t z = building->state->position[2];
  // One plan is kept per position: a second building at the same place is ignored, whatever its
  // template.
  for (PlannedBuilding* p = plannedBuildings; p != nullptr; p = p->next) {
    if (p->x == x && p->z == z) return;
  }
  auto* p = new PlannedBuilding;
  p->unitTemplate = building->unitTemplate;
  // The name is kept beside the pointer because the plan file stores the name.
  if (building->unitTemplate != nullptr) p->className = building->unitTemplate->className;
  p->x = x;
  p->z = z;
  p->facing = static_cast<uint8_t>(building->state->facing);
  p->next = plannedBuildings;
  plannedBuildings = p;
}

namespace {

// Internal paths from every node of the building to its centre node, then from the link's
// start node when there is one.
void LinkToCentre(TubeGraph& g, Entity* building, TubeNode* centre, TubeNode* start) {
  std::vector<TubeNode*> own;
  for (TubeNode* n = g.nodes; n != nullptr; n = n->next) {
    if (n->building == building) own.push_back(n);
  }
  for (TubeNode* n : own) g.MakePath(n, centre, {}, true);
  if (start != nullptr) g.MakePath(start, centre, {}, true);
}

}  // namespace

void TubesNet::ConnectToBuilding(int32_t x, int32_t y, const TubeBuildingRect* rect) {
  if (rect == nullptr || rect->building == nullptr) return;
  TubeGraph& g = BuiltGraph();
  Entity* b = rect->building;
  const int32_t cx = CentreX(b);
  const int32_t cy = CentreY(b);
  // A cell on the centre needs no link of its own, and a cell without a node gives none.
  TubeNode* start = (x != cx || y != cy) ? g.FindNode(x, y) : nullptr;
  TubeNode* centre = g.FindNode(cx, cy);
  if (centre == nullptr) {
    centre = g.MakeNode(cx, cy, false);
    // The new centre gets the building at once, so later searches by building find it.
    centre->building = b;
  }
  // The headquarters' centre becomes the node from which connections are marked.
  if (IsHeadquarters(b)) g.hqNode = centre;
  LinkToCentre(g, b, centre, start);
}

// The path goes into the built graph, as an internal link without points. Both end nodes are new
// even where the cells already have one, and just the first is given the building.
TubePath* TubesNet::AddPlannedPath(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Entity* building) {
  TubeGraph& g = BuiltGraph();
  TubeNode* a = g.MakeNode(x0, y0, false);
  a->building = building;
  TubeNode* b = g.MakeNode(x1, y1, false);
  return g.MakePath(a, b, {}, true);
}

// Lays a straight run and ties each end that lies in a building to that building's centre. The
// cells must be in line horizontally, vertically or on an exact diagonal, otherwise the steps do
// not arrive at the first cell.
void TubesNet::CreatePath(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  LogEai(" CreatePath (Tubes Net)\n");
  Entity* startBuilding = nullptr;
  Entity* endBuilding = nullptr;
  for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
    if (r->Holds(x0, y0)) startBuilding = r->building;
    if (r->Holds(x1, y1)) endBuilding = r->building;
  }
  const int32_t steps = std::max(std::abs(x0 - x1), std::abs(y0 - y1));
  // The signs point from the second cell to the first: for (2,3) and (5,3) the step is -1 and the
  // points are x = 5, 4, 3, 2.
  const int32_t sx = (x0 > x1) - (x0 < x1);
  const int32_t sy = (y0 > y1) - (y0 < y1);
  std::vector<TubePoint> points;
  points.reserve(static_cast<size_t>(steps) + 1);
  for (int32_t i = 0; i <= steps; ++i) points.push_back({nullptr, x1 + sx * i, y1 + sy * i});
  TubeGraph& g = BuiltGraph();
  // The points start at the second cell, so its building is passed as the start.
  g.AddPath(points, endBuilding, startBuilding, rects, *this);
  const std::pair<Entity*, std::pair<int32_t, int32_t>> sides[2] = {{startBuilding, {x0, y0}},
                                                                    {endBuilding, {x1, y1}}};
  for (const auto& side : sides) {
    Entity* b = side.first;
    if (b == nullptr) continue;
    const int32_t cx = CentreX(b);
    const int32_t cy = CentreY(b);
    const auto [ex, ey] = side.second;
    // Looked up after AddPath, which has made or found the nodes at the two ends.
    TubeNode* start = (ex != cx || ey != cy) ? g.FindNode(ex, ey) : nullptr;
    TubeNode* centre = g.FindNode(cx, cy);
    if (centre == nullptr) centre = g.MakeNode(cx, cy, false);
    LinkToCentre(g, b, centre, start);
  }
}

// Clears pointers in both chains and destroys nothing, so it suits an entity that is already on
// its way out.
void TubesNet::ForgetEntity(Entity* entity) {
  for (TubeGraph* chain : {built, planned}) {
    for (TubeGraph* g = chain; g != nullptr; g = g->next) {
      for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
        if (n->tubePiece == entity) n->tubePiece = nullptr;
        if (n->building == entity) n->building = nullptr;
      }
      for (TubePath* p = g->paths; p != nullptr; p = p->next) {
        for (TubePoint& pt : p->points) {
          if (pt.tubePiece == entity) pt.tubePiece = nullptr;
        }
      }
    }
  }
}

// Serves buildings and tube pieces alike. A building is found by its rectangle; a piece has none,
// and is found by the node it stands on.
void TubesNet::RemoveBuilding(Entity* entity) {
  LogEai(" RemoveBuilding (Tubes Net)\n");
  if (entity == nullptr) return;
  TubeBuildingRect rect;
  bool hadRect = false;
  for (TubeBuildingRect** link = &rects; *link != nullptr;) {
    if ((*link)->building == entity) {
      TubeBuildingRect* gone = *link;
      *link = gone->next;
      // A copy is kept because the record is freed here while the loops below still test cells
      // against it.
      rect = *gone;
      hadRect = true;
      delete gone;
    } else {
      link = &(*link)->next;
    }
  }
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    // RemoveNode and RemoveNodeS free records the loops are standing on, so the walk starts again
    // after each removal and ends with a pass that removes nothing.
    bool again = true;
    while (again) {
      again = false;
      for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
        // Nodes that survive, such as those where outside runs end, must not go on naming the
        // building.
        if (n->building == entity) n->building = nullptr;
        if (hadRect && rect.Inside(n->x, n->y)) {
          RemoveNode(n);
          again = true;
          break;
        }
        if (hadRect) {
          for (TubePath* p = g->paths; p != nullptr; p = p->next) {
            // A path with both ends in the rectangle is part of the building. It goes, but its
            // nodes stay for runs that lead outside.
            if ((p->from == n || p->to == n) && p->from && p->to && rect.Holds(p->from->x, p->from->y) &&
                rect.Holds(p->to->x, p->to->y)) {
              RemoveNodeS(p->from, p->to);
              again = true;
              break;
            }
          }
          if (again) break;
        }
        if (n->tubePiece == entity) {
          n->tubePiece = nullptr;  // the piece is leaving already: nothing to destroy
          RemoveNode(n);
          again = true;
          break;
        }
      }
    }
  }
  // No record keeps the entity: points of runs and the plan forget it too.
  ForgetEntity(entity);
  chargeArmed = 0;
}

// Takes out the node together with its paths and their tubes. The node is freed if a built graph
// holds it, so the caller must not use it afterwards.
void TubesNet::RemoveNode(TubeNode* node) {
  LogEai(" RemoveNode (Tubes Net)\n");
  if (node == nullptr) return;
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    if (g->hqNode == node) g->hqNode = nullptr;
    for (TubePath* p = g->paths; p != nullptr;) {
      // Read in advance, as UnlinkPath frees the record.
      TubePath* next = p->next;
      if (p->from == node || p->to == node) {
        TubeNode* other = p->from == node ? p->to : p->from;
        DestroyPathTubes(p);
        g->UnlinkPath(p);
        // The neighbour has lost a run, so its piece needs a new mask. A path that returns to the
        // node itself is left out, since the node is about to go.
        if (other != nullptr && other != node) QueueMaskUpdate(g, other);
      }
      p = next;
    }
    bool inGraph = false;
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      if (n == node) {
        inGraph = true;
        break;
      }
    }
    if (inGraph) {
      if (node->tubePiece != nullptr) DestroyPieceWithEffect(node->tubePiece);
      // Drop queued updates of the node before it is freed.
      for (TubeMaskUpdate** link = &maskUpdates; *link != nullptr;) {
        if ((*link)->node == node) {
          TubeMaskUpdate* gone = *link;
          *link = gone->next;
          delete gone;
        } else {
          link = &(*link)->next;
        }
      }
      g->UnlinkNode(node);
      // The node is freed now, so the remaining graphs must not be searched for it.
      break;
    }
  }
  // Runs after the unlinking, so the masks are worked out from the paths that remain.
  UpdateNodeMasks();
}

// Removes each path that directly joins the two nodes, in either direction, with its tubes. The
// nodes stay even if no path is left at them, and both are queued for a new mask.
void TubesNet::RemoveNodeS(TubeNode* nodeA, TubeNode* nodeB) {
  LogEai(" RemoveNodeS (Tubes Net)\n");
  for (TubeGraph* g = built; g != nullptr; g = g->next) {
    for (TubePath* p = g->paths; p != nullptr;) {
      TubePath* next = p->next;
      if ((p->from == nodeA && p->to == nodeB) || (p->from == nodeB && p->to == nodeA)) {
        DestroyPathTubes(p);
        g->UnlinkPath(p);
        QueueMaskUpdate(g, nodeA);
        QueueMaskUpdate(g, nodeB);
      }
      p = next;
    }
  }
  UpdateNodeMasks();
}

}  // namespace kvz
