// The demo sky and weather files: see sky_data.h.
#include "datakit/sky_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/template_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

// A 32-bit top-down picture of side x side, each pixel (x, y) -> 0xAARRGGBB.
template <class Pixel>
GameFile Picture(const std::string& path, int side, Pixel&& pixel) {
  // `side` has to be positive and fit 16 bits, because the cast on the next line would cut off a
  // larger value without notice.
  TgaFileSpec spec;
  spec.width = spec.height = static_cast<uint16_t>(side);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels(static_cast<size_t>(side * side) * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint32_t argb = pixel(x, y);
      // The channels go out lowest byte first: blue, green, red, alpha, the order of a 32-bit TGA
      // pixel. The colour 0x40C0D0E0 becomes E0 D0 C0 40.
      uint8_t* p = &pixels[static_cast<size_t>(y * side + x) * 4];
      p[0] = static_cast<uint8_t>(argb);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb >> 16);
      p[3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  return {path, MakeTga(spec, pixels)};
}

// A soft cloud: a few overlapping round puffs whose alpha falls off towards their rims.
uint32_t CloudPixel(int x, int y, int side, int variant, uint32_t rgb) {
  // Puff centres lie 0.18 of the side from the middle and radii reach at most 0.30, so the cloud
  // ends at 0.48, just short of the border, and the picture's edge stays transparent.
  const float s = static_cast<float>(side);
  float alpha = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float angle = static_cast<float>(variant * 3 + k) * 1.7f;
    const float cx = s * (0.5f + 0.18f * std::cos(angle)), cy = s * (0.5f + 0.18f * std::sin(angle));
    const float r = s * (0.22f + 0.04f * static_cast<float>((variant + k) % 3));
    const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / r;
    // Taking the maximum rather than the sum keeps overlapping puffs from building up into a
    // bright seam.
    alpha = std::max(alpha, 1.0f - d * d);
  }
  // Outside all puffs `alpha` is still 0, and full strength stops at 220, so a cloud is never
  // quite opaque. Halfway out from a puff's centre the value is 0.75, which gives 165.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 220.0f);
  // The top byte of `rgb` must be zero, or it would mix into the alpha.
  return a << 24 | rgb;
}

// The hemisphere: rings of a unit half sphere (y up) around (0, 0, 0.5), seen from inside.
GameFiles Hemisphere() {
  MeshFileSpec dome = InsideSphereMesh(Vector3(0.0f, 0.0f, 0.5f), 1.0f, 3.14159265f / 2.0f, 6, 16);
  dome.materialForm = MaterialForm::kNone;
  ModelBuilder hemi;
  hemi.AddMesh("dome", -1, dome, TranslationMatrix(0, 0, 0));
  return hemi.Files("data\\objects\\sky\\hemi", "hemi.ani");
}

}  // namespace

GameFiles DemoSkyFiles() {
  GameFiles files;
  constexpr int kCloudSide = 64;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    files.push_back(Picture("data\\textures\\sky\\cloud_top_" + n + ".tga", kCloudSide,
                            [i](int x, int y) { return CloudPixel(x, y, kCloudSide, i, 0xF4F4F8u); }));
    // Variants 4 to 7 place their puffs differently from the 0 to 3 above, so a dark cloud is not
    // just a recoloured light one.
    files.push_back(Picture("data\\textures\\sky\\dcloud_top_" + n + ".tga", kCloudSide,
                            [i](int x, int y) { return CloudPixel(x, y, kCloudSide, i + 4, 0x70747Cu); }));
  }
  for (GameFile& f : Hemisphere()) files.push_back(std::move(f));
  // A rain streak down the middle, a round snow flake, and a sky-coloured environment map.
  files.push_back(Picture("data\\textures\\rain.tga", 16, [](int x, int) {
    // Doubling the coordinate puts the centre between columns 7 and 8: these two give 1, columns 6
    // and 9 give 3, and the rest are transparent.
    const int d = std::abs(2 * x - 15);
    return d <= 1 ? 0xA0C0D0E0u : d <= 3 ? 0x40C0D0E0u : 0x00C0D0E0u;
  }));
  files.push_back(Picture("data\\textures\\snow.tga", 16, [](int x, int y) {
    // `q` is four times the squared distance from the centre at 7.5, so the limits 100 and 196
    // stand for radii of 5 and 7 pixels.
    const int dx = 2 * x - 15, dy = 2 * y - 15, q = dx * dx + dy * dy;
    return q < 100 ? 0xFFFFFFFFu : q < 196 ? 0x80FFFFFFu : 0x00FFFFFFu;
  }));
  files.push_back(Picture("data\\textures\\embm_env.tga", 32, [](int x, int y) {
    // With a side of 32 blue peaks at 253 and green at 182. A side of 33 would already take blue
    // to 256, where the clamp below starts to matter.
    const uint32_t b = static_cast<uint32_t>(160 + 3 * y), g = static_cast<uint32_t>(120 + 2 * x);
    return 0xFF000000u | 0x60u << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
  }));
  return files;
}

