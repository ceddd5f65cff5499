// Bitmap fonts with their glyph cache: see char_cache.h. Everything read from the two files is
// checked: the picture must be 8-bit grey and 1024 wide, the cells must fit the pages, and the
// parts of a glyph that lie outside the picture or the file are read as empty.
#include "render/char_cache.h"

#include <algorithm>
#include <cstring>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "render/byte_fields.h"
#include "render/renderer.h"

namespace kvz {
namespace {

// Turns character codes into texture rectangles, copying a glyph's pixels out of the open picture
// the first time that glyph is asked for. The constructor reads the glyph table, derives the cell
// grid from the line height and the widest glyph, and then opens the picture. On a miss, GetGlyph
// calls CacheGlyph, which takes a cell from AllocateCell, gets the pixels through ReadBand or
// ReadPicture and writes them into the page texture. Cells hold pointers into glyphs_, so that
// vector must not be resized after loading. An icon font bypasses all of this and computes its
// rectangle from the code alone.
constexpr int kInfHeaderBytes = 5;
constexpr int kInfGlyphBytes = 4;
constexpr int kTgaHeaderBytes = 18;
constexpr uint8_t kTgaGrey = 3;
// Bit 5 of the descriptor byte: when set, the first stored row is the top of the picture.
constexpr uint8_t kTgaTopDown = 0x20;
constexpr int kSpace = 32;
// The glyph whose last column is cleared on every line when it is copied.
constexpr int kNarrowI = 105;

}  // namespace

// Failures are recorded in status_ instead of thrown. Each early return leaves tga_ at -1, so
// GetGlyph answers -1 and no page is made.
CharCache::CharCache(const char* folder, const char* name, int maxPages, int pageSize) {
  const std::string f = folder ? folder : "";
  const std::string n = name ? name : "";
  LogGeneral("CharCache: %s\\%s\n", f.c_str(), n.c_str());
  maxPages_ = maxPages == 0 ? 1 : maxPages;
  pageSize_ = pageSize;

  if (n.find("gfx") != std::string::npos) {
    iconFont_ = true;
    firstCode_ = 0;
    glyphs_.resize(kIconsPerSide * kIconsPerSide);
    for (size_t i = 0; i < glyphs_.size(); ++i) glyphs_[i].code = static_cast<int>(i);
    lineHeight_ = widest_ = kIconSize;
    rows_ = columns_ = kIconsPerSide;
    // A missing picture leaves the font without a texture: its icons draw nothing.
    iconTexture_ = crTGet(f, n, kCrGroupInterface);
    if (iconTexture_ < 0) {
      iconTexture_ = -1;
      status_ = kDamaged;
      LogGeneral("CharCache: icon picture %s\\%s missing\n", f.c_str(), n.c_str());
    }
    return;
  }

  const std::string base = f + "\\" + n;
  bool complete = true;
  if (!LoadInf(base + ".inf", complete)) {
    status_ = kDamaged;
    return;
  }
  // A short glyph table marks the font damaged but loading goes on, so the glyphs that were read
  // can still be drawn.
  if (!complete) status_ = kDamaged;
  if (maxPages_ < 1 || maxPages_ > kMaxPages || pageSize_ < 1) {
    status_ = kRefused;
    LogGeneral("CharCache: %s: %d pages of %d pixels cannot be made\n", base.c_str(), maxPages, pageSize);
    return;
  }
  // Each cell is two pixels larger than the largest glyph in both directions. With a page of 256,
  // a line height of 14 and a widest glyph of 14, cells are 16 x 16 and the page holds 16 rows of
  // 16 columns.
  rows_ = pageSize_ / (lineHeight_ + 2);
  columns_ = pageSize_ / (widest_ + 2);
  if (rows_ < 1 || columns_ < 1 || rows_ > kMaxCellsPerSide || columns_ > kMaxCellsPerSide) {
    status_ = kRefused;
    LogGeneral("CharCache: %s: cells of %d x %d pixels give %d x %d cells on a page of %d pixels\n", base.c_str(),
               widest_ + 2, lineHeight_ + 2, columns_, rows_, pageSize_);
    return;
  }
  if (!OpenTga(base + ".tga")) status_ = kDamaged;
  LogGeneral("Max. character cache pages: %f\n",
             static_cast<double>(glyphs_.size()) / static_cast<double>(rows_ * columns_));
}

CharCache::~CharCache() {
  if (tga_ != -1) FileSystem().Close(tga_);
  for (const Page& page : pages_) crTRelease(page.texture);
}

bool CharCache::LoadInf(const std::string& path, bool& complete) {
  std::string bytes;
  // The limit is the largest table a 16-bit count can announce: 5 + 65535 * 4 = 262145 bytes.
  const auto read = FileSystem().ReadWholeFile(path, bytes, kInfHeaderBytes + 0xFFFF * kInfGlyphBytes);
  if (read == PackedFileSystem::WholeRead::kMissing) {
    LogGeneral("CharCache: %s missing\n", path.c_str());
    return false;
  }
  if (bytes.size() < kInfHeaderBytes) {
    LogGeneral("CharCache: %s is too short for its header\n", path.c_str());
    return false;
  }
  const ByteFields inf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  firstCode_ = inf.U16(0);
  const int count = inf.U16(2);
  lineHeight_ = inf.U8(4);
  // Only whole records count: 10 bytes behind the header hold 2 glyphs, and the last 2 bytes are
  // ignored.
  const size_t whole = (bytes.size() - kInfHeaderBytes) / kInfGlyphBytes;
  complete = read == PackedFileSystem::WholeRead::kRead;
  if (whole < static_cast<size_t>(count)) {
    complete = false;
    LogGeneral("CharCache: %s holds %zu of its %d glyphs; the rest are empty\n", path.c_str(), whole, count);
  }
  glyphs_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Glyph& g = glyphs_[static_cast<size_t>(i)];
    g.code = firstCode_ + i;
    if (static_cast<size_t>(i) < whole) {
      const size_t at = kInfHeaderBytes + static_cast<size_t>(i) * kInfGlyphBytes;
      g.tgaX = inf.U16(at) & 0x3FFF;
      g.tgaRow = inf.U8(at + 2);
      g.width = inf.U8(at + 3);
    }
    // The space is always half a line wide, and that width has to fit the cells too.
    if (g.code == kSpace) g.width = lineHeight_ / 2;
    // Glyphs missing from the file keep width 0, so they don't widen the cells.
    widest_ = std::max(widest_, g.width);
  }
  return true;
}

