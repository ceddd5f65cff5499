// The world grid's construction and destruction, its clusters' data, the settings it keeps and
// the seams through which the entities, the camera and the model drawing reach it.
#include "ui/screens/screen_services.h"
#include "world/grid.h"

#include <algorithm>
#include <cstring>

#include "app/registry_key.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/render_services.h"
#include "render/renderer.h"

namespace kvz {
namespace {

constexpr char kTextures[] = "data\\textures";
constexpr char kLayout[] = "data\\layout";
constexpr uint32_t kRingVertices = 2000;
constexpr uint32_t kRingIndices = 12000;

void LoadingStep() { ScreenService().UpdateLoadingScreen(); }

// The world's own grid, kept when it installs itself as the running grid: the move grids ask for
// it for every cell they fill.
Grid*& WorldGrid() {
  // The static lives inside the function, so it is null before any caller can reach it. The
  // constructor sets it and the destructor clears it through the returned reference.
  static Grid* grid = nullptr;
  return grid;
}

}  // namespace


// The returned reference is read once, while a grid is built, so writing a new value here leaves a
// running grid as it is until set_view_distance is called on it.
int32_t& ViewDistanceSetting() {
  static int32_t setting = 2048;
  return setting;
}

int32_t& TextureFilterSetting() {
  static int32_t setting = 0;
  return setting;
}

bool& RefillMinesFlag() {
  static bool refill = false;
  return refill;
}

// ---------------------------------------------------------------- clusters

GridCluster::GridCluster(Grid& owner) : grid(&owner) {
  owner.note_terrain_changed();
  for (TilePassInfo& p : pass_info) {
    // The mask clears bits 0-29, the movement bits of the weather groups, and leaves the two top
    // bits to their other users. On the flags only the water and land classes in bits 0-4 go; the
    // search mark and the roughness class stay.
    p.pass &= 0xC0000000u;
    p.flags &= ~0x1Fu;
  }
}

// The grid is called both while the data is freed and afterwards, so a cluster must go before the
// grid it points to.
GridCluster::~GridCluster() {
  release();
  grid->note_terrain_changed();
}

// Makes the tiles and all per-cell tables of a land cluster. A second call changes nothing, since
// existing tiles end it at once. The cluster's x0 and y0 must be set before the call because each
// tile's origin is computed from them here.
void GridCluster::create_data() {
  if (tiles) return;
  // A cluster has 32 x 32 = 1024 cells; the colours take three bytes for each, hence 3072, and
  // start out white.
  cell_classes.assign(1024, 0);
  colours.assign(3072, 255);
  tiles = std::make_unique<GridTile[]>(kTilesPerCluster);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      GridTile& t = tiles[row * 8 + column];
      t.cluster = this;
      t.x0 = x0 + 8u * static_cast<uint32_t>(column);
      t.y0 = y0 + 8u * static_cast<uint32_t>(row);
      // The tile's place in its cluster is packed into bits 23-25 (column) and 26-28 (row), where
      // column() and row() read it back. The two request bits make the first update compute
      // heights and texture codes. Whoever assigns flags as a whole must keep the place bits.
      t.flags = (static_cast<uint32_t>(column) << 23) | (static_cast<uint32_t>(row) << 26) | kTileHeights | kTileTextures;
    }
  }
  path_visited.assign(256, 0);
  heights.assign(4096, 0);
  // Called after the bytes are in place, so that a highest height remembered from earlier contents
  // is dropped.
  heights_changed();
  cells.assign(1024, 0xFFFF);
  detail_map.assign(1024, kNoDetailSlot);
  // Names, entries and infos are parallel lists: one index means the same texture in all three, so
  // they are sized and emptied together.
  tile_names.assign(kMaxClusterNames, std::string());
  tile_entries.assign(kMaxClusterNames, nullptr);
  tile_infos.assign(kMaxClusterNames, nullptr);
  overlay_names.assign(kMaxClusterNames, std::string());
  overlay_entries.assign(kMaxClusterNames, nullptr);
  overlay_infos.assign(kMaxClusterNames, nullptr);
  tile_name_count = 0;
  overlay_name_count = 0;
}

