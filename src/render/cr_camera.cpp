// Scene services on top of the matrix slots and batches: the camera of the frame and its view
// frustum, the two screen-space interface primitives, user clip planes, reading the back
// buffer, and the five particle quads drawn as depth-sorted batches faded with distance.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/math_tables.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Vertices in this format are already in pixels and carry their own rhw, so the matrix slots do
// not affect the frame and bevel below.
constexpr uint32_t kFvfScreenLine = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
constexpr uint32_t kFvfParticle = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

Vector3 Cross(const Vector3& a, const Vector3& b) {
  Vector3 out;
  return Vector3::Cross(out, a, b);
}

Vector3 Normalized(const Vector3& v) {
  Vector3 out;
  return Vector3::Normalize(out, v);
}

// The distance fade of a particle: false when nothing is left to draw.
bool Fade(const Vector3& position, uint32_t srcBlend, ArgbColor& color) {
  const CrContext& c = Cr();
  // Measured from the eye stored by the last crUpdateCamera, against the fog end set by
  // crSetFogEnd. Past the fog end the result is 0, and both branches below then drop the particle.
  const uint32_t u = crDistanceFade(Vector3::Length(position - c.eye));
  if (srcBlend == gfx::kBlendSrcAlpha) {
    // The fade caps alpha instead of multiplying it: with a fade of 128, alpha 200 becomes 128
    // while alpha 100 stays 100.
    const uint32_t alpha = std::min(u, ArgbAlpha(color));
    if (alpha == 0) return false;
    color = (color & 0x00FFFFFFu) | (alpha << 24);
    return true;
  }
  // Other source blends do not weight the colour by its alpha in this way, so the channels
  // themselves are darkened by u/256 and alpha is kept. With u at 128, a channel of 200 becomes
  // 100; the shift rounds down, so faint colours reach black and are dropped early.
  const uint32_t r = ArgbRed(color) * u >> 8, g = ArgbGreen(color) * u >> 8, b = ArgbBlue(color) * u >> 8;
  if (r == 0 && g == 0 && b == 0) return false;
  color = MakeArgb(ArgbAlpha(color), r, g, b);
  return true;
}

// Replaces whatever the world slot held and leaves that slot selected. Quad's corners are offsets
// from this position, so this has to run before Quad; crDrawParticleSprite adds its rotation in
// between.
void PlaceWorld(const Vector3& position) {
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crTranslate(position);
}

void Vertex(ArgbColor color, float u, float v, const Vector3& p) {
  crDiffuse(color);
  crTexCoord(u, v);
  crVertex3D(p.x, p.y, p.z);
}

// x and y are half extents from the centre, so callers pass half the wanted size. With x = (2,0,0)
// and y = (0,1,0) the fan goes round (-2,1), (2,1), (2,-1), (-2,-1), and the texture's v = 0 edge
// lies on the +y side. Swapping x and y, or negating one of them, reverses the winding that the
// cull mode tests.
void Quad(const Vector3& x, const Vector3& y, int texture, ArgbColor color, uint32_t src, uint32_t dst,
          uint32_t cull) {
  crBeginSorted(src, dst, gfx::kPtTriangleFan, kFvfParticle, texture, cull);
  Vertex(color, 0.0f, 0.0f, y - x);
  Vertex(color, 1.0f, 0.0f, x + y);
  Vertex(color, 1.0f, 1.0f, x - y);
  Vertex(color, 0.0f, 1.0f, -x - y);
  crEnd(0);
}

// Whether a direction lies within 0.999 of the view axis (or is no direction at all).
bool AlongViewAxis(const Vector3& d, const Vector3& forward) {
  const float length = Vector3::Length(d);
  // Tested before the division below; a zero direction counts as unusable, so the callers draw
  // nothing for it.
  if (length <= 0.0f) return true;
  // Dividing by the length makes the test independent of the vector's size, provided forward is a
  // unit vector. The limit is about 2.6 degrees, towards or away from the viewer; closer than
  // that, the direction has almost no extent across the view to build a quad from.
  return std::fabs(Vector3::Dot(d, forward) / length) > 0.999f;
}