bool CharCache::OpenTga(const std::string& path) {
  PackedFileSystem& fs = FileSystem();
  tga_ = fs.Open(path, 0);
  if (tga_ == -1) {
    LogGeneral("CharCache: %s missing\n", path.c_str());
    return false;
  }
  uint8_t header[kTgaHeaderBytes] = {};
  int got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the header is full or
  // the file ends; a short header is then refused below.
  while (got < kTgaHeaderBytes) {
    const int32_t r = fs.Read(tga_, header + got, static_cast<uint32_t>(kTgaHeaderBytes - got));
    if (r <= 0) break;
    got += r;
  }
  const ByteFields h(header, sizeof header);
  const int width = h.U16(12);
  pictureHeight_ = h.U16(14);
  if (got < kTgaHeaderBytes || h.U8(1) != 0 || h.U8(2) != kTgaGrey || h.U8(16) != 8 || width != kPictureWidth ||
      pictureHeight_ == 0) {
    LogGeneral("CharCache: %s is not an uncompressed 8-bit grey picture %d pixels wide\n", path.c_str(),
               kPictureWidth);
    fs.Close(tga_);
    tga_ = -1;
    return false;
  }
  // The pixels start behind the header and an optional id field whose length is in byte 0. No
  // colour map lies between them, because byte 1 was checked to be 0.
  dataOffset_ = kTgaHeaderBytes + h.U8(0);
  topDown_ = (h.U8(17) & kTgaTopDown) != 0;
  int outside = 0;
  // This only counts for the log. The glyphs stay in the table, and CacheGlyph cuts each one to
  // the picture when it copies it.
  for (const Glyph& g : glyphs_) {
    const int64_t bottom = static_cast<int64_t>(g.tgaRow + 1) * lineHeight_;
    outside += g.tgaX + g.width > kPictureWidth || bottom > pictureHeight_;
  }
  if (outside > 0) {
    LogGeneral("CharCache: %d glyphs of %s lie outside its picture; those parts stay empty\n", outside,
               path.c_str());
  }
  return true;
}

