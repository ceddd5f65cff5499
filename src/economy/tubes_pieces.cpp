// Tube pieces: the runs of the built graph become one "TubeCenter" entity per cell through the
// game server, a new piece is bound to its cell, pieces follow later changes of the graph and
// are destroyed with their runs.
#include <cstdlib>

#include "base/log_manager.h"
#include "buildings/b_tube_center.h"
#include "buildings/building_base.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "world/grid.h"

namespace kvz {

namespace {

// Without the game server (tools, tests that install none) the commands and destructions reach
// the entities through the building hooks, and no piece is made.
class HookTubeServer final : public TubePieceServer {
 public:
  // CreateRealTubes ignores the result, so the null leaves the cell without a piece and stops
  // nothing.
  Entity* CreateTubePiece(int, int32_t, int32_t, int32_t, uint16_t, int32_t) override { return nullptr; }
  void DestroyPiece(Entity* piece) override { BuildingDestroyEntity(piece->Id()); }
  void EntityCommand(Entity* piece, int32_t command, int32_t argument) override {
    BuildingEntityCommand(piece->Id(), command, argument);
  }
  void ChangeTubeParams(Entity* piece, int32_t command, int32_t argument, int) override {
    piece->ApplyNetCommand(command, argument);
  }
  void SendTubeCenters(int) override {}
  void SetLastCHParamFlag(int) override {}
};

// Returned by reference, so InstallTubeServer writes the same pointer that TubeServer reads. A
// static inside the function is ready even when it is called during the start-up of other globals.
TubePieceServer*& InstalledServer() {
  static TubePieceServer* installed = nullptr;
  return installed;
}

// The directions of a node into the runs that are not building links.
uint32_t NodeMask(const TubeGraph& g, const TubeNode* node) {
  // The points of a run go from its from node to its to node, so the first step leaves from and
  // the last step, taken backwards, leaves to. A run that starts and ends at the same node adds
  // both directions.
  uint32_t mask = 0;
  for (const TubePath* p = g.paths; p != nullptr; p = p->next) {
    if (p->internal || p->points.size() < 2) continue;
    const auto& pts = p->points;
    if (p->from == node) mask |= TubesNet::DirectionBit(pts[1].x - pts[0].x, pts[1].y - pts[0].y);
    if (p->to == node) {
      const size_t n = pts.size();
      mask |= TubesNet::DirectionBit(pts[n - 2].x - pts[n - 1].x, pts[n - 2].y - pts[n - 1].y);
    }
  }
  return mask;
}

// The adapter direction of a cell on a building's ring: on the columns towards the building, on
// the rows and at the corners with its y part away from it; 0 inside the footprint.
uint32_t AdapterDirection(const TubeBuildingRect& r, int32_t x, int32_t y) {
  // The columns come first, so they settle all four corners and the row tests see just the cells
  // between. With x 4..7 and y 2..5, (4,2) gives 2, (4,3) gives 1, (7,5) gives 32 and (5,2) gives
  // 4. The caller checks Holds first.
  if (x == r.x0) return y == r.y0 ? 2u : (y == r.y1 ? 128u : 1u);
  if (x == r.x1) return y == r.y0 ? 8u : (y == r.y1 ? 32u : 16u);
  if (y == r.y0) return 4u;
  if (y == r.y1) return 64u;
  return 0u;
}

}  // namespace

TubePieceServer& TubeServer() {
  static HookTubeServer hooks;
  TubePieceServer* installed = InstalledServer();
  return installed ? *installed : hooks;
}

// The pointer is kept, not owned: the server must outlive its use here. Passing null brings back
// the hook server.
void InstallTubeServer(TubePieceServer* server) { InstalledServer() = server; }

int32_t TubePieceHeight(int32_t cellX, int32_t cellY) {
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return 0;
  int32_t sum = 0;
  for (int32_t j = 0; j < 2; ++j) {
    for (int32_t i = 0; i < 2; ++i) {
      // A tube cell is two grid cells wide: (3,5) reads (6,10), (7,10), (6,11) and (7,11). The
      // doubling is done in 64 bits so that it cannot overflow before the range test.
      const int64_t gx = 2 * static_cast<int64_t>(cellX) + i;
      const int64_t gy = 2 * static_cast<int64_t>(cellY) + j;
      if (gx < 0 || gy < 0 || gx > 0xFFFFFFFFll || gy > 0xFFFFFFFFll) continue;
      sum += grid->get_height(static_cast<uint32_t>(gx), static_cast<uint32_t>(gy));
    }
  }
  return sum / 4;
}

void TubesNet::CreateRealTubes(PlayerRecord* player, int reuse) {
  LogEai(" CreateRealTubes (Tubes Net)\n");
  // The requests are built anew from the whole graph on each call, so those of an earlier call
  // must go first.
  FreeCreations();
  auto request = [&](uint32_t mask, int32_t x, int32_t y, int32_t graph, TubeNode* node) {
    auto* r = new TubeCreateRequest;
    r->mask = static_cast<uint16_t>(mask);
    r->x = x;
    r->y = y;
    r->graph = graph;
    r->node = node;
    r->next = creations;
    creations = r;
  };
  int32_t number = 1;
  for (TubeGraph* g = built; g != nullptr; g = g->next, ++number) {
    // a. Building links: both ends in the rectangle of a tube-joined building.
    for (TubePath* p = g->paths; p != nullptr; p = p->next) {
      // Worked out again on each call, and before the other two steps, because NodeMask and the
      // run cells both skip internal runs. The two ends must lie in the same rectangle; a run from
      // one building to another stays an ordinary run.
      p->internal = 0;
      if (p->from == nullptr || p->to == nullptr) continue;
      for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
        const UnitTemplate* t = r->building ? r->building->unitTemplate : nullptr;
        if (t == nullptr || (t->flags & kTemplateTubesNet) == 0) continue;
        if (r->Holds(p->from->x, p->from->y) && r->Holds(p->to->x, p->to->y)) {
          p->internal = 1;
          break;
        }
      }
    }
    // b. Pending nodes.
    for (TubeNode* n = g->nodes; n != nullptr; n = n->next) {
      if (!n->pending) continue;
      // Cleared even when no request follows, as for a node that has nothing but building links.
      // RouteSegment sets it again when it joins another run here.
      n->pending = 0;
      bool any = false;
      for (TubePath* p = g->paths; p != nullptr && !any; p = p->next) {
        any = !p->internal && p->points.size() >= 2 && (p->from == n || p->to == n);
      }
      if (any) request(kTubeNodeRequest | NodeMask(*g, n), n->x, n->y, number, n);
    }
    // c. Run cells.
    for (TubePath* p = g->paths; p != nullptr; p = p->next) {
      if (p->internal || p->points.size() < 2) continue;
      const auto& pts = p->points;
      // The two end points are left out because they are nodes, which the step above requests.
      // Unlike nodes, run cells are requested on each call, whether they changed or not; with
      // reuse set, their standing pieces absorb the repeats.
      for (size_t i = 1; i + 1 < pts.size(); ++i) {
        const uint32_t mask = DirectionBit(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y) |
                              DirectionBit(pts[i - 1].x - pts[i].x, pts[i - 1].y - pts[i].y);
        if (mask != 0) request(mask, pts[i].x, pts[i].y, number, p->from);
      }
    }
  }
  // 2. Every request takes a standing piece (with the reuse flag) or gets a new one.
  const int owner = player != nullptr ? player->Index() : player_;
  PlayerRecord* record = GetGameState().Player(owner);
  TubePieceServer& server = TubeServer();
  bool anyMade = false;
  for (TubeCreateRequest* r = creations; r != nullptr; r = r->next) {
    uint32_t w = 0;
    Entity* taken = nullptr;
    // One pass looks for two things that may come in either order: the building whose ring holds
    // the cell, for the adapter direction, and a piece already standing there.
    for (Entity* e = record ? record->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
      const UnitTemplate* t = e->unitTemplate;
      if (w == 0 && t != nullptr && (t->flags & kTemplateTubesNet) != 0) {
        TubeBuildingRect rect;
        if (TubeRectOf(e, rect) && rect.Holds(r->x, r->y)) {
          w = AdapterDirection(rect, r->x, r->y);
          // The piece came before its building in the list, so its word was set without the
          // adapter direction and is now set again with it.
          if (taken != nullptr && w != 0) {
            auto* piece = dynamic_cast<BTubeCenter*>(taken);
            if (piece != nullptr) piece->SetConnections(static_cast<uint16_t>((w << 8) + r->mask));
          }
        }
      }
      if (reuse && taken == nullptr && e->TypeCode() == kTypeTubeCenter && !e->IsBeingDestroyed() &&
          CellOf(e->state->position[0]) == r->x && CellOf(e->state->position[2]) == r->y) {
        taken = e;
        // The adapter direction sits eight bits above the request's mask: direction 16 with mask
        // 0x11 gives 0x1011. The largest direction, 128, still fits the 16 bits.
        const auto word = static_cast<uint16_t>((w << 8) + r->mask);
        if (auto* piece = dynamic_cast<BTubeCenter*>(taken)) piece->SetConnections(word);
        server.ChangeTubeParams(taken, 7, word, owner);
      }
    }
    if (taken != nullptr) continue;
    DestroyTubeEffect(r->x, r->y);
    // The sign tells whether the graph is the one numbered hqGraphNumber, and the added 1 keeps
    // the code away from 0. Graph 3 gives 4 if it is that graph, else -4; ApplyTubeCreateParams
    // turns either back into 3.
    const int32_t code = r->graph == hqGraphNumber ? r->graph + 1 : -(r->graph + 1);
    server.CreateTubePiece(owner, r->x, r->y, TubePieceHeight(r->x, r->y), static_cast<uint16_t>((w << 8) + r->mask),
                           code);
    // Set whatever the server returned, so SendTubeCenters goes out once for the whole batch and
    // not once per piece.
    anyMade = true;
  }
  if (anyMade) server.SendTubeCenters(owner);
  server.SetLastCHParamFlag(owner);
}

