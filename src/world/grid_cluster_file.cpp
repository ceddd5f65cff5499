// Cluster files "xcl%02x%02x": reading one into its slot of the cluster table, writing one back,
// and the save passes of a game save and of the editor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log_manager.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/chunk_file.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Converts clusters between their in-memory form and chunk files. Loading first puts a fresh
// cluster into the table slot and then fills it chunk by chunk in read_cluster; a missing or
// wrongly sized chunk leaves the defaults of its part. Saving writes the same chunks back from the
// table, so the bit layouts in read_cluster and save_cluster must change together. Cells and
// overlays refer to names by index, which is why names keep their positions in both directions.
// The two save passes differ in where files go and in which results count as failures.
constexpr uint32_t kHeightsSize = 4096;
// 32 x 32 cells of 16 bits each.
constexpr uint32_t kCellsSize = 2048;
constexpr uint32_t kColoursSize = 3072;
constexpr uint32_t kDepositBytesSize = 128;
// 128 floats, one for each of the deposit bytes.
constexpr uint32_t kDepositsSize = 512;
// Three bytes for each of the 64 tiles: level, kind with four flag bits, and eight more flag bits.
constexpr uint32_t kWaterSize = 192;
constexpr uint32_t kDetailMapSize = 1024;
constexpr uint32_t kOwnerSize = 4;

// Puts the value together byte by byte, low byte first, so neither the alignment of p nor the byte
// order of the machine matters.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Low byte first, as read_cluster takes the cell words apart.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}

// The NUL-terminated strings of a name chunk; an unterminated last string counts as well.
std::vector<std::string> SplitNames(const std::vector<uint8_t>& chunk) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t i = 0; i < chunk.size(); ++i) {
    if (chunk[i] == 0) {
      // Empty names are kept because others are found by position: the bytes "a", 0, 0, "b", 0
      // give "a", "" and "b", with "b" at index 2.
      names.emplace_back(reinterpret_cast<const char*>(chunk.data()) + start, i - start);
      start = i + 1;
    }
  }
  if (start < chunk.size()) names.emplace_back(reinterpret_cast<const char*>(chunk.data()) + start, chunk.size() - start);
  return names;
}

// Gives -1 for anything but a hex digit, which parse_cluster_file_name uses as its check before it
// converts.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ClusterFileName(int cx, int cy) {
  char name[16];
  // Column 3 and row 26 give "xcl031a"; the masks hold each number to two digits.
  std::snprintf(name, sizeof name, "xcl%02x%02x", static_cast<unsigned>(cx) & 0xFFu, static_cast<unsigned>(cy) & 0xFFu);
  return name;
}

// Reads a chunk only at its exact size; otherwise logs and leaves the default.
bool ReadExact(ChunkFileReader& reader, uint32_t key, uint32_t size, std::vector<uint8_t>& out, const char* folder,
               const char* name) {
  const ChunkDirEntry* entry = reader.find_entry(key);
  // A missing chunk is normal and is not logged; only a wrong size is.
  if (entry == nullptr) return false;
  if (entry->size != size) {
    LogGeneral("Grid::load_cluster: chunk %u of \"%s\\%s\" has %u bytes instead of %u: ignored\n", key, folder, name,
               entry->size, size);
    return false;
  }
  return reader.read_chunk(out, key) == ChunkFileReader::kOk && out.size() == size;
}

}  // namespace

// Converts without checking, so both characters must be hex digits: '1' and 'a' give 16 * 1 + 10 =
// 26.
int Grid::parse_cluster_name(char hi, char lo) {
  auto digit = [](char c) {
    const int v = static_cast<unsigned char>(c);
    if (v <= '9') return v - 48;
    if (v <= 'F') return v - 55;
    return v - 87;
  };
  return 16 * digit(hi) + digit(lo);
}

// Accepts either case. On success both numbers lie in 0 to 255 and can index the cluster table; on
// failure cx and cy stay untouched.
bool Grid::parse_cluster_file_name(std::string_view name, int& cx, int& cy) {
  if (name.size() != 7 || !platform::EqualsI(name.substr(0, 3), "xcl")) return false;
  for (size_t i = 3; i < 7; ++i) {
    if (HexDigit(name[i]) < 0) return false;
  }
  cx = parse_cluster_name(name[3], name[4]);
  cy = parse_cluster_name(name[5], name[6]);
  return true;
}

