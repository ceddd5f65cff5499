// The tube the local player draws with the mouse; see tube_drawing.h.
#include "ui/tube_drawing.h"

#include <cstdlib>

#include "base/text_database.h"
#include "economy/economy_install.h"
#include "economy/tubes_net.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/datagram.h"
#include "net/game_server.h"
#include "sound/sound_services.h"
#include "ui/message_list.h"

namespace kvz {
namespace {

// Handles the tube line the local player is drawing, which is kept as a segment list and a drawing
// state in that player's tubes net. The preview moves the end of the first segment and records
// whether the line is free, and DrawnTubeFree reports that record. Laying charges the stocks, then
// sends and routes the segments. The path must already be begun with a first segment, or preview
// and laying do nothing.
TubesNet* LocalTubes() {
  const GameStateStruct& game = GetGameState();
  return FindTubesNet(game.localPlayer);
}

// The head is taken by reference and ends up null, so the caller's list is left empty rather than
// dangling.
void FreeSegments(DrawnTubeSegment*& list) {
  while (list != nullptr) {
    DrawnTubeSegment* next = list->next;
    delete list;
    list = next;
  }
}

int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }

}  // namespace

void SnapTubeEnd(int32_t x0, int32_t z0, int32_t cx, int32_t cz, int32_t& ex, int32_t& ez) {
  const int32_t dx = cx - x0, dz = cz - z0;
  const int32_t ax = std::abs(dx), az = std::abs(dz);
  ex = cx;
  ez = cz;
  if (dx == 0 || dz == 0 || ax == az) return;
  // A short side under half the long one is dropped, otherwise the long side shrinks to a
  // diagonal. From (0, 0), (3, 10) becomes (0, 10) and (7, 10) becomes (7, 7). The half is an
  // integer division, so (3, 7) still turns diagonal.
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
  return net != nullptr && net->drawnPath.drawing != kTubeNotDrawing;
}

void PreviewDrawnTube(int32_t cellX, int32_t cellZ) {
  TubesNet* net = LocalTubes();
  if (net == nullptr || net->drawnPath.drawing == kTubeNotDrawing || net->drawnPath.first == nullptr) return;
  DrawnTubeSegment& first = *net->drawnPath.first;
  // On the start cell the line would have no length, so the previous preview stays.
  if (cellX == first.x0 && cellZ == first.y0) return;
  SnapTubeEnd(first.x0, first.y0, cellX, cellZ, first.x1, first.y1);
  first.state = net->IsLineFree(first.x0, first.y0, first.x1, first.y1, GetGameState().LocalPlayer())
                    ? kTubeSegmentBuildable
                    : kTubeSegmentBlocked;
  // Later segments continued from the old end and no longer join the moved one.
  FreeSegments(first.next);
  net->drawnPath.drawing = kTubePreviewed;
}

void CancelDrawnTube() {
  TubesNet* net = LocalTubes();
  if (net == nullptr) return;
  FreeSegments(net->drawnPath.first);
  net->drawnPath.drawing = kTubeNotDrawing;
}

bool DrawnTubeFree() {
  const TubesNet* net = LocalTubes();
  return net != nullptr && net->drawnPath.first != nullptr && net->drawnPath.first->state == kTubeSegmentBuildable;
}

void LayDrawnTube() {
  TubesNet* net = LocalTubes();
  GameStateStruct& game = GetGameState();
  PlayerRecord* player = game.LocalPlayer();
  if (net == nullptr || player == nullptr || net->drawnPath.first == nullptr) return;
  const float length = DrawnTubeLength(game.localPlayer, net->drawnPath.first);
  // Water is not charged for a tube.
  const float energy = static_cast<float>(static_cast<int32_t>(static_cast<float>(TubeCost_EWS_PerMeter[0]) * length));
  // Prices are cut to whole units, and the same figures are checked and deducted. At 3 per metre
  // over 12.5 metres, energy is 37 and steel, at a tenth, is 3.
  const float steel =
      static_cast<float>(static_cast<int32_t>(static_cast<float>(TubeCost_EWS_PerMeter[2]) * length * 0.1f));
  // Both stocks are tested before either is reduced, so a refusal costs nothing. A stock exactly
  // equal to the price is enough.
  if (player->stocks[kResourceEnergy] < energy || player->stocks[kResourceSteel] < steel) {
    GameMessages().Add(Texts().Get("war_notuberes"));
    Sound().PlayEffect("c024.wav", nullptr, "data\\sounds\\voice", nullptr);
    return;
  }
  player->stocks[kResourceEnergy] -= energy;
  player->stocks[kResourceSteel] -= steel;
  for (DrawnTubeSegment* s = net->drawnPath.first; s != nullptr; s = s->next) {
    // Asked before the routing below changes the net, and acted on after the segment is laid.
    const bool connects = net->IsDrawnPathConnecting();
    // The other computers lay the same segment: its four cells as 32-bit values.
    uint8_t data[16];
    const int32_t cells[4] = {s->x0, s->y0, s->x1, s->y1};
    for (int i = 0; i < 4; ++i) PutU32(data + 4 * i, static_cast<uint32_t>(cells[i]));
    GetGameServer().SendTubePathData(game.localPlayer, data, static_cast<int>(sizeof data));
    net->drawnPath.drawing = kTubeLaying;
    net->RouteSegment(s->x0, s->y0, s->x1, s->y1, nullptr, nullptr);
    ProgramEconomy().CreateRealTubes(game.localPlayer);
    ProgramEconomy().CheckHQConnections(game.localPlayer);
    // The laid segment shrinks to its end point, which becomes the start of the next preview:
    // after (2, 2) to (2, 8), drawing goes on from (2, 8).
    s->x0 = s->x1;
    s->y0 = s->y1;
    if (connects) {
      // This deletes the segment s points to, so the loop must not go on to read its next pointer.
      CancelDrawnTube();
      return;
    }
  }
}

}  // namespace kvz