void GridCluster::free_data() {
  if (!tiles) return;
  // A render block that served this cluster goes back to the pool.
  if (render_block) {
    // Both links are cut, the block's to the cluster and the cluster's to the block. The block
    // itself is not deleted, as the grid's block_storage_ owns it.
    render_block->cluster = nullptr;
    render_block->use_counter = 0;
    render_block = nullptr;
  }
  cell_classes = {};
  colours = {};
  tiles.reset();
  // The bits stand for tiles that hold entities; left set, they would send a pass over entities to
  // tiles that no longer exist.
  entity_tiles = 0;
  heights = {};
  heights_changed();
  cells = {};
  detail_map = {};
  path_visited = {};
  tile_names = {};
  tile_entries = {};
  tile_infos = {};
  overlay_names = {};
  overlay_entries = {};
  overlay_infos = {};
  tile_name_count = 0;
  overlay_name_count = 0;
  sound_map = {};
}

// Goes further than free_data, which keeps the deposits and sound sets. They are emptied here even
// when the cluster has no tiles and free_data returns early. Calling it twice does no harm, and
// the destructor relies on that after the grid has already released the cluster.
void GridCluster::release() {
  free_data();
  deposit_bytes = {};
  deposits = {};
  sound_sets = {};
}

uint8_t GridCluster::get_height(int x, int y) const {
  if (heights.empty() || x < 0 || y < 0 || x >= 64 || y >= 64) return 0;
  // x is the major index: point (2, 5) is byte 2 * 64 + 5 = 133. The coordinates are local to the
  // cluster, so a point beyond its edge gives 0 and not the neighbour's height.
  return heights[static_cast<size_t>(x * 64 + y)];
}

uint8_t GridCluster::highest_height() const {
  // The cache is wider than a byte so that -1 can mean unknown while 0 to 255 remain real heights.
  // A cluster without heights yields 0, which is remembered too.
  if (highest_height_ < 0) {
    uint8_t top = 0;
    for (const uint8_t h : heights) top = std::max(top, h);
    highest_height_ = top;
  }
  return static_cast<uint8_t>(highest_height_);
}

// Gathers the tiles' lowest and top heights into bounds for the whole cluster, its four quadrants
// and its sixteen blocks of 2 x 2 tiles. Without refresh it takes the tiles' values as they stand,
// so they must already be current.
void GridCluster::update_bounds(bool refresh) {
  if (!tiles) return;
  grid->note_heights_changed();
  if (refresh) {
    for (int i = 0; i < kTilesPerCluster; ++i) {
      // The request resets the tile's heights_serial to 0; without that, update_heights could find
      // the serial unchanged and keep the old bounds.
      tiles[i].request_height_update();
      tiles[i].update_heights();
    }
  }
  auto widen = [](uint8_t b[2], const GridTile& t) {
    b[0] = std::min(b[0], t.min_height);
    b[1] = std::max(b[1], t.top_height);
  };
  // The ranges start inverted, lowest 255 and top 0, so the first tile merged in replaces both
  // ends.
  bounds[0] = 255;
  bounds[1] = 0;
  for (auto& q : quadrant_bounds) q[0] = 255, q[1] = 0;
  for (auto& b : block_bounds) b[0] = 255, b[1] = 0;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const GridTile& t = tiles[row * 8 + column];
      widen(bounds, t);
      // Here the column is the major index, unlike the tiles array, where the row is. Column 5,
      // row 2 falls in quadrant 1 * 2 + 0 = 2 and, on the next line, in block 2 * 4 + 1 = 9.
      widen(quadrant_bounds[(column / 4) * 2 + row / 4], t);
      widen(block_bounds[(column / 2) * 4 + row / 2], t);
    }
  }
}

void GridCluster::get_deposit(int column, int row, float& a, float& b) const {
  a = b = 0.0f;
  if (deposits.empty() || column < 0 || column > 7 || row < 0 || row > 7) return;
  // Two amounts lie side by side for each tile, row by row: column 3, row 2 is tile 19, so its
  // amounts are at 38 and 39.
  const size_t i = static_cast<size_t>(row * 8 + column) * 2;
  a = deposits[i];
  b = deposits[i + 1];
}

