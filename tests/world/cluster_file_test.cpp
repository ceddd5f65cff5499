// Cluster files: reading them into the grid and writing them back byte for byte, a file made by
// hand byte by byte, untrusted sizes and counts, and saves that cannot be written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "grid_fixture.h"
#include "render/chunk_file.h"

namespace kvz::test {
namespace {

// The status of read_chunk is dropped here, so a caller that indexes the result must check its
// size first, as the tests below do with ASSERT_EQ.
std::vector<uint8_t> Chunk(const std::string& file, uint32_t key) {
  ChunkFileReader r(file.data(), file.size());
  std::vector<uint8_t> out;
  r.read_chunk(out, key);
  return out;
}

// Built from iterators, so zero bytes inside the string are kept. The caller must still give a
// literal with embedded zeros an explicit length, or the string ends at the first one.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Walks the directory from its first entry until next_entry returns null. The keys come back in
// directory order, so comparing the vector also pins the order in which the chunks were written.
std::vector<uint32_t> Keys(const std::string& file) {
  ChunkFileReader r(file.data(), file.size());
  std::vector<uint32_t> keys;
  for (const ChunkDirEntry* e = r.next_entry(nullptr); e; e = r.next_entry(e)) keys.push_back(e->key);
  return keys;
}

class ClusterFileTest : public GridTest {
 protected:
  // A cluster with everything: a ridge, texture indices with rotation, mirror and diagonal bits
  // (one index out of range), free name indices, overlays (one out of range), colours, deposits,
  // water rows and detail textures.
  static datakit::ClusterBuilder Busy() {
    datakit::ClusterBuilder b;
    // The heights run from 30 to 119 and so fit a byte: x = 10, y = 10 gives 30 + 100 % 90 = 40.
    b.Heights([](int x, int y) { return 30 + (x * 7 + y * 3) % 90; })
        .TileNames({"grass", "", "Rock", "sand"})
        .OverlayNames({"crack", "FLOWER"});
    for (int x = 0; x < 32; ++x) {
      for (int y = 0; y < 32; ++y) {
        // Name 1 is the empty one, so a remainder of 1 is turned into 3 and the cells refer to
        // names 0, 2 and 3 only: x = 2, y = 3 gives 5 % 4 = 1, hence 3.
        const int index = (x + y) % 4 == 1 ? 3 : (x + y) % 4;
        b.Cell(x, y, datakit::CellWord(index, x % 4, (y % 3) == 0, (x % 2) == 1));
        // The largest product is 31 x 8 = 248, so neither cast cuts anything off.
        b.Colour(x, y, static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 77);
      }
    }
    // Two overlays share tile column 2, row 3 and differ in their name index, so the comparison of
    // chunk 1027 also covers several entries on one tile.
    b.Overlay(datakit::OverlayEntry(2, 3, 1, 1, 0, 5)).Overlay(datakit::OverlayEntry(2, 3, 1, 1, 1));
    b.Overlay(datakit::OverlayEntry(7, 7, 3, 0, 1, 2));
    // Tile t gets the bytes t and 100 + t, at most 163. Each tile has its own pair, which lets the
    // check of the amounts notice swapped tiles or swapped deposits.
    for (int t = 0; t < 64; ++t) b.DepositBytes(t % 8, t / 8, static_cast<uint8_t>(t), static_cast<uint8_t>(100 + t));
    b.Water(0, 0, 60, 2, 5, 0xA5).Water(3, 1, 41, 3, 0, 1);
    b.DetailNames({"1Stone", "2moss"}).Detail(0, 0, 0).Detail(5, 0, 1).Detail(1, 1, 0).Detail(31, 31, 1);
    return b;
  }
};

TEST_F(ClusterFileTest, LoadAndSaveReproduceTheChunks) {
  Isle(0, "maps\\isle0");
  Isle(5, "maps\\Isle5");
  const datakit::ClusterBuilder busy = Busy();
  Cluster("maps\\Isle5", 10, 31, busy);
  Grid& grid = Build();
  // The save does not create its target folder and fails without it, so the folder has to be there
  // first.
  std::filesystem::create_directories(dir_.Path("save/work"));
  ASSERT_EQ(grid.save_clusters("save\\work"), 0);
  // The file name holds the cluster's column and row as two hex digits each: 10 is 0a and 31 is
  // 1f.
  const std::string saved = dir_.Read("save/work/xcl0a1f");
  EXPECT_EQ(Keys(saved), (std::vector<uint32_t>{1029, 1030, 1025, 1026, 1028, 1031, 1036, 1032, 1027, 1033, 1034, 1035}));
  const std::string original = busy.Build();
  // Chunks 1032 and 1036 are left out: the owner comes from the isle's record and the amounts are
  // scaled at loading, so both are checked by value below.
  for (uint32_t key : {1025u, 1026u, 1027u, 1028u, 1029u, 1030u, 1031u, 1033u, 1034u, 1035u}) {
    EXPECT_EQ(Chunk(saved, key), Chunk(original, key)) << "chunk " << key;
  }
  // The owner given at loading; amounts = bytes x 100 from an isle folder.
  std::vector<uint8_t> owner = Chunk(saved, 1032);
  ASSERT_EQ(owner.size(), 4u);
  EXPECT_EQ(owner[0], 5);
  std::vector<uint8_t> amounts = Chunk(saved, 1036);
  // 64 tiles x 2 deposits x 4 bytes of float.
  ASSERT_EQ(amounts.size(), 512u);
  for (int i = 0; i < 128; ++i) {
    float f;
    std::memcpy(&f, &amounts[static_cast<size_t>(i) * 4], 4);
    // Even entries hold a tile's first deposit and odd ones its second: i = 7 is tile 3, second
    // deposit, 100 x 103 = 10300.
    const int t = i / 2;
    EXPECT_FLOAT_EQ(f, 100.0f * static_cast<float>(i % 2 == 0 ? t : 100 + t)) << i;
  }
  // Sea clusters are not written.
  EXPECT_FALSE(dir_.Exists("save/work/xcl0b1f"));
}

TEST_F(ClusterFileTest, OutOfRangeIndicesBecomeZeroAndNamesKeepFreeIndices) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder b = Land();
  // Only indices 0 to 2 have a name, so 500 must fall back to 0 while the rotation, mirror and
  // diagonal bits stay.
  b.TileNames({"grass", "", "rock"}).Cell(3, 4, datakit::CellWord(500, 2, true, true));
  b.OverlayNames({"crack"}).Overlay(datakit::OverlayEntry(1, 2, 3, 3, 400, 1));
  Cluster("maps\\isle0", 20, 20, b);
  Grid& grid = Build();
  const GridCluster* c = grid.get_cluster_at(20, 20);
  EXPECT_EQ(c->tile_name_count, 3);
  EXPECT_EQ(c->tile_names[1], "");
  EXPECT_EQ(c->tile_infos[1], nullptr);
  EXPECT_NE(c->tile_entries[0], nullptr);
  // Cells are stored column by column, x * 32 + y, whereas the tiles below are stored row by row,
  // row * 8 + column.
  EXPECT_EQ(c->cells[3 * 32 + 4], datakit::CellWord(0, 2, true, true));
  ASSERT_EQ(c->tiles[2 * 8 + 1].overlays.size(), 1u);
  // In memory the entry carries no tile position, since the tile that holds it gives that. Saving
  // has to put column 1 and row 2 back, as the last check shows.
  EXPECT_EQ(c->tiles[2 * 8 + 1].overlays[0], datakit::OverlayEntry(0, 0, 3, 3, 0, 1));
  std::filesystem::create_directories(dir_.Path("save/work"));
  ASSERT_EQ(grid.save_clusters("save\\work"), 0);
  const std::string saved = dir_.Read("save/work/xcl1414");
  // The free name is kept as a lone zero byte, so "rock" stays at index 2: 6 + 1 + 5 = 12 bytes.
  EXPECT_EQ(Chunk(saved, 1029), Bytes(std::string("grass\0\0rock\0", 12)));
  const std::vector<uint8_t> overlays = Chunk(saved, 1027);
  ASSERT_EQ(overlays.size(), 4u);
  uint32_t entry;
  std::memcpy(&entry, overlays.data(), 4);
  EXPECT_EQ(entry, datakit::OverlayEntry(1, 2, 3, 3, 0, 1));
}

TEST_F(ClusterFileTest, HandMadeFileIsRead) {
  // Header, three chunks and the directory, assembled here byte by byte.
  std::string file(32, '\0');
  // Appends the value with its lowest byte first, whatever the byte order of the machine running
  // the test.
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string names("road\0\0mud\0", 10);
  std::string heights(4096, '\0');
  for (int i = 0; i < 4096; ++i) heights[static_cast<size_t>(i)] = static_cast<char>(i / 64);  // height = local x
  std::string owner;
  u32(owner, 7);
  // Offsets count from the start of the file: names at 32, heights at 42, owner at 4138, directory
  // at 4142. They must follow the order in which the parts are appended below.
  const uint32_t namesAt = 32, heightsAt = namesAt + 10, ownerAt = heightsAt + 4096, dirAt = ownerAt + 4;
  file += names + heights + owner;
  // The directory is a count followed by three words for each chunk: key, offset and size.
  u32(file, 3);
  for (auto [key, at, size] : {std::tuple{1029u, namesAt, 10u}, {1025u, heightsAt, 4096u}, {1032u, ownerAt, 4u}}) {
    u32(file, key);
    u32(file, at);
    u32(file, size);
  }
  // The header's fourth word tells the reader where the directory starts. The four words overwrite
  // the first 16 of the 32 bytes reserved above, and the rest stay zero.
  const uint32_t header[4] = {0xCABADABA, 261, 0x10000, dirAt};
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 4; ++b) file[static_cast<size_t>(i * 4 + b)] = static_cast<char>((header[i] >> (8 * b)) & 0xFF);
  }
  dir_.Write("maps/isle0/xcl1415", file);
  Isle(2, "maps\\isle0");
  Grid& grid = Build();
  const GridCluster* c = grid.get_cluster_at(20, 21);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->owner, 2);  // the record's index wins over the file's 7
  EXPECT_EQ(c->tile_name_count, 3);
  EXPECT_EQ(c->tile_names[0], "road");
  EXPECT_EQ(c->tile_names[2], "mud");
  // The two coordinates differ on purpose: with the axes swapped this would read 5.
  EXPECT_EQ(c->get_height(37, 5), 37);
  EXPECT_EQ(grid.get_height(20 * 64 + 12, 21 * 64 + 60), 12);
  // No cell words: every cell stays 0xFFFF.
  EXPECT_EQ(c->cells[100], 0xFFFF);
}