void TubesNet::DestroyTubeEffect(int32_t x, int32_t y) {
  Grid* grid = RunningWorldGrid();
  // A negative cell would become a huge index in the unsigned conversion below.
  if (grid == nullptr || x < 0 || y < 0) return;
  DestroyLevelledObjectsAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y), nullptr);
}

void TubesNet::ApplyTubeCreateParams(Entity* piece, uint16_t word, int32_t netCode) {
  if (piece == nullptr) return;
  if (auto* tube = dynamic_cast<BTubeCenter*>(piece)) tube->SetConnections(word);
  // The piece's own command 7 again: only the direction mask reaches it, so a node piece keeps
  // the centre the first call latched.
  piece->ApplyNetCommand(7, word);
  // Undoes the code of CreateRealTubes: 4 and -4 both give 3, and 0 gives -1 for no graph. The
  // absolute value is taken in 64 bits because that of the smallest int32_t does not fit 32.
  piece->state->tubesValue = std::abs(static_cast<int64_t>(netCode)) > 0
                                 ? static_cast<int32_t>(std::abs(static_cast<int64_t>(netCode)) - 1)
                                 : -1;
  // Graph numbers start at 1, so the code of the hqGraphNumber graph is at least 2. IsPlanTarget
  // reads this flag to find where a planned route may end.
  piece->state->tubesLink = netCode >= 2 ? 1 : 0;
}