void ScreenVertex(ArgbColor color, float x, float y) {
  crDiffuse(color);
  crVertex2D(x, y);
}

// The first two corners take the outer colour and the last two the inner one, so the strip shades
// from its outer edge to its inner edge. Corners must go round the outline, which means the inner
// edge is given in the reverse direction of the outer one.
void Fan(ArgbColor outer, ArgbColor inner, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
         float y3) {
  crBegin(gfx::kPtTriangleFan, kFvfScreenLine);
  ScreenVertex(outer, x0, y0);
  ScreenVertex(outer, x1, y1);
  ScreenVertex(inner, x2, y2);
  ScreenVertex(inner, x3, y3);
  crEnd(0);
}

}  // namespace

// ---------------------------------------------------------------- camera

void crUpdateCamera() {
  // Derives the camera fields from the view and projection slots, so both must be loaded first.
  // The frustum, the distance fade and the particle quads read these stored fields and keep using
  // old values until this runs again.
  CrContext& c = Cr();
  const Matrix4& v = c.matrices[kCrSlotView];
  // Vectors are rows here, so the camera axes are the columns of the view's rotation part.
  c.cameraRight = {v.m[0][0], v.m[1][0], v.m[2][0]};
  c.cameraUp = {v.m[0][1], v.m[1][1], v.m[2][1]};
  c.cameraForward = {v.m[0][2], v.m[1][2], v.m[2][2]};
  for (int i = 0; i < 3; ++i) {
    // Undoes the view translation with the transposed rotation, which equals the inverse only
    // while the view has no scale. With no rotation and a translation of (0,0,5), the eye is at
    // (0,0,-5).
    const float e = -(v.m[3][0] * v.m[i][0] + v.m[3][1] * v.m[i][1] + v.m[3][2] * v.m[i][2]);
    (&c.eye.x)[i] = e;
    // The cast truncates towards zero: 1.5 is stored as 48, and -0.02 as 0.
    c.eyeFixed[i] = static_cast<int32_t>(e * 32.0f);
  }
  const Matrix4& p = c.matrices[kCrSlotProjection];
  const float p22 = p.m[2][2];
  // Recovers the clip distances from a projection with depth 0 to 1. For near 1 and far 5, m[2][2]
  // is 1.25 and m[3][2] is -1.25: near is 1.25 / 1.25 = 1, and far is -1.25 / -0.25 = 5. The tests
  // avoid dividing by zero and leave 0 where no distance can be derived.
  c.nearDistance = p22 != 0.0f ? -p.m[3][2] / p22 : 0.0f;
  c.farDistance = p22 != 1.0f ? -(c.nearDistance * p22) / (1.0f - p22) : 0.0f;
  // m[0][0] is the cotangent of half the horizontal angle; for a 90 degree view it is 1 and the
  // half width equals the near distance.
  c.nearHalfWidth = p.m[0][0] != 0.0f ? c.nearDistance / p.m[0][0] : 0.0f;
  c.nearHalfHeight = p.m[1][1] != 0.0f ? c.nearDistance / p.m[1][1] : 0.0f;
  const Vector3 centre = c.eye + c.cameraForward * c.nearDistance;
  // The corner at minus right and minus up. With the two full-length edges below, a point of the
  // near rectangle is corner + horizontal * s + vertical * t, with s and t from 0 to 1.
  c.nearCorner = centre - c.cameraRight * c.nearHalfWidth - c.cameraUp * c.nearHalfHeight;
  c.nearHorizontal = c.cameraRight * (2.0f * c.nearHalfWidth);
  c.nearVertical = c.cameraUp * (2.0f * c.nearHalfHeight);
}

void crGetCameraAxes(Vector3& up, Vector3& right, Vector3& forward) {
  const CrContext& c = Cr();
  up = c.cameraUp;
  right = c.cameraRight;
  forward = c.cameraForward;
}

void crGetNearPlane(Vector3& corner, Vector3& horizontal, Vector3& vertical) {
  const CrContext& c = Cr();
  corner = c.nearCorner;
  horizontal = c.nearHorizontal;
  vertical = c.nearVertical;
}

