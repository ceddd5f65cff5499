// Demo data of the screens: the five layout scenes behind the menu, statistics, loading and
// connection screens, the start-up logos, the main menu's logo and notice, a cursor set
// "default" (drawn and hardware) and a hardware set "system", the credits text and the screens'
// texts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datakit/canvas.h"
#include "datakit/cursor_writer.h"
#include "datakit/model_writer.h"
#include "datakit/text_writer.h"
#include "datakit/tga_writer.h"
#include "mkdemo/demo_folder.h"
#include "render/math.h"

namespace kvz::mkdemo {
namespace {

constexpr float kTurn = 6.2831855f;

// ---------------------------------------------------------------- pictures

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // rows from the top

  Picture(int w, int h, uint32_t colour) : width(w), height(h), argb(static_cast<size_t>(w) * h, colour) {}
  uint32_t& At(int x, int y) { return argb[static_cast<size_t>(y) * width + x]; }
};

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  auto channel = [&](int shift) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(ca + (cb - ca) * t + 0.5f) << shift;
  };
  return channel(24) | channel(16) | channel(8) | channel(0);
}

// Top to bottom from one colour to the other.
Picture Gradient(int w, int h, uint32_t top, uint32_t bottom) {
  Picture p(w, h, 0);
  for (int y = 0; y < h; ++y) {
    const uint32_t c = Mix(top, bottom, static_cast<float>(y) / static_cast<float>(h - 1));
    for (int x = 0; x < w; ++x) p.At(x, y) = c;
  }
  return p;
}

int TextWidth(const datakit::FontFace& face, const std::string& text) {
  int w = 0;
  for (unsigned char c : text) {
    const int i = c - face.firstCode;
    if (i >= 0 && i < static_cast<int>(face.glyphs.size())) w += face.glyphs[static_cast<size_t>(i)].width;
  }
  return w;
}

// The text centred on (cx, cy), its glyphs' coverage blending the colour over the picture
// (coverage becomes alpha where the picture is transparent).
void PutText(Picture& p, const datakit::FontFace& face, const std::string& text, int cx, int cy, uint32_t colour) {
  int x = cx - TextWidth(face, text) / 2;
  const int top = cy - face.lineHeight / 2;
  for (unsigned char c : text) {
    const int i = c - face.firstCode;
    if (i < 0 || i >= static_cast<int>(face.glyphs.size())) continue;
    const datakit::FontGlyphBitmap& g = face.glyphs[static_cast<size_t>(i)];
    for (int gy = 0; gy < face.lineHeight; ++gy) {
      for (int gx = 0; gx < g.width; ++gx) {
        const int px = x + gx, py = top + gy;
        if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
        const float cover = static_cast<float>(g.alpha[static_cast<size_t>(gy) * g.width + gx]) / 255.0f;
        if (cover <= 0.0f) continue;
        uint32_t& dst = p.At(px, py);
        const uint32_t alpha = std::max(dst >> 24, static_cast<uint32_t>(cover * 255.0f + 0.5f));
        dst = (Mix(dst, colour, cover) & 0x00FFFFFFu) | (alpha << 24);
      }
    }
    x += g.width;
  }
}

// A 32-bit TGA of the picture (or of the columns x0 .. x0 + w - 1 of it).
std::string Tga(const Picture& p, int x0 = 0, int w = -1) {
  if (w < 0) w = p.width;
  datakit::TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(w);
  spec.height = static_cast<uint16_t>(p.height);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < p.height; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
      bytes.push_back(static_cast<uint8_t>(c >> 16));
      bytes.push_back(static_cast<uint8_t>(c >> 24));
    }
  }
  return datakit::MakeTga(spec, bytes);
}

// The face at the largest size up to `emPixels` in which the text fits `width` pixels.
datakit::FontFace FittingFace(const char* file, int emPixels, const std::string& text, int width) {
  datakit::FontFace face = DemoFace(file, emPixels, 32, 95);
  while (emPixels > 8 && TextWidth(face, text) > width) {
    emPixels -= 2;
    face = DemoFace(file, emPixels, 32, 95);
  }
  return face;
}

