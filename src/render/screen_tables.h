// The per-frame table of status-bar rectangles: where each drawn entity's status bar stands on
// the screen this frame. The status-bar drawing fills it; the service panel floats under the
// rectangle of its target and the hover pick reads it. At most 256 a frame: further rectangles
// are refused and the first 256 stay.
#pragma once

#include <cstdint>

namespace kvz {

constexpr int kMaxStatusBarRects = 256;

struct StatusBarRect {
  int32_t entityId = -1;  // the EntityID the bar belongs to
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  bool visible = true;
};

int StatusBarRectCount();
// Null for an index outside the table.
const StatusBarRect* GetStatusBarRect(int index);
// False when the table is full.
bool AddStatusBarRect(const StatusBarRect& rect);
void ClearStatusBarRects();

}  // namespace kvz