void crGetMatrixRow(Vector3& out, int i) { Matrix4::GetRow(out, crGetMatrix(), i); }

void crGetViewFrustum(ViewFrustum& frustum) {
  const CrContext& c = Cr();
  const Vector3& f = c.cameraForward;
  const Vector3& r = c.cameraRight;
  const Vector3& u = c.cameraUp;
  const float n = c.nearDistance, hw = c.nearHalfWidth, hh = c.nearHalfHeight;
  const Vector3 centre = c.eye + f * n;
  // Normals point into the frustum; the order is near, far, left, right, top, bottom.
  frustum.planes[0].FromPointNormal(centre, f);
  frustum.planes[1].FromPointNormal(c.eye + f * c.farDistance, -f);
  // The left side runs from the eye along f * n - r * hw, and f * hw + r * n is perpendicular to
  // it: the products n * hw cancel. The other three sides follow the same pattern with the sign or
  // the axis changed.
  frustum.planes[2].FromPointNormal(centre - c.nearHorizontal * 0.5f, Normalized(f * hw + r * n));
  frustum.planes[3].FromPointNormal(centre + c.nearHorizontal * 0.5f, Normalized(f * hw - r * n));
  frustum.planes[4].FromPointNormal(centre + c.nearVertical * 0.5f, Normalized(f * hh - u * n));
  frustum.planes[5].FromPointNormal(centre - c.nearVertical * 0.5f, Normalized(f * hh + u * n));
}

uint32_t crDistanceFade(float distance) {
  const CrContext& c = Cr();
  // Written as negated comparisons so that a NaN also gives 0. The fog end starts at 0, so
  // everything is faded out until crSetFogEnd has been called.
  if (!(c.crFogEnd > 0.0f) || !(distance <= c.crFogEnd)) return 0;
  // The fog-table scale, 256 table entries over the fog end.
  const float scale = static_cast<float>(kFogTableSize) / c.crFogEnd;
  // With a fog end of 512 the scale is 0.5 and distance 100 reads entry 50. A distance equal to
  // the fog end would land one past the table, which the clamp prevents.
  const int index = std::clamp(static_cast<int>(distance * scale), 0, kFogTableSize - 1);
  return LookupTables().fogTable[index];
}

void crSetFogEnd(float fogEnd) { Cr().crFogEnd = fogEnd; }

void crColorAddScaled(uint32_t out[3], const uint32_t base[3], const uint32_t add[3], float factor) {
  // A negative or NaN factor must not reach the cast, whose result would be undefined; it leaves
  // base without any addition.
  const uint32_t k = factor > 0.0f ? static_cast<uint32_t>(factor * 255.0f) : 0u;
  for (int i = 0; i < 3; ++i) {
    // For factor 0.5, k is 127; an add of 200 gives 25400 >> 8 = 99, so a base of 100 becomes 199.
    // Since k is 255 at factor 1, a full 255 adds only 254.
    uint32_t v = factor > 0.0f ? ((k * add[i]) >> 8) + base[i] : base[i];
    if (v > 255) v = 255;
    out[i] = v;
  }
}

// ---------------------------------------------------------------- screen primitives

void crDrawFrame2D(float left, float right, float top, float bottom, ArgbColor color, float piece) {
  // The top edge is drawn as two pieces of this length, one from each corner. From 10 to 110 with
  // piece 20, the gap is 30 to 90; a negative piece becomes 50, and the two ends meet at 60 to
  // close the frame.
  if (piece < 0.0f) piece = (right - left) * 0.5f;
  crBegin(gfx::kPtLineStrip, kFvfScreenLine);
  ScreenVertex(color, right - piece, top);
  ScreenVertex(color, right, top);
  ScreenVertex(color, right, bottom);
  ScreenVertex(color, left, bottom);
  ScreenVertex(color, left, top);
  ScreenVertex(color, left + piece, top);
  crEnd(0);
}