// A frame line a few pixels inside the edge.
void Border(Picture& p, int inset, uint32_t colour) {
  for (int x = inset; x < p.width - inset; ++x) p.At(x, inset) = p.At(x, p.height - 1 - inset) = colour;
  for (int y = inset; y < p.height - inset; ++y) p.At(inset, y) = p.At(p.width - 1 - inset, y) = colour;
}

void AddLogos(DemoFolder& demo) {
  const datakit::FontFace small = DemoFace("DejaVuSans.ttf", 16, 32, 95);

  Picture publisher = Gradient(256, 256, 0xFF0B1E3Cu, 0xFF02060Eu);
  Border(publisher, 6, 0xFF4C7FBFu);
  PutText(publisher, FittingFace("DejaVuSans-Bold.ttf", 40, "TESSMOOR", 256 - 32), "TESSMOOR", 128, 116, 0xFFE8F0FFu);
  PutText(publisher, small, "interactive", 128, 156, 0xFF8FB0E0u);
  demo.AddArchived("data\\textures\\startup\\tessmoor.tga", Tga(publisher));

  Picture studio = Gradient(256, 256, 0xFF17331Au, 0xFF040C05u);
  Border(studio, 6, 0xFF5FAF60u);
  PutText(studio, FittingFace("DejaVuSans-Bold.ttf", 40, "ULMBROOK", 256 - 32), "ULMBROOK", 128, 116, 0xFFEAFBEAu);
  PutText(studio, small, "game studio", 128, 156, 0xFF96D096u);
  demo.AddArchived("data\\textures\\startup\\ulmbrook.tga", Tga(studio));

  // The product logo is one picture drawn as two halves side by side.
  const datakit::FontFace title = FittingFace("DejaVuSans-Bold.ttf", 72, "KORVANE", 512 - 48);
  Picture product = Gradient(512, 256, 0xFF2A1A05u, 0xFF080400u);
  Border(product, 6, 0xFFD09A30u);
  PutText(product, title, "KORVANE", 256, 112, 0xFFFFD070u);
  PutText(product, small, "an island strategy game", 256, 176, 0xFFE0B060u);
  for (const char* suffix : {"", "g"}) {
    demo.AddArchived(std::string("data\\textures\\startup\\kvz_1") + suffix + ".tga", Tga(product, 0, 256));
    demo.AddArchived(std::string("data\\textures\\startup\\kvz_2") + suffix + ".tga", Tga(product, 256, 256));
  }

  // The main menu's logo (four times as wide as high) and its notice, over what lies behind.
  // The title keeps to the picture's right part, clear of menu pages in the screen's middle.
  const datakit::FontFace menuTitle = FittingFace("DejaVuSans-Bold.ttf", 80, "KORVANE", 300);
  Picture logo(512, 128, 0x00000000u);
  PutText(logo, menuTitle, "KORVANE", 512 - 8 - 150, 64, 0xFFFFD070u);
  for (const char* name : {"wq_logo_eng", "wq_logo_ger"}) {
    demo.AddArchived(std::string("data\\layout\\mainmenu\\") + name + ".tga", Tga(logo));
  }
  Picture notice(256, 32, 0x00000000u);
  PutText(notice, small, "(c) Korvane demo", 128, 16, 0xFFC8C8C8u);
  demo.AddArchived("data\\layout\\mainmenu\\copyright.tga", Tga(notice));
}

// ---------------------------------------------------------------- layout scenes

void AddFiles(DemoFolder& demo, const datakit::GameFiles& files) {
  for (const datakit::GameFile& f : files) demo.AddArchived(f.path, f.bytes);
}

Vector3 Orbit(float angle, float radius, float height) {
  return {radius * std::sin(angle), height, -radius * std::cos(angle)};
}

