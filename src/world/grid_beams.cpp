// Drawing of the grid's beams: additive camera-facing strips that fade with the fog of their
// ends, in the style of their kind: textured energy links, plain markers, lightning built from
// octaves of integer noise, and the trails of three shots.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/float_pi.h"
#include "game/frame_state.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kBeamFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
// Below this a beam's length or side vector has no direction: such a beam is not drawn.
constexpr float kDegenerate = 1e-4f;
constexpr int kMaxLightningKind = 9;
constexpr int kTrailSegments = 512;
constexpr float kTrailHalfWidth = 0.5f;

enum BeamKind : int32_t {
  kBeamTextured = 0,
  kBeamLightningFirst = 6,
  kBeamLightningLast = 9,
  kBeamExterminatorShot = 10,
  kBeamNashornShot = 11,
  kBeamVultureShot = 12,
  kBeamPlain = 13,
};

// What every style needs of one beam this frame.
struct Beam {
  const GridRay* ray = nullptr;
  Vector3 p0, p1;
  Vector3 eye;
  float f0 = 0.0f, f1 = 0.0f;  // fog factors of the ends, 0..1
  float life = 1.0f;           // L: 0..1 through a timed beam's life, 1 for a permanent one
  float u0 = 0.0f;             // the texture phase
  float textureLength = 0.0f;  // T: the texture repeats every 16 units
  float now = 0.0f;
};

float FogOf(const Vector3& p, const Vector3& eye) {
  return static_cast<float>(crDistanceFade(Vector3::Length(p - eye))) / 255.0f;
}

ArgbColor BeamColour(uint32_t colour, float factor) { return 0xFF000000u | ScaleColourRGB(colour, factor); }

// The unit vector of a x b, false when it has no direction.
bool UnitCross(const Vector3& a, const Vector3& b, Vector3& out) {
  Vector3::Cross(out, a, b);
  const float length = Vector3::Length(out);
  if (!(length > kDegenerate)) return false;
  out = out * (1.0f / length);
  return true;
}

void Pair(const Vector3& point, const Vector3& half, ArgbColor colour, float u) {
  crDiffuse(colour);
  crTexCoord(u, 0.0f);
  crVertex3D(point.x - half.x, point.y - half.y, point.z - half.z);
  crDiffuse(colour);
  crTexCoord(u, 1.0f);
  crVertex3D(point.x + half.x, point.y + half.y, point.z + half.z);
}

// Kinds 0 and 13: one quad one unit wide.
void DrawStrip(const Beam& b) {
  Vector3 side;
  if (!UnitCross(b.p0 - b.eye, b.p1 - b.p0, side)) return;
  const Vector3 w = side * 0.5f;
  crBegin(gfx::kPtTriangleStrip, kBeamFormat);
  Pair(b.p0, w, BeamColour(b.ray->colour, b.f0), b.u0);
  Pair(b.p1, w, BeamColour(b.ray->colour, b.f1), b.u0 + b.textureLength);
  crEnd(0);
}

// The vertical step of an arched beam at step j of n: it ends on the straight line's end and
// rises about a / 8 at the middle.
float ArchStep(float straight, float a, int n, int j) {
  const float n2 = static_cast<float>(n) * static_cast<float>(n);
  return straight + a * static_cast<float>(n - 1) / (2.0f * n2) - a * static_cast<float>(j) / n2;
}

// Kinds 6 to 9: 2^kind segments displaced by octaves of noise.
void DrawLightning(const Beam& b) {
  const GridRay& ray = *b.ray;
  const int kind = std::min(ray.kind, kMaxLightningKind);
  const int n = 1 << kind;
  std::array<float, (1 << kMaxLightningKind) + 1> d{};

  // The bolt changes ten times a second, but holds still and fades in a timed beam's last second.
  uint32_t seed = ray.serial + static_cast<uint32_t>(static_cast<int64_t>(10.0f * b.now));
  float brightness = 1.0f;
  if (ray.end_time > 0.0f) {
    const float remaining = (1.0f - b.life) * (ray.end_time - ray.start_time);
    if (remaining <= 1.0f) {
      seed = ray.serial;
      brightness = std::max(0.0f, remaining);
    }
  }
  uint32_t r = seed;
  for (int k = 0; k < kind; ++k) {
    const int step = 1 << k;
    const float amplitude = std::pow(static_cast<float>(1 << (kind - k)), -1.2f) * ray.param_c * 8.0f;
    auto value = [&r, amplitude] {
      const float v = static_cast<float>(r & 0xFFFFu) * amplitude / 32768.0f - amplitude;
      r = r * 214013u + 2531011u;
      return v;
    };
    float previous = 0.0f;
    for (int pos = 0; pos < n - step; pos += step) {
      const float x = value();
      for (int j = 0; j < step; ++j) {
        d[static_cast<size_t>(pos + j)] += previous + (x - previous) * static_cast<float>(j + 1) / static_cast<float>(step);
      }
      previous = x;
    }
    for (int j = 0; j < step; ++j) {
      d[static_cast<size_t>(n - step + j)] += previous * (1.0f - static_cast<float>(j + 1) / static_cast<float>(step));
    }
  }

  const Vector3 straight = (b.p1 - b.p0) * (1.0f / static_cast<float>(n));
  Vector3 side;
  if (!UnitCross(straight, b.p0 - b.eye, side)) return;
  const float weight = brightness * brightness;
  Vector3 point = b.p0;
  crBegin(gfx::kPtTriangleStrip, kBeamFormat);
  for (int j = 0; j <= n; ++j) {
    Vector3 step = straight;
    if (ray.param_a != 0.0f) step.y = ArchStep(straight.y, ray.param_a, n, std::min(j, n - 1));
    Vector3 unit;
    if (UnitCross(step, point - b.eye, unit)) side = unit;  // else the last good side
    const Vector3 v = side * (0.5f * (std::sqrt(1.0f + 0.3f * static_cast<float>(n) * Vector3::Length(step)) - 1.0f));
    const float t = static_cast<float>(j) / static_cast<float>(n);
    const float fog = b.f0 + (b.f1 - b.f0) * t;
    Pair(point + v * d[static_cast<size_t>(j)], v * ray.param_b, BeamColour(ray.colour, weight * fog),
         b.u0 + b.textureLength * t);
    point += step;
  }
  crEnd(0);
}

