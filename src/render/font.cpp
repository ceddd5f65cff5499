// Font slots, the text state and marked-up text drawing and measuring: see font.h.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/gfx/types.h"
#include "render/renderer.h"
#include "render/text_markup.h"

namespace kvz {
namespace {

namespace gfx = platform::gfx;

// Glyph vertices are already in screen space (XYZRHW), so no transform touches them; each carries
// one colour and one texture coordinate pair.
constexpr uint32_t kGlyphFvf = gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kGlyphRingVertices = kGlyphsPerBatch * 4;
constexpr uint32_t kGlyphRingIndices = kGlyphsPerBatch * 6;
constexpr float kTextDepth = 0.5f;

// One instance is shared by the whole program. A ring of -1 means none exists, and the selected
// slot number may point at an empty slot, so drawing and measuring go through SelectedFont.
struct FontSystem {
  std::unique_ptr<CharCache> slots[kFontSlots];
  int selected = 0;
  int ring = -1;
  TextState text;
};

// Never destroyed: the fonts' files and textures belong to managers that may be gone at exit.
FontSystem& Fonts() {
  static FontSystem* fonts = new FontSystem;
  return *fonts;
}

bool ValidFontSlot(int slot) { return slot >= 0 && slot < kFontSlots; }

CharCache* SelectedFont() {
  FontSystem& f = Fonts();
  return ValidFontSlot(f.selected) ? f.slots[f.selected].get() : nullptr;
}

// Integer division rounding down, for tab stops left of the line start.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The next tab stop of a pen `offset` pixels into its line: stops every `step` pixels, the pen
// moving on at least one pixel.
int TabStop(float offset, int step) {
  // With step 24 an offset of 0 gives 25 / 24 = 1, so stop 24; 22 also gives 24, but 23 gives 48 /
  // 24 = 2, so stop 48. A negative offset needs the floor: -30 gives -5 / 24, rounded down to -1,
  // so stop -24.
  return FloorDiv(static_cast<int>(offset) + step + 1, step) * step;
}

// Scale codes count in tenths, so 15 is 1.5; 0 goes back to the scale set in the text state.
float ScaleOf(int tenths, float set) { return tenths == 0 ? set : static_cast<float>(tenths) / 10.0f; }

// The quads of one drawing call, sent through the glyph ring a batch at a time.
class GlyphBatch {
 public:
  explicit GlyphBatch(int ring) : ring_(ring) {}
  ~GlyphBatch() { End(); }

  void Begin() {
    first_ = 0;
    crBeginBuffered(ring_, kGlyphRingVertices, &first_);
    open_ = true;
    quads_ = 0;
    capacity_ = kGlyphsPerBatch;
  }
  void End() {
    // The open flag lets End run twice without closing a batch twice, as happens when FontDraw
    // ends the batch and the destructor follows.
    if (open_) crEnd(0);
    open_ = false;
  }
  // Draws what is queued; the next glyph starts a new batch.
  void Flush() {
    End();
    capacity_ = 0;
  }
  // Ready for a glyph on `texture`: a new batch when this one is full or shows another texture.
  void Prepare(int texture) {
    // The comparison uses the renderer's own bound texture, so the batch keeps no copy. The old
    // batch has to end before the texture changes, since its queued quads belong to the previous
    // one.
    if (capacity_ > 0 && open_ && texture == Cr().boundTexture[0]) return;
    End();
    crSetTexture(texture, 0);
    Begin();
  }
  void Quad(float x, float y, float w, float h, const GlyphRect& r, ArgbColor colour) {
    // Indices count from where the batch starts in the ring: with first_ at 100, the second quad
    // has base 104 and its triangles are 104, 105, 106 and 104, 106, 107.
    const uint32_t base = first_ + static_cast<uint32_t>(quads_) * 4;
    const float corners[4][4] = {{x, y, r.uLeft, r.vTop},
                                 {x + w, y, r.uRight, r.vTop},
                                 {x + w, y + h, r.uRight, r.vBottom},
                                 {x, y + h, r.uLeft, r.vBottom}};
    for (const auto& c : corners) {
      crDiffuse(colour);
      crTexCoord(c[2], c[3]);
      crVertex2D(c[0], c[1]);
    }
    crIndex(base, base + 1, base + 2);
    crIndex(base, base + 2, base + 3);
    ++quads_;
    --capacity_;
  }

