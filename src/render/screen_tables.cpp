// The frame's status-bar rectangles; see screen_tables.h.
#include "render/screen_tables.h"

#include <array>
#include <cstddef>

namespace kvz {

namespace {

struct Table {
  std::array<StatusBarRect, kMaxStatusBarRects> rects;
  int count = 0;
};

Table& Rects() {
  static Table table;
  return table;
}

}  // namespace

int StatusBarRectCount() { return Rects().count; }

const StatusBarRect* GetStatusBarRect(int index) {
  // Checking against the count hides entries left over from before the last clear.
  if (index < 0 || index >= Rects().count) return nullptr;
  return &Rects().rects[static_cast<size_t>(index)];
}

bool AddStatusBarRect(const StatusBarRect& rect) {
  Table& t = Rects();
  if (t.count >= kMaxStatusBarRects) return false;
  t.rects[static_cast<size_t>(t.count++)] = rect;
  return true;
}

// Only the count is reset. A pointer obtained earlier still points into the table, and its slot is
// overwritten as new rectangles are added.
void ClearStatusBarRects() { Rects().count = 0; }

}  // namespace kvz
