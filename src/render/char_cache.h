// A bitmap font: the glyph table of its .inf file and its 8-bit .tga picture, kept open and
// copied glyph by glyph on first use into cells of cache page textures; or an icon font ("gfx"
// in its name): one picture of 8 x 8 icons of 16 pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvz {

// Where a glyph lies: its page texture and its rectangle there.
struct GlyphRect {
  int texture = -1;
  float uLeft = 0.0f;
  float uRight = 0.0f;
  float vTop = 0.0f;
  float vBottom = 0.0f;
};

class CharCache {
 public:
  static constexpr int kMaxPages = 16;
  static constexpr int kMaxCellsPerSide = 64;
  static constexpr int kPictureWidth = 1024;  // bytes from one picture row to the next
  static constexpr int kIconSize = 16;
  static constexpr int kIconsPerSide = 8;

  // What loading found.
  enum Status : int {
    kLoaded = 0,
    kRefused = -1,  // the cells do not fit the pages: no page may be made (nothing is cached)
    kDamaged = -2,  // the .inf or .tga is missing, short or not a font picture
  };

  // Loads folder\name.inf and opens folder\name.tga (an icon font: loads folder\name as a texture).
  // Up to maxPages pages of pageSize x pageSize pixels (0 pages: 1).
  CharCache(const char* folder, const char* name, int maxPages, int pageSize);
  ~CharCache();
  CharCache(const CharCache&) = delete;
  CharCache& operator=(const CharCache&) = delete;

  Status status() const { return status_; }

  // 16 for an icon font; else the glyph's width, 0 for a code outside the font.
  int GlyphWidth(int code) const;
  // 0 with the glyph's page texture and rectangle (copying it into a cell first when needed); -1
  // when the font's picture is not open (or an icon font has no texture); -2 for a code outside
  // the font (icon fonts: 0..255); -3 when no cell can be had. `beforeEviction` runs before a
  // full cache hands a cell that holds another glyph to this one, so that quads already queued
  // with the old glyph can be drawn first.
  int GetGlyph(int code, GlyphRect& out, const std::function<void()>& beforeEviction = {});
  // Copies the glyphs of codes first .. first + count - 1 that are in the font.
  void Preload(int first, int count, const std::function<void()>& beforeEviction = {});
  bool IsOpen() const { return tga_ != -1; }
  bool IsIconFont() const { return iconFont_; }

  int lineHeight() const { return lineHeight_; }
  int widest() const { return widest_; }
  int firstCode() const { return firstCode_; }
  int glyphCount() const { return static_cast<int>(glyphs_.size()); }
  int rowsPerPage() const { return rows_; }
  int columnsPerPage() const { return columns_; }
  int pageSize() const { return pageSize_; }
  int maxPages() const { return maxPages_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int pageTexture(int page) const { return pages_.at(static_cast<size_t>(page)).texture; }
  int iconTexture() const { return iconTexture_; }
  // Whether a code's glyph is in a cell now.
  bool IsCached(int code) const;

 private:
  struct Glyph {
    int code = 0;
    int tgaX = 0;      // 14 bits in the file
    int tgaRow = 0;    // the glyph's top line in the picture is tgaRow x line height
    int width = 0;
    int page = 0;
    int cellRow = 0;
    int cellColumn = 0;
    bool cached = false;
    GlyphRect rect;
  };
  struct Page {
    int texture = -1;
    std::vector<Glyph*> cells;  // rows x columns, row-major; null when free
  };

  // The glyph table: false when the file is missing or shorter than its header; `complete`
  // false when glyphs it announces are missing (they stay empty).
  bool LoadInf(const std::string& path, bool& complete);
  bool OpenTga(const std::string& path);
  int CacheGlyph(Glyph& glyph, const std::function<void()>& beforeEviction);
  // The cell for a glyph: 0, or -1 when no page can be had.
  int AllocateCell(Glyph& glyph, const std::function<void()>& beforeEviction);
  // Reads `length` bytes of the picture at a file offset; what the file lacks is zero.
  void ReadPicture(int64_t offset, uint8_t* out, int length);
  // The picture lines of the glyphs in picture row `tgaRow`, read at once into band_ (line k of
  // the row at k * kPictureWidth; lines below the picture stay zero). False when the row's
  // lines lie beyond the offsets a seek reaches: they are then read line by line.
  bool ReadBand(int tgaRow);

  Status status_ = kLoaded;
  std::vector<Glyph> glyphs_;
  int lineHeight_ = 0;
  int widest_ = 0;
  int firstCode_ = 0;
  int32_t tga_ = -1;  // stream of the packed file system (loose files have other negative ids); -1 when not open
  int64_t dataOffset_ = 0;
  int pictureHeight_ = 0;
  bool topDown_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Page> pages_;
  int pageSize_ = 0;
  int maxPages_ = 1;
  bool iconFont_ = false;
  int iconTexture_ = -1;
  std::vector<uint8_t> line_;  // one source line while a glyph is copied
  // The lines of the picture row last read: the glyphs of one row share them, and a line read
  // glyph by glyph went through the file's blocks once a glyph.
  std::vector<uint8_t> band_;
  int bandRow_ = -1;
};

}  // namespace kvz