void GridCluster::set_deposit(int column, int row, float a, float b) {
  if (deposits.empty() || column < 0 || column > 7 || row < 0 || row > 7) return;
  const size_t i = static_cast<size_t>(row * 8 + column) * 2;
  // Zero is a real amount and is written; only a negative one skips its value. Amounts of 5 and -1
  // set the first and leave the second.
  if (a >= 0.0f) deposits[i] = a;
  if (b >= 0.0f) deposits[i + 1] = b;
}

Grid& GridTile::grid() const { return *cluster->grid; }

// ---------------------------------------------------------------- construction

Grid* RunningWorldGrid() {
  Grid* grid = WorldGrid();
  // Both pointers must agree: when another object has been installed as the running grid, the
  // remembered world grid is not handed out, and the entity functions below do nothing.
  return grid != nullptr && RunningGrid() == grid ? grid : nullptr;
}

void GridRegisterEntity(Entity* entity) {
  if (Grid* grid = RunningWorldGrid()) grid->register_entity(entity);
}

void GridUnregisterEntity(Entity* entity) {
  if (Grid* grid = RunningWorldGrid()) grid->unregister_entity(entity);
}

void GridSetEntityMode(Entity* entity, int mode) {
  if (Grid* grid = RunningWorldGrid()) grid->set_entity_mode(entity, mode);
}

bool GridMoveTargetFlag() {
  Grid* grid = RunningWorldGrid();
  return grid && (grid->target_marker & 2u) != 0;
}

void GridClearRangeDisplay() {
  if (Grid* grid = RunningWorldGrid()) {
    // Only the shown bit goes. The target marker's valid bit and arrival direction survive, so
    // GridMoveTargetFlag may still answer true after this call.
    grid->selection_marker &= ~1u;
    grid->target_marker &= ~1u;
  }
}

