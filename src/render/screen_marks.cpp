/*
 * Holds two fixed tables in one shared static object: screen rectangles and entity points,
 * appended while a frame draws and searched afterwards. A reset zeroes a count and leaves the
 * entries in place, so the counts decide what belongs to the current frame. Searches run in
 * insertion order and the earliest match wins. The kept screen transform lives and dies with the
 * point table, not with the rectangles. DrawStatusIcon ties drawing to the tables by registering
 * the square it draws, while DrawAtlasPieces touches only the open vertex batch.
 */
#include "render/screen_marks.h"

#include <algorithm>
#include <array>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/cr_context.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

struct ScreenMarks {
  std::array<StatusBarRect, kScreenMarkCapacity> rects{};
  int rectCount = 0;
  std::array<EntityScreenMark, kScreenMarkCapacity> points{};
  int pointCount = 0;
  // Guards `transform`, whose old matrix stays in memory after ResetEntityScreenPoints clears this
  // flag.
  bool transformKept = false;
  Matrix4 transform{};
};

ScreenMarks& Marks() {
  static ScreenMarks marks;
  return marks;
}

// Indexed directly by StatusIconKind, so the order must follow the enum: kind 7 finds
// "bt_target_full". Kind 13 lies past the end and gives null.
constexpr const char* kTooltipKeys[] = {
    "unused",       "bt_water",     "bt_energy",      "bt_aldinium",    "bt_iron",          "bt_steel",
    "bt_highsteel", "bt_target_full", "bt_not_working", "bt_damaged",   "bt_no_connection", "bt_klaywor_erp",
    "bt_unit_energy",
};

constexpr uint32_t kScreenQuadFvf = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;

}  // namespace

MissionOverlayTextures& OverlayTextures() {
  static MissionOverlayTextures textures;
  return textures;
}

const char* StatusIconTooltipKey(int32_t kind) {
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kTooltipKeys))) return nullptr;
  return kTooltipKeys[kind];
}

void ResetStatusBarRects() { Marks().rectCount = 0; }

StatusBarRect* AddStatusBarRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t kind, DrawnObject* entity) {
  ScreenMarks& m = Marks();
  if (m.rectCount >= kScreenMarkCapacity) return nullptr;
  StatusBarRect& r = m.rects[m.rectCount++];
  // The position and size are stored in 16 bits, so the arguments must lie within -32768..32767 to
  // be kept unchanged.
  r.x = static_cast<int16_t>(x);
  r.y = static_cast<int16_t>(y);
  r.w = static_cast<int16_t>(w);
  r.h = static_cast<int16_t>(h);
  r.kind = kind;
  r.entity = entity;
  return &r;
}

StatusBarRect* GetStatusBarRect(int i) {
  // The check is against the capacity, not the count, so an index between the two yields an entry
  // left from an earlier frame.
  if (i < 0 || i >= kScreenMarkCapacity) return nullptr;
  return &Marks().rects[i];
}

int StatusBarRectCount() { return Marks().rectCount; }

const StatusBarRect* FindStatusIconAt(int32_t px, int32_t py) {
  const ScreenMarks& m = Marks();
  for (int i = 0; i < m.rectCount; ++i) {
    const StatusBarRect& r = m.rects[i];
    // Contains includes both edges, so neighbours can share a pixel: icons of size 8 at x 100 and
    // 108 both hold 108, and the one added first is returned.
    if (r.kind != kStatusBarBlock && r.Contains(px, py)) return &r;
  }
  return nullptr;
}

const StatusBarRect* FindStatusBarRectOf(const DrawnObject* entity) {
  // Icon rectangles are stored with a null entity, so a search for null would match them.
  if (!entity) return nullptr;
  const ScreenMarks& m = Marks();
  for (int i = 0; i < m.rectCount; ++i) {
    if (m.rects[i].entity == entity) return &m.rects[i];
  }
  return nullptr;
}

void ResetEntityScreenPoints() {
  Marks().pointCount = 0;
  Marks().transformKept = false;
}

void AddEntityScreenPoint(int32_t x, int32_t y, int32_t size, DrawnObject* entity) {
  ScreenMarks& m = Marks();
  // A full table keeps its first 256 points, as the rectangle table does: starting it again
  // would drop every earlier entity from the hover pick.
  if (m.pointCount >= kScreenMarkCapacity) return;
  EntityScreenMark& p = m.points[m.pointCount++];
  p.x = static_cast<int16_t>(x);
  p.y = static_cast<int16_t>(y);
  p.size = static_cast<int16_t>(size);
  p.entity = entity;
}