 private:
  int ring_;
  uint32_t first_ = 0;
  int quads_ = 0;
  int capacity_ = 0;
  bool open_ = false;
};

}  // namespace

// ---------------------------------------------------------------- slots

int FontInit() {
  // Shutting down first frees the fonts and ring of an earlier call; the text state and the
  // selected slot number are kept.
  FontShutdown();
  Fonts().ring = crCreateBufferRing(1, kGlyphFvf, kGlyphRingVertices, gfx::kPtTriangleList, kGlyphRingIndices);
  return 0;
}

int FontShutdown() {
  FontSystem& f = Fonts();
  for (auto& slot : f.slots) slot.reset();
  if (f.ring >= 0) crDestroyBufferRing(f.ring);
  f.ring = -1;
  return 0;
}

void ResetFonts() {
  FontShutdown();
  Fonts().selected = 0;
  Fonts().text = TextState{};
}

int FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) {
  if (!ValidFontSlot(slot) || maxPages < 0 || maxPages > CharCache::kMaxPages) return -1;
  // The new font is built before the slot is touched, so a refused one leaves the old font in
  // place. Once replaced, the old font is destroyed, and pointers that FontInSlot gave out for it
  // must no longer be used.
  auto font = std::make_unique<CharCache>(folder, name, maxPages, pageSize);
  if (font->status() == CharCache::kRefused) return -1;
  const int result = font->status() == CharCache::kLoaded ? 0 : -2;
  Fonts().slots[slot] = std::move(font);
  return result;
}

int FontSelect(int slot) {
  if (!ValidFontSlot(slot) || !Fonts().slots[slot]) return -1;
  Fonts().selected = slot;
  return 0;
}

int FontSelected() { return Fonts().selected; }

CharCache* FontInSlot(int slot) { return ValidFontSlot(slot) ? Fonts().slots[slot].get() : nullptr; }

int FontPreloadGlyphs(int first, int count) {
  CharCache* font = SelectedFont();
  if (!font) return -1;
  font->Preload(first, count);
  return 0;
}

// ---------------------------------------------------------------- text state

int FontSetColor(ArgbColor colour) {
  Fonts().text.colour = colour;
  return 0;
}

int FontSetShadow(ArgbColor colour, int x, int y) {
  TextState& t = Fonts().text;
  t.shadowColour = colour;
  t.shadowX = x;
  t.shadowY = y;
  return 0;
}

int FontSetScale(float x, float y, float spacing) {
  TextState& t = Fonts().text;
  t.scaleX = x;
  t.scaleY = y;
  t.spacing = spacing;
  return 0;
}

// The reference is to the live state, so later setter calls show through it.
const TextState& FontTextState() { return Fonts().text; }

// ---------------------------------------------------------------- drawing

int FontDraw(float x, float y, const char* text, int length) {
  FontSystem& fonts = Fonts();
  CharCache* font = SelectedFont();
  if (!font) return -1;
  const int n = MarkupTextLength(text, length);
  if (n == 0) return 0;

  const TextState& set = fonts.text;
  int slot = fonts.selected;
  // Colour, scale and font are copied into locals, so mark-up codes change them for this call only
  // and the shared state stays as set.
  ArgbColor colour = set.colour;
  float scaleX = set.scaleX, scaleY = set.scaleY;
  float advance = set.spacing * scaleX;
  float lineHeight = static_cast<float>(font->lineHeight()) * scaleY;
  const float lineStart = x;

  crSetDepth2D(kTextDepth);
  GlyphBatch batch(fonts.ring);
  batch.Begin();
  // GetGlyph gets this callback so that quads still queued are drawn before their cached glyphs
  // give way to others.
  const std::function<void()> beforeEviction = [&batch] { batch.Flush(); };

  for (int i = 0; i < n;) {
    const TextMarkup m = ReadTextMarkup(text, i, n);
    i += m.length;
    switch (m.kind) {
      case TextMarkup::kGlyph: {
        const float w = static_cast<float>(font->GlyphWidth(m.value)) * scaleX;
        // Codes up to 32 normally only move the pen; in the icon slot or an icon font they are
        // drawn as well.
        if (m.value > 32 || slot == kFontSlotIcons || font->IsIconFont()) {
          GlyphRect rect;
          // GetGlyph must come before Prepare: it may flush the batch, and Prepare then opens a
          // new one for this quad. When it fails, nothing is drawn but the pen still advances.
          if (font->GetGlyph(m.value, rect, beforeEviction) == 0) {
            batch.Prepare(rect.texture);
            batch.Quad(x, y, w, lineHeight, rect, colour);
          }
        }
        x += w + advance;
        break;
      }
      case TextMarkup::kNewLine:
        x = lineStart;
        y += lineHeight;
        break;
      case TextMarkup::kFont: {
        const int next = m.value < 0 ? fonts.selected : m.value;
        // A code naming an empty slot keeps the font in use.
        if (CharCache* f = FontInSlot(next)) {
          font = f;
          slot = next;
        }
        lineHeight = static_cast<float>(font->lineHeight()) * scaleY;
        batch.Flush();
        break;
      }
      case TextMarkup::kTab24:
      case TextMarkup::kTab48: {
        const int step = m.kind == TextMarkup::kTab24 ? 24 : 48;
        // Stops are measured from the line start cut to a whole pixel. With the line at 99.5 and
        // the pen at 110, the offset 10.5 gives stop 24, and the pen lands on 123.
        x = std::trunc(lineStart) + static_cast<float>(TabStop(x - lineStart, step));
        break;
      }
      case TextMarkup::kScale:
        scaleX = ScaleOf(m.scaleX, set.scaleX);
        scaleY = ScaleOf(m.scaleY, set.scaleY);
        advance = set.spacing * scaleX;
        lineHeight = static_cast<float>(font->lineHeight()) * scaleY;
        break;
      case TextMarkup::kColour:
        // The code supplies only red, green and blue; alpha stays that of the set colour, so
        // 0x80FFFFFF with code FF0000 gives 0x80FF0000. The shadow pass skips this to keep the
        // shadow in one colour.
        if (!set.shadowPass) colour = (set.colour & 0xFF000000u) | static_cast<uint32_t>(m.value);
        break;
      case TextMarkup::kResetColour:
        if (!set.shadowPass) colour = set.colour;
        break;
      case TextMarkup::kNothing:
        break;
    }
  }
  batch.End();
  return 0;
}

