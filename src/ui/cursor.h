// The mouse cursors of the interface: one record per cursor slot (a hardware cursor, or an
// animation drawn from frame textures), the slot names, which slot the world under the pointer
// asks for, and keeping the system pointer's visibility in step.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/cursor.h"

namespace kvz {

constexpr int kCursorSlotCount = 19;
constexpr int kCursorDefault = 0;
constexpr int kCursorSelection = 1;
constexpr int kCursorDisable = 17;
constexpr int kCursorHelp = 18;
// Added to a slot by a refused command: the slot is drawn with slot 17 on top.
constexpr int kCursorRefused = 0x8000;

// The name of a slot ("default" .. "help"), as cursor-set files name them; "" outside 0..18.
const char* CursorSlotName(int slot);

struct CursorRecord {
  CursorRecord() = default;
  ~CursorRecord();
  CursorRecord(const CursorRecord&) = delete;
  CursorRecord& operator=(const CursorRecord&) = delete;

  std::vector<int32_t> frames;  // texture indices
  std::vector<int32_t> delays;  // hundredths of a second; 0 holds the frame
  float hotspotX = 0.0f;        // fractions of the frame picture
  float hotspotY = 0.0f;
  int32_t loopFrame = 0;        // where the animation goes after its last frame
  // A hardware cursor when neither 0 nor -1; the record frees it.
  platform::CursorHandle hardware = -1;

  bool IsHardware() const { return hardware != 0 && hardware != -1; }
  int FrameCount() const { return static_cast<int>(frames.size()); }
};

// Shows or hides the system pointer so that its display count stays 0 (shown) or -1 (hidden).
void SyncSystemCursor(bool show);

// The slot the game wants under the pointer: 0 while paused or over a window; with a
// selection, the selection head's cursor for the entity under the pointer; otherwise 1 over a
// selectable entity of the local player. A refused command adds 0x8000.
int ChooseGameCursor();

}  // namespace kvz
