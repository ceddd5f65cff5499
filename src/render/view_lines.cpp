#include "render/view_lines.h"

#include <algorithm>
#include <cmath>

#include "render/cr_context.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr float kTerrainLineLift = 0.25f;
constexpr ArgbColor kFaintAlpha = 0x40000000u;

ArgbColor WithVisibleAlpha(ArgbColor c) { return (c >> 24) == 0 ? (c | kFaintAlpha) : c; }

ArgbColor Mix(ArgbColor a, ArgbColor b, float f) {
  ArgbColor out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float v = static_cast<float>((a >> shift) & 0xFFu) * (1.0f - f) + static_cast<float>((b >> shift) & 0xFFu) * f;
    out |= static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << shift;
  }
  return out;
}

void WorldIdentity() {
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);
}

}  // namespace

void DrawLine3D(const Vector3& a, const Vector3& b, ArgbColor colourA, ArgbColor colourB) {
  if ((colourA >> 24) == 0) {
    colourA = (colourA & 0x00FFFFFFu) | kFaintAlpha;
    colourB = (colourB & 0x00FFFFFFu) | kFaintAlpha;
  }
  WorldIdentity();
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTexture(-1, 0);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  crBegin(gfx::kPtLineList, gfx::kFvfXyz | gfx::kFvfDiffuse);
  crDiffuse(colourA);
  crVertex3D(a.x, a.y, a.z);
  crDiffuse(colourB);
  crVertex3D(b.x, b.y, b.z);
  crEnd(1);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
}

void DrawTerrainLine(const LineGround& ground, float x0, float z0, float x1, float z1, ArgbColor colour0,
                     ArgbColor colour1) {
  static TerrainLines line;
  line.Clear();
  line.Add(ground, x0, z0, x1, z1);
  line.Draw(colour0, colour1);
}

void TerrainLines::Clear() {
  points_.clear();
  ends_.clear();
}

void TerrainLines::Add(const LineGround& ground, float x0, float z0, float x1, float z1) {
  const float dx = x1 - x0, dz = z1 - z0;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length < kMaxTerrainLineLength)) return;  // trunc(length) + 1 > 1500, or not a number
  const int n = static_cast<int>(length) + 1;
  for (int k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float x = k == n ? x1 : x0 + dx * f, z = k == n ? z1 : z0 + dz * f;
    points_.push_back({x, ground.HeightAt(x, z) + kTerrainLineLift, z});
  }
  ends_.push_back(static_cast<uint32_t>(points_.size()));
}

void TerrainLines::Draw(ArgbColor colour0, ArgbColor colour1) const {
  const ArgbColor a = WithVisibleAlpha(colour0), b = WithVisibleAlpha(colour1);
  // In one colour, a line that starts where the line before it ended continues that line's
  // strip: its segments are the same, and every one of them is drawn by the same blend of the
  // same colour, so the pixels are the same, at one draw (four with the soft offsets) for a
  // whole circle instead of one for each of its sides. A colour running along each line needs a
  // strip of its own.
  const bool oneColour = a == b;
  uint32_t first = 0;
  size_t line = 0;
  while (line < ends_.size()) {
    WorldIdentity();
    crSetRenderMode(CR_MODE_ALPHA);
    crSetTexture(-1, 0);
    crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
    crBegin(gfx::kPtLineStrip, gfx::kFvfXyz | gfx::kFvfDiffuse);
    for (;;) {
      const uint32_t end = ends_[line];
      const int n = static_cast<int>(end - first) - 1;
      for (int k = JoinsStrip(oneColour, line) ? 1 : 0; k <= n; ++k) {
        // One colour along the whole line is that colour at every step: skip the mixing.
        crDiffuse(oneColour ? a : Mix(a, b, static_cast<float>(k) / static_cast<float>(n)));
        const Vector3& p = points_[first + static_cast<uint32_t>(k)];
        crVertex3D(p.x, p.y, p.z);
      }
      first = end;
      ++line;
      if (line == ends_.size() || !JoinsStrip(oneColour, line)) break;
    }
    crEnd(1);
    crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  }
}

bool TerrainLines::JoinsStrip(bool oneColour, size_t line) const {
  if (!oneColour || line == 0) return false;
  const Vector3& last = points_[ends_[line - 1] - 1];
  const Vector3& start = points_[ends_[line - 1]];
  return last.x == start.x && last.y == start.y && last.z == start.z;
}

}  // namespace kvz