void crDrawBevel2D(float left, float right, float top, float bottom, float border, ArgbColor face,
                   ArgbColor rightBottom, ArgbColor topLeft) {
  const float il = left + border, ir = right - border, it = top + border, ib = bottom - border;
  crBegin(gfx::kPtTriangleFan, kFvfScreenLine);
  ScreenVertex(face, il, it);
  ScreenVertex(face, ir, it);
  ScreenVertex(face, ir, ib);
  ScreenVertex(face, il, ib);
  crEnd(0);
  // Each strip shares its inner edge with the face and its slanted ends with its neighbours, so
  // the border meets in mitred corners without gaps.
  Fan(topLeft, face, left, top, right, top, ir, it, il, it);              // top
  Fan(rightBottom, face, right, top, right, bottom, ir, ib, ir, it);      // right
  Fan(rightBottom, face, right, bottom, left, bottom, il, ib, ir, ib);    // bottom
  Fan(topLeft, face, left, bottom, left, top, il, it, il, ib);            // left
}

// Only stores the plane's coefficients; it cuts nothing until its bit is set through
// crEnableClipPlanes.
int crSetClipPlane(int index, float a, float b, float c, float d) {
  CrContext& ctx = Cr();
  if (!ctx.device || index < 0) return -1;
  const float plane[4] = {a, b, c, d};
  return gfx::Failed(ctx.device->SetClipPlane(static_cast<uint32_t>(index), plane)) ? -1 : 0;
}

// Bit i switches plane i, and the mask replaces the whole previous set: 5 enables planes 0 and 2,
// and 0 turns clipping by user planes off.
int crEnableClipPlanes(uint32_t mask) {
  CrContext& c = Cr();
  if (!c.device) return -1;
  return gfx::Failed(c.device->SetRenderState(gfx::kRsClipPlaneEnable, mask)) ? -1 : 0;
}

// ---------------------------------------------------------------- back buffer

int crLockBackBuffer() {
  CrContext& c = Cr();
  if (c.backBufferLocked) return -1;
  if (!c.backBuffer) return -2;
  // Locked into a local first, so a failed lock leaves the context's fields as they were.
  gfx::LockedRect lr;
  if (gfx::Failed(c.backBuffer->Lock(nullptr, &lr, gfx::kLockNoSysLock))) return -2;
  c.backBufferLock = lr;
  c.backBufferLocked = true;
  c.backBufferBytes = lr.format.BytesPerPixel();
  c.backMask[0] = lr.format.rBitMask;
  c.backMask[1] = lr.format.gBitMask;
  c.backMask[2] = lr.format.bBitMask;
  for (int i = 0; i < 3; ++i) c.backShift[i] = crChannelShift(c.backMask[i]);
  return 0;
}

namespace {

// The locked back buffer's row y as raw pixels can be read from it, or null (no lock, a row
// outside it, a pixel size other than 2 or 4 bytes).
const uint8_t* LockedBackRow(const CrContext& c, int y) {
  if (!c.backBufferLocked) return nullptr;
  const gfx::LockedRect& lr = c.backBufferLock;
  // The negative test comes first because the cast would turn -1 into a huge row number.
  if (y < 0 || static_cast<uint32_t>(y) >= lr.height || (c.backBufferBytes != 2 && c.backBufferBytes != 4)) {
    return nullptr;
  }
  const uint8_t* bits = lr.Bits();
  // Rows are pitch bytes apart, which can be more than width times pixel size.
  return bits ? bits + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch) : nullptr;
}

// Red, green and blue of one raw pixel of the locked back buffer.
int BackChannel(uint32_t raw, uint32_t mask, int shift) {
  const uint32_t v = raw & mask;
  // A positive shift moves right, the opposite sense to the shifts in CrTextureFormat. With mask
  // 0xF800 and shift 8, a full red field reads 0xF8 = 248, not 255, because the missing low bits
  // stay 0.
  return static_cast<int>(shift >= 0 ? v >> shift : v << -shift);
}

void SplitBackPixel(const CrContext& c, uint32_t raw, int channel[3]) {
  channel[0] = BackChannel(raw, c.backMask[0], c.backShift[0]);
  channel[1] = BackChannel(raw, c.backMask[1], c.backShift[1]);
  channel[2] = BackChannel(raw, c.backMask[2], c.backShift[2]);
}

}  // namespace

