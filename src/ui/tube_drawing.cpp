// The tube the local player draws with the mouse; see tube_drawing.h.
#include "ui/tube_drawing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/text_database.h"
#include "economy/economy_services.h"
#include "economy/tubes_net.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/datagram.h"
#include "net/game_server.h"
#include "sound/sound_services.h"
#include "ui/message_list.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr int32_t kDrawingNone = 0;
constexpr int32_t kDrawingLaying = 1;
constexpr int32_t kDrawingPreview = 2;

// The tubes net keeps the segments' cells; whether the previewed line may be laid is the
// interface's own knowledge of the one segment it previews.
bool& FirstSegmentBlocked() {
  static bool blocked = false;
  return blocked;
}

TubesNet* LocalTubes() {
  const GameStateStruct& game = GetGameState();
  return FindTubesNet(game.localPlayer);
}

void FreeSegments(DrawnTubeSegment*& list) {
  while (list != nullptr) {
    DrawnTubeSegment* next = list->next;
    delete list;
    list = next;
  }
}

int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }

// The world point of a cell's corner, moved to the middle of the cell.
void CellCentre(int32_t cx, int32_t cz, float& x, float& z) {
  Grid::grid_to_world(static_cast<uint32_t>(2 * cx), static_cast<uint32_t>(2 * cz), x, z);
  x += 8.0f;
  z += 8.0f;
}

// The cost length of the drawn segments: straight runs by their length, diagonal ones by 1.4
// times a side, each weighted by the share the tubes net rates it at.
float DrawnLength(const TubesNet& net) {
  float total = 0.0f;
  for (const DrawnTubeSegment* s = net.drawnSegments; s != nullptr; s = s->next) {
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
    CellCentre(s->x0, s->y0, x0, z0);
    CellCentre(s->x1, s->y1, x1, z1);
    const float ex = std::fabs(x0 - x1), ez = std::fabs(z0 - z1);
    float length = ez * 1.4f;
    if (ez <= 0.0001f) length = ex;
    else if (ex <= 0.0001f) length = ez;
    // The share is rated over the segment's cells, where the buildings' tube rings lie.
    total += length * net.RateSegment(s->x0, s->y0, s->x1, s->y1);
  }
  return total;
}

}  // namespace

void SnapTubeEnd(int32_t x0, int32_t z0, int32_t cx, int32_t cz, int32_t& ex, int32_t& ez) {
  const int32_t dx = cx - x0, dz = cz - z0;
  const int32_t ax = std::abs(dx), az = std::abs(dz);
  ex = cx;
  ez = cz;
  if (dx == 0 || dz == 0 || ax == az) return;
  if (ax < az) {
    if (ax < az / 2) ex = x0;
    else ez = z0 + Sign(dz) * ax;
  } else {
    if (az < ax / 2) ez = z0;
    else ex = x0 + Sign(dx) * az;
  }
}

bool DrawingTube() {
  const TubesNet* net = LocalTubes();
  return net != nullptr && net->drawing != kDrawingNone;
}

void PreviewDrawnTube(int32_t cellX, int32_t cellZ) {
  TubesNet* net = LocalTubes();
  if (net == nullptr || net->drawing == kDrawingNone || net->drawnSegments == nullptr) return;
  DrawnTubeSegment& first = *net->drawnSegments;
  if (cellX == first.x0 && cellZ == first.y0) return;
  SnapTubeEnd(first.x0, first.y0, cellX, cellZ, first.x1, first.y1);
  FirstSegmentBlocked() = !net->IsLineFree(first.x0, first.y0, first.x1, first.y1, GetGameState().LocalPlayer());
  FreeSegments(first.next);
  net->drawing = kDrawingPreview;
}

void CancelDrawnTube() {
  TubesNet* net = LocalTubes();
  if (net == nullptr) return;
  FreeSegments(net->drawnSegments);
  net->drawing = kDrawingNone;
  FirstSegmentBlocked() = false;
}

bool DrawnTubeFree() {
  const TubesNet* net = LocalTubes();
  return net != nullptr && net->drawnSegments != nullptr && !FirstSegmentBlocked();
}

void LayDrawnTube() {
  TubesNet* net = LocalTubes();
  GameStateStruct& game = GetGameState();
  PlayerRecord* player = game.LocalPlayer();
  if (net == nullptr || player == nullptr || net->drawnSegments == nullptr) return;
  const float length = DrawnLength(*net);
  // Water is not charged for a tube.
  const float energy = static_cast<float>(static_cast<int32_t>(static_cast<float>(TubeCost_EWS_PerMeter[0]) * length));
  const float steel =
      static_cast<float>(static_cast<int32_t>(static_cast<float>(TubeCost_EWS_PerMeter[2]) * length * 0.1f));
  if (player->stocks[kResourceEnergy] < energy || player->stocks[kResourceSteel] < steel) {
    GameMessages().Add(Texts().Get("war_notuberes"));
    Sound().PlayEffect("c024.wav", nullptr, "data\\sounds\\voice", nullptr);
    return;
  }
  player->stocks[kResourceEnergy] -= energy;
  player->stocks[kResourceSteel] -= steel;
  for (DrawnTubeSegment* s = net->drawnSegments; s != nullptr; s = s->next) {
    const bool connects = net->IsDrawnPathConnecting();
    // The other computers lay the same segment: its four cells as 32-bit values.
    uint8_t data[16];
    const int32_t cells[4] = {s->x0, s->y0, s->x1, s->y1};
    for (int i = 0; i < 4; ++i) PutU32(data + 4 * i, static_cast<uint32_t>(cells[i]));
    GetGameServer().SendTubePathData(game.localPlayer, data, static_cast<int>(sizeof data));
    net->drawing = kDrawingLaying;
    net->RouteSegment(s->x0, s->y0, s->x1, s->y1, nullptr, nullptr);
    Economy().CreateRealTubes(game.localPlayer);
    Economy().CheckHQConnections(game.localPlayer);
    s->x0 = s->x1;
    s->y0 = s->y1;
    if (connects) {
      CancelDrawnTube();
      return;
    }
  }
}

}  // namespace kvz