void Grid::read_names(const std::vector<uint8_t>& chunk, GridCluster& cluster, bool overlay) {
  std::vector<std::string> names = SplitNames(chunk);
  if (names.size() > static_cast<size_t>(kMaxClusterNames)) {
    LogGeneral("Grid::load_cluster: %zu %s names, only the first %d are kept\n", names.size(),
               overlay ? "overlay" : "tile", kMaxClusterNames);
    // Surplus names are cut before the loop, which writes by index into the cluster's name slots.
    names.resize(kMaxClusterNames);
  }
  for (size_t n = 0; n < names.size(); ++n) {
    // An empty name leaves its slot at the default but still counts, so the names after it keep
    // their index.
    if (names[n].empty()) continue;
    if (overlay) {
      cluster.overlay_names[n] = names[n];
      cluster.overlay_infos[n] = register_overlay_texture(names[n]);
      cluster.overlay_entries[n] = find_overlay_pack_entry(names[n]);
    } else {
      cluster.tile_names[n] = names[n];
      cluster.tile_infos[n] = register_tile_texture(names[n]);
      cluster.tile_entries[n] = find_tile_pack_entry(names[n]);
    }
  }
  (overlay ? cluster.overlay_name_count : cluster.tile_name_count) = static_cast<int32_t>(names.size());
}

// The slot is renewed before the file is opened: after a -3 for an unreadable file the former
// cluster is gone and an empty one with default data stands in its place. A -3 for coordinates out
// of bounds changes nothing.
int Grid::load_cluster(int cx, int cy, const char* folder, const char* file_name, int owner, bool from_save_work) {
  if (folder == nullptr) folder = "";
  if (file_name == nullptr) file_name = "";
  LogGeneral("Grid::load_cluster(%d, %d, \"%s\\%s\"\n", cx, cy, folder, file_name);
  GridCluster* c = new_cluster(cx, cy);
  if (c == nullptr) return -3;
  ChunkFileReader reader(folder, file_name, kMaxClusterFileBytes);
  if (!reader.is_open()) return -3;
  read_cluster(*c, reader, folder, file_name, owner, from_save_work);
  return 0;
}

// Does the same from a file image in memory; the name "<memory>" appears only in log lines.
int Grid::load_cluster_image(int cx, int cy, const void* data, size_t size, int owner, bool from_save_work) {
  GridCluster* c = new_cluster(cx, cy);
  if (c == nullptr) return -3;
  ChunkFileReader reader(data, size);
  if (!reader.is_open()) return -3;
  read_cluster(*c, reader, "", "<memory>", owner, from_save_work);
  return 0;
}

// The table owns the cluster. Replacing one destroys the old object, so pointers to it or its
// tiles must not be kept across a load.
GridCluster* Grid::new_cluster(int cx, int cy) {
  if (!cluster_in_bounds(cx, cy)) return nullptr;
  auto& slot = clusters_[static_cast<size_t>(cx * 256 + cy)];
  if (slot) {
    // The old cells give their detail slots back before the cluster goes.
    if (slot->has_tiles()) {
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          if (slot->detail_map[static_cast<size_t>(y * 32 + x)] != kNoDetailSlot) {
            // Goes by cell coordinates, so it has to run while the old cluster is still in its
            // slot. The cluster's x0 counts grid points, two to a cell, hence the halving.
            set_cell_detail_texture(slot->x0 / 2 + static_cast<uint32_t>(x), slot->y0 / 2 + static_cast<uint32_t>(y),
                                    nullptr);
          }
        }
      }
    }
    slot->release();
    slot.reset();
  }
  slot = std::make_unique<GridCluster>(*this);
  // A cluster is 64 grid points wide: column 3 starts at point 192.
  slot->x0 = static_cast<uint32_t>(cx) * 64;
  slot->y0 = static_cast<uint32_t>(cy) * 64;
  slot->create_data();
  return slot.get();
}

