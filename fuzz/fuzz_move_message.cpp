// Fuzz target of the move messages as they arrive from another computer, and of the trace of a
// path that was let in. The first byte picks the message (a move message, KVMSG_MovePath,
// KVMSG_MoveFailed or KVMSG_EndMove), the next four give the moving unit's place and footprint;
// the rest is the message. What is let in is a whole path with an end within its 200 steps that
// exports to the same fields, and its trace stays bounded and near the path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "net/frpath_codec.h"
#include "net/game_server.h"
#include "units/classes/unit_nashorn.h"
#include "units/fr_path.h"

namespace {

// The export of a path read from `in`, compared with `in` field by field (the bytes the message
// leaves undefined are not compared). The export may cut the path.
void CheckExportedAgain(const uint8_t* in, size_t size, kvz::MoveMessage& read) {
  const std::vector<uint8_t> out = kvz::ExportFRPath(*read.path, read.unit, read.argument);
  if (out.empty() || out.size() > kvz::kMaxMoveMessage) std::abort();
  kvz::MoveMessage again;
  std::string reason;
  if (!kvz::ReadMoveMessage(out.data(), out.size(), again, reason)) std::abort();
  if (size > kvz::kMaxMoveMessage) return;  // cut to fit: only the bound holds
  if (out.size() != size) std::abort();
  std::vector<uint8_t> mask(size, 0xFF);
  for (size_t i : {1, 2, 3, 10, 11, 26, 27}) mask[i] = 0;
  const size_t records = in[8] | (in[9] << 8);
  for (size_t r = 0; r < records; ++r) {
    const size_t at = kvz::kMoveHeaderSize + kvz::kMoveStepRecordSize * r;
    for (size_t i : {1, 2, 3, 7, 10, 11}) mask[at + i] = 0;
  }
  for (size_t i = 0; i < size; ++i) {
    if ((in[i] & mask[i]) != (out[i] & mask[i])) std::abort();
  }
}

// The trace of the path for a unit at (x0, z0) with the footprint's length and width.
void CheckTrace(const kvz::FRPath& path, int32_t x0, int32_t z0, int32_t length, int32_t width) {
  kvz::UnitTemplate type;
  type.movementKind = 3;
  type.footprint = std::make_unique<kvz::UnitProjection>();
  type.footprint->width = length;
  type.footprint->depth = width;
  kvz::UnitNashorn unit;
  unit.unitTemplate = &type;
  unit.state->position[0] = x0;
  unit.state->position[2] = z0;
  const kvz::MoveReservation r = kvz::GetGameServer().TracePathCells(unit, path);
  unit.unitTemplate = nullptr;
  // Sub-steps: every cell of the runs up to the end, and half the length past it.
  int64_t subSteps = (length >> 1) / 3;
  for (int i = 0; i < path.PlayableStepCount(); ++i)
    if (path.GetKindAt(i) == kvz::FRPath::kStepRun) subSteps += path.GetCountAt(i);
  const int64_t sweepPoints = 2 * ((width + 15) / 16);
  if (r.cells.empty() || static_cast<int64_t>(r.cells.size()) > 1 + subSteps * (1 + sweepPoints)) std::abort();
  int32_t sx = 0;
  int32_t sz = 0;
  kvz::GameServer::WorldToCell(x0, z0, sx, sz);
  if (r.cells.front() != kvz::ReservedCell{sx, sz, 0}) std::abort();
  const int64_t reach = (subSteps * 3 + width) / 16 + 2;
  int32_t last = 0;
  for (const kvz::ReservedCell& c : r.cells) {
    if (std::abs(c.x - sx) > reach || std::abs(c.z - sz) > reach) std::abort();
    if (c.distance < last || c.distance > subSteps * 3) std::abort();
    last = c.distance;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t selector = data[0];
  const int32_t x0 = (data[1] - 128) * 3;
  const int32_t z0 = (data[2] - 128) * 3;
  const int32_t length = data[3] & 63;
  const int32_t width = data[4] & 63;
  const uint8_t* message = data + 5;
  const size_t n = size - 5;
  std::string reason;
  switch (selector % 4) {
    case 0: {
      kvz::MoveMessage read;
      const bool accepted = kvz::ReadMoveMessage(message, n, read, reason);
      if (accepted != (kvz::ImportFRPath(message, n) != nullptr)) std::abort();
      if (!accepted) {
        if (reason.empty() || read.path != nullptr) std::abort();
        break;
      }
      const int end = read.path->PlayableStepCount();
      if (end >= kvz::FRPath::kMaxSteps || read.path->GetKindAt(end) != kvz::FRPath::kStepEnd) std::abort();
      if (read.path->GetStepCount() > static_cast<uint32_t>(kvz::FRPath::kMaxSteps)) std::abort();
      CheckTrace(*read.path, x0, z0, length, width);
      CheckExportedAgain(message, n, read);
      break;
    }
    case 1: {
      kvz::MovePathMessage read;
      if (!kvz::ReadMovePath(message, n, read, reason)) {
        if (reason.empty()) std::abort();
        break;
      }
      if (!read.attached) {
        if (n != kvz::kMovePathHeaderSize || read.move.path != nullptr) std::abort();
        break;
      }
      if (read.move.path == nullptr || read.move.unit != read.unit) std::abort();
      CheckTrace(*read.move.path, x0, z0, length, width);
      break;
    }
    default: {
      const auto type = selector % 4 == 2 ? kvz::KVMSG_MoveFailed : kvz::KVMSG_EndMove;
      kvz::EntityID id = 0;
      if (!kvz::ReadMoveNotice(message, n, type, id, reason)) break;
      const std::vector<uint8_t> again = kvz::WriteMoveNotice(type, id);
      if (again.size() != n || again[0] != message[0] || !std::equal(again.begin() + 4, again.begin() + 8, message + 4)) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
