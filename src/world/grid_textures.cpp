// Texture packs of a tile set ("__pellam_tiles__"), the texture class lists ("__textures__"),
// the grid's tile and overlay texture tables, the snow variants of the packs and the (always
// empty) shadow texture cache.
#include <cstdio>
#include <cstring>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "platform/sys.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {
namespace {

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  // Empty lines are kept and a final line end adds no extra line: "a\n\nb\r\n" gives "a", "" and
  // "b".
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Steps past the line end. For a last line without one, start becomes size + 1, which ends the
    // loop.
    start = end + 1;
  }
  return lines;
}

// The "/"-separated fields of a class-list line; several separators in a row count as one.
std::vector<std::string_view> Fields(std::string_view line) {
  // The fields are views into the caller's line, so they hold only while its characters stay in
  // place. "a//b" gives two fields, so an empty field cannot keep its place in the line.
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == '/' || line[i] == '\r' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    size_t end = i;
    while (end < line.size() && line[end] != '/' && line[end] != '\r' && line[end] != '\n') ++end;
    fields.push_back(line.substr(i, end - i));
    i = end;
  }
  return fields;
}

// The value 0 to 15 of a hex digit in either case, or -1, which FindTextureClass takes as the end
// of usable digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A linear search in which the first match wins. The pointer leads into the vector itself, so it
// dies when the table is cleared.
const PackEntry* FindEntry(const std::vector<PackEntry>& entries, std::string_view name) {
  for (const PackEntry& e : entries) {
    if (platform::EqualsI(e.name, name)) return &e;
  }
  return nullptr;
}

}  // namespace