// The width comes from the table alone, so it is available before the glyph is cached and even
// when the picture could not be opened.
int CharCache::GlyphWidth(int code) const {
  if (iconFont_) return kIconSize;
  const int i = code - firstCode_;
  if (i < 0 || i >= static_cast<int>(glyphs_.size())) return 0;
  return glyphs_[static_cast<size_t>(i)].width;
}

bool CharCache::IsCached(int code) const {
  const int i = code - firstCode_;
  if (iconFont_ || i < 0 || i >= static_cast<int>(glyphs_.size())) return false;
  return glyphs_[static_cast<size_t>(i)].cached;
}

int CharCache::GetGlyph(int code, GlyphRect& out, const std::function<void()>& beforeEviction) {
  if (iconFont_) {
    if (code < 0 || code >= 256) return -2;
    if (iconTexture_ < 0) return -1;
    constexpr float kStep = 1.0f / kIconsPerSide;
    out.texture = iconTexture_;
    // The picture has 64 icons but codes run to 255, so rows wrap around: code 70 gives column 6
    // and row 8 % 8 = 0, the same icon as code 6.
    out.uLeft = static_cast<float>(code % kIconsPerSide) * kStep;
    out.uRight = out.uLeft + kStep;
    out.vTop = static_cast<float>((code / kIconsPerSide) % kIconsPerSide) * kStep;
    out.vBottom = out.vTop + kStep;
    return 0;
  }
  if (!IsOpen()) return -1;
  const int i = code - firstCode_;
  if (i < 0 || i >= static_cast<int>(glyphs_.size())) return -2;
  Glyph& g = glyphs_[static_cast<size_t>(i)];
  if (!g.cached && CacheGlyph(g, beforeEviction) != 0) return -3;
  // CacheGlyph fills only the coordinates of rect; the texture in it stays -1, so the page's
  // texture is put into the result here.
  out = g.rect;
  out.texture = pages_[static_cast<size_t>(g.page)].texture;
  return 0;
}

void CharCache::Preload(int first, int count, const std::function<void()>& beforeEviction) {
  if (iconFont_ || !IsOpen()) return;
  // The sum is made in 64 bits, so a large first + count cannot overflow before it is cut to the
  // end of the font.
  const int64_t end = std::min<int64_t>(int64_t{first} + count, int64_t{firstCode_} + glyphCount());
  for (int code = std::max(first, firstCode_); code < end; ++code) {
    GlyphRect unused;
    GetGlyph(code, unused, beforeEviction);
  }
}

