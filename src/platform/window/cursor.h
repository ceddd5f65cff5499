// Hardware mouse cursors made from the bytes of Windows cursor (.cur) files held in memory, the
// system pointer's display count, and moving the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvz::platform {

// One decoded cursor picture: 0xAARRGGBB pixels, rows from the top, and the hotspot in pixels.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::vector<uint32_t> argb;
};

// Decodes the first picture of a .cur file: a directory of type 2 whose entry holds a
// device-independent bitmap of 1, 4, 8, 24 or 32 bits with its AND mask, at most 256 pixels a
// side. Pixels the mask leaves transparent get alpha 0; pixels the mask would invert on screen
// (mask set over a non-black colour) are drawn black. False, with the reason in `error` when
// given, for anything else (PNG pictures, compressed bitmaps, sizes that run past the data).
bool DecodeCurFile(const uint8_t* data, size_t size, CursorImage& out, std::string* error = nullptr);

// A hardware cursor. 0 and -1 are never handles: they mean "no hardware cursor".
using CursorHandle = int32_t;
constexpr CursorHandle kNoCursor = 0;

// Makes a cursor from .cur bytes: its handle, or kNoCursor when the bytes do not decode. The
// system cursor itself is made once video runs, on drivers that have cursors.
CursorHandle CreateCursorFromBytes(const uint8_t* data, size_t size);
// Frees a handle (the current cursor falls back to the system's arrow). Unknown handles are
// ignored.
void DestroyCursor(CursorHandle handle);
bool IsCursor(CursorHandle handle);
// The picture a handle was made from, or null.
const CursorImage* CursorPicture(CursorHandle handle);
// Makes a cursor the pointer's shape over our windows; an unknown handle changes nothing.
void SetCursor(CursorHandle handle);
CursorHandle CurrentCursor();

// The system pointer's display count: each show adds one, each hide takes one away, and the
// pointer is visible while the count is 0 or more. Returns the new count.
int ShowCursor(bool show);
int CursorDisplayCount();
// Sets the count outright: 0 (shown) or -1 (hidden).
void SetCursorDisplayCount(int count);

// Moves the pointer to a point of the main window's client area (nothing without one).
void WarpPointer(int x, int y);

// Frees every cursor and puts the count back to 0 (tests).
void ResetCursors();

}  // namespace kvz::platform