// An island of boxes and pyramids on a sea plate, for the menu, statistics and connection
// scenes; their materials' textures go beside the scene.
void AddIsland(datakit::ModelBuilder& b, const std::string& folder, datakit::GameFiles& textures) {
  using datakit::BoxMesh;
  using datakit::PyramidMesh;
  using datakit::SimpleMaterial;
  using datakit::TranslationMatrix;
  b.AddMesh("sea", datakit::kLayoutRoot, BoxMesh({-20, -0.4f, -20}, {20, 0, 20}, SimpleMaterial("sea")),
            TranslationMatrix(0, 0, 0));
  b.AddMesh("land", datakit::kLayoutRoot, BoxMesh({-5, 0, -4}, {5, 0.6f, 4}, SimpleMaterial("land")),
            TranslationMatrix(0, 0, 0));
  b.AddMesh("hill", datakit::kLayoutRoot, PyramidMesh({-3, 0.6f, -2.5f}, {2, 3.2f, 2.5f}, SimpleMaterial("rock")),
            TranslationMatrix(-1, 0, 0));
  b.AddMesh("depot", datakit::kLayoutRoot, BoxMesh({-0.8f, 0, -0.8f}, {0.8f, 1.2f, 0.8f}, SimpleMaterial("wall")),
            TranslationMatrix(3, 0.6f, 1.5f));
  b.AddMesh("tower", datakit::kLayoutRoot, BoxMesh({-0.3f, 0, -0.3f}, {0.3f, 2.4f, 0.3f}, SimpleMaterial("wall")),
            TranslationMatrix(3.2f, 0.6f, -1.8f));
  textures.push_back(datakit::CheckTexture(folder, "sea", 30, 70, 130));
  textures.push_back(datakit::CheckTexture(folder, "land", 110, 140, 70));
  textures.push_back(datakit::CheckTexture(folder, "rock", 130, 120, 110));
  textures.push_back(datakit::CheckTexture(folder, "wall", 200, 190, 170));
}

// The island scenes' sky: a sphere around the camera (a child of its node, so that it goes where
// the eye goes), deep blue overhead, pale at the horizon (the eye's own level) and a sea haze
// below it. Its radius lies beyond everything of the scene the camera sees (the sea's far
// corners during the fly-in come nearest) and inside the scenes' far plane of 50, so it is drawn
// behind the island and its sea and never cut. The scene drawing lights a mesh with its
// material's ambient colour plus the light's share of the diffuse one: a white ambient colour
// and no diffuse one show the picture as it is, the same on every side.
constexpr float kSkyRadius = 46.0f;

void AddSky(datakit::ModelBuilder& b, const std::string& folder, datakit::GameFiles& textures) {
  datakit::MeshFileSpec sphere = datakit::InsideSphereMesh(Vector3(0.0f, 0.0f, 0.0f), kSkyRadius, kTurn / 2.0f, 12, 24);
  sphere.material = datakit::SimpleMaterial("sky");
  sphere.material.ambient = 0xFFFFFFFFu;
  sphere.material.diffuse = 0xFF000000u;
  b.AddMesh("sky", datakit::kLayoutCamera, sphere, datakit::TranslationMatrix(0, 0, 0));
  // The picture's rows run from overhead (the top row) down to straight below.
  Picture sky(4, 64, 0);
  const Picture upper = Gradient(4, 32, 0xFF2A4E96u, 0xFFB4CCE6u);
  const Picture lower = Gradient(4, 32, 0xFFA6BCD2u, 0xFF40607Eu);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 4; ++x) sky.At(x, y) = y < 32 ? upper.argb[static_cast<size_t>(y) * 4 + x] : lower.argb[static_cast<size_t>(y - 32) * 4 + x];
  }
  textures.push_back({folder + "\\sky.tga", Tga(sky)});
}