// Tries a free cell on the existing pages, then a new page, then takes over a used cell. On
// success the glyph is already marked cached although its pixels are not there yet, so a caller
// that fails afterwards must undo both the mark and the cell.
int CharCache::AllocateCell(Glyph& glyph, const std::function<void()>& beforeEviction) {
  int page = -1, cell = -1;
  for (size_t p = 0; p < pages_.size() && page < 0; ++p) {
    const auto& cells = pages_[p].cells;
    const auto free = std::find(cells.begin(), cells.end(), nullptr);
    if (free != cells.end()) {
      page = static_cast<int>(p);
      cell = static_cast<int>(free - cells.begin());
    }
  }
  if (page < 0 && static_cast<int>(pages_.size()) < maxPages_) {
    CrContext& c = Cr();
    // The level count is a setting of the context, so it is changed only for this one creation and
    // then put back.
    const int savedLevels = c.crMipLevels;
    c.crMipLevels = 1;
    int texture = crTCreate(pageSize_, pageSize_, 32, kCrGroupInterface, kCrKindAlpha, 0, 1, -1);
    c.crMipLevels = savedLevels;
    // Falls back to the RGBA kind when a texture of the alpha kind cannot be created.
    if (texture < 0) texture = crTCreate(pageSize_, pageSize_, 32, kCrGroupInterface, kCrKindRgba, 0, 1, -1);
    if (texture < 0) return -1;
    Page fresh;
    fresh.texture = texture;
    fresh.cells.assign(static_cast<size_t>(rows_ * columns_), nullptr);
    pages_.push_back(std::move(fresh));
    page = static_cast<int>(pages_.size()) - 1;
    cell = 0;
  }
  if (page < 0) {
    // Every page is full: the first cell changes hands. Quads that still show its old glyph are
    // drawn before the cell is overwritten.
    if (pages_.empty()) return -1;
    if (beforeEviction) beforeEviction();
    page = 0;
    cell = 0;
    // The old glyph will be copied again when next asked for. Its page and cell numbers remain but
    // mean nothing while cached is false.
    if (Glyph* old = pages_[0].cells[0]) old->cached = false;
  }
  pages_[static_cast<size_t>(page)].cells[static_cast<size_t>(cell)] = &glyph;
  glyph.page = page;
  // Cells are numbered row by row: with 16 columns, cell 35 is row 2, column 3.
  glyph.cellRow = cell / columns_;
  glyph.cellColumn = cell % columns_;
  glyph.cached = true;
  return 0;
}

void CharCache::ReadPicture(int64_t offset, uint8_t* out, int length) {
  PackedFileSystem& fs = FileSystem();
  int got = 0;
  // Seek takes a 32-bit offset; a position beyond that is handled like data the file lacks.
  if (offset <= INT32_MAX && fs.Seek(tga_, static_cast<int32_t>(offset), 0) >= 0) {
    while (got < length) {
      const int32_t r = fs.Read(tga_, out + got, static_cast<uint32_t>(length - got));
      if (r <= 0) break;
      got += r;
    }
  }
  // Covers a failed seek, where got is 0 and the whole buffer is cleared, as well as a read that
  // stopped early.
  std::memset(out + got, 0, static_cast<size_t>(length - got));
}

bool CharCache::ReadBand(int tgaRow) {
  if (tgaRow == bandRow_) return true;
  const int64_t first = static_cast<int64_t>(tgaRow) * lineHeight_;
  // The row's lines inside the picture; in the file they follow each other, upwards in a
  // bottom-up picture.
  const int64_t lines = std::clamp<int64_t>(pictureHeight_ - first, 0, lineHeight_);
  // For a bottom-up picture 256 high with lines of 20, row 12 starts at 240 and has 16 lines
  // inside, so its file rows start at 256 - 240 - 16 = 0. Row 0 starts at file row 236.
  const int64_t firstFileRow = topDown_ ? first : pictureHeight_ - first - lines;
  const int64_t begin = dataOffset_ + firstFileRow * kPictureWidth;
  // Tested before band_ is touched, so a refusal leaves the row read earlier and its number valid.
  if (begin + lines * kPictureWidth > INT32_MAX) return false;
  band_.assign(static_cast<size_t>(lineHeight_) * kPictureWidth, 0);
  if (lines > 0) {
    std::vector<uint8_t> file(static_cast<size_t>(lines) * kPictureWidth);
    ReadPicture(begin, file.data(), static_cast<int>(file.size()));
    for (int64_t k = 0; k < lines; ++k) {
      const int64_t fileLine = topDown_ ? k : lines - 1 - k;
      std::memcpy(band_.data() + k * kPictureWidth, file.data() + fileLine * kPictureWidth, kPictureWidth);
    }
  }
  // The row counts as read even if the file came up short; its missing bytes are zero and are not
  // requested again while this row is held.
  bandRow_ = tgaRow;
  return true;
}