GameFiles DemoDetailTextures() {
  GameFiles files;
  const struct {
    const char* name;
    uint32_t light, dark;
  } details[] = {{"1Pebbles", 0xFF9A948Au, 0xFF6A645Au}, {"2Grass", 0xFF4C9A3Cu, 0xFF2E6A24u}};
  for (const auto& d : details) {
    // A speckle of light and dark; its height map has the light speckles raised.
    auto speckle = [](int x, int y) { return ((x * 37 + y * 91 + (x * y) % 7) % 5) < 2; };
    // Both pictures ask the same `speckle`, so the raised spots of the height map lie exactly on
    // the light spots of the colours.
    files.push_back(Picture(std::string("data\\tiles\\detail\\") + d.name + ".tga", 32,
                            [&](int x, int y) { return speckle(x, y) ? d.light : d.dark; }));
    files.push_back(Picture(std::string("data\\tiles\\detail\\") + d.name + "_embm.tga", 32,
                            [&](int x, int y) { return speckle(x, y) ? 0xFFC0C0C0u : 0xFF404040u; }));
  }
  return files;
}

GameFiles DemoTreeTemplates() {
  TreeShape pine;
  pine.trunk = 10.0f;
  pine.widthX = pine.widthZ = 7.0f;
  pine.apex = 34.0f;
  pine.crownBase = 9.0f;
  pine.segments = 6;
  pine.texture = "pine";
  pine.snowTexture = "pine_snow";
  pine.sway = 1.5f;
  pine.spreadA = 0.3f;
  pine.spreadB = 0.2f;
  pine.tints = {0x1E5A28u, 0x2A6A2Eu, 0x336B24u};
  TreeShape birch;
  birch.trunk = 12.0f;
  birch.widthX = 9.0f;
  birch.widthZ = 8.0f;
  birch.apex = 28.0f;
  birch.crownBase = 12.0f;
  birch.segments = 5;
  birch.texture = "birch";
  birch.snowTexture = "birch_snow";
  birch.sway = 2.0f;
  birch.spreadA = 0.2f;
  birch.windMove = 3.0f;
  GameFiles files;
  // `std::pair` deduces `const char*` for the folder, so both entries have the one type that the
  // braced list needs, although the literals differ in length.
  for (const auto& [folder, shape] : {std::pair{"data\\objects\\DemoPine", pine}, std::pair{"data\\objects\\DemoBirch", birch}}) {
    for (GameFile& f : TemplateFolderFiles(folder, "BaseTree", TreeCommands(shape), RectFootprint(8, 3, 3, 4, 4, 24, false))) {
      files.push_back(std::move(f));
    }
  }
  // These names must match the `texture` and `snowTexture` of the shapes above.
  files.push_back(TreeTexture("pine", 0x2E6B2Au));
  files.push_back(TreeTexture("pine_snow", 0xDCE4ECu));
  files.push_back(TreeTexture("birch", 0x6AA040u));
  files.push_back(TreeTexture("birch_snow", 0xE4E8F0u));
  return files;
}

}  // namespace kvz::datakit
