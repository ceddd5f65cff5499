// The move messages between computers: a unit's move path as a message of its own
// (KVMSG_MoveRequest, also carried inside KVMSG_MovePath), the server's answer to a client's move
// (KVMSG_MovePath, KVMSG_MoveFailed) and the report of a finished move (KVMSG_EndMove).
//
// A move message is a 28-byte header, S step records of 12 bytes (the steps up to and including
// the end step) and N pairs {action points, energy} of 4 bytes, one after each cell moved:
// 28 + 12 S + 4 N bytes, little-endian. What arrives from another computer is checked whole
// before any of it is used: S 1-200, N 0-200, exactly that length, known kinds, directions below
// 8 and one end record, the last. A path longer than a message can hold is cut to the longest
// prefix that fits before anything keeps it, so that every computer plays the same path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity_id.h"
#include "net/game_message_types.h"

namespace kvz {

class FRPath;

// The move messages are game messages of these types: KVMSG_MoveRequest, KVMSG_MoveFailed,
// KVMSG_MovePath, KVMSG_EndMove.
using MoveMessageType = GameMessageType;

constexpr size_t kMoveHeaderSize = 28;
constexpr size_t kMoveStepRecordSize = 12;
constexpr size_t kMovePairSize = 4;
// The longest game message (the transport's 1300 bytes less the SafeID), and the longest move
// message that still fits behind the 12 bytes of KVMSG_MovePath.
constexpr size_t kMaxMoveMessage = 1296;
constexpr size_t kMovePathHeaderSize = 12;
constexpr size_t kMaxAttachedMoveMessage = kMaxMoveMessage - kMovePathHeaderSize;
// KVMSG_MoveFailed and KVMSG_EndMove: {type, resent, -, -, u32 EntityID, u8 0, -, -, -}.
constexpr size_t kMoveNoticeSize = 12;

constexpr size_t MoveMessageSize(size_t steps, size_t pairs) {
  return kMoveHeaderSize + kMoveStepRecordSize * steps + kMovePairSize * pairs;
}

// Cuts the path so that its move message holds at most `limit` bytes: the longest prefix of its
// steps (a run may keep part of its cells) that fits, the step behind it becoming the end, the
// entries cut to the cells kept and the totals those after the last cell kept. A path without
// an end within its 200 steps gets one at the last place; an end step that is no clean end (an
// unknown kind or a direction above 7 stopped the path there) becomes one. True when steps or
// cells were cut; the cut is logged. False with `refused` set when not even the first cell of a
// path that moves fits (nothing is changed then).
bool CutFRPathToFit(FRPath& path, EntityID unit, size_t limit, bool& refused);

// The move message of a unit's path with the move argument; the path is first cut to `limit`
// bytes (see CutFRPathToFit), and the message is that of the cut path. Empty when the path
// cannot be sent (see CutFRPathToFit, or `limit` below the smallest move message).
std::vector<uint8_t> ExportFRPath(FRPath& path, EntityID unit, int32_t argument, size_t limit = kMaxMoveMessage);

// A move message as read.
struct MoveMessage {
  EntityID unit = kNoEntity;
  int32_t argument = 0;
  std::unique_ptr<FRPath> path;
};

// Reads a move message of exactly `size` bytes. False (with the reason) for anything that is not
// a whole, well-formed move message; `out` is then left as it was.
bool ReadMoveMessage(const uint8_t* data, size_t size, MoveMessage& out, std::string& reason);
// The path of a move message, null (with a log line) when the message is refused.
std::unique_ptr<FRPath> ImportFRPath(const uint8_t* data, size_t size);

// KVMSG_MoveFailed or KVMSG_EndMove of a unit.
std::vector<uint8_t> WriteMoveNotice(MoveMessageType type, EntityID unit);
// Reads a KVMSG_MoveFailed or KVMSG_EndMove (`type`) of exactly 12 bytes.
bool ReadMoveNotice(const uint8_t* data, size_t size, MoveMessageType type, EntityID& unit, std::string& reason);

// KVMSG_MovePath: the unit and, when the server changed the path, the move message of the path
// the unit takes instead (at most kMaxAttachedMoveMessage bytes). Empty when `attached` is too
// long.
std::vector<uint8_t> WriteMovePath(EntityID unit, const std::vector<uint8_t>* attached);
struct MovePathMessage {
  EntityID unit = kNoEntity;
  bool attached = false;
  MoveMessage move;  // with `attached`: the path to take
};
// Reads a KVMSG_MovePath: flag 0 exactly 12 bytes, flag 1 followed by a move message of the
// same unit.
bool ReadMovePath(const uint8_t* data, size_t size, MovePathMessage& out, std::string& reason);

}  // namespace kvz