int CharCache::CacheGlyph(Glyph& glyph, const std::function<void()>& beforeEviction) {
  if (glyph.cached) return 0;
  if (!IsOpen()) return -1;
  if (AllocateCell(glyph, beforeEviction) != 0) return -2;
  // Taken only after AllocateCell, which may grow pages_ and so move the Page objects.
  Page& page = pages_[static_cast<size_t>(glyph.page)];
  const int cellIndex = glyph.cellRow * columns_ + glyph.cellColumn;
  if (crTLock(page.texture) != 0) {
    // The cell must be given back and the mark cleared, or later calls would take the glyph as
    // cached and show whatever the cell contains.
    page.cells[static_cast<size_t>(cellIndex)] = nullptr;
    glyph.cached = false;
    return -2;
  }
  CrTexture* texture = crTGetTexture(page.texture);
  if (texture == nullptr) {
    page.cells[static_cast<size_t>(cellIndex)] = nullptr;
    glyph.cached = false;
    return -2;
  }
  auto set = [texture](int x, int y, int alpha) { crTSetPixelOf(*texture, x, y, 255, 255, 255, alpha); };
  const int cellX = glyph.cellColumn * (widest_ + 2);
  const int cellY = glyph.cellRow * (lineHeight_ + 2);
  const int cellWidth = widest_ + 2;
  // Only the part of each line inside the picture's row is read; the rest stays empty.
  const int inside = std::clamp(kPictureWidth - glyph.tgaX, 0, glyph.width);
  line_.assign(static_cast<size_t>(glyph.width), 0);
  std::vector<uint32_t> texels(static_cast<size_t>(std::max(cellWidth, 0)));  // one row of the cell
  const bool band = inside > 0 && ReadBand(glyph.tgaRow);
  for (int k = 0; k < lineHeight_; ++k) {
    std::fill(line_.begin(), line_.end(), uint8_t{0});
    const int64_t imageRow = static_cast<int64_t>(glyph.tgaRow) * lineHeight_ + k;
    if (band) {
      // A glyph 10 wide at tgaX 1020 copies 4 bytes here; the other 6 stay zero from the fill
      // above.
      std::memcpy(line_.data(), band_.data() + static_cast<size_t>(k) * kPictureWidth + glyph.tgaX,
                  static_cast<size_t>(inside));
    } else if (imageRow < pictureHeight_ && inside > 0) {
      // Without the band, each line is sought on its own. The last file row of a bottom-up picture
      // is image row 0.
      const int64_t fileRow = topDown_ ? imageRow : pictureHeight_ - 1 - imageRow;
      ReadPicture(dataOffset_ + fileRow * kPictureWidth + glyph.tgaX, line_.data(), inside);
    }
    // The full cell width is written, not just the glyph's, so that nothing of an evicted wider
    // glyph remains beside a narrower one. The grey value becomes alpha over white.
    for (int x = 0; x < cellWidth; ++x) {
      const uint32_t alpha = x < glyph.width ? line_[static_cast<size_t>(x)] : 0u;
      texels[static_cast<size_t>(x)] = MakeArgb(alpha, 255, 255, 255);
    }
    crTSetRowOf(*texture, cellX, cellY + k, texels.data(), cellWidth);
    if (glyph.code == kNarrowI && glyph.width > 0) {
      set(cellX + glyph.width - 1, cellY + k, 0);
    }
  }
  // The two lines below keep filtered samples at the glyph's bottom edge clear.
  texels.assign(texels.size(), MakeArgb(0, 255, 255, 255));
  for (int k = lineHeight_; k < lineHeight_ + 2; ++k) crTSetRowOf(*texture, cellX, cellY + k, texels.data(), cellWidth);
  crTUnlock(page.texture);
  const float size = static_cast<float>(pageSize_);
  // The rectangle covers the glyph without the spare pixels of its cell. With 16 x 16 cells on a
  // page of 256, a glyph 8 wide in row 2, column 3 starts at x 48, so u runs from 48/256 to
  // 56/256.
  glyph.rect.uLeft = static_cast<float>(cellX) / size;
  glyph.rect.uRight = static_cast<float>(cellX + glyph.width) / size;
  glyph.rect.vTop = static_cast<float>(cellY) / size;
  glyph.rect.vBottom = static_cast<float>(cellY + lineHeight_) / size;
  return 0;
}

}  // namespace kvz
