// Fuzz target of cursor sets: the first byte chooses the input kind. Even: the bytes are a
// .cur file, which decodes to a sound picture or is refused, and makes a handle exactly when it
// decodes. Odd: the rest is a drawn set's "res" text; whatever loads fills slots with 1 to 100
// frames, a delay per frame and a loop frame among them, and the previous set stays when it
// does not load.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/window/cursor.h"
#include "ui/cursor.h"
#include "ui/cursor_set.h"
#include "ui/window_manager.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz;
  if (size == 0) return 0;
  const uint8_t* rest = data + 1;
  const size_t length = size - 1;
  if ((data[0] & 1) == 0) {
    platform::CursorImage image;
    const bool decoded = platform::DecodeCurFile(rest, length, image);
    if (decoded) {
      Check(image.width > 0 && image.width <= 256 && image.height > 0 && image.height <= 256);
      Check(image.argb.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
      Check(image.hotspotX >= 0 && image.hotspotX < image.width);
      Check(image.hotspotY >= 0 && image.hotspotY < image.height);
    } else {
      Check(image.argb.empty());
    }
    const platform::CursorHandle handle = platform::CreateCursorFromBytes(rest, length);
    Check((handle != platform::kNoCursor) == decoded);
    platform::DestroyCursor(handle);
    return 0;
  }
  WindowManager& wm = GetWindowManager();
  wm.FreeCursors();
  auto keep = std::make_unique<CursorRecord>();
  keep->frames = {-1};
  keep->delays = {1};
  const CursorRecord* kept = keep.get();
  wm.SetCursor(5, std::move(keep));
  const int result =
      LoadDrawnCursorSetText("data\\layout\\cursors\\fuzz", std::string_view(reinterpret_cast<const char*>(rest), length));
  if (result != 0) Check(wm.GetCursor(5) == kept);
  for (int slot = 0; slot < kCursorSlotCount; ++slot) {
    const CursorRecord* r = wm.GetCursor(slot);
    if (!r || (result != 0 && r == kept)) continue;
    Check(r->FrameCount() >= 1 && r->FrameCount() <= kMaxCursorFrames);
    Check(r->delays.size() == r->frames.size());
    Check(r->loopFrame >= 0 && r->loopFrame < r->FrameCount());
  }
  wm.SetCursorType(0);
  wm.DrawCursor(0.37f);
  wm.DrawCursor(1000.0f);
  wm.FreeCursors();
  return 0;
}
