// Fuzz target: a font's two files through FontLoad and the glyph cache, then every code drawn
// and measured, on the headless renderer. Byte 0 chooses the page size (bits 0-2: 16 << n) and
// the most pages (bits 3-7, minus 2); bytes 1-2 give the length of the .inf that follows; the
// rest is the .tga.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>


#include "scratch_file.h"
#include "render/char_cache.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace {

using namespace kvz;

const std::string& Folder() { return kvz::fuzz::ScratchFolder("kvz_fuzz_font"); }

bool Start() {
  static const bool started = [] {
    std::filesystem::create_directories(Folder());
    if (!StartHeadlessRenderer(64, 64)) return false;
    FontInit();
    return true;
  }();
  return started;
}

bool WriteInput(const std::string& hostPath, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || !Start()) return 0;
  const int pageSize = 16 << (data[0] & 7);
  const int maxPages = (data[0] >> 3) - 2;
  const size_t infLength = std::min<size_t>(size - 3, data[1] | (data[2] << 8));
  if (!WriteInput(Folder() + "/in.inf", data + 3, infLength)) return 0;
  if (!WriteInput(Folder() + "/in.tga", data + 3 + infLength, size - 3 - infLength)) return 0;

  const int loaded = FontLoad(3, Folder().c_str(), "in", maxPages, pageSize);
  Check(loaded == 0 || loaded == -1 || loaded == -2);
  if (loaded == -1) {
    Check(FontInSlot(3) == nullptr && Cr().textureCount == 0);
    return 0;
  }
  CharCache* font = FontInSlot(3);
  Check(font != nullptr && FontSelect(3) == 0);
  Check(FontPreloadGlyphs(0, 256) == 0);
  Check(font->pageCount() <= std::max(1, maxPages) && Cr().textureCount == font->pageCount());
  std::string all;
  for (int code = 1; code < 256; ++code) {
    Check(font->GlyphWidth(code) >= 0 && font->GlyphWidth(code) <= font->widest());
    GlyphRect r;
    if (font->GetGlyph(code, r) == 0) {
      Check(r.uLeft >= 0 && r.uRight <= 1 && r.uLeft <= r.uRight && r.vTop >= 0 && r.vBottom <= 1);
    }
    all.push_back(static_cast<char>(code));
  }
  Check(FontDraw(0, 0, all.c_str(), static_cast<int>(all.size())) == 0);
  Check(FontTextWidth(all.c_str()) >= 0 || font->glyphCount() == 0);
  FontShutdown();  // the next input starts without pages
  FontInit();
  Check(Cr().textureCount == 0);
  return 0;
}