// The class number is the place in this list, so "Mud" gives 3 and the order must stay. An unknown
// name gives -1.
int Grid::texture_class_by_name(std::string_view name) {
  static const char* const kClasses[] = {"Road",  "FieldPath",    "LevelGround", "Mud",       "Swamp",
                                         "Snow",  "ShallowWater", "Water",       "DeepWater", "FrozenWater"};
  for (int i = 0; i < 10; ++i) {
    if (platform::EqualsI(name, kClasses[i])) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- packs

void Grid::init_pack_table() {
  LogGeneral("Grid::init_pack_table: start\n");
  pack_textures_.clear();
  pack_folders_.clear();
  tile_packs_.clear();
  overlay_packs_.clear();
  // Cluster records point into these tables: their capacity never changes.
  tile_packs_.reserve(kMaxPackEntries);
  overlay_packs_.reserve(kMaxPackEntries);
  pack_textures_.reserve(kMaxPacks);
  uint32_t tileBytes = 0, overlayBytes = 0;
  int tileFiles = 0, overlayFiles = 0;
  // Tiles come before overlays, and both share pack_textures_: overlay packs are numbered after
  // the last tile pack and get only the room the tiles left.
  read_pack_index(tiles_dir_, tile_packs_, tileBytes, tileFiles);
  read_pack_index(overlays_dir_, overlay_packs_, overlayBytes, overlayFiles);
  LogGeneral(" tiles: %d kB, %d files, %d tiles\n", static_cast<int>(tileBytes / 1024), tileFiles,
             static_cast<int>(tile_packs_.size()));
  LogGeneral("atiles: %d kB, %d files, %d tiles\n", static_cast<int>(overlayBytes / 1024), overlayFiles,
             static_cast<int>(overlay_packs_.size()));
  LogGeneral("Grid::init_pack_table: end\n");
}

// A block is a "[name]" line, a size line and then two lines per tile, row by row: number with
// colour, then name. A 2x2 pack so takes eight lines after its size line. Malformed or surplus
// text ends the parse, and the blocks read until then are returned.
std::vector<PackIndexBlock> ParsePackIndex(std::string_view text, size_t entryRoom, size_t packRoom,
                                           std::string_view path) {
  std::vector<PackIndexBlock> blocks;
  // Empty lines must stay in the list, because inside a block a line's meaning comes from its
  // place alone.
  const std::vector<std::string> lines = SplitLines(std::string(text));
  const std::string where(path);
  size_t at = 0, entries = 0;
  while (at < lines.size()) {
    const std::string& head = lines[at++];
    if (head.empty()) continue;
    const size_t close = head.find(']');
    // The first character is dropped without a look at it. Without a "]" the rest of the line is
    // the name.
    const std::string packName = head.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (at >= lines.size()) break;
    int columns = 0, rows = 0, extra1 = 0, extra2 = 0;
    // All four numbers must be there, though only the first two are used. A size line that does
    // not match ends the parse, since the number of tile lines to follow would be unknown.
    if (std::sscanf(lines[at++].c_str(), "%dx%d;%dx%d", &columns, &rows, &extra1, &extra2) != 4) break;
    // The tile's place in its pack has ten bits.
    if (columns < 1 || rows < 1 || columns > 1024 || rows > 1024 || columns * rows > 1024) {
      LogGeneral("Grid::read_pack_index: %s: pack \"%s\" of %dx%d tiles cannot be used\n", where.c_str(),
                 packName.c_str(), columns, rows);
      break;
    }
    if (blocks.size() >= packRoom) {
      LogGeneral("Grid::read_pack_index: %s: more than %zu packs, the rest is not read\n", where.c_str(), packRoom);
      break;
    }
    // Ends as the base-2 logarithm of the column count, rounded down: 8 columns give 3, and 6 give
    // 2.
    int log2Columns = 0;
    while ((2 << log2Columns) <= columns) ++log2Columns;
    PackIndexBlock block;
    block.packName = packName;
    bool stop = false;
    for (int r = 0; r < rows && !stop; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (at >= lines.size()) {
          stop = true;  // the text ends inside the block
          break;
        }
        int n = 0;
        unsigned colour = 0;
        // A line without both values gets the colour with all bits set. The number is kept if it
        // alone could be read, otherwise it is 0.
        if (std::sscanf(lines[at++].c_str(), "%d %x", &n, &colour) < 2) colour = 0xFFFFFFFFu;
        // When the text ends right after the number line, the tile is still entered, with an empty
        // name.
        std::string name = at < lines.size() ? lines[at++] : std::string();
        // The name ends at the first blank or control character, so whatever follows on the line
        // is ignored.
        size_t end = 0;
        while (end < name.size() && static_cast<unsigned char>(name[end]) > ' ') ++end;
        name.resize(end);
        if (entries >= entryRoom) {
          LogGeneral("Grid::read_pack_index: %s: more than %zu tiles, the rest is not read\n", where.c_str(),
                     entryRoom);
          stop = true;
          break;
        }
        PackEntry e;
        e.name = std::move(name);
        // The block's number within this text only; read_pack_index replaces it with the number in
        // the shared pack table.
        e.pack = static_cast<int32_t>(blocks.size());
        // Bits 0-1 hold the column logarithm, bits 2-11 the place in the pack, bits 12-14 the low
        // three bits of the number. With 4 columns, row 1, column 2 and number 3 that is 2 + (6 <<
        // 2) + (3 << 12) = 12314.
        e.position = static_cast<uint32_t>(log2Columns & 3) | (static_cast<uint32_t>(r * columns + c) << 2) |
                     (static_cast<uint32_t>(n & 7) << 12);
        e.colour = colour;
        block.entries.push_back(std::move(e));
        ++entries;
      }
    }
    // A block cut short is kept with the tiles it got so far, so it may hold fewer than columns
    // times rows.
    blocks.push_back(std::move(block));
    if (stop) break;
  }
  return blocks;
}

void Grid::read_pack_index(const std::string& folder, std::vector<PackEntry>& entries, uint32_t& bytes, int& files) {
  const std::string path = folder + "\\__pellam_tiles__";
  std::string text;
  if (FileSystem().ReadWholeFile(path, text) != PackedFileSystem::WholeRead::kRead || text.empty()) return;
  // Limiting the parse to the free room keeps push_back within the reserved capacity, so entries
  // already pointed to do not move.
  const size_t entryRoom = static_cast<size_t>(kMaxPackEntries) - entries.size();
  const size_t packRoom = static_cast<size_t>(kMaxPacks) - pack_textures_.size();
  for (PackIndexBlock& block : ParsePackIndex(text, entryRoom, packRoom, path)) {
    const int32_t pack = static_cast<int32_t>(pack_textures_.size());
    for (PackEntry& e : block.entries) {
      e.pack = pack;
      entries.push_back(std::move(e));
    }
    const int texture = crTGet(folder, block.packName, kCrGroupMissionA);
    // Pushed even if the texture has no record, so that pack numbers, textures and folders stay in
    // step.
    pack_textures_.push_back(texture);
    pack_folders_.push_back(folder);
    if (const CrTexture* t = crTGetTexture(texture)) bytes += t->bytes;
    ++files;
  }
}

void Grid::free_pack_table() {
  tile_packs_.clear();
  overlay_packs_.clear();
  pack_textures_.clear();
  pack_folders_.clear();
}

int Grid::pack_texture(int pack) const {
  if (pack < 0 || pack >= static_cast<int>(pack_textures_.size())) return -1;
  return pack_textures_[static_cast<size_t>(pack)];
}

const PackEntry* Grid::find_tile_pack_entry(std::string_view name) const { return FindEntry(tile_packs_, name); }
const PackEntry* Grid::find_overlay_pack_entry(std::string_view name) const { return FindEntry(overlay_packs_, name); }

// ---------------------------------------------------------------- texture tables

std::vector<std::string> SplitTextureList(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string& line : SplitLines(std::string(text))) {
    // Unlike the pack index, this list has no lines that count by position, so blank ones can go.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool FindTextureClass(const std::vector<std::string>& lines, std::string_view name, bool overlay,
                      TextureRecord& out) {
  for (const std::string& line : lines) {
    const std::vector<std::string_view> fields = Fields(line);
    // The whole first field: "grass" is not "GRASS2".
    if (fields.empty() || !platform::EqualsI(fields[0], name)) continue;
    // The first line with the name decides. An unknown class name stores -1, yet the function
    // still returns true, which only says that the name was listed.
    if (fields.size() > 1) out.textureClass = Grid::texture_class_by_name(fields[1]);
    // The fifth field holds up to sixteen values of four hex digits each, without separators.
    // "1A2F" builds up as 1, 26, 418, 6703.
    if (overlay && fields.size() > 4) {
      const std::string_view hex = fields[4];
      for (size_t v = 0; v < 16; ++v) {
        uint32_t value = 0;
        bool ok = true;
        for (size_t d = 0; d < 4 && ok; ++d) {
          const size_t at = v * 4 + d;
          const int digit = at < hex.size() ? HexValue(hex[at]) : -1;
          ok = digit >= 0;
          value = value * 16 + static_cast<uint32_t>(digit < 0 ? 0 : digit);
        }
        // A short or invalid group is dropped whole and ends the reading; the values from there on
        // keep what the record held before.
        if (!ok) break;
        out.values[v] = static_cast<uint16_t>(value);
      }
    }
    return true;
  }
  return false;
}

void Grid::load_texture_list(const std::string& folder) {
  // Parsed once per folder: registering hundreds of names must not read the file every time.
  if (texture_list_loaded_ && platform::EqualsI(texture_list_folder_, folder)) return;
  // Set before the read, so a folder whose list cannot be read is remembered as empty and not
  // tried again on each registration.
  texture_list_loaded_ = true;
  texture_list_folder_ = folder;
  texture_list_lines_.clear();
  std::string text;
  if (FileSystem().ReadWholeFile(folder + "\\__textures__", text) != PackedFileSystem::WholeRead::kRead) return;
  texture_list_lines_ = SplitTextureList(text);
}

// Searches only the list loaded last and loads nothing itself. The pointer holds until another
// folder's list is loaded or the tables are freed.
const std::string* Grid::find_texture_line(std::string_view name) const {
  for (const std::string& line : texture_list_lines_) {
    const std::vector<std::string_view> fields = Fields(line);
    if (!fields.empty() && platform::EqualsI(fields[0], name)) return &line;
  }
  return nullptr;
}

TextureRecord* Grid::register_texture(std::vector<std::unique_ptr<TextureRecord>>& table, size_t capacity,
                                      const std::string& folder, std::string_view name, bool overlay) {
  for (auto& record : table) {
    if (platform::EqualsI(record->name, name)) return record.get();
  }
  // Checked after the search, so a full table still returns the names it has; only a new name gets
  // null.
  if (table.size() >= capacity) return nullptr;
  load_texture_list(folder);
  auto record = std::make_unique<TextureRecord>();
  record->name = std::string(name);
  // The result is not needed: an unlisted name is registered too, with the defaults of a new
  // record.
  FindTextureClass(texture_list_lines_, name, overlay, *record);
  table.push_back(std::move(record));
  // The table holds owning pointers, so a record keeps its address while the table grows.
  return table.back().get();
}

TextureRecord* Grid::register_tile_texture(std::string_view name) {
  return register_texture(tile_textures_, kMaxTileTextures, tiles_dir_, name, false);
}

TextureRecord* Grid::register_overlay_texture(std::string_view name) {
  return register_texture(overlay_textures_, kMaxOverlayTextures, overlays_dir_, name, true);
}

void Grid::clear_texture_tables() {
  // Destroys the records, so pointers from the register calls end here. The parsed class list
  // stays for the next registrations, while free_texture_tables drops it too and forces a new
  // read.
  tile_textures_.clear();
  overlay_textures_.clear();
}

void Grid::free_texture_tables() {
  tile_textures_.clear();
  overlay_textures_.clear();
  texture_list_lines_.clear();
  texture_list_loaded_ = false;
}

// ---------------------------------------------------------------- snow

void Grid::set_snow_textures(int on) {
  const int state = on ? 1 : 0;
  if (state == snow_textures_) return;
  snow_textures_ = state;
  for (int i = 0; i < isle_count(); ++i) render_isle_texture(i);
  // Textures are swapped within their slots, so the pack numbers stored in the entries stay valid.
  for (size_t p = 0; p < pack_textures_.size(); ++p) {
    const int index = pack_textures_[p];
    const CrTexture* t = crTGetTexture(index);
    if (t == nullptr || !t->named) continue;
    // Copies, so that the reload gets strings that do not depend on the texture's own record.
    const std::string folder = t->folder, name = t->name;
    if (state) {
      // A pack without a snow file keeps its present texture.
      if (FileSystem().Exists(folder + "\\" + name + "_s.tga")) pack_textures_[p] = crTReload(index, folder, name + "_s");
    } else if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_s") == 0) {
      // Cuts the two-character ending: "rock_s" goes back to "rock".
      pack_textures_[p] = crTReload(index, folder, name.substr(0, name.size() - 2));
    }
  }
  for (ClusterRenderBlock* b = render_blocks_; b; b = b->next) {
    if (b->cluster == nullptr || !b->cluster->has_tiles()) continue;
    for (int i = 0; i < kTilesPerCluster; ++i) b->cluster->tiles[i].build_colours();
  }
}

// ---------------------------------------------------------------- shadow cache

void Grid::setup_shadow_cache(int, int, int, int) {
  free_shadow_cache();
  // Nothing enables the cache: it stays empty and answers "no shadow texture".
  shadow_size_ = 0;
}

int Grid::get_shadow_texture(int, int, int) const { return -1; }

int Grid::update_shadow_cache() { return 0; }

void Grid::free_shadow_cache() { shadow_size_ = 0; }

}  // namespace kvz