void TubesNet::PlaceTubeEntity(Entity* piece, uint16_t word, int32_t netCode) {
  // The parameters go in first, so AssignBuildEnt gets a piece whose word and link flag are
  // already set.
  ApplyTubeCreateParams(piece, word, netCode);
  AssignBuildEnt(piece);
}

void TubesNet::QueueMaskUpdate(TubeGraph* graph, TubeNode* node) {
  // Holds bare pointers, so the graph and the node must live until UpdateNodeMasks runs. The mask
  // is worked out there, from the runs as they are then. A node queued twice is simply handled
  // twice.
  auto* u = new TubeMaskUpdate;
  u->graph = graph;
  u->node = node;
  u->next = maskUpdates;
  maskUpdates = u;
}

void TubesNet::UpdateNodeMasks() {
  while (maskUpdates != nullptr) {
    TubeMaskUpdate* u = maskUpdates;
    // Unlinked before the server is called, so an update queued during that call lands at the head
    // of the list and is still handled by this loop.
    maskUpdates = u->next;
    const uint32_t mask = NodeMask(*u->graph, u->node);
    if (Entity* piece = u->node->tubePiece; piece != nullptr && piece->TypeCode() == kTypeTubeCenter) {
      if (auto* tube = dynamic_cast<BTubeCenter*>(piece)) tube->AddConnections(mask);
      TubeServer().EntityCommand(piece, 6, static_cast<int32_t>(mask));
    }
    delete u;
  }
}