// Kinds 10 to 12: 513 points along the shot's path with a bright head running out over the
// first quarter of its life.
void DrawTrail(const Beam& b) {
  const GridRay& ray = *b.ray;
  const Vector3 dir = b.p1 - b.p0;
  Vector3 side, normal;
  if (!UnitCross(dir, b.p0 - b.eye, side) || !UnitCross(dir, side, normal)) return;
  const CrLookupTables& table = LookupTables();
  const float L = b.life;
  const float life = L <= 0.5f ? 1.0f : (1.0f - L) * 2.0f;
  const Vector3 straight = dir * (1.0f / kTrailSegments);
  Vector3 base = b.p0;
  crBegin(gfx::kPtTriangleStrip, kBeamFormat);
  for (int j = 0; j <= kTrailSegments; ++j) {
    const float t = static_cast<float>(j) / kTrailSegments;
    float half = kTrailHalfWidth;
    Vector3 point = base;
    if (ray.kind == kBeamVultureShot) {
      const float head = t - L;
      half *= 1.0f + ray.param_b * std::exp(-16.0f * head * head);
    } else {
      const float q = t <= 4.0f * L ? 1.0f + 4.0f * std::sqrt(4.0f * L - t) : 1.0f;
      const float ripple = TableSin(table, SinTableIndex(-64.0f * kPi * L + static_cast<float>(j) * kPi / 16.0f));
      half *= q * (1.0f + 0.02f * ripple);
      if (ray.kind == kBeamNashornShot) {
        const int index = SinTableIndex(static_cast<float>(j) * kPi / 16.0f);
        const float radius = 2.0f * ray.param_b * L;
        point += (side * TableCos(table, index) + normal * TableSin(table, index)) * radius;
      }
    }
    const float fog = b.f0 + (b.f1 - b.f0) * t;
    Pair(point, side * half, BeamColour(ray.colour, life * fog), b.u0 + b.textureLength * t);
    Vector3 step = straight;
    if (ray.kind == kBeamVultureShot) step.y = ArchStep(straight.y, ray.param_a, kTrailSegments, std::min(j, kTrailSegments - 1));
    base += step;
  }
  crEnd(0);
}

}  // namespace

uint32_t ScaleColourRGB(uint32_t colour, float factor) {
  if (!(factor > 0.0f)) return 0;
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float v = factor * static_cast<float>((colour >> shift) & 0xFFu) + 0.5f;
    out |= static_cast<uint32_t>(std::min(255.0f, v)) << shift;
  }
  return out;
}

void Grid::draw_rays() {
  const FrameState& frame = GetFrameState();
  const float now = frame.GameTime();
  expire_rays(now);

  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crSetRenderMode(CR_MODE_ALPHA);
  crSetBlend(gfx::kBlendOne, gfx::kBlendOne);
  crSetAlphaTest(gfx::kCmpGreater, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  crSetTexture(ray_texture, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);

  const float phase = std::fmod(frame.RealTime() / 5.0f, 10.0f);
  Beam b;
  b.eye = Cr().eye;
  b.now = now;
  for (GridRay* ray = rays_; ray != nullptr; ray = ray->next) {
    b.ray = ray;
    const float span = ray->end_time - ray->start_time;
    b.life = ray->end_time > 0.0f && span > 0.0f ? (now - ray->start_time) / span : 1.0f;
    b.p0 = ray->start.resolve();
    b.p1 = ray->end.resolve();
    b.f0 = FogOf(b.p0, b.eye);
    b.f1 = FogOf(b.p1, b.eye);
    const float length = Vector3::Length(b.p1 - b.p0);
    if ((b.f0 < 0.001f && b.f1 < 0.001f) || !(length > kDegenerate)) continue;
    b.textureLength = length / 16.0f;
    b.u0 = ray->reverse ? 10.0f - phase : phase;
    switch (ray->kind) {
      case kBeamTextured:
        crSetTexture(ray_texture, 0);
        DrawStrip(b);
        break;
      case kBeamPlain:
        crSetTexture(-1, 0);
        DrawStrip(b);
        break;
      case kBeamExterminatorShot:
      case kBeamNashornShot:
      case kBeamVultureShot:
        crSetTexture(lightning_texture, 0);
        DrawTrail(b);
        break;
      default:
        if (ray->kind >= kBeamLightningFirst && ray->kind <= kBeamLightningLast) {
          crSetTexture(lightning_texture, 0);
          DrawLightning(b);
        }
        break;  // kinds 1 to 5 are never made
    }
  }
}

}  // namespace kvz