// The camera flies in over the first 51 frames, then circles the island once over the rest,
// under the sky.
void AddIslandScene(DemoFolder& demo, const std::string& folder, const std::string& name, int frames, int intro) {
  const Vector3 target(0.0f, 1.0f, 0.0f);
  datakit::ModelBuilder b = datakit::LayoutSceneBuilder(frames, Orbit(0.0f, 30.0f, 12.0f), target, {6, 10, -4});
  datakit::GameFiles textures;
  AddSky(b, folder, textures);
  AddIsland(b, folder, textures);
  const int loop = frames - intro;
  for (int f = 0; f < frames; ++f) {
    Vector3 eye;
    if (f <= intro) {
      const float t = static_cast<float>(f) / static_cast<float>(intro);
      const float ease = t * t * (3.0f - 2.0f * t);
      eye = Orbit(-0.8f * (1.0f - ease), 30.0f - 16.0f * ease, 12.0f - 6.0f * ease);
    } else {
      eye = Orbit(kTurn * static_cast<float>(f - intro) / static_cast<float>(loop), 14.0f, 6.0f);
    }
    b.SetKey(datakit::kLayoutCamera, f, datakit::TranslationMatrix(eye.x, eye.y, eye.z));
  }
  AddFiles(demo, b.Files(folder, name));
  AddFiles(demo, textures);
}

// The loading screens: a turning ring of blocks behind, a bar growing with the progress in
// front (frame 0 empty, the last frame full).
void AddLoadingScenes(DemoFolder& demo) {
  const std::string folder = "data\\layout\\loading";
  const Vector3 eye(0.0f, 2.0f, -12.0f), target(0.0f, 0.0f, 0.0f), light(2.0f, 6.0f, -5.0f);
  {
    constexpr int kFrames = 50;
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(kFrames, eye, target, light);
    const int ring = b.AddEmpty("ring", datakit::kLayoutRoot, datakit::TranslationMatrix(0, 0, 0));
    for (int i = 0; i < 12; ++i) {
      const float a = kTurn * static_cast<float>(i) / 12.0f;
      b.AddMesh("block" + std::to_string(i), ring,
                datakit::BoxMesh({-0.4f, -0.4f, -0.4f}, {0.4f, 0.4f, 0.4f}, datakit::SimpleMaterial("ring")),
                datakit::TranslationMatrix(5.0f * std::cos(a), 5.0f * std::sin(a), 3.0f));
    }
    for (int f = 0; f < kFrames; ++f) {
      b.SetKey(ring, f, datakit::RotationMatrix({0, 0, 1}, kTurn * static_cast<float>(f) / kFrames));
    }
    AddFiles(demo, b.Files(folder, "loading_b.ani"));
  }
  {
    constexpr int kFrames = 101;
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(kFrames, eye, target, light);
    b.AddMesh("frame", datakit::kLayoutRoot,
              datakit::BoxMesh({-6.2f, -0.1f, 0.2f}, {6.2f, 0.1f, 0.3f}, datakit::SimpleMaterial("frame")),
              datakit::TranslationMatrix(0, -4.0f, 0));
    const int bar = b.AddMesh("bar", datakit::kLayoutRoot,
                              datakit::BoxMesh({0, -0.5f, -0.3f}, {12.0f, 0.5f, 0.3f}, datakit::SimpleMaterial("bar")),
                              datakit::ScaleMatrix(0.001f, 1, 1, {-6.0f, -3.4f, 0}));
    for (int f = 0; f < kFrames; ++f) {
      const float share = std::max(0.001f, static_cast<float>(f) / (kFrames - 1));
      b.SetKey(bar, f, datakit::ScaleMatrix(share, 1, 1, {-6.0f, -3.4f, 0}));
    }
    AddFiles(demo, b.Files(folder, "loading_f.ani"));
  }
  AddFiles(demo, {datakit::CheckTexture(folder, "ring", 90, 140, 200), datakit::CheckTexture(folder, "frame", 200, 200, 200),
                  datakit::CheckTexture(folder, "bar", 230, 170, 40)});
}

void AddConnectingScene(DemoFolder& demo) {
  const std::string folder = "data\\layout\\connecting";
  constexpr int kFrames = 32;
  datakit::ModelBuilder b = datakit::LayoutSceneBuilder(kFrames, {0, 3, -9}, {0, 0.5f, 0}, {3, 8, -6});
  const int beacon = b.AddMesh("beacon", datakit::kLayoutRoot,
                               datakit::PyramidMesh({-1.5f, 0, -1.5f}, {1.5f, 3.0f, 1.5f}, datakit::SimpleMaterial("beacon")),
                               datakit::TranslationMatrix(0, 0, 0));
  for (int f = 0; f < kFrames; ++f) {
    b.SetKey(beacon, f, datakit::RotationMatrix({0, 1, 0}, kTurn * static_cast<float>(f) / kFrames));
  }
  AddFiles(demo, b.Files(folder, "connect.ani"));
  AddFiles(demo, {datakit::CheckTexture(folder, "beacon", 220, 120, 40)});
}