TEST_F(ClusterFileTest, WrongSizesAndCountsAreRefusedWithoutReadingPastThem) {
  Isle(0, "maps\\isle0");
  std::string names;
  for (int i = 0; i < 500; ++i) names += "t" + std::to_string(i) + std::string(1, '\0');
  std::string details;
  for (int i = 0; i < 70; ++i) details += "d" + std::to_string(i) + std::string(1, '\0');
  datakit::ClusterBuilder b;
  // The fill bytes are non-zero, so a chunk that was taken in spite of its size would show up
  // against the defaults checked below; a height, for instance, would read 80 instead of 0.
  b.Raw(1025, std::string(100, '\x50'))
      .Raw(1026, std::string(2049, '\x01'))
      .Raw(1033, std::string(191, '\x30'))
      .Raw(1028, std::string(10, '\x01'))
      .Raw(1031, std::string(129, '\x01'))
      .Raw(1036, std::string(513, '\x01'))
      .Raw(1032, std::string(3, '\x01'))
      .Raw(1027, std::string(7, '\x01'))
      .Raw(1029, names)
      .Raw(1035, details)
      .Raw(1034, std::string(1024, '\x45'));
  Cluster("maps\\isle0", 20, 20, b);
  Grid& grid = Build();
  const GridCluster* c = grid.get_cluster_at(20, 20);
  EXPECT_EQ(c->get_height(0, 0), 0);
  EXPECT_EQ(c->cells[0], 0xFFFF);
  EXPECT_EQ(c->tiles[0].water_level, 0);
  EXPECT_EQ(c->colours[0], 255);
  EXPECT_TRUE(c->deposits.empty());
  EXPECT_EQ(c->owner, 0);
  EXPECT_EQ(c->tile_name_count, 384);
  EXPECT_EQ(c->tile_names[383], "t383");
  // One whole word of the 7 bytes, 0x01010101: tile column 0, row 4.
  EXPECT_EQ(c->tiles[4 * 8 + 0].overlays.size(), 1u);
  // Map index 0x45 = 69 names a detail beyond the 64 kept: no detail.
  EXPECT_EQ(grid.get_cell_detail_texture_name(20 * 32, 20 * 32), nullptr);
  const std::string log = Logged();
  EXPECT_NE(log.find("Grid::load_cluster: chunk 1025 of \"maps\\isle0\\xcl1414\" has 100 bytes instead of 4096: ignored\n"),
            std::string::npos);
  EXPECT_NE(log.find("Grid::load_cluster: 500 tile names, only the first 384 are kept\n"), std::string::npos);
  EXPECT_NE(log.find("Grid::load_cluster: 70 detail names, only the first 64 are kept\n"), std::string::npos);
  // The 7 bytes of chunk 1027 hold one entry of 4 bytes, and the 3 left over are reported. Unlike
  // the chunks of fixed size, this one is not dropped as a whole.
  EXPECT_NE(log.find("ends in a partial entry"), std::string::npos);
}

