/*
 * Draws a chain of glare quads across the view from the sun through the middle of the screen and
 * beyond. Loading fetches the five textures and parses a text definition into one shared set of
 * elements, which the drawing then reads, so nothing appears until a definition has been loaded.
 * Each drawing first estimates how much of the sun is unobstructed by terrain, entities and cloud,
 * then scales the brightness of the whole chain by that fraction. The quads ignore depth, so this
 * estimate alone lets scenery hide them.
 */
#include "world/lens_flares.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/packed_file_system.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr const char* kFlareFolder = "data\\textures\\lensflare";
// An element's kind indexes this list, so the order is part of the definition format: kind 2 is
// "glow".
constexpr const char* kFlareTextureNames[5] = {"autosec", "mansec", "glow", "rays", "halfring"};
constexpr size_t kMaxDefinitionLine = 1024;
// The test segments run this far towards the sun.
constexpr float kSunTestLength = 100.0f;
constexpr float kSampleRadius = 3.0f;
constexpr float kDiagonal = 0.7071f;

// The negated test also turns NaN into 0, keeping it out of the integer cast.
uint32_t GreyChannel(float brightness) {
  if (!(brightness > 0.0f)) return 0;
  if (brightness >= 1.0f) return 255;
  return std::min<uint32_t>(255u, static_cast<uint32_t>(255.0f * brightness + 0.5f));
}

// The eye and the eight points around it across the view, 3 units away at 45-degree steps.
void SamplePoints(const Vector3& eye, const Vector3& right, const Vector3& up, Vector3 out[9]) {
  const float r = kSampleRadius, d = kSampleRadius * kDiagonal;
  out[0] = eye;
  out[1] = eye + right * r;
  out[2] = eye - right * r;
  out[3] = eye + up * r;
  out[4] = eye - up * r;
  out[5] = eye + right * d + up * d;
  out[6] = eye + right * d - up * d;
  out[7] = eye - right * d + up * d;
  out[8] = eye - right * d - up * d;
}

}  // namespace

LensFlares& GetLensFlares() {
  static LensFlares flares;
  return flares;
}

// Lines that do not start with four integers are skipped. The last three numbers are hundredths:
// "2 50 30 80" gives kind 2, position 0.5, size 0.3 and grey 204, colour 0xFFCCCCCC.
int ParseLensFlareDefinition(std::string_view text, LensFlares& out) {
  out.count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, std::min(end - at, kMaxDefinitionLine - 1)));
    at = end + 1;
    int kind = 0, position = 0, size = 0, brightness = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %d", &kind, &position, &size, &brightness) != 4) continue;
    // The table is full: further lines are left out.
    if (out.count >= kLensFlareCapacity) break;
    LensFlareElement& e = out.elements[out.count++];
    // Clamped because drawing uses the kind unchecked as an index into the five textures.
    e.kind = static_cast<uint8_t>(std::clamp(kind, 0, 4));
    e.position = static_cast<float>(position) * 0.01f;
    e.size = static_cast<float>(size) * 0.01f;
    const uint32_t grey = GreyChannel(static_cast<float>(brightness) * 0.01f);
    e.colour = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
  }
  return out.count;
}

void LoadLensFlares() {
  LensFlares& flares = GetLensFlares();
  for (int k = 0; k < 5; ++k) flares.textures[k] = crTGet(kFlareFolder, kFlareTextureNames[k], kCrGroupMission);
  // Emptied before the file is read, so a missing definition leaves no elements and drawing
  // returns early.
  flares.count = 0;
  std::string text;
  const std::string path = std::string(kFlareFolder) + "\\def";
  if (FileSystem().ReadWholeFile(path, text) == PackedFileSystem::WholeRead::kMissing) return;
  ParseLensFlareDefinition(text, flares);
}