// ---------------------------------------------------------------- cursors

// The demo's cursor pictures, 32 pixels square: every kind a shape and colour of its own, rimmed
// in black so that it reads on any ground. A player tells by them what a click does: the white
// arrow points, a green ring moves, a red crosshair attacks, and the red circle with a slash laid
// over another cursor refuses its command (an enemy out of reach under the attack cursor).
constexpr int kCursorSide = 32;
constexpr uint32_t kRim = 0xFF000000u;

using Points = std::vector<std::pair<float, float>>;

// A shape drawn twice: black and wider first, then in its colour.
void Stroke(datakit::Canvas& c, float x0, float y0, float x1, float y1, float width, uint32_t colour) {
  c.Line(x0, y0, x1, y1, width + 2.0f, kRim);
  c.Line(x0, y0, x1, y1, width, colour);
}
void RimmedRing(datakit::Canvas& c, float x, float y, float r, float width, uint32_t colour) {
  c.Ring(x, y, r + 1.0f, width + 2.0f, kRim);
  c.Ring(x, y, r, width, colour);
}
void RimmedDisc(datakit::Canvas& c, float x, float y, float r, uint32_t colour) {
  c.FillCircle(x, y, r + 1.0f, kRim);
  c.FillCircle(x, y, r, colour);
}
// A polygon: its outline rimmed, its inside filled.
void RimmedShape(datakit::Canvas& c, const Points& points, uint32_t colour) {
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& [x0, y0] = points[i];
    const auto& [x1, y1] = points[(i + 1) % points.size()];
    c.Line(x0, y0, x1, y1, 3.0f, kRim);
  }
  c.FillPolygon(points, colour);
}
// A chevron pointing up (dy -1) or down (dy 1) with its tip at (16, y).
void Chevron(datakit::Canvas& c, float y, float dy, uint32_t colour) {
  Stroke(c, 8, y - 7 * dy, 16, y, 3, colour);
  Stroke(c, 24, y - 7 * dy, 16, y, 3, colour);
}
// The pointing arrow with its tip at (1, 1).
void Arrow(datakit::Canvas& c) {
  RimmedShape(c, {{2, 2}, {2, 22}, {7, 17}, {11, 26}, {14, 24}, {10, 15}, {17, 15}}, 0xFFFFFFFFu);
}