// The load reports its failure, yet the cluster exists afterwards with tiles, height 0 and owner
// 99 rather than the 1 passed in.
TEST_F(ClusterFileTest, MissingFileLeavesAFlatCluster) {
  Build();
  EXPECT_EQ(grid_->load_cluster(30, 30, "maps\\none", "xcl1e1e", 1, false), -3);
  const GridCluster* c = grid_->get_cluster_at(30, 30);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->has_tiles());
  EXPECT_EQ(c->get_height(3, 3), 0);
  EXPECT_EQ(c->owner, 99);
}

TEST_F(ClusterFileTest, DetailNamesKeepTheirCaseOfFirstUseAndSurviveWithoutTextures) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder first = Land();
  first.DetailNames({"1Pebble", "unused"}).Detail(2, 0, 0);
  datakit::ClusterBuilder second = Land();
  // "1PEBBLE" differs from the first cluster's "1Pebble" only in case, so both share one name,
  // spelled as it was first met.
  second.DetailNames({"2grit", "1PEBBLE"}).Detail(0, 0, 1).Detail(4, 0, 0);
  Cluster("maps\\isle0", 20, 20, first);
  Cluster("maps\\isle0", 21, 20, second);
  Grid& grid = Build();  // detail mode 0: no texture is loaded, the names stay
  EXPECT_EQ(grid.detail_slot(0).texture, -1);
  std::filesystem::create_directories(dir_.Path("save/work"));
  ASSERT_EQ(grid.save_clusters("save\\work"), 0);
  const std::string saved = dir_.Read("save/work/xcl1514");
  // The literal is split because "\02" would be read as a single octal escape. The length is 8 + 6
  // = 14.
  EXPECT_EQ(Chunk(saved, 1035), Bytes(std::string("1Pebble\0" "2grit\0", 14)));
  const std::vector<uint8_t> map = Chunk(saved, 1034);
  ASSERT_EQ(map.size(), 1024u);
  // The indices are numbered anew on saving: the pebble detail was 1 in the source file and is 0
  // here. This map runs along x first, so entry 4 is cell (4, 0), and 255 marks a cell without
  // detail.
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[4], 1);
  EXPECT_EQ(map[1], 255);
  // A cluster without detail cells writes neither chunk.
  Cluster("maps\\isle0", 22, 20, Land());
  Build();
  ASSERT_EQ(grid_->save_clusters("save\\work2") , kSaveWriteFailed);  // the folder does not exist
  std::filesystem::create_directories(dir_.Path("save/work2"));
  ASSERT_EQ(grid_->save_clusters("save\\work2"), 0);
  const std::vector<uint32_t> keys = Keys(dir_.Read("save/work2/xcl1614"));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1034u), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 1035u), 0);
}