EntityScreenMark& GetEntityScreenMark(int i) {
  ScreenMarks& m = Marks();
  // The result is a writable reference, so a write through an index outside the table lands in
  // entry 0.
  if (i < 0 || i >= kScreenMarkCapacity) return m.points[0];
  return m.points[i];
}

int EntityScreenPointCount() { return Marks().pointCount; }

bool ProjectToScreen(const Matrix4& transform, const Vector3& p, Vector3& out) {
  float w = 0.0f;
  Matrix4::TransformPointW(transform, p, out, w);
  // The test comes before the division, which also keeps w = 0 out of it. On false `out` holds no
  // screen position and must not be used.
  if (w <= 0.0f) return false;
  out.x /= w;
  out.y /= w;
  out.z /= w;
  return true;
}

void KeepWorldScreenTransform(const Matrix4& transform) {
  Marks().transform = transform;
  Marks().transformKept = true;
}

bool WorldToFrameScreen(const Vector3& p, Vector3& out) {
  const ScreenMarks& m = Marks();
  return m.transformKept && ProjectToScreen(m.transform, p, out);
}

void ForgetScreenMarksOf(const DrawnObject* entity) {
  if (!entity) return;
  ScreenMarks& m = Marks();
  // Both loops cover the whole arrays rather than stopping at the counts, because the getters can
  // also hand out entries past them. Entries are blanked, not removed, so indexes and counts stay
  // as they were.
  for (StatusBarRect& r : m.rects) {
    if (r.entity == entity) r.entity = nullptr;
  }
  for (EntityScreenMark& p : m.points) {
    if (p.entity == entity) p.entity = nullptr;
  }
}

int32_t DrawStatusIcon(int32_t state, ArgbColor onColour, ArgbColor otherColour, int32_t x, int32_t y, int32_t size,
                       float u, float v, int32_t kind) {
  if (state == 0) return 0;
  // The result is ignored on purpose of drawing: with a full table the icon still appears but has
  // no tooltip.
  if (kind != kStatusIconNoRect) AddStatusBarRect(x, y, size, size, kind, nullptr);
  const ArgbColor colour = state == 1 ? onColour : otherColour;
  // Shifting by half a pixel puts texel centres on pixel centres where those lie at whole
  // coordinates; x = 100 with size 16 spans 99.5 to 115.5.
  const float x0 = static_cast<float>(x) - 0.5f, y0 = static_cast<float>(y) - 0.5f;
  const float x1 = static_cast<float>(x + size) - 0.5f, y1 = static_cast<float>(y + size) - 0.5f;
  crBegin(gfx::kPtTriangleFan, kScreenQuadFvf);
  crDiffuse(colour);
  crTexCoord(u, v);
  crVertex2D(x0, y0);
  crDiffuse(colour);
  crTexCoord(u + 0.25f, v);
  crVertex2D(x1, y0);
  crDiffuse(colour);
  crTexCoord(u + 0.25f, v + 0.25f);
  crVertex2D(x1, y1);
  crDiffuse(colour);
  crTexCoord(u, v + 0.25f);
  crVertex2D(x0, y1);
  crEnd(0);
  // The shift drops the remainder: size 32 advances 34, while sizes below 16 leave no gap.
  return size + (size >> 4);
}