Grid::Grid(const char* mission_dir, const char* data_dir, const char* tile_set) {
  // 1. The running grid before anything else: code called during construction finds it.
  free_entities_.reserve(64);
  // Resized and not merely reserved, because entries are reached by index and cell_pool_size
  // reports the vector's size.
  cell_pool_.resize(kCellPoolStart);
  water_tiles.reserve(1024);
  sea_tiles.reserve(1024);
  SetRunningGrid(this);
  SetRunningGround(this);
  WorldGrid() = this;
  steepness_overlay_ = 0;
  steepness_texture = crTGet(kTextures, "steepness", kCrGroupMissionA);

  // 2. The start in the log, and the first step of the loading bar.
  LogGeneral("Grid::Grid: start\n");
  LogGeneral("Grid::Grid: general initialization\n");
  LoadingStep();

  // 3. The display state: shadows, sky, detail textures, and empty texture, ray and snow tables.
  shadow_size_ = 0;
  texture_filter_ = 0;
  setup_shadow_cache(0, 0, 0, 0);
  init_sky();
  LoadingStep();
  set_detail_mode(CurrentDisplayOptions().DetailTextures);
  LoadingStep();
  render_blocks_ = nullptr;
  clear_texture_tables();
  clear_rays();
  clear_snow_textures();
  cell_overlay_mode_ = 0;
  LoadingStep();

  // 4. Where the mission, the data and the tile set's tiles and overlays are read from.
  mission_dir_ = mission_dir ? mission_dir : "";
  // A null pointer becomes an empty string here, since a std::string must not be assigned from
  // null.
  data_dir_ = data_dir ? data_dir : "";
  tile_set_ = tile_set && *tile_set ? tile_set : "default";
  tiles_dir_ = "data\\tiles\\" + tile_set_;
  overlays_dir_ = "data\\atiles\\" + tile_set_;

  // 5. The textures of the move range, the brush and the construction marks.
  move_range_texture = crTCreate(128, 128, 16, kCrGroupMissionB, kCrKindRgba, 0, 0, -1);
  brush_texture = crTGet(kLayout, "brush", kCrGroupMissionA);
  construction_texture = crTGet(kLayout, "construction", kCrGroupMissionA);
  construction_ne_texture = crTGet(kLayout, "construction_ne", kCrGroupMissionA);
  LoadingStep();

  // 6. The pack table and the cluster slots with their sound flags.
  init_pack_table();
  // Makes 65536 empty slots, indexed cx * 256 + cy. This has to precede load_clusters and
  // generate_sea, which index the table directly.
  clusters_.resize(kClusterCount);
  sound_dirty_.assign(kClusterCount, 0);
  LoadingStep();

  // 7-9. Every player's isle clusters (the saved copy where one is kept), and the sea border around them.
  load_clusters();

  // 10. The sea clusters around the land.
  LogGeneral("Grid::Grid: generating sea clusters\n");
  generate_sea();

  // 11. Every loaded tile takes its heights.
  for (uint32_t cx = min_cx_; cx <= max_cx_; ++cx) {
    for (uint32_t cy = min_cy_; cy <= max_cy_; ++cy) {
      GridCluster* c = clusters_[cx * 256 + cy].get();
      if (c && c->has_tiles()) {
        for (int i = 0; i < kTilesPerCluster; ++i) c->tiles[i].update_heights();
      }
    }
  }

  // 12. The range of clusters narrows from the sea border to the border units may move in.
  min_cx_ += static_cast<uint32_t>(border_[0] - move_border_[0]);
  min_cy_ += static_cast<uint32_t>(border_[1] - move_border_[1]);
  max_cx_ -= static_cast<uint32_t>(border_[2] - move_border_[2]);
  max_cy_ -= static_cast<uint32_t>(border_[3] - move_border_[3]);

  // 13. The render state: direction rose, water, ray, lightning and arrow textures, and the rings.
  LogGeneral("Grid::Grid: render engine initialization\n");
  init_direction_rose("data\\layout\\dirrose");
  static const char* const kWater[5] = {"ocean", "river", "lake", "shallow", "frozen"};
  for (int i = 0; i < 5; ++i) water_textures[i] = crTGet(kTextures, kWater[i], kCrGroupMissionA);
  water_env_texture = crTGet(kTextures, "water_env", kCrGroupMissionA);
  ray_texture = crTGet(kTextures, "ray", kCrGroupMissionA);
  lightning_texture = crTGet(kTextures, "lightning", kCrGroupMissionA);
  fractal_texture = crTGet(kTextures, "fractal", kCrGroupMissionA);
  // The mip setting is changed for the two arrow textures alone and put back to -1 before the
  // later textures are asked for.
  Cr().crMipLevels = 0;
  dir_arrow_textures[0] = crTGet(kTextures, "dir_arrow", kCrGroupMissionA);
  dir_arrow_textures[1] = crTGet(kTextures, "dir_arrow", kCrGroupMissionA);
  Cr().crMipLevels = -1;
  create_rings();
  LoadingStep();

  // 14. The view distance and texture filter of the display options.
  set_view_distance(ViewDistanceSetting());
  set_texture_filter(TextureFilterSetting());

  // 15. The isles.
  init_isles();
  LoadingStep();

  // 16. The sea's textures and the two moons.
  sea_env_texture = crTGet(kTextures, "sea_env", kCrGroupMissionA);
  sea_border_texture = crTGet(kTextures, "sea_border", kCrGroupMissionA);
  moons[0] = GetEntityServices().LoadAnimation("data\\objects\\sky\\Moon_01", "Moon_01.ani");
  moons[1] = GetEntityServices().LoadAnimation("data\\objects\\sky\\Moon_02", "Moon_02.ani");

  // 17. The frame draws this ground from now on.
  LogGeneral("Grid::Grid: done\n");
  GetFrameState().SetGround(this);
}