void Grid::read_cluster(GridCluster& c, ChunkFileReader& reader, const char* folder, const char* file_name, int owner,
                        bool from_save_work) {
  std::vector<uint8_t> chunk;
  if (reader.read_chunk(chunk, kChunkTileNames) == ChunkFileReader::kOk) read_names(chunk, c, false);
  chunk.clear();
  if (reader.read_chunk(chunk, kChunkOverlayNames) == ChunkFileReader::kOk) read_names(chunk, c, true);

  if (ReadExact(reader, kChunkHeights, kHeightsSize, chunk, folder, file_name)) {
    c.heights = chunk;
    // Called after every replacement of the height bytes, so that values derived from them are not
    // taken for current.
    c.heights_changed();
  }
  if (ReadExact(reader, kChunkCells, kCellsSize, chunk, folder, file_name)) {
    for (size_t i = 0; i < 1024; ++i) {
      uint16_t word = static_cast<uint16_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
      // The name index sits in bits 2 to 11. One beyond the name slots becomes 0, and the cell's
      // other bits are kept.
      if (((word >> 2) & 0x3FFu) >= static_cast<uint32_t>(kMaxClusterNames)) word &= static_cast<uint16_t>(~(0x3FFu << 2));
      c.cells[i] = word;
    }
  }
  if (ReadExact(reader, kChunkColours, kColoursSize, chunk, folder, file_name)) c.colours = chunk;
  if (ReadExact(reader, kChunkDepositBytes, kDepositBytesSize, chunk, folder, file_name)) c.deposit_bytes = chunk;
  if (ReadExact(reader, kChunkDeposits, kDepositsSize, chunk, folder, file_name)) {
    c.deposits.resize(128);
    for (size_t i = 0; i < 128; ++i) c.deposits[i] = ReadF32(&chunk[4 * i]);
  }
  // Deposits start full in a new game; a saved game keeps what its mines left, unless it has
  // no amounts at all or the mission asks for full mines.
  const bool refill = !from_save_work || RefillMinesFlag() || c.deposits.empty();
  // Each deposit byte stands for 100 units, so 50 gives 5000. Without deposit bytes, the amounts
  // read above stay even when a refill is asked for.
  if (refill && !c.deposit_bytes.empty()) {
    c.deposits.resize(128);
    for (size_t i = 0; i < 128; ++i) c.deposits[i] = static_cast<float>(c.deposit_bytes[i]) * 100.0f;
  }

  if (ReadExact(reader, kChunkOwner, kOwnerSize, chunk, folder, file_name)) {
    c.owner = static_cast<int32_t>(ReadU32(chunk.data()));
  }
  // An owner passed by the caller wins over the one in the file; -1 means keep the file's.
  if (owner != -1) c.owner = owner;

  chunk.clear();
  if (reader.read_chunk(chunk, kChunkOverlays) == ChunkFileReader::kOk) {
    if (chunk.size() % 4 != 0) {
      LogGeneral("Grid::load_cluster: overlay chunk of \"%s\\%s\" ends in a partial entry: ignored\n", folder,
                 file_name);
    }
    // Stops before a partial entry at the end, so the complete entries before it are still used.
    for (size_t i = 0; i + 4 <= chunk.size(); i += 4) {
      const uint32_t entry = ReadU32(&chunk[i]);
      // The low 19 bits are the overlay code, with its name index in bits 7 to 18; column and row
      // of the tile follow in three bits each.
      uint32_t code = entry & 0x7FFFFu;
      if (((code >> 7) & 0xFFFu) >= static_cast<uint32_t>(kMaxClusterNames)) code &= ~(0xFFFu << 7);
      const int column = static_cast<int>((entry >> 19) & 7), row = static_cast<int>((entry >> 22) & 7);
      c.tile(column, row)->add_overlay(code);
    }
  }

  if (ReadExact(reader, kChunkWater, kWaterSize, chunk, folder, file_name)) {
    note_terrain_changed();
    for (int i = 0; i < kTilesPerCluster; ++i) {
      GridTile& t = c.tiles[i];
      const uint8_t* w = &chunk[static_cast<size_t>(i) * 3];
      t.water_level = w[0];
      // Replaces only the water kind, flag bits 6 to 9 and flag bits 10 to 17; the tile's other
      // flags survive.
      t.flags = (t.flags & ~(kTileWaterKindMask | (0xFu << 6) | (0xFFu << 10))) |
                (static_cast<uint32_t>(w[1] & 0xF) << kTileWaterKindShift) | (static_cast<uint32_t>(w[1] >> 4) << 6) |
                (static_cast<uint32_t>(w[2]) << 10);
    }
  }

  chunk.clear();
  if (reader.read_chunk(chunk, kChunkDetailNames) == ChunkFileReader::kOk) {
    std::vector<std::string> names = SplitNames(chunk);
    if (names.size() > static_cast<size_t>(kMaxDetailSlots)) {
      LogGeneral("Grid::load_cluster: %zu detail names, only the first %d are kept\n", names.size(), kMaxDetailSlots);
      names.resize(kMaxDetailSlots);
    }
    std::vector<uint8_t> map(kDetailMapSize, kNoDetailSlot);
    // Without a usable map chunk every cell keeps kNoDetailSlot from the line above.
    if (ReadExact(reader, kChunkDetailMap, kDetailMapSize, chunk, folder, file_name)) map = chunk;
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        const uint8_t index = map[y * 32 + x];
        // The map's index counts names within this file only. The texture is passed on by name, so
        // the file's numbering need not match the slots used at run time.
        const char* name = index < names.size() && !names[index].empty() ? names[index].c_str() : nullptr;
        if (name) set_cell_detail_texture(c.x0 / 2 + x, c.y0 / 2 + y, name);
      }
    }
  }
  reader.close();
  c.update_bounds(true);
}

