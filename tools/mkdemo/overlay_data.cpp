// The mission frame's overlay pictures: the selection ring, the user-path marks, the air marker
// and the lens flares with their definition (the status bars' white atlas comes with the HUD's
// shared pictures, the status icons' sheet with the interface artwork).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "datakit/hud_writer.h"
#include "datakit/tga_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

using Shade = std::function<uint32_t(int x, int y)>;

// A square 32-bit picture of `size` pixels shaded per pixel (0xAARRGGBB).
std::string OverlayPicture(int size, const Shade& shade) {
  datakit::TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(size);
  spec.height = static_cast<uint16_t>(size);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t c = shade(x, y);
      for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(c >> shift));
    }
  }
  return datakit::MakeTga(spec, bytes);
}

// Distance of a pixel's centre from the picture's centre, in fractions of half its side.
float Radius(int x, int y, int size) {
  const float h = static_cast<float>(size) * 0.5f;
  const float dx = (static_cast<float>(x) + 0.5f - h) / h, dy = (static_cast<float>(y) + 0.5f - h) / h;
  return std::sqrt(dx * dx + dy * dy);
}

uint32_t White(float alpha) {
  const float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  return (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
}

Shade Ring(int size, float inner, float outer) {
  return [=](int x, int y) {
    const float r = Radius(x, y, size);
    return r >= inner && r <= outer ? White(1.0f) : 0u;
  };
}

Shade Glow(int size) {
  return [=](int x, int y) {
    const float r = Radius(x, y, size);
    return White((1.0f - r) * (1.0f - r));
  };
}

}  // namespace

void AddOverlayData(DemoFolder& demo) {
  demo.AddArchived("data\\textures\\selection.tga", OverlayPicture(64, Ring(64, 0.8f, 0.95f)));
  demo.AddArchived("data\\textures\\air_place.tga", OverlayPicture(32, Ring(32, 0.6f, 0.9f)));
  demo.AddArchived("data\\textures\\userpath0.tga", OverlayPicture(32, Ring(32, 0.5f, 0.9f)));
  demo.AddArchived("data\\textures\\userpath1.tga", OverlayPicture(32, Ring(32, 0.0f, 0.9f)));
  demo.AddArchived("data\\textures\\userpath2.tga", OverlayPicture(16, Glow(16)));
  demo.AddArchived("data\\textures\\turnpoint.tga", OverlayPicture(32, Ring(32, 0.2f, 0.35f)));

  const char* folder = "data\\textures\\lensflare\\";
  demo.AddArchived(std::string(folder) + "glow.tga", OverlayPicture(64, Glow(64)));
  demo.AddArchived(std::string(folder) + "autosec.tga", OverlayPicture(64, Ring(64, 0.0f, 0.6f)));
  demo.AddArchived(std::string(folder) + "mansec.tga", OverlayPicture(64, Ring(64, 0.7f, 0.8f)));
  demo.AddArchived(std::string(folder) + "halfring.tga", OverlayPicture(64, [](int x, int y) {
                     return y < 32 ? Ring(64, 0.8f, 0.95f)(x, y) : 0u;
                   }));
  demo.AddArchived(std::string(folder) + "rays.tga", OverlayPicture(64, [](int x, int y) {
                     const float r = Radius(x, y, 64);
                     const bool ray = std::abs(x - 32) < 2 || std::abs(y - 32) < 2 || std::abs(x - y) < 2 ||
                                      std::abs(x + y - 63) < 2;
                     return ray ? White(1.0f - r) : 0u;
                   }));
  // kind, place on the axis, half size and brightness, in hundredths: a glow at the sun, rings
  // and discs along the axis, a faint half ring beyond the centre and the rays last (drawn
  // larger as the sun stands higher).
  demo.AddArchived(std::string(folder) + "def", datakit::MakeLensFlareDef({{2, 0, 40, 90},
                                                                          {1, 20, 6, 30},
                                                                          {0, 35, 4, 25},
                                                                          {2, 50, 3, 40},
                                                                          {1, 65, 8, 20},
                                                                          {4, 80, 20, 15},
                                                                          {0, 100, 12, 20},
                                                                          {3, 0, 30, 60}}));
}

}  // namespace kvz::mkdemo