Grid::~Grid() {
  LogGeneral("Grid::~Grid\n");
  if (GetFrameState().Ground() == this) GetFrameState().SetGround(nullptr);
  // Each global pointer is cleared only if it still names this grid, so that one installed since
  // by another grid is left alone.
  if (WorldGrid() == this) WorldGrid() = nullptr;
  // Entities outlive the grid (the mission unload deletes them afterwards): none may keep it.
  if (RunningGrid() == this) SetRunningGrid(nullptr);
  if (RunningGround() == this) SetRunningGround(nullptr);
  free_isles();
  free_pack_table();
  clear_visible_entities();
  visible_tiles = nullptr;
  cell_pool_ = {};
  water_tiles = {};
  sea_tiles = {};
  free_sea_mesh();
  destroy_rings();
  free_shadow_cache();
  free_detail_textures();
  free_rays();
  destroy_cgd();
  free_texture_tables();
  // The clusters are let go here, while the grid's other members still exist, because each
  // cluster's destructor reports back to the grid.
  for (auto& c : clusters_) {
    if (c) c->release();
    c.reset();
  }
  free_entities_.clear();
  free_entities_.shrink_to_fit();
}

void Grid::load_clusters() {
  LogGeneral("Grid::Grid: loading clusters\n");
  // The minimum starts at the largest value and the maximum at 0, so the first accepted cluster
  // sets both.
  min_cx_ = min_cy_ = 0xFFFFFFFFu;
  max_cx_ = max_cy_ = 0;
  loaded_count_ = 0;
  GameStateStruct& game = GetGameState();
  for (int player = 0; player < kPlayerCount; ++player) {
    PlayerRecord* record = game.Player(player);
    if (record == nullptr || record->isleFolder.empty()) continue;
    const std::string folder = record->isleFolder;
    PackedFileFind* find = nullptr;
    std::vector<std::string> names;
    while (FileSystem().FindNextFile(folder, "xcl*", &find)) names.push_back(find->currentName);
    for (const std::string& name : names) {
      int cx = 0, cy = 0;
      if (!parse_cluster_file_name(name, cx, cy)) {
        LogGeneral("Grid::Grid: skipping \"%s\\%s\": not a cluster file name\n", folder.c_str(), name.c_str());
        continue;
      }
      // The limits leave room for the border of 8 added below: 8 - 8 = 0 and 247 + 8 = 255 are the
      // table's first and last index, so the unsigned subtraction cannot wrap.
      if (cx < kFirstValidCluster || cx > kLastValidCluster || cy < kFirstValidCluster || cy > kLastValidCluster) {
        LogGeneral("Grid::Grid: skipping \"%s\\%s\": cluster (%d, %d) lies outside %d..%d\n", folder.c_str(),
                   name.c_str(), cx, cy, kFirstValidCluster, kLastValidCluster);
        continue;
      }
      min_cx_ = std::min(min_cx_, static_cast<uint32_t>(cx));
      max_cx_ = std::max(max_cx_, static_cast<uint32_t>(cx));
      min_cy_ = std::min(min_cy_, static_cast<uint32_t>(cy));
      max_cy_ = std::max(max_cy_, static_cast<uint32_t>(cy));
      const std::string saved = "save\\work\\" + name;
      // A copy of the same name in the work folder takes precedence over the isle's own file; the
      // owner is still the player whose folder listed the name.
      if (FileSystem().Exists(saved)) {
        load_cluster(cx, cy, "save\\work", name.c_str(), player, true);
      } else {
        load_cluster(cx, cy, folder.c_str(), name.c_str(), player, false);
      }
      // The result of load_cluster is not looked at: a file that cannot be opened still leaves a
      // flat cluster in its slot, and the range already includes it.
      ++loaded_count_;
      LoadingStep();
    }
  }
  for (int i = 0; i < 4; ++i) {
    move_border_[i] = 2;
    border_[i] = 8;
  }
  if (loaded_count_ > 0) {
    min_cx_ -= static_cast<uint32_t>(border_[0]);
    min_cy_ -= static_cast<uint32_t>(border_[1]);
    max_cx_ += static_cast<uint32_t>(border_[2]);
    max_cy_ += static_cast<uint32_t>(border_[3]);
  } else {
    min_cx_ = max_cx_ = min_cy_ = max_cy_ = 64;
  }
  LogGeneral("Grid::Grid: loaded %d clusters\n", loaded_count_);
  LogGeneral("Grid::Grid: world size is %dx%d clusters, border is %d, move border is %d\n",
             static_cast<int>(max_cx_ - min_cx_), static_cast<int>(max_cy_ - min_cy_), border_[0], move_border_[0]);
}