int FontDrawAt(int x, int y, const char* text, int length) {
  return FontDraw(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, text, length);
}

// The shadow pass borrows the shared text state, so the colour and the flag must be put back
// before the second drawing reads them. The shadow offset is in pixels and does not follow the
// text scale.
int FontDrawShadowed(float x, float y, const char* text, int length) {
  TextState& t = Fonts().text;
  const ArgbColor saved = t.colour;
  t.colour = t.shadowColour;
  t.shadowPass = true;
  FontDraw(x + static_cast<float>(t.shadowX), y + static_cast<float>(t.shadowY), text, length);
  t.shadowPass = false;
  t.colour = saved;
  return FontDraw(x, y, text, length);
}

int FontDrawShadowedAt(int x, int y, const char* text, int length) {
  return FontDrawShadowed(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, text, length);
}

// ---------------------------------------------------------------- measuring

float FontLineWidth(const char* text, int length) {
  FontSystem& fonts = Fonts();
  CharCache* font = SelectedFont();
  if (!font) return -1.0f;
  const int n = MarkupTextLength(text, length);
  const float scaleX = fonts.text.scaleX;
  const float advance = scaleX * fonts.text.spacing;
  float width = 0.0f;
  for (int i = 0; i < n;) {
    const TextMarkup m = ReadTextMarkup(text, i, n);
    i += m.length;
    switch (m.kind) {
      case TextMarkup::kGlyph:
      case TextMarkup::kNewLine:
        // A line break inside the range counts like a glyph, so callers measuring several lines
        // pass them one at a time, as FontTextWidth does.
        width += static_cast<float>(font->GlyphWidth(m.value)) * scaleX + advance;
        break;
      case TextMarkup::kFont:
        if (CharCache* f = FontInSlot(m.value < 0 ? fonts.selected : m.value)) font = f;
        break;
      case TextMarkup::kTab24:
        width = static_cast<float>(TabStop(width, 24));
        break;
      case TextMarkup::kTab48:
        width = static_cast<float>(TabStop(width, 48));
        break;
      default:
        break;
    }
  }
  // Spacing belongs between glyphs, so the last one is taken off: three glyphs of width 10 with
  // spacing 2 at scale 1 give 36 - 2 = 34.
  if (n != 0) width -= advance;
  return width;
}

float FontTextWidth(const char* text) {
  if (!SelectedFont()) return -1.0f;
  const int n = MarkupTextLength(text, -1);
  float widest = 0.0f;
  int lineBegin = 0;
  for (int i = 0; i <= n;) {
    // A made-up line break at the end closes the last line, so it is measured like the others. For
    // "ab\ncde" the real break measures "ab" and the one at index 6 measures "cde".
    const TextMarkup m = i < n ? ReadTextMarkup(text, i, n) : TextMarkup{TextMarkup::kNewLine};
    if (m.kind == TextMarkup::kNewLine) {
      if (n > 0) widest = std::max(widest, FontLineWidth(text + lineBegin, i - lineBegin));
      lineBegin = i + 1;
    }
    i += m.length;
  }
  return widest;
}

float FontTextHeight(const char* text) {
  CharCache* font = SelectedFont();
  if (!font) return -1.0f;
  int lines = 1;
  // Raw line breaks are counted without reading the mark-up, so font and scale codes do not affect
  // the height. A trailing break adds a line: "a\n" counts as two.
  if (text) lines += static_cast<int>(std::count(text, text + MarkupTextLength(text, -1), '\n'));
  return Fonts().text.scaleY * static_cast<float>(font->lineHeight()) * static_cast<float>(lines);
}

}  // namespace kvz