// When data and mission folder are the same, clusters of owners 0 to 10 go to that player's own
// folder. An owner without a player record gives an empty folder, which save_cluster answers with
// kSaveNoCluster.
std::string Grid::cluster_folder_for_save(const GridCluster& cluster) const {
  if (platform::EqualsI(data_dir_, mission_dir_) && cluster.owner >= 0 && cluster.owner <= 10) {
    const PlayerRecord* record = GetGameState().Player(cluster.owner);
    return record ? record->isleFolder : std::string();
  }
  return mission_dir_;
}

int Grid::save_cluster(int cx, int cy) {
  if (!cluster_in_bounds(cx, cy) || !clusters_[static_cast<size_t>(cx * 256 + cy)]) return kSaveNoCluster;
  const std::string folder = cluster_folder_for_save(*clusters_[static_cast<size_t>(cx * 256 + cy)]);
  return save_cluster(cx, cy, folder.c_str());
}

int Grid::save_cluster(int cx, int cy, const char* folder) {
  if (!cluster_in_bounds(cx, cy)) return kSaveNoCluster;
  const GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
  if (c == nullptr || folder == nullptr || *folder == '\0') return kSaveNoCluster;
  const std::string name = ClusterFileName(cx, cy);
  // A cluster without heights is saved as the absence of its file: an old file left there would
  // bring the former ground back on the next load. No file to delete is a success too.
  if (c->heights.empty()) {
    const std::string path = JoinChunkPath(folder, name.c_str());
    if (platform::FileExists(path) && !platform::DeleteFile(path)) {
      LogGeneral("Grid::save_cluster: cannot delete \"%s\"\n", path.c_str());
      return kSaveWriteFailed;
    }
    return 0;
  }

  ChunkFileWriter writer(folder, name.c_str());
  writer.set_type(kClusterFileType);
  writer.set_version(kChunkVersionGame);
  auto add = [&writer](uint32_t key, const std::vector<uint8_t>& body) {
    writer.add_chunk(key, static_cast<uint32_t>(body.size()), body.data());
  };
  auto names = [](const std::vector<std::string>& list, int32_t count) {
    std::vector<uint8_t> body;
    for (int32_t i = 0; i < count; ++i) {
      body.insert(body.end(), list[static_cast<size_t>(i)].begin(), list[static_cast<size_t>(i)].end());
      // Every name gets its terminator, an empty one being a lone NUL, so SplitNames returns the
      // same list with the same indexes.
      body.push_back(0);
    }
    return body;
  };
  add(kChunkTileNames, names(c->tile_names, c->tile_name_count));
  add(kChunkOverlayNames, names(c->overlay_names, c->overlay_name_count));
  add(kChunkHeights, c->heights);
  std::vector<uint8_t> body;
  for (uint16_t w : c->cells) PutU16(body, w);
  add(kChunkCells, body);
  add(kChunkColours, c->colours);
  // Left out when empty, so that a later load also finds none and does not refill from them.
  if (!c->deposit_bytes.empty()) add(kChunkDepositBytes, c->deposit_bytes);
  if (!c->deposits.empty()) {
    body.clear();
    for (float f : c->deposits) PutF32(body, f);
    add(kChunkDeposits, body);
  }
  body.clear();
  PutU32(body, static_cast<uint32_t>(c->owner));
  add(kChunkOwner, body);
  body.clear();
  for (int i = 0; i < kTilesPerCluster; ++i) {
    for (uint32_t code : c->tiles[i].overlays) {
      // The reverse of the overlay reading: tile 19 is stored as column 19 % 8 = 3 and row 19 / 8
      // = 2.
      PutU32(body, (code & 0x7FFFFu) | (static_cast<uint32_t>(i % 8) << 19) | (static_cast<uint32_t>(i / 8) << 22));
    }
  }
  add(kChunkOverlays, body);
  body.clear();
  for (int i = 0; i < kTilesPerCluster; ++i) {
    const GridTile& t = c->tiles[i];
    body.push_back(t.water_level);
    body.push_back(static_cast<uint8_t>((t.water_kind() & 0xFu) | (((t.flags >> 6) & 0xFu) << 4)));
    // The cast keeps flag bits 10 to 17 and drops those above.
    body.push_back(static_cast<uint8_t>(t.flags >> 10));
  }
  add(kChunkWater, body);

  // Detail names in order of first use, cells row by row.
  std::vector<std::string> details;
  std::vector<uint8_t> map(kDetailMapSize, kNoDetailSlot);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const char* detail = get_cell_detail_texture_name(c->x0 / 2 + x, c->y0 / 2 + y);
      if (detail == nullptr) continue;
      size_t k = 0;
      while (k < details.size() && !platform::EqualsI(details[k], detail)) ++k;
      if (k == details.size()) details.emplace_back(detail);
      map[y * 32 + x] = static_cast<uint8_t>(k);
    }
  }
  // Cells without a detail texture stay kNoDetailSlot in the map; if no cell has one, both chunks
  // are left out.
  if (!details.empty()) {
    add(kChunkDetailMap, map);
    add(kChunkDetailNames, names(details, static_cast<int32_t>(details.size())));
  }
  if (!writer.finish()) {
    LogGeneral("Grid::save_cluster: cannot write \"%s\"\n", writer.path().c_str());
    return kSaveWriteFailed;
  }
  return 0;
}

