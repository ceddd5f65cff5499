// Reading drawn text back from the recorded calls: see drawn_text.h.
#include "support/drawn_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "render/char_cache.h"
#include "render/cr_context.h"
#include "render/font.h"

namespace kvz::test {
namespace {

namespace gfx = platform::gfx;

// Turns recorded device calls back into readable text. DrawnGlyphs first lists the glyphs the font
// slots hold at that moment, then walks the calls in order, remembering the texture bound to stage
// 0 and matching each quad's texture corners against the glyphs of that page. GlyphsWithin and
// DrawnLines work only on the resulting list, so they can run after the cache has changed.
constexpr size_t kGlyphVertexStride = 28;  // x, y, z, rhw, colour, u, v

// Copies the bytes out, since a byte buffer promises no alignment for T. It checks no bounds: the
// caller must know that the whole field lies inside the data.
template <typename T>
T VertexField(const std::vector<uint8_t>& data, size_t offset) {
  T value{};
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

// The device object of a texture of the renderer's table, 0 for none.
uint32_t GlyphPageSurface(int texture) {
  const CrContext& c = Cr();
  if (texture < 0 || texture >= kCrMaxTextures || !c.textures[texture] || !c.textures[texture]->surface) return 0;
  return c.textures[texture]->surface->ObjectId();
}

struct KnownGlyph {
  int slot;
  int code;
  GlyphRect rect;
};

// Every glyph the font slots hold in a cell now, by the device object of its page.
std::multimap<uint32_t, KnownGlyph> CachedGlyphs() {
  std::multimap<uint32_t, KnownGlyph> known;
  for (int slot = 0; slot < kFontSlots; ++slot) {
    CharCache* font = FontInSlot(slot);
    if (font == nullptr) continue;
    for (int code = 0; code < 256; ++code) {
      // A text font is asked only for codes it has cached, while an icon font is asked for all 256
      // and a nonzero GetGlyph result drops the code.
      if (!font->IsIconFont() && !font->IsCached(code)) continue;
      GlyphRect rect;
      if (font->GetGlyph(code, rect) != 0) continue;
      known.insert({GlyphPageSurface(rect.texture), {slot, code, rect}});
    }
  }
  return known;
}

// The tolerance absorbs float rounding yet keeps neighbours apart: one texel of a 1024-wide page
// is about 0.00098, nearly a hundred times as much.
bool SameTexCoord(float a, float b) { return std::fabs(a - b) < 1e-5f; }

}  // namespace

std::vector<DrawnGlyph> DrawnGlyphs(const gfx::CallLog& calls) {
  const std::multimap<uint32_t, KnownGlyph> known = CachedGlyphs();
  std::vector<DrawnGlyph> glyphs;
  uint32_t bound = 0;
  for (const gfx::Call& call : calls.calls()) {
    if (call.method == "SetTexture" && call.args.size() >= 2 && call.args[0] == 0) {
      bound = static_cast<uint32_t>(call.args[1]);
      continue;
    }
    // Data that is no whole number of 28-byte vertices has another layout. Empty data passes here,
    // but its vertex count of 0 rejects every quad below.
    if (call.method != "DrawIndexedPrimitiveVB" || call.data.size() % kGlyphVertexStride != 0) continue;
    const auto [first, last] = known.equal_range(bound);
    if (first == last) continue;  // not a page of a font
    // The batch's quads are named by its indices (0, 1, 2, 0, 2, 3 of each quad's corners), into
    // the vertices handed over, which may hold more of the ring than the batch.
    const auto& d = call.data;
    const size_t vertices = d.size() / kGlyphVertexStride;
    for (size_t q = 0; q + 6 <= call.indices.size(); q += 6) {
      // Corners 0 and 2 are opposite, so two vertices give the whole rectangle. The second quad's
      // indices 4, 5, 6, 4, 6, 7 yield vertices 4 and 6, at bytes 112 and 168.
      const size_t topLeft = call.indices[q], bottomRight = call.indices[q + 2];
      if (topLeft >= vertices || bottomRight >= vertices) continue;
      const size_t a = topLeft * kGlyphVertexStride, b = bottomRight * kGlyphVertexStride;
      DrawnGlyph g;
      // Adds back half a pixel, so a quad whose vertex lies at 99.5 is reported as starting at
      // 100.
      g.x0 = VertexField<float>(d, a) + 0.5f;
      g.y0 = VertexField<float>(d, a + 4) + 0.5f;
      g.x1 = VertexField<float>(d, b) + 0.5f;
      g.y1 = VertexField<float>(d, b + 4) + 0.5f;
      g.colour = VertexField<uint32_t>(d, a + 16);
      const float uL = VertexField<float>(d, a + 20), vT = VertexField<float>(d, a + 24);
      const float uR = VertexField<float>(d, b + 20), vB = VertexField<float>(d, b + 24);
      for (auto it = first; it != last; ++it) {
        const GlyphRect& r = it->second.rect;
        if (SameTexCoord(r.uLeft, uL) && SameTexCoord(r.vTop, vT) && SameTexCoord(r.uRight, uR) &&
            SameTexCoord(r.vBottom, vB)) {
          g.slot = it->second.slot;
          g.code = it->second.code;
          break;
        }
      }
      // An unmatched quad is kept too, with slot and code still -1.
      glyphs.push_back(g);
    }
  }
  return glyphs;
}

std::vector<DrawnGlyph> GlyphsWithin(const std::vector<DrawnGlyph>& glyphs, float x0, float y0, float x1, float y1) {
  std::vector<DrawnGlyph> inside;
  for (const DrawnGlyph& g : glyphs) {
    const float cx = (g.x0 + g.x1) / 2.0f, cy = (g.y0 + g.y1) / 2.0f;
    if (cx >= x0 && cx < x1 && cy >= y0 && cy < y1) inside.push_back(g);
  }
  return inside;
}

std::vector<std::string> DrawnLines(std::vector<DrawnGlyph> glyphs, float blank) {
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const DrawnGlyph& a, const DrawnGlyph& b) { return a.y0 < b.y0; });
  std::vector<std::vector<DrawnGlyph>> rows;
  for (const DrawnGlyph& g : glyphs) {
    if (g.slot < 0) continue;
    // The row's first glyph has its smallest top edge, thanks to the sort. With a row at 100, a
    // glyph 12 high joins it at 104 but starts a new row at 107.
    if (rows.empty() || g.y0 - rows.back().front().y0 > (g.y1 - g.y0) / 2.0f) rows.emplace_back();
    rows.back().push_back(g);
  }
  std::vector<std::string> lines;
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const DrawnGlyph& a, const DrawnGlyph& b) { return a.x0 < b.x0; });
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // With a `blank` of 3, a glyph ending at 50 gets no blank before one at 52 but a single one
      // before one at 54, however wide the gap.
      if (i > 0 && row[i].x0 - row[i - 1].x1 > blank) line += ' ';
      if (row[i].slot == kFontSlotIcons) {
        line += "{g" + std::to_string(row[i].code) + "}";
      } else {
        line += static_cast<char>(row[i].code);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kvz::test