TEST_F(ClusterFileTest, FailedWritesReportAndKeepWhatWasThere) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Cluster("maps\\isle0", 21, 20, Land(70));
  Grid& grid = Build();
  // A folder stands where one cluster file goes; the other cluster is written all the same.
  std::filesystem::create_directories(dir_.Path("save/work/xcl1414"));
  // One failed file makes the whole call return the error, but the loop over the clusters goes on.
  // A cluster that does not exist has a code of its own, checked further down.
  EXPECT_EQ(grid.save_clusters("save\\work"), kSaveWriteFailed);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path("save/work/xcl1414")));
  EXPECT_TRUE(dir_.Exists("save/work/xcl1514"));
  EXPECT_EQ(grid.save_cluster(20, 20, "save\\work"), kSaveWriteFailed);
  EXPECT_EQ(grid.save_cluster(40, 40, "save\\work"), kSaveNoCluster);
  EXPECT_NE(Logged().find("Grid::save_cluster: cannot write"), std::string::npos);
}

TEST_F(ClusterFileTest, EditorSaveWritesIsleFoldersAndRemovesSeaFiles) {
  Isle(0, "maps\\isle0");
  Isle(4, "maps\\isle4");
  Cluster("maps\\isle0", 20, 20, Land());
  Cluster("maps\\isle4", 22, 20, Land());
  Grid& grid = Build();
  // A stale file of a cluster that is sea now.
  dir_.Write("maps/isle0/xcl1515", Land().Build());
  // The stale file was written after Build, so the grid never loaded it; cluster (21, 21) is sea
  // to the grid and its file has to go.
  ASSERT_EQ(grid.save_clusters_in_place(), 0);
  EXPECT_FALSE(dir_.Exists("maps/isle0/xcl1515"));
  EXPECT_TRUE(dir_.Exists("maps/isle0/xcl1414"));
  EXPECT_TRUE(dir_.Exists("maps/isle4/xcl1614"));
  // Cluster (22, 20) belongs to isle 4, so its file goes to that isle's folder and to no other.
  EXPECT_FALSE(dir_.Exists("maps/isle0/xcl1614"));
  // A game save never touches the isle folders.
  dir_.Write("maps/isle0/xcl1515", Land().Build());
  std::filesystem::create_directories(dir_.Path("save/work"));
  ASSERT_EQ(grid.save_clusters("save\\work"), 0);
  EXPECT_TRUE(dir_.Exists("maps/isle0/xcl1515"));
}

}  // namespace
}  // namespace kvz::test