// The picture of a cursor slot (frame `frame` of an animated one).
std::vector<uint32_t> CursorPicture(const std::string& slot, int frame) {
  datakit::Canvas c(kCursorSide, kCursorSide);
  const uint32_t white = 0xFFFFFFFFu, green = 0xFF40E040u, red = 0xFFFF3030u, yellow = 0xFFFFE040u,
                 blue = 0xFF50A0FFu, cyan = 0xFF40E0E0u, orange = 0xFFFF9030u, magenta = 0xFFE050E0u;
  if (slot == "default") {
    Arrow(c);
  } else if (slot == "selection") {
    Arrow(c);
    RimmedRing(c, 23, 23, 6, 2, green);
  } else if (slot == "drag_selection") {
    Arrow(c);
    Stroke(c, 17, 19, 29, 19, 1.5f, yellow);
    Stroke(c, 29, 19, 29, 29, 1.5f, yellow);
    Stroke(c, 29, 29, 17, 29, 1.5f, yellow);
    Stroke(c, 17, 29, 17, 19, 1.5f, yellow);
  } else if (slot == "movement") {
    RimmedRing(c, 16, 16, 10, 3, green);
    RimmedDisc(c, 16, 16, 2, green);
  } else if (slot == "attack") {
    // The ring pulses: it closes in over four frames, then breathes between the last two.
    const float radius[] = {12, 11, 10, 9, 10, 9};
    RimmedRing(c, 16, 16, radius[frame % 6], 2.5f, red);
    Stroke(c, 16, 1, 16, 9, 2, red);
    Stroke(c, 16, 23, 16, 31, 2, red);
    Stroke(c, 1, 16, 9, 16, 2, red);
    Stroke(c, 23, 16, 31, 16, 2, red);
    RimmedDisc(c, 16, 16, 1.5f, red);
  } else if (slot == "recharge") {
    RimmedShape(c, {{19, 2}, {8, 18}, {15, 18}, {12, 30}, {25, 12}, {18, 12}, {22, 2}}, yellow);
  } else if (slot == "take_scrap") {
    RimmedShape(c, {{16, 4}, {28, 16}, {16, 28}, {4, 16}}, orange);
  } else if (slot == "complete_service") {
    Stroke(c, 16, 4, 16, 28, 4, cyan);
    Stroke(c, 4, 16, 28, 16, 4, cyan);
    Stroke(c, 8, 8, 24, 24, 3, cyan);
    Stroke(c, 24, 8, 8, 24, 3, cyan);
  } else if (slot == "get_in") {
    RimmedShape(c, {{12, 2}, {20, 2}, {20, 11}, {26, 11}, {16, 21}, {6, 11}, {12, 11}}, blue);
    Stroke(c, 5, 20, 5, 29, 2.5f, blue);
    Stroke(c, 5, 29, 27, 29, 2.5f, blue);
    Stroke(c, 27, 29, 27, 20, 2.5f, blue);
  } else if (slot == "repair") {
    Stroke(c, 16, 5, 16, 27, 6, green);
    Stroke(c, 5, 16, 27, 16, 6, green);
  } else if (slot == "upgrade") {
    Chevron(c, 6, -1, yellow);
    Chevron(c, 16, -1, yellow);
    Chevron(c, 26, -1, yellow);
  } else if (slot == "transform") {
    RimmedRing(c, 16, 16, 11, 3, magenta);
    RimmedShape(c, {{22, 2}, {30, 8}, {21, 11}}, magenta);
  } else if (slot == "land" || slot == "take_off") {
    const bool down = slot == "land";
    Chevron(c, down ? 18 : 6, down ? 1 : -1, white);
    Chevron(c, down ? 10 : 14, down ? 1 : -1, white);
    Stroke(c, 4, 27, 28, 27, 3, white);
  } else if (slot == "submerge" || slot == "emerge") {
    const bool down = slot == "submerge";
    Chevron(c, down ? 20 : 4, down ? 1 : -1, blue);
    Stroke(c, 3, 27, 10, 24, 2.5f, blue);
    Stroke(c, 10, 24, 17, 27, 2.5f, blue);
    Stroke(c, 17, 27, 24, 24, 2.5f, blue);
    Stroke(c, 24, 24, 30, 27, 2.5f, blue);
  } else if (slot == "aim_target") {
    RimmedRing(c, 16, 16, 7, 2, white);
    RimmedDisc(c, 16, 16, 2, white);
  } else if (slot == "disable") {
    // Laid over the cursor it refuses: its middle stays clear.
    RimmedRing(c, 16, 16, 14, 3, red);
    Stroke(c, 7, 7, 25, 25, 3, red);
  } else {  // "help"
    Arrow(c);
    RimmedDisc(c, 24, 24, 6, yellow);
    RimmedDisc(c, 24, 24, 2, kRim);
  }
  return c.Pixels();
}

