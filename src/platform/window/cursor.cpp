// Hardware cursors, the pointer's display count and warping; see cursor.h.
#include "platform/window/cursor.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/window/display.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/window.h"

namespace kvz::platform {

// Decodes .cur bytes into ARGB pictures, keeps them in one process-wide table under integer
// handles, and puts them on the pointer through SDL. DecodeCurFile checks every size before it
// reads pixels, CreateCursorFromBytes stores the result, and SdlCursorOf builds the SDL cursor
// from the stored picture. That last step waits for video, so a cursor may be created before
// InitVideo and gets its SDL cursor in a later SetCursor. Visibility is separate and follows the
// display count. The shared state has no lock, so calls from several threads must be serialized.
void SdlCursorDeleter::operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
// Frees the surface but not pixels it merely wraps, so the argb buffer behind SdlCursorOf's
// surface stays with its CursorImage.
void SdlSurfaceDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr int kMaxSide = 256;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted right by 5.
bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

struct CursorEntry {
  CursorImage image;
  SdlCursorHandle sdl;  // made when video runs
  // Set before the first attempt, so a driver that refuses cursors is not asked again on each
  // SetCursor.
  bool sdlTried = false;
};

struct CursorState {
  // Map nodes do not move, so a pointer from CursorPicture survives the creation of other cursors.
  std::map<CursorHandle, CursorEntry> cursors;
  CursorHandle next = 1;
  CursorHandle current = kNoCursor;
  int displayCount = 0;
};

CursorState& Cursors() {
  static CursorState state;
  return state;
}

void ApplyVisibility() {
  // Without video the count is only remembered; it reaches SDL at the next count change made once
  // video runs.
  if (VideoReady()) SDL_ShowCursor(Cursors().displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// The SDL cursor of an entry, made on first need once video runs.
SDL_Cursor* SdlCursorOf(CursorEntry& entry) {
  if (entry.sdl || entry.sdlTried || !VideoReady()) return entry.sdl.get();
  entry.sdlTried = true;
  CursorImage& img = entry.image;
  // The surface borrows argb without copying it, so the pixels must outlive it; it is freed when
  // this function returns.
  SdlSurfaceHandle surface(SDL_CreateRGBSurfaceWithFormatFrom(img.argb.data(), img.width, img.height, 32,
                                                              img.width * 4, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) return nullptr;
  entry.sdl.reset(SDL_CreateColorCursor(surface.get(), img.hotspotX, img.hotspotY));
  return entry.sdl.get();
}

}  // namespace

bool DecodeCurFile(const uint8_t* data, size_t size, CursorImage& out, std::string* error) {
  out = CursorImage();
  if (!data || size < kDirectorySize) return Fail(error, "shorter than the cursor directory");
  if (U16(data) != 0 || U16(data + 2) != 2) return Fail(error, "not a cursor file");
  const uint16_t count = U16(data + 4);
  if (count == 0) return Fail(error, "no picture in the cursor file");
  if (size < kDirectorySize + kEntrySize) return Fail(error, "the directory entry runs past the file");
  const uint8_t* entry = data + kDirectorySize;
  const int hotX = U16(entry + 4);
  const int hotY = U16(entry + 6);
  const uint32_t bytes = U32(entry + 8);
  const uint32_t offset = U32(entry + 12);
  // Subtracting only after the offset check keeps the sum from wrapping: with size 100 and offset
  // 60, bytes may be at most 40.
  if (offset > size || bytes > size - offset) return Fail(error, "the picture runs past the file");
  const uint8_t* img = data + offset;
  if (bytes >= 8 && img[0] == 0x89 && img[1] == 'P' && img[2] == 'N' && img[3] == 'G') {
    return Fail(error, "PNG cursor pictures are not supported");
  }
  if (bytes < kBitmapHeaderSize) return Fail(error, "the bitmap header runs past the picture");
  const uint32_t headerSize = U32(img);
  const int32_t width = static_cast<int32_t>(U32(img + 4));
  // The stored height covers the colour rows and the mask rows together, so a 32 x 32 cursor says
  // 64. Negative (top-down) heights are rejected below, which lets the copy loop assume bottom-up
  // rows.
  const int32_t doubleHeight = static_cast<int32_t>(U32(img + 8));
  const uint16_t planes = U16(img + 12);
  const uint16_t bits = U16(img + 14);
  const uint32_t compression = U32(img + 16);
  const uint32_t coloursUsed = U32(img + 32);
  if (headerSize < kBitmapHeaderSize || headerSize > bytes) return Fail(error, "bad bitmap header size");
  if (planes != 1 || compression != 0) return Fail(error, "compressed or multi-plane bitmap");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return Fail(error, "unsupported bit depth");
  if (width <= 0 || width > kMaxSide || doubleHeight <= 0 || doubleHeight % 2 != 0 || doubleHeight / 2 > kMaxSide) {
    return Fail(error, "bad cursor size");
  }
  const int height = doubleHeight / 2;
  uint64_t paletteSize = 0;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    if (coloursUsed > most) return Fail(error, "palette larger than the bit depth allows");
    // Zero colours used means a full palette: 2, 16 or 256 entries.
    paletteSize = coloursUsed != 0 ? coloursUsed : most;
  }
  // Rows are padded to 4 bytes. Ten pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes; their mask row takes 4.
  const uint64_t colourStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t paletteAt = headerSize;
  const uint64_t colourAt = paletteAt + paletteSize * 4;
  const uint64_t maskAt = colourAt + colourStride * static_cast<uint64_t>(height);
  // The mask comes last, so this one test covers palette, colours and mask. A 32 x 32 picture at
  // 32 bits needs 40 + 4096 + 128 = 4264 bytes.
  if (maskAt + maskStride * static_cast<uint64_t>(height) > bytes) return Fail(error, "the pixels run past the picture");

  out.width = width;
  out.height = height;
  out.hotspotX = std::min(hotX, width - 1);
  out.hotspotY = std::min(hotY, height - 1);
  out.argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  bool anyAlpha = false;
  // Some 32-bit pictures leave every alpha byte 0 and rely on the mask. One non-zero alpha
  // anywhere makes the alpha channel count and the mask be ignored.
  if (bits == 32) {
    for (int y = 0; y < height && !anyAlpha; ++y) {
      const uint8_t* row = img + colourAt + colourStride * static_cast<uint64_t>(y);
      for (int x = 0; x < width; ++x) anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
    }
  }
  for (int y = 0; y < height; ++y) {
    // Rows are stored from the bottom up.
    const uint64_t stored = static_cast<uint64_t>(height - 1 - y);
    const uint8_t* row = img + colourAt + colourStride * stored;
    const uint8_t* mask = img + maskAt + maskStride * stored;
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0;
      uint32_t alpha = 0xFF;
      switch (bits) {
        case 32:
          rgb = U32(row + x * 4) & 0xFFFFFFu;
          alpha = row[x * 4 + 3];
          break;
        case 24:
          rgb = static_cast<uint32_t>(row[x * 3]) | (static_cast<uint32_t>(row[x * 3 + 1]) << 8) |
                (static_cast<uint32_t>(row[x * 3 + 2]) << 16);
          break;
        default: {
          uint32_t index = 0;
          if (bits == 8) index = row[x];
          if (bits == 4) index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
          if (bits == 1) index = Bit(row, x);
          // An index past a short palette stays black. The fourth byte of a palette entry is not
          // alpha and is cut off.
          if (index < paletteSize) rgb = U32(img + paletteAt + index * 4) & 0xFFFFFFu;
          break;
        }
      }
      if (!(bits == 32 && anyAlpha)) {
        if (Bit(mask, x)) {
          // Transparent where the colour is black; a colour over a set mask bit inverts the
          // screen, which a colour cursor cannot do: it is drawn black.
          alpha = rgb == 0 ? 0 : 0xFF;
          rgb = 0;
        } else {
          alpha = 0xFF;
        }
      }
      out.argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = (alpha << 24) | rgb;
    }
  }
  return true;
}

CursorHandle CreateCursorFromBytes(const uint8_t* data, size_t size) {
  CursorImage image;
  if (!DecodeCurFile(data, size, image)) return kNoCursor;
  CursorState& s = Cursors();
  const CursorHandle handle = s.next;
  // Wraps before the signed handle would overflow, and to 1, so 0 and -1 never come out.
  s.next = s.next >= 0x7FFFFFFF ? 1 : s.next + 1;
  CursorEntry& entry = s.cursors[handle];
  entry.image = std::move(image);
  // Video drivers without cursors (offscreen) refuse the system cursor; the handle still
  // stands for the picture, and the pointer simply keeps the driver's own look.
  static_cast<void>(SdlCursorOf(entry));
  return handle;
}

void DestroyCursor(CursorHandle handle) {
  CursorState& s = Cursors();
  auto it = s.cursors.find(handle);
  if (it == s.cursors.end()) return;
  if (s.current == handle) {
    s.current = kNoCursor;
    // The pointer is moved to the default cursor before erase frees the SDL cursor it was showing.
    if (VideoReady()) SDL_SetCursor(SDL_GetDefaultCursor());
  }
  s.cursors.erase(it);
}

bool IsCursor(CursorHandle handle) { return Cursors().cursors.count(handle) != 0; }

// The table owns the picture: the pointer is good until DestroyCursor takes this handle or
// ResetCursors runs.
const CursorImage* CursorPicture(CursorHandle handle) {
  auto it = Cursors().cursors.find(handle);
  return it == Cursors().cursors.end() ? nullptr : &it->second.image;
}

void SetCursor(CursorHandle handle) {
  CursorState& s = Cursors();
  auto it = s.cursors.find(handle);
  if (it == s.cursors.end()) return;
  s.current = handle;
  // Without an SDL cursor the handle still becomes current, and the pointer keeps its former
  // shape.
  if (SDL_Cursor* cursor = SdlCursorOf(it->second)) SDL_SetCursor(cursor);
}

CursorHandle CurrentCursor() { return Cursors().current; }

int ShowCursor(bool show) {
  CursorState& s = Cursors();
  // Calls must balance: after two hides from 0 the count is -2, and one show gives -1, still
  // hidden.
  s.displayCount += show ? 1 : -1;
  ApplyVisibility();
  return s.displayCount;
}

int CursorDisplayCount() { return Cursors().displayCount; }

void SetCursorDisplayCount(int count) {
  Cursors().displayCount = count;
  ApplyVisibility();
}

void WarpPointer(int x, int y) {
  Window* main = Pump().MainWindow();
  if (main && main->Handle()) SDL_WarpMouseInWindow(main->Handle(), x, y);
}

void ResetCursors() {
  CursorState& s = Cursors();
  // Done before the clear, which frees the SDL cursor in use.
  if (VideoReady() && s.current != kNoCursor) SDL_SetCursor(SDL_GetDefaultCursor());
  s.cursors.clear();
  s.current = kNoCursor;
  s.next = 1;
  s.displayCount = 0;
}

}  // namespace kvz::platform
