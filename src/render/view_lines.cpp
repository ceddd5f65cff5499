#include "render/view_lines.h"

#include <algorithm>
#include <cmath>

#include "render/cr_context.h"
#include "render/renderer.h"
#include "world/world_services.h"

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

void DrawTerrainLine(float x0, float z0, float x1, float z1, ArgbColor colour0, ArgbColor colour1) {
  const float dx = x1 - x0, dz = z1 - z0;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length < kMaxTerrainLineLength)) return;  // trunc(length) + 1 > 1500, or not a number
  GridServices* grid = RunningGrid();
  const auto ground = [grid](float x, float z) {
    return (grid ? grid->get_ground_height(x, z) : 0.0f) + kTerrainLineLift;
  };
  const ArgbColor a = WithVisibleAlpha(colour0), b = WithVisibleAlpha(colour1);
  WorldIdentity();
  crSetRenderMode(CR_MODE_ALPHA);
  crSetTexture(-1, 0);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  const int n = static_cast<int>(length) + 1;
  crBegin(gfx::kPtLineStrip, gfx::kFvfXyz | gfx::kFvfDiffuse);
  for (int k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float x = k == n ? x1 : x0 + dx * f, z = k == n ? z1 : z0 + dz * f;
    crDiffuse(Mix(a, b, f));
    crVertex3D(x, ground(x, z), z);
  }
  crEnd(1);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
}

}  // namespace kvz