void TubesNet::DestroyPieceWithEffect(Entity* piece) {
  // The position is copied first because the piece may be gone once DestroyPiece returns, and the
  // effect has to appear in its place.
  const int32_t x = piece->state->position[0];
  const int32_t z = piece->state->position[2];
  const int32_t height = piece->state->position[1];
  TubeServer().DestroyPiece(piece);
  ChargeTubeDestruction();
  if (Entity* effect = CreateUnit("explo_pipe", kNeutralPlayer)) {
    effect->SetPosition(x, z, height, true, false);
    effect->SetFacing(platform::Rand() % 8, true);
    InitUnit(effect);
  }
}

void TubesNet::DestroyPathTubes(TubePath* path) {
  if (path == nullptr || path->points.empty()) return;
  auto& pts = path->points;
  // The end points belong to nodes that other runs may share, so their pieces are merely let go
  // here, while the inner ones are destroyed.
  pts.front().tubePiece = nullptr;
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    Entity* piece = pts[i].tubePiece;
    if (piece == nullptr) continue;
    // Cleared before the destruction, so that nothing reached from it finds the dying piece
    // through this point.
    pts[i].tubePiece = nullptr;
    DestroyPieceWithEffect(piece);
  }
  pts.back().tubePiece = nullptr;
}

void TubesNet::DestroyTubeEntity(Entity* piece) {
  if (piece == nullptr) return;
  // Unlike DestroyPieceWithEffect, this leaves no explosion and takes no charge.
  TubeServer().DestroyPiece(piece);
  ForgetEntity(piece);
}

void TubesNet::ChargeTubeDestruction() {
  // Armed only by a removal of a building the net keeps a reference of, which nothing sets: the
  // charge is never taken. Kept so, as the owners' stocks were balanced without it.
  if (!chargeArmed) return;
  PlayerRecord* owner = Owner();
  if (owner == nullptr) return;
  const struct {
    int kind;
    float charge;
  } charges[] = {{kResourceIron, DestroyTubeConfiscationPerTile_Iron},
                 {kResourceAldinium, DestroyTubeConfiscationPerTile_Aldinium},
                 {kResourceSteel, DestroyTubeConfiscationPerTile_Steel},
                 {kResourceHighSteel, DestroyTubeConfiscationPerTile_HighSteel},
                 {kResourceEnergy, DestroyTubeConfiscationPerTile_Energy},
                 {kResourceWater, DestroyTubeConfiscationPerTile_Water}};
  for (const auto& c : charges) {
    float& stock = owner->stocks[c.kind];
    // A stock stops at zero: 5 with a charge of 8 leaves 0, not -3.
    stock = stock > c.charge ? stock - c.charge : 0.0f;
  }
}

bool TubesNet::IsDrawnPathConnecting() const {
  if (drawnPath.drawing == kTubeNotDrawing || drawnPath.first == nullptr) return false;
  const DrawnTubeSegment* last = drawnPath.first;
  while (last->next != nullptr) last = last->next;
  // Just the outer ends of the drawn chain count: the start of its first segment and the end of
  // its last.
  const int32_t sx = drawnPath.first->x0;
  const int32_t sy = drawnPath.first->y0;
  const int32_t ex = last->x1;
  const int32_t ey = last->y1;
  Entity* startBuilding = nullptr;
  Entity* endBuilding = nullptr;
  for (const TubeBuildingRect* r = rects; r != nullptr; r = r->next) {
    if (r->building == nullptr) continue;
    if (r->Holds(sx, sy)) startBuilding = r->building;
    if (r->Holds(ex, ey)) endBuilding = r->building;
    if (startBuilding != nullptr && endBuilding != nullptr) {
      if (startBuilding != endBuilding) return true;
      // Both ends are in one building, which joins nothing new; the end may still lie on a built
      // run, tested last.
      break;
    }
  }
  // Two different buildings have returned above, so this is a path from open ground into a
  // building. A path from a building to open ground counts only if it ends on a built run.
  if (endBuilding != nullptr && endBuilding != startBuilding) return true;
  return built != nullptr && built->HasPathPoint(ex, ey);
}

}  // namespace kvz