float SunVisibility(Grid& grid, const Vector3& eye, const Vector3& right, const Vector3& up,
                    const Vector3& sun, float cloudCover) {
  Vector3 points[9];
  SamplePoints(eye, right, up, points);
  const Vector3 toSun = sun * kSunTestLength;
  int terrainHits = 0, objectHits = 0;
  for (int k = 0; k < 9; ++k) {
    // The eye weighs 4 and the eight points around it 1 each, 12 in total. Terrain blocking the
    // eye and two outer points gives 1 - 6/12 = 0.5.
    const int weight = k == 0 ? 4 : 1;
    const Vector3 end = points[k] + toSun;
    if (grid.intersect_segment(points[k], end, nullptr, 1.0f, nullptr) != 0) terrainHits += weight;
    float parameter = 0.0f;
    if (grid.pick_entity(points[k], end, &parameter, nullptr, 0) != nullptr) objectHits += weight;
  }
  const float terrain = 1.0f - static_cast<float>(terrainHits) / 12.0f;
  const float objects = 1.0f - static_cast<float>(objectHits) / 12.0f;
  const float clouds = cloudCover > 1.0f ? 0.0f : 1.0f - cloudCover;
  // The factors multiply, so full blockage by any one of them hides the flare.
  return clouds * objects * terrain;
}

void DrawFlareElements(const Vector3& sun, float intensity) {
  const LensFlares& flares = GetLensFlares();
  if (flares.count == 0 || sun.y < 0.0f || !(intensity > 0.0f)) return;
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  const float facing = Vector3::Dot(forward, sun);
  float a = facing * intensity;
  // A sun beside or behind the view ends here, before the division by facing below.
  if (a < 0.0f || facing <= 0.0f) return;
  a = std::min(a, 3.0f);
  const Vector3 eye = Cr().eye;
  const Vector3 centre = eye + forward * 4.0f;
  // Dividing by facing puts this point on the same plane as centre, 4 units ahead of the eye.
  const Vector3 sunPoint = eye + sun * (4.0f / facing);
  // Doubled so that position 0 is the sun, 0.5 the view centre and 1 the point mirrored across it.
  const Vector3 axis = (centre - sunPoint) * 2.0f;
  const float axisLength = Vector3::Length(axis);
  if (!(axisLength > 0.0f)) return;  // looking straight at the sun: the chain has no direction
  const Vector3 u = axis * (1.0f / axisLength);
  Vector3 r;
  Vector3::Cross(r, u, forward);

  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  // Additive blending: the quads only brighten the picture, so strength is carried by colour, not
  // alpha.
  crSetBlend(gfx::kBlendOne, gfx::kBlendOne);

  // Sun height dims the chain too, down to nothing at the horizon.
  const float s = a * sun.y;
  for (int i = 0; i < flares.count; ++i) {
    const LensFlareElement& e = flares.elements[i];
    float extent = e.size;
    // The last element in the definition also changes size with strength: at s = 0.4 it is drawn
    // at 1.2 times its size.
    if (i == flares.count - 1) extent *= 3.0f * s;
    const Vector3 halfU = u * extent, halfR = r * extent;
    const Vector3 c = sunPoint + axis * e.position;
    const auto channel = [&](int shift) {
      const float v = static_cast<float>((e.colour >> shift) & 0xFFu) * s;
      // Capped before the shift, so a bright channel cannot spill into its neighbour.
      return std::min<uint32_t>(255u, static_cast<uint32_t>(std::max(0.0f, v + 0.5f))) << shift;
    };
    const ArgbColor rgb = channel(16) | channel(8) | channel(0);
    // Black adds nothing under additive blending, so the draw is skipped.
    if (rgb == 0) continue;
    const ArgbColor colour = 0xFF000000u | rgb;
    crSetTexture(flares.textures[e.kind], 0);
    crBegin(gfx::kPtTriangleFan, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1);
    const Vector3 corners[4] = {c - halfU - halfR, c - halfU + halfR, c + halfU + halfR, c + halfU - halfR};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
      crDiffuse(colour);
      crTexCoord(us[k], vs[k]);
      crVertex3D(corners[k].x, corners[k].y, corners[k].z);
    }
    crEnd(0);
  }
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
}

void DrawLensFlares() {
  Grid* grid = RunningWorldGrid();
  if (!grid) return;
  const Vector3 sun = GetEnvironmentLight().sunDirection;
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  const float intensity = SunVisibility(*grid, Cr().eye, right, up, sun, grid->sun_cover);
  DrawFlareElements(sun, intensity);
}

}  // namespace kvz