// Writes all clusters into one folder, whoever owns them. A failure does not stop the pass; the
// first negative result is returned at the end.
int Grid::save_clusters(const char* target_folder) {
  int result = 0;
  for (int cy = 0; cy < kClustersPerSide; ++cy) {
    for (int cx = 0; cx < kClustersPerSide; ++cx) {
      if (!clusters_[static_cast<size_t>(cx * 256 + cy)]) continue;
      const int r = save_cluster(cx, cy, target_folder);
      if (r < 0 && result == 0) result = r;
    }
  }
  return result;
}

// Writes each cluster to its own folder. Where players have separate folders, files of clusters
// that no longer exist or have no tiles are removed first.
int Grid::save_clusters_in_place() {
  if (platform::EqualsI(data_dir_, mission_dir_)) {
    for (int player = 0; player <= 10; ++player) {
      const PlayerRecord* record = GetGameState().Player(player);
      if (record == nullptr || record->isleFolder.empty()) continue;
      platform::DiskFind find;
      platform::FindEntry entry;
      // Paths are collected during the search and deleted after it is closed, so the folder does
      // not change while it is being listed.
      std::vector<std::string> stale;
      for (bool more = find.Start(record->isleFolder + "\\xcl*", entry); more; more = find.Next(entry)) {
        int cx = 0, cy = 0;
        if (entry.isDirectory || !parse_cluster_file_name(entry.name, cx, cy)) continue;
        const GridCluster* c = clusters_[static_cast<size_t>(cx * 256 + cy)].get();
        if (c == nullptr || !c->has_tiles()) stale.push_back(record->isleFolder + "\\" + entry.name);
      }
      find.Close();
      for (const std::string& path : stale) platform::DeleteFile(path);
    }
  }
  int result = 0;
  for (int cy = 0; cy < kClustersPerSide; ++cy) {
    for (int cx = 0; cx < kClustersPerSide; ++cx) {
      if (!clusters_[static_cast<size_t>(cx * 256 + cy)]) continue;
      const int r = save_cluster(cx, cy);
      // Only a failed write counts here. kSaveNoCluster is expected for clusters whose owner has
      // no folder and must not make the whole save fail.
      if (r == kSaveWriteFailed && result == 0) result = r;
    }
  }
  return result;
}

}  // namespace kvz