// Fills each slot still empty in the range, both ends included, so lookups there find a cluster.
// These get an origin but no tiles or heights, which is how has_tiles tells them from land.
void Grid::generate_sea() {
  for (uint32_t cx = min_cx_; cx <= max_cx_; ++cx) {
    for (uint32_t cy = min_cy_; cy <= max_cy_; ++cy) {
      auto& slot = clusters_[cx * 256 + cy];
      if (slot) continue;
      slot = std::make_unique<GridCluster>(*this);
      slot->x0 = 64 * cx;
      slot->y0 = 64 * cy;
    }
  }
}

bool Grid::cluster_in_bounds(int cx, int cy) const {
  // Tests against the whole table, not the range in min_cx_ to max_cx_: index 255 passes and 256
  // does not.
  return cx >= 0 && cy >= 0 && cx < kClustersPerSide && cy < kClustersPerSide;
}

// ---------------------------------------------------------------- settings

void Grid::set_view_distance(int32_t d) {
  view_distance_ = std::clamp(d, static_cast<int32_t>(kMinViewDistance), static_cast<int32_t>(kMaxViewDistance));
}

void Grid::get_world_bounds(float& x0, float& x1, float& z0, float& z1) const {
  grid_to_world(64 * min_cx_, 64 * min_cy_, x0, z0);
  // This is the origin of the last cluster; adding 512, its 64 grid points of 8 world units,
  // reaches its far edge.
  grid_to_world(64 * max_cx_, 64 * max_cy_, x1, z1);
  x1 += 512.0f;
  z1 += 512.0f;
}

void Grid::set_bounds(int32_t minCx, int32_t maxCx, int32_t minCy, int32_t maxCy) {
  // Clamping is done while the value is still signed, so -5 becomes 0 and not a huge index; 300
  // becomes 255.
  auto clampIndex = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, kClustersPerSide - 1)); };
  min_cx_ = clampIndex(minCx);
  max_cx_ = clampIndex(maxCx);
  min_cy_ = clampIndex(minCy);
  max_cy_ = clampIndex(maxCy);
}

void Grid::create_rings() {
  namespace gfx = platform::gfx;
  // The order matters, because the ring getters use fixed places: 1 for two textures, 3 for single
  // textures and billboards.
  const uint32_t formats[4] = {gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1,
                               gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2, gfx::kFvfXyz | gfx::kFvfDiffuse,
                               gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1};
  for (int i = 0; i < 4; ++i) {
    rings_[i] = crCreateBufferRing(1, formats[i], kRingVertices, gfx::kPtTriangleList, kRingIndices);
  }
}

void Grid::destroy_rings() {
  for (int& r : rings_) {
    // Handle 0 counts as a valid ring; -1 alone marks none, so a second call destroys nothing
    // twice.
    if (r >= 0) crDestroyBufferRing(r);
    r = -1;
  }
}

const PointLight* const* Grid::get_tile_point_lights(int column, int row, int& count) {
  count = 0;
  // Checked before the conversion to unsigned, where a negative column would turn into a large
  // one. Column and row count tiles across the whole world: column 100 is grid x 800, in cluster
  // 12.
  if (column < 0 || row < 0 || column >= kGridTilesPerSide || row >= kGridTilesPerSide) return nullptr;
  GridTile* tile = get_tile(static_cast<uint32_t>(column) * 8, static_cast<uint32_t>(row) * 8);
  if (tile == nullptr || tile->lights.empty()) return nullptr;
  count = static_cast<int>(tile->lights.size());
  // The pointer leads into the tile's own list, so it holds only until a light is added to or
  // removed from that tile.
  return tile->lights.data();
}

}  // namespace kvz
