// The move messages: see frpath_codec.h.
#include "net/frpath_codec.h"

#include <algorithm>

#include "base/log_manager.h"
#include "net/datagram.h"
#include "render/byte_fields.h"
#include "units/fr_path.h"

namespace kvz {
namespace {

// Writes unit moves as messages and reads them back: the move with its path, the short notice that
// names a unit, and the move path that may carry a whole move inside it. ExportFRPath first lets
// CutFRPathToFit shorten the path to the byte limit, then writes a header, one record for each
// step and one pair of action points and energy for each cell. ReadMoveMessage checks all of that
// before it builds a path, and ReadMovePath uses it for the attached move. Step records and cell
// entries are counted separately, since one run covers several cells.
constexpr int kMaxSteps = FRPath::kMaxSteps;

// Cells a step moves: its count when it is a run.
uint32_t CellsOf(const FRPath& path, int i) {
  // Other kinds take up a step record but bring no cell entries.
  return path.GetKindAt(i) == FRPath::kStepRun ? path.GetCountAt(i) : 0u;
}

}  // namespace

// Changes the path in place and returns true only when it was cut. False means either that it fits
// or that nothing can be sent, and `refused` tells the two apart; a refused path is left as it
// was.
bool CutFRPathToFit(FRPath& path, EntityID unit, size_t limit, bool& refused) {
  refused = false;
  const int playable = path.PlayableStepCount();
  // One record is kept for the end, so at most 199 steps come before it.
  const int steps = std::min(playable, kMaxSteps - 1);
  // GetStepCount counts the cell entries here, not the step records, and is held to 200, the most
  // ReadMoveMessage accepts.
  const uint32_t entries = std::min<uint32_t>(path.GetStepCount(), kMaxSteps);
  const size_t needed = MoveMessageSize(static_cast<size_t>(steps) + 1, entries);
  // Not even the header and a lone end record fit.
  if (limit < MoveMessageSize(1, 0)) {
    refused = true;
    return false;
  }
  // With 200 playable steps there is no record left for the end, so such a path is cut even when
  // the bytes would suffice.
  if (needed <= limit && playable < kMaxSteps) {
    // The walk stops at a step it cannot play: that step becomes a clean end.
    if (path.GetKindAt(playable) != FRPath::kStepEnd || path.GetDirectionAt(playable) > 7) path.steps[playable] = 0;
    path.SetStepCount(entries);
    return false;
  }
  // The longest prefix that fits; a run may keep the part of its cells that fits.
  int kept = 0;
  uint32_t cells = 0;
  uint32_t partial = 0;  // cells of a run kept in part (0: every kept step whole)
  for (int i = 0; i < steps; ++i) {
    const size_t records = static_cast<size_t>(i) + 2;  // steps 0..i and the end
    const uint32_t whole = cells + CellsOf(path, i);
    // Each step is tried together with its cells and the end record, so whatever is kept can
    // always be closed. The entries are capped because a path may hold fewer of them than its runs
    // add up to.
    if (MoveMessageSize(records, std::min(entries, whole)) <= limit) {
      kept = i + 1;
      cells = whole;
      continue;
    }
    if (path.GetKindAt(i) == FRPath::kStepRun && MoveMessageSize(records, cells) < limit) {
      // The bytes left after this run's record, in whole pairs: 11 bytes at 4 a pair make room for
      // 2 cells. It is less than the run's own count, since the whole run has just failed to fit.
      const uint32_t room = static_cast<uint32_t>((limit - MoveMessageSize(records, cells)) / kMovePairSize);
      if (room > 0) {
        partial = room;
        kept = i + 1;
        cells += room;
      }
    }
    // Later steps are not tried, even if a smaller one would fit, as the unit's way must stay
    // unbroken.
    break;
  }
  const uint32_t keptEntries = std::min(entries, cells);
  if (keptEntries == 0 && entries > 0) {
    // Not one cell of the move fits: there is no move to send.
    refused = true;
    LogNet("\nExportFRPath: no cell of the path of unit %x fits %d bytes", unit, static_cast<int>(limit));
    return false;
  }
  // The run is the last kept step, at kept - 1, and the end goes right after it.
  if (partial > 0) path.SetCountAt(kept - 1, partial);
  path.SetKindAt(kept, FRPath::kStepEnd);
  path.SetStepCount(keptEntries);
  if (keptEntries < entries) {
    // The entries are taken as running totals, so the last kept one becomes the new total: 12
    // cells cut to 5 take the values at index 4. The index cannot be -1, because a cut to no cells
    // was refused above.
    path.SetActionPointsTotal(path.GetActionPointsAt(static_cast<int>(keptEntries) - 1));
    path.SetEnergyTotal(path.GetEnergyAt(static_cast<int>(keptEntries) - 1));
  }
  LogNet("\nExportFRPath: the path of unit %x is cut from %d to %d steps and from %u to %u cells (%d bytes at most)",
         unit, playable, kept, entries, keptEntries, static_cast<int>(limit));
  return true;
}

// Returns an empty vector when the path cannot be sent. The caller's path may come back shortened,
// so it matches what was written.
std::vector<uint8_t> ExportFRPath(FRPath& path, EntityID unit, int32_t argument, size_t limit) {
  bool refused = false;
  CutFRPathToFit(path, unit, limit, refused);
  if (refused) return {};
  path.Rewind();
  int before = 0;  // the steps before the end step
  // The bound of 199 leaves the last record for the end, so at most 200 are written.
  while (before < kMaxSteps - 1 && path.GetKind() != FRPath::kStepEnd) {
    path.Next();
    ++before;
  }
  const size_t records = static_cast<size_t>(before) + 1;
  const uint32_t entries = path.GetStepCount();
  // Zero-filled, so the bytes between the fields go out as 0.
  std::vector<uint8_t> out(MoveMessageSize(records, entries), 0);
  uint8_t* p = out.data();
  p[0] = KVMSG_MoveRequest;
  PutU32(p + 4, unit);
  PutU16(p + 8, static_cast<uint16_t>(records));
  PutU32(p + 12, static_cast<uint32_t>(path.GetActionPointsTotal()));
  PutU32(p + 16, static_cast<uint32_t>(path.GetEnergyTotal()));
  PutU32(p + 20, static_cast<uint32_t>(argument));
  PutU16(p + 24, static_cast<uint16_t>(entries));
  // Counting the steps moved the path's cursor; without this the records would start at the end
  // step.
  path.Rewind();
  for (size_t r = 0; r < records; ++r) {
    uint8_t* record = p + kMoveHeaderSize + kMoveStepRecordSize * r;
    record[0] = static_cast<uint8_t>(path.GetKind());
    record[4] = static_cast<uint8_t>(path.GetCount());
    PutU16(record + 5, static_cast<uint16_t>(path.GetDirection()));
    PutU16(record + 8, static_cast<uint16_t>(path.GetValue()));
    path.Next();
  }
  // The pairs start right behind the last record, so their place depends on the step count.
  uint8_t* pairs = p + kMoveHeaderSize + kMoveStepRecordSize * records;
  for (uint32_t i = 0; i < entries; ++i) {
    PutU16(pairs + kMovePairSize * i, path.GetActionPointsAt(static_cast<int>(i)));
    PutU16(pairs + kMovePairSize * i + 2, path.GetEnergyAt(static_cast<int>(i)));
  }
  path.Rewind();
  return out;
}

bool ReadMoveMessage(const uint8_t* data, size_t size, MoveMessage& out, std::string& reason) {
  const ByteFields in(data, size);
  // The least message is a header with a single end record and no entries.
  if (data == nullptr || size < MoveMessageSize(1, 0)) {
    reason = "shorter than a move message";
    return false;
  }
  if (in.U8(0) != KVMSG_MoveRequest) {
    reason = "not a move message";
    return false;
  }
  const uint16_t records = in.U16(8);
  const uint16_t entries = in.U16(24);
  if (records < 1 || records > kMaxSteps) {
    reason = "step count " + std::to_string(records) + " outside 1-200";
    return false;
  }
  if (entries > kMaxSteps) {
    reason = "entry count " + std::to_string(entries) + " above 200";
    return false;
  }
  // The counts must explain the size exactly. After this the records and pairs can be read without
  // further bounds checks.
  if (size != MoveMessageSize(records, entries)) {
    reason = "length " + std::to_string(size) + " is not " + std::to_string(MoveMessageSize(records, entries));
    return false;
  }
  for (size_t r = 0; r < records; ++r) {
    const size_t at = kMoveHeaderSize + kMoveStepRecordSize * r;
    const uint8_t kind = in.U8(at);
    const uint16_t direction = in.U16(at + 5);
    const bool last = r + 1 == records;
    if (kind > FRPath::kStepStop || direction > 7) {
      reason = "step " + std::to_string(r) + " of kind " + std::to_string(kind) + " direction " + std::to_string(direction);
      return false;
    }
    // There must be one end, and in the last place: of 3 records, 0 and 1 must be other kinds and
    // 2 the end.
    if ((kind == FRPath::kStepEnd) != last) {
      reason = last ? "the last step is not the end" : "an end before the last step";
      return false;
    }
  }
  // Built only after every check, and `out` is filled last, so a refusal leaves the caller's
  // message unchanged.
  auto path = std::make_unique<FRPath>();
  path->Clear();
  path->SetActionPointsTotal(in.I32(12));
  path->SetEnergyTotal(in.I32(16));
  path->SetStepCount(entries);
  for (size_t r = 0; r < records; ++r) {
    const size_t at = kMoveHeaderSize + kMoveStepRecordSize * r;
    const int i = static_cast<int>(r);
    path->SetKindAt(i, in.U8(at));
    path->SetDirectionAt(i, in.U16(at + 5));
    path->SetCountAt(i, in.U8(at + 4));
    path->SetValueAt(i, in.U16(at + 8));
  }
  // The size of a message without entries is also the offset of its first pair.
  size_t datapos = MoveMessageSize(records, 0);
  LogNet("\nImportFRPath : datapos == %d", static_cast<int>(datapos));
  LogNet("\nfrp->get_ap_ep_counter() == %d", static_cast<int>(entries));
  for (int i = 0; i < entries; ++i) {
    const uint16_t ap = in.U16(datapos);
    datapos += 2;
    path->SetActionPointsAt(i, ap);
    LogNet("\nap == %d,datapos = %d", ap, static_cast<int>(datapos));
    const uint16_t ep = in.U16(datapos);
    datapos += 2;
    path->SetEnergyAt(i, ep);
    LogNet("\nep == %d,datapos = %d", ep, static_cast<int>(datapos));
  }
  out.unit = in.U32(4);
  out.argument = in.I32(20);
  out.path = std::move(path);
  return true;
}

// Null stands for every refusal, with the reason only in the log. The unit and the argument are
// dropped; callers that need them use ReadMoveMessage.
std::unique_ptr<FRPath> ImportFRPath(const uint8_t* data, size_t size) {
  MoveMessage message;
  std::string reason;
  if (!ReadMoveMessage(data, size, message, reason)) {
    LogNet("\nImportFRPath: refused a move message of %d bytes (%s)", static_cast<int>(size), reason.c_str());
    return nullptr;
  }
  return std::move(message.path);
}

std::vector<uint8_t> WriteMoveNotice(MoveMessageType type, EntityID unit) {
  std::vector<uint8_t> out(kMoveNoticeSize, 0);
  out[0] = type;
  PutU32(out.data() + 4, unit);
  return out;
}

// The caller names the type it expects, and a notice of another type is refused even if its size
// is right.
bool ReadMoveNotice(const uint8_t* data, size_t size, MoveMessageType type, EntityID& unit, std::string& reason) {
  const ByteFields in(data, size);
  if (data == nullptr || size != kMoveNoticeSize) {
    reason = "length " + std::to_string(size) + " is not 12";
    return false;
  }
  if (in.U8(0) != type) {
    reason = "type " + std::to_string(in.U8(0)) + " is not " + std::to_string(type);
    return false;
  }
  unit = in.U32(4);
  return true;
}

std::vector<uint8_t> WriteMovePath(EntityID unit, const std::vector<uint8_t>* attached) {
  // An empty result means the attached message is too large; a null `attached` is valid and gives
  // the 12-byte form with flag 0.
  if (attached != nullptr && attached->size() > kMaxAttachedMoveMessage) return {};
  std::vector<uint8_t> out(kMovePathHeaderSize, 0);
  out[0] = KVMSG_MovePath;
  PutU32(out.data() + 4, unit);
  if (attached != nullptr) {
    out[8] = 1;
    out.insert(out.end(), attached->begin(), attached->end());
  }
  return out;
}

bool ReadMovePath(const uint8_t* data, size_t size, MovePathMessage& out, std::string& reason) {
  const ByteFields in(data, size);
  if (data == nullptr || size < kMovePathHeaderSize) {
    reason = "shorter than 12 bytes";
    return false;
  }
  if (in.U8(0) != KVMSG_MovePath) {
    reason = "not a move path";
    return false;
  }
  const EntityID unit = in.U32(4);
  const uint8_t flag = in.U8(8);
  if (flag == 0) {
    if (size != kMovePathHeaderSize) {
      reason = "a move path without a path of " + std::to_string(size) + " bytes";
      return false;
    }
    out.unit = unit;
    out.attached = false;
    // Clears any path left in `out` from an earlier read.
    out.move = MoveMessage{};
    return true;
  }
  if (flag != 1) {
    reason = "path flag " + std::to_string(flag);
    return false;
  }
  MoveMessage move;
  // The rest of the bytes must be one complete move: of 60 bytes, 48 are handed on, and its own
  // size check refuses any surplus.
  if (!ReadMoveMessage(data + kMovePathHeaderSize, size - kMovePathHeaderSize, move, reason)) return false;
  // The unit is stored twice, in this header and in the attached move, and the two must agree.
  if (move.unit != unit) {
    reason = "the attached path is of another unit";
    return false;
  }
  out.unit = unit;
  out.attached = true;
  out.move = std::move(move);
  return true;
}

}  // namespace kvz