void crReadPixel(int x, int y, int* r, int* g, int* b) {
  const CrContext& c = Cr();
  // Pure red is the answer while the buffer is not locked; under a lock, a pixel that cannot be
  // read gives black instead.
  int channel[3] = {255, 0, 0};
  if (c.backBufferLocked) {
    channel[0] = 0;
    const uint8_t* row = LockedBackRow(c, y);
    if (row && x >= 0 && static_cast<uint32_t>(x) < c.backBufferLock.width) {
      SplitBackPixel(c, gfx::LoadPixel(row + static_cast<size_t>(x) * c.backBufferBytes, c.backBufferBytes), channel);
    }
  }
  if (r) *r = channel[0];
  if (g) *g = channel[1];
  if (b) *b = channel[2];
}

void crReadRowBgr(int y, int count, uint8_t* bgr) {
  const CrContext& c = Cr();
  const uint8_t* row = LockedBackRow(c, y);
  // Going through crReadPixel keeps its answers: red for each pixel without a lock, black for an
  // unreadable row under one.
  if (!row) {
    for (int x = 0; x < count; ++x) {
      int channel[3] = {0, 0, 0};
      crReadPixel(x, y, &channel[0], &channel[1], &channel[2]);
      bgr[3 * x] = static_cast<uint8_t>(channel[2]);
      bgr[3 * x + 1] = static_cast<uint8_t>(channel[1]);
      bgr[3 * x + 2] = static_cast<uint8_t>(channel[0]);
    }
    return;
  }
  // A negative count becomes 0, and the comparison is made in 64 bits so that the unsigned width
  // and the signed count mix correctly.
  const int inside = static_cast<int>(std::min<int64_t>(std::max(count, 0), c.backBufferLock.width));
  const uint32_t bytes = c.backBufferBytes;
  // Kept apart from the context: the bytes written below could alias it for all the compiler knows.
  const uint32_t mask[3] = {c.backMask[0], c.backMask[1], c.backMask[2]};
  const int shift[3] = {c.backShift[0], c.backShift[1], c.backShift[2]};
  for (int x = 0; x < inside; ++x) {
    const uint8_t* p = row + static_cast<size_t>(x) * bytes;
    // LockedBackRow returns a row only for 2 or 4 byte pixels, so the second case is always 2.
    const uint32_t raw = bytes == 4 ? gfx::LoadPixel(p, 4) : gfx::LoadPixel(p, 2);
    bgr[3 * x] = static_cast<uint8_t>(BackChannel(raw, mask[2], shift[2]));
    bgr[3 * x + 1] = static_cast<uint8_t>(BackChannel(raw, mask[1], shift[1]));
    bgr[3 * x + 2] = static_cast<uint8_t>(BackChannel(raw, mask[0], shift[0]));
  }
  // Pixels past the right edge are black: count 700 on a width of 640 clears the last 180 bytes.
  // The test also keeps a negative count from becoming a huge size.
  if (count > inside) std::memset(bgr + 3 * static_cast<size_t>(inside), 0, 3 * static_cast<size_t>(count - inside));
}

int crUnlockBackBuffer() {
  CrContext& c = Cr();
  if (!c.backBufferLocked) return -1;
  // Cleared before the device is asked, so even when the unlock fails with -2 the context counts
  // as unlocked and a later crLockBackBuffer can try again.
  c.backBufferLocked = false;
  c.backBufferLock = gfx::LockedRect{};
  if (!c.backBuffer || gfx::Failed(c.backBuffer->Unlock(nullptr))) return -2;
  return 0;
}

// ---------------------------------------------------------------- particle quads

void crDrawParticleSprite(const Vector3& position, float a, float b, int texture, ArgbColor color, float angle,
                          uint32_t srcBlend, uint32_t destBlend) {
  // Fade alters this function's own copy of the colour. Leaving here also leaves the world matrix
  // untouched.
  if (!Fade(position, srcBlend, color)) return;
  const CrContext& c = Cr();
  PlaceWorld(position);
  const int index = SinTableIndex(angle * 0.5f);  // the half angle of the quaternion
  const CrLookupTables& t = LookupTables();
  const float s = TableSin(t, index), co = TableCos(t, index);
  // A unit quaternion needs the axis times the sine of the half angle, then its cosine. Turning
  // about the view axis keeps the quad parallel to the screen.
  crRotate(Quaternion(c.cameraForward.x * s, c.cameraForward.y * s, c.cameraForward.z * s, co));
  Quad(c.cameraRight * (b * 0.5f), c.cameraUp * (a * 0.5f), texture, color, srcBlend, destBlend, gfx::kCullCCW);
}

