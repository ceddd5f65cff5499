// kvz-video: plays the first frames of a video through the cut-scene player onto a headless
// screen (recording graphics back end, no sound device) and saves the screen as a picture.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "platform/gfx/backend.h"
#include "render/renderer.h"
#include "render/tga_image.h"
#include "sound/video_player.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  kvz-video frame FILE W H centre|stretch N OUT.tga\n"
               "      draws N frames of FILE onto a W x H screen, unpaced, and saves the screen\n");
  return 2;
}

// Takes a screen side as a whole decimal number from 1 to 8192. `out` is written only on success,
// so "640x", where parsing stops at the x, leaves it alone. A number too large for long comes back
// clamped to the type's limit and fails the range check, so errno is not needed.
bool ParseSide(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > 8192) return false;
  out = static_cast<int>(v);
  return true;
}

// A full-screen display of w x h on the recording back end.
bool StartScreen(int w, int h) {
  kvz::platform::gfx::SetCurrentBackend(kvz::platform::gfx::CreateRecordingBackend());
  // The emptiness tests here and on the devices below guard the front() calls, which need a
  // non-empty list.
  if (kvz::crInit(nullptr, 1) != 0 || kvz::crGetDriverList().empty()) return false;
  const kvz::CrDriverInfo& driver = kvz::crGetDriverList().front();
  if (driver.devices.empty() || kvz::crSelectDevice(&driver, &driver.devices.front()) != 0) return false;
  // The second attempt differs only in the last argument and is made only when the first returns
  // non-zero.
  return kvz::crCreateDevice(w, h, 32, 24, 8, 0, 0) == 0 || kvz::crCreateDevice(w, h, 32, 24, 8, 0, 1) == 0;
}

// Returns 0 once the picture is written and 1 on any failure; bad arguments give 2 from Usage
// instead.
int Frame(const std::string& file, int w, int h, bool stretch, int frames, const std::string& out) {
  if (!StartScreen(w, h)) {
    std::fprintf(stderr, "kvz-video: no %d x %d screen\n", w, h);
    return 1;
  }
  kvz::VideoInit();
  kvz::VideoSetStretch(stretch ? 1 : 0);
  if (!kvz::VideoOpen(file.c_str())) {
    std::fprintf(stderr, "kvz-video: %s cannot be played\n", file.c_str());
    return 1;
  }
  const kvz::platform::video::Video& v = *kvz::VideoCurrent();
  std::printf("video %d x %d, %d frames\n", v.Width(), v.Height(), v.FrameCount());
  for (int i = 0; i < frames; ++i) {
    if (!kvz::VideoDrawFrame()) break;  // the end: the screen keeps the last frame
  }
  const kvz::platform::video::VideoSurface* screen = kvz::VideoPrimarySurface();
  if (screen == nullptr) {
    std::fprintf(stderr, "kvz-video: nothing was drawn\n");
    return 1;
  }
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = screen->PixelAt(x, y);
      // Three bytes per pixel, row after row: with w = 320, the pixel x = 2, y = 1 starts at (320
      // + 2) * 3 = 966.
      uint8_t* d = &bgr[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
      // The lowest byte goes first, so 0x112233 is stored as 33 22 11; the top byte is dropped.
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
    }
  }
  // The pixels are already copied into `bgr`, so `screen` is not needed after this.
  kvz::VideoShutdown();
  const std::string tga = kvz::EncodeTga(w, h, 24, bgr.data(), kvz::TgaRowOrder::kBottomUp);
  std::string error;
  // When the encoding itself comes back empty, nothing is written and `error` stays empty in the
  // message.
  if (tga.empty() || !kvz::datakit::WriteHostFile(out, tga, &error)) {
    std::fprintf(stderr, "kvz-video: %s cannot be written %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 || std::string(argv[1]) != "frame") return Usage();
  const std::string mode = argv[5];
  int w = 0, h = 0, frames = 0;
  if (!ParseSide(argv[3], w) || !ParseSide(argv[4], h) || (mode != "centre" && mode != "stretch")) return Usage();
  char* end = nullptr;
  const long n = std::strtol(argv[6], &end, 10);
  // Unlike a side, the count may be 0, and then the drawing loop is never entered.
  if (end == argv[6] || *end != '\0' || n < 0 || n > 1000000) return Usage();
  frames = static_cast<int>(n);
  return Frame(argv[2], w, h, mode == "stretch", frames, argv[7]);
}