void AddCursors(DemoFolder& demo) {
  const char* const slots[] = {"default",  "selection", "drag_selection", "movement", "attack",   "recharge",
                               "take_scrap", "complete_service", "get_in", "repair",   "upgrade",  "transform",
                               "land",     "take_off",  "submerge",       "emerge",   "aim_target", "disable",
                               "help"};
  std::vector<datakit::DrawnCursorSpec> drawn;
  std::vector<datakit::HardwareCursorSpec> hardware;
  for (const char* slot : slots) {
    datakit::DrawnCursorSpec c;
    c.slot = slot;
    // The arrows point with their tip, the other shapes with their middle.
    const bool arrow = c.slot == "default" || c.slot == "selection" || c.slot == "drag_selection" || c.slot == "help";
    c.hotspotX = c.hotspotY = arrow ? 2.0f / kCursorSide : 0.5f;
    c.baseName = std::string(slot) + "_";
    c.delays = {100};
    if (c.slot == "attack" || c.slot == "help") {
      // Pulses: four frames once, then the last two repeat.
      c.delays = {8, 8, 8, 8, 20, 20};
      c.loopMarkerBefore = 4;
    }
    for (size_t f = 0; f < c.delays.size(); ++f) c.frames.push_back(CursorPicture(c.slot, static_cast<int>(f)));
    datakit::CurFileSpec picture;
    picture.hotspotX = picture.hotspotY = arrow ? 2 : kCursorSide / 2;
    picture.argb = c.frames[0];
    hardware.push_back({slot, picture});
    drawn.push_back(std::move(c));
  }
  // "default" serves both kinds, so the set the menu chooses on a first start loads whether the
  // settings ask for hardware cursors or drawn ones; "system" has hardware cursors only.
  AddFiles(demo, datakit::DrawnCursorSetFiles("data\\layout\\cursors\\default", drawn, kCursorSide));
  AddFiles(demo, datakit::HardwareCursorSetFiles("data\\layout\\cursors\\default", hardware));
  AddFiles(demo, datakit::HardwareCursorSetFiles("data\\layout\\cursors\\system", hardware));
}

// ---------------------------------------------------------------- texts

void AddTexts(DemoFolder& demo) {
  datakit::TextFileWriter texts;
  texts.Add("i_precaching", "Preparing the game data")
      .Add("i_con_heading", "Connecting to the other players")
      .Add("i_lobbycon", "Connecting to the lobby")
      .Add("i_mislost", "Mission lost")
      .Add("i_misaccomp", "Mission accomplished")
      .Add("st_bottom", "Press a key to go on")
      .Add("st_tactics", "Tactics")
      .Add("st_economy", "Economy")
      .Add("st_player", "Player ")
      .Add("st_created", "built")
      .Add("st_destroyed", "lost")
      .Add("st_light", "Light units")
      .Add("st_heavy", "Heavy units")
      .Add("st_air", "Aircraft")
      .Add("st_water", "Water")  // the ships' column and the water resource's
      .Add("st_buildings", "Buildings")
      .Add("st_static", "Defences")
      .Add("st_aldinium", "Aldinium")
      .Add("st_energy", "Energy")
      .Add("st_highsteel", "High-grade steel")
      .Add("st_iron", "Iron")
      .Add("st_steel", "Steel");
  demo.AddArchived("data\\texts\\screens.eng", texts.str());

  const std::vector<std::string> credits = {
      "KORVANE",
      "",
      "A demo of the engine",
      "",
      "",
      "Engine",
      "The Korvane engine developers",
      "",
      "Renderer and screens",
      "Window manager and menus",
      "Sound and cut-scenes",
      "World grid and terrain",
      "Units, buildings and economy",
      "Missions and computer players",
      "",
      "",
      "Demo data",
      "Generated by mkdemo",
      "",
      "Fonts",
      "DejaVu (fonts-dejavu-core)",
      "",
      "",
      "Thank you for playing",
  };
  demo.AddArchived("data\\texts\\credits.e", datakit::CreditsText(credits));
  demo.AddArchived("data\\texts\\credits.g", datakit::CreditsText(credits));
}

}  // namespace

void AddScreenData(DemoFolder& demo) {
  AddIslandScene(demo, "data\\layout\\mainmenu", "menu.ani", 150, 50);
  AddIslandScene(demo, "data\\layout\\statistics", "stats.ani", 200, 120);
  AddLoadingScenes(demo);
  AddConnectingScene(demo);
  AddLogos(demo);
  AddCursors(demo);
  AddTexts(demo);
}

}  // namespace kvz::mkdemo