void crDrawParticleTrail(const Vector3& position, float a, float b, int texture, ArgbColor color,
                         const Vector3& direction, uint32_t srcBlend, uint32_t destBlend) {
  if (!Fade(position, srcBlend, color)) return;
  const CrContext& c = Cr();
  const Vector3& f = c.cameraForward;
  if (AlongViewAxis(direction, f)) return;
  // Removing the part along the view axis lays the trail flat in the view plane, so its length a
  // is not foreshortened. With f = (0,0,1), direction (3,0,4) becomes (3,0,0) and then (1,0,0).
  const Vector3 across = Normalized(direction - f * Vector3::Dot(direction, f));
  PlaceWorld(position);
  Quad(across * (a * 0.5f), Cross(across, f) * (b * 0.5f), texture, color, srcBlend, destBlend, gfx::kCullCCW);
}

void crDrawParticleStreak(const Vector3& position, float a, float b, int texture, ArgbColor color,
                          const Vector3& direction, uint32_t srcBlend, uint32_t destBlend) {
  if (!Fade(position, srcBlend, color)) return;
  const CrContext& c = Cr();
  const Vector3& f = c.cameraForward;
  if (AlongViewAxis(direction, f)) return;
  const Vector3 d = Normalized(direction);
  PlaceWorld(position);
  // Here the long side keeps its true direction in space and foreshortens as it tilts. The cross
  // product is not normalised: its length is the sine of the angle to the view axis, so the width
  // shrinks too. For direction (3,0,4) and f = (0,0,1) it is 0.6 of b.
  Quad(d * (a * 0.5f), Cross(f, d) * (b * 0.5f), texture, color, srcBlend, destBlend, gfx::kCullCCW);
}

void crDrawParticleUpright(const Vector3& position, float a, float b, int texture, ArgbColor color,
                           uint32_t srcBlend, uint32_t destBlend) {
  if (!Fade(position, srcBlend, color)) return;
  const CrContext& c = Cr();
  // Horizontal and square to the line from the eye, so the quad turns towards the viewer about the
  // vertical axis only. Its length is the horizontal distance between eye and particle.
  const Vector3 side = Cross({0.0f, 1.0f, 0.0f}, position - c.eye);
  // With the eye almost straight above or below, that distance is too small to give a direction,
  // and the camera's right axis is used.
  const Vector3 x = Vector3::Length(side) < 0.01f ? c.cameraRight * (b * 0.5f) : Normalized(side) * (b * 0.5f);
  PlaceWorld(position);
  Quad(x, {0.0f, a * 0.5f, 0.0f}, texture, color, srcBlend, destBlend, gfx::kCullCCW);
}

void crDrawParticleDecal(const Vector3& position, float a, float b, int texture, ArgbColor color,
                         const Vector3& direction, uint32_t srcBlend, uint32_t destBlend) {
  if (!Fade(position, srcBlend, color)) return;
  const Vector3 n = Normalized(direction);
  Vector3 s = Cross(n, {0.0f, 1.0f, 0.0f});
  // The cross product with the vertical has no y part, so x and z alone show that n is nearly
  // vertical. For n = (0,1,0) the fallback gives sides along x and z, a quad lying flat.
  if (std::fabs(s.x) < 0.1f && std::fabs(s.z) < 0.1f) s = {1.0f, 0.0f, 0.0f};
  PlaceWorld(position);
  // The quad is fixed by the given direction and not by the camera, so it can be seen from either
  // side and is drawn without culling.
  Quad(s * (a * 0.5f), Cross(s, n) * (b * 0.5f), texture, color, srcBlend, destBlend, gfx::kCullNone);
}

}  // namespace kvz