void DrawAtlasPieces(int32_t ox, int32_t oy, const AtlasPiece* pieces, uint32_t count, uint32_t& counter) {
  if (count == 0) return;
  const CrTexture* atlas = crTGetTexture(Cr().boundTexture[0]);
  // Both axes are divided by the width: the atlas is square.
  const float scale = atlas && atlas->width > 0 ? 1.0f / static_cast<float>(atlas->width) : 0.0f;
  const float depth = Cr().depth2D;
  // The scalar form of the corner arithmetic, which the SSE2 loop must match. With ox = 200, ax =
  // 32, w = 16 and an atlas 256 wide, x runs from 231.5 to 247.5 and u from 0.125 to 0.1875.
  const auto quad = [&](const AtlasPiece& p, CrScreenVertex* q) {
    const float sx0 = static_cast<float>(ox + p.ax) - 0.5f, sy0 = static_cast<float>(oy + p.ay) - 0.5f;
    const float sx1 = static_cast<float>(ox + p.ax + p.w) - 0.5f, sy1 = static_cast<float>(oy + p.ay + p.h) - 0.5f;
    const float u0 = static_cast<float>(p.ax) * scale, v0 = static_cast<float>(p.ay) * scale;
    const float u1 = static_cast<float>(p.ax + p.w) * scale, v1 = static_cast<float>(p.ay + p.h) * scale;
    q[0] = {sx0, sy0, depth, 1.0f, p.colour, u0, v0};
    q[1] = {sx1, sy0, depth, 1.0f, p.colour, u1, v0};
    q[2] = {sx1, sy1, depth, 1.0f, p.colour, u1, v1};
    q[3] = {sx0, sy1, depth, 1.0f, p.colour, u0, v1};
  };
  // Kept because `counter` has already moved on when crScreenQuadsWritten is told the number of
  // the first new vertex.
  const uint32_t first = counter;
  if (CrScreenVertex* out = crScreenQuadsRoom(count)) {
    // Straight into the batch's storage.
#if defined(__SSE2__)
    // The corners' screen and texture coordinates of a piece four at once, each lane the same
    // conversion, subtraction and product as above; a vertex's first four numbers go in as one.
    const __m128i origin = _mm_setr_epi32(ox, oy, ox, oy);
    const __m128 half = _mm_set1_ps(0.5f), scales = _mm_set1_ps(scale);
    const __m128 depthOne = _mm_setr_ps(depth, 1.0f, depth, 1.0f);
    for (uint32_t i = 0; i < count; ++i) {
      const AtlasPiece& p = pieces[i];
      CrScreenVertex* q = out + 4 * i;
      const __m128i corners = _mm_setr_epi32(p.ax, p.ay, p.ax + p.w, p.ay + p.h);
      const __m128 at = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(corners, origin)), half);  // x0 y0 x1 y1
      alignas(16) float uv[4];
      _mm_store_ps(uv, _mm_mul_ps(_mm_cvtepi32_ps(corners), scales));  // u0 v0 u1 v1
      // Each store fills x, y, depth and 1.0 in one go, so it relies on those four floats lying
      // first and adjacent in CrScreenVertex. The shuffles pick the corners clockwise from the top
      // left: x0 y0, x1 y0, x1 y1, x0 y1.
      _mm_storeu_ps(&q[0].x, _mm_movelh_ps(at, depthOne));
      _mm_storeu_ps(&q[1].x, _mm_movelh_ps(_mm_shuffle_ps(at, at, _MM_SHUFFLE(1, 1, 1, 2)), depthOne));
      _mm_storeu_ps(&q[2].x, _mm_shuffle_ps(at, depthOne, _MM_SHUFFLE(1, 0, 3, 2)));
      _mm_storeu_ps(&q[3].x, _mm_movelh_ps(_mm_shuffle_ps(at, at, _MM_SHUFFLE(3, 3, 3, 0)), depthOne));
      const auto tail = [&p](CrScreenVertex& v, float u, float t) {
        v.diffuse = p.colour;
        v.u = u;
        v.v = t;
      };
      tail(q[0], uv[0], uv[1]);
      tail(q[1], uv[2], uv[1]);
      tail(q[2], uv[2], uv[3]);
      tail(q[3], uv[0], uv[3]);
    }
#else
    for (uint32_t i = 0; i < count; ++i) quad(pieces[i], out + 4 * i);
#endif
    counter += 4 * count;
    crScreenQuadsWritten(count, first);
    return;
  }
  // No room in place: vertex by vertex, with every storage limit checked.
  for (uint32_t i = 0; i < count; ++i) {
    CrScreenVertex q[4];
    quad(pieces[i], q);
    for (const CrScreenVertex& v : q) {
      crDiffuse(v.diffuse);
      crTexCoord(v.u, v.v);
      crVertex2D(v.x, v.y);
    }
    // With counter = 8 the triangles are 8-9-10 and 8-10-11, so `counter` must equal the number of
    // the quad's first vertex in the batch.
    crIndex(counter, counter + 1, counter + 2);
    crIndex(counter, counter + 2, counter + 3);
    counter += 4;
  }
}

}  // namespace kvz
