// The world grid of the running mission: the 256 x 256 table of clusters with their tiles,
// heights, cell words and classes, the isles, the texture tables, the entities and point lights
// registered on the tiles, the ambient sound map and the render data of the terrain.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/frame_state.h"
#include "game/shared_constants.h"
#include "render/math.h"
#include "render/world_services.h"
#include "world/grid_rays.h"
#include "world/ground_services.h"

namespace kvz {

class Entity;
class ConstAnim;
class NodeMatrixOverrides;
class ChunkFileReader;
class Grid;
struct GridCluster;
struct GridTile;
struct PointLight;

// ---------------------------------------------------------------- units and constants

constexpr int kClustersPerSide = 256;
constexpr int kClusterCount = kClustersPerSide * kClustersPerSide;
constexpr int kGridPointsPerSide = 16384;
constexpr int kCellsPerSide = 8192;
constexpr int kClusterPoints = 64;   // grid points per cluster side
constexpr int kClusterCells = 32;    // cells per cluster side
constexpr int kTilesPerCluster = 64; // 8 x 8
constexpr float kOpenSeaHeight = 40.0f;
// Land clusters must keep the generated sea border inside the table.
constexpr int kFirstValidCluster = 8;
constexpr int kLastValidCluster = 247;
constexpr int kMaxClusterNames = 384;
constexpr int kMaxDetailSlots = 64;
constexpr int kTexIndexNone = 1023;
constexpr uint8_t kNoDetailSlot = 255;
constexpr uint8_t kNoSoundSet = 255;
constexpr int kMaxSoundSets = 127;
constexpr int kMaxTileTextures = 2048;
constexpr int kMaxOverlayTextures = 4096;
constexpr int kMaxPackEntries = 2048;
constexpr int kMaxPacks = 256;

// Cluster file chunk keys.
enum ClusterChunk : uint32_t {
  kChunkHeights = 1025,
  kChunkCells = 1026,
  kChunkOverlays = 1027,
  kChunkColours = 1028,
  kChunkTileNames = 1029,
  kChunkOverlayNames = 1030,
  kChunkDepositBytes = 1031,
  kChunkOwner = 1032,
  kChunkWater = 1033,
  kChunkDetailMap = 1034,
  kChunkDetailNames = 1035,
  kChunkDeposits = 1036,
};
constexpr uint32_t kClusterFileType = 261;
// The largest cluster file read: a cluster's heights, cells, tiles, overlays and names take a few
// hundred kilobytes at most.
constexpr uint32_t kMaxClusterFileBytes = 8u << 20;

// GridTile flag bits.
enum GridTileFlag : uint32_t {
  kTileRelight = 1u << 18,
  kTileHeights = 1u << 19,
  kTileNormals = 1u << 20,
  kTileTextures = 1u << 21,
  kTileClassesValid = 1u << 22,
  kTileAllZero = 1u << 29,
};
constexpr int kTileWaterKindShift = 2;
constexpr uint32_t kTileWaterKindMask = 0xFu << kTileWaterKindShift;

// The C library sort's comparison of the 4-byte ambient sound entries {source, weight}:
// ascending by the unsigned 16-bit weight.
struct SoundSourceEntry {
  uint16_t source = 0;
  uint16_t weight = 0;
};
int CompareSoundSourceEntries(const void* a, const void* b);

// True when at least one corner of the box (centre x, z, half size h, low and high y) is in
// front of the plane or on it. Inline: the visible set's walk asks it about every square it
// looks at, four planes each.
inline int BoxInFrontOfPlane(const Plane& plane, float x, float z, float h, float lowY, float highY) {
  // The plane's distance of a corner grows with each coordinate where the normal's part is
  // positive and falls where it is negative, and the rounded sums and products keep that order:
  // the corner farthest along the normal is in front exactly when any of the eight is.
  const float cx = plane.a >= 0.0f ? x + h : x - h;
  const float cy = plane.b >= 0.0f ? highY : lowY;
  const float cz = plane.c >= 0.0f ? z + h : z - h;
  return plane.IsInFront(Vector3(cx, cy, cz)) ? 1 : 0;
}

// ---------------------------------------------------------------- records

struct GridIsle {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t texture = -1;
};

// One tile of a texture pack: its pack, its place in the pack (bits 0-1 log2 of the pack's
// columns, bits 2-11 row * columns + column, bits 12-14 the entry's rotation and mirror) and its
// ARGB colour.
struct PackEntry {
  std::string name;
  int32_t pack = -1;
  uint32_t position = 0;
  uint32_t colour = 0xFFFFFFFFu;
};

// A tile or overlay texture of the grid's texture tables: its terrain class and, for overlays,
// the sixteen values of its class-list line.
struct TextureRecord {
  std::string name;
  uint16_t values[16] = {};
  int32_t textureClass = -1;
};

// Which movement kinds may cross a whole tile, per weather group (bits 0-29), two bits of
// other users, and the tile properties of the terrain analysis: flag bits 0-4 its water and
// land classes, bit 5 the route search's tile mark, bits 6-10 the roughness class.
constexpr uint32_t kTileSearchMark = 1u << 5;
constexpr int kTileRoughnessShift = 6;
constexpr uint32_t kTileRoughnessMask = 0x1Fu << kTileRoughnessShift;
struct TilePassInfo {
  uint32_t pass = 0;
  uint32_t flags = 0;

  void set_passable(int kind, int value, int weatherGroup);
  int is_passable(int kind, int weatherGroup) const;
};

// The render data of one visible cluster: 33 x 33 vertices, one texture code per cell.
struct ClusterRenderBlock {
  static constexpr int kVertices = 33 * 33;
  ClusterRenderBlock* next = nullptr;
  GridCluster* cluster = nullptr;
  uint32_t use_counter = 0;
  std::array<Vector3, kVertices> normals{};
  std::array<uint32_t, kVertices> colours{};
  std::array<Vector3, kVertices> positions{};
  std::array<uint32_t, 1024> texture_codes{};
  std::array<uint8_t, kVertices> detail_alpha{};
  // The fog factor last put into each vertex colour's alpha: a relit colour gets it back without
  // the fog being computed again.
  std::array<uint8_t, kVertices> fog{};
};

// One visible cell of one terrain pass, filed in a bucket of cells that share a texture: the
// next entry of the bucket (an index into the grid's pool, kNoCellEntry at the end), the tile
// and the pass's code (bits 0-1 cell column, 2-3 cell row, 4 the diagonal, the rest the pass's).
// The base pass also keeps what it draws the cell from, taken while the tile is collected: the
// tile's render block (null: nothing to draw), the block vertex of the cell's corner (i, j) and
// the cell's texture code.
constexpr uint32_t kNoCellEntry = 0xFFFFFFFFu;
struct RenderCellEntry {
  uint32_t next = kNoCellEntry;
  uint32_t code = 0;
  GridTile* tile = nullptr;
  const ClusterRenderBlock* block = nullptr;
  uint32_t vertex = 0;
  uint32_t texture = 0;
};
// The bucket heads of a terrain pass: one per texture pack (detail slots use the first 64).
constexpr int kCellBuckets = 256;
using CellBuckets = std::array<uint32_t, kCellBuckets>;
// The pool of bucket entries starts with room for this many and grows when a view needs more.
constexpr uint32_t kCellPoolStart = 65536;

// An entry of the water and sea lists: bits 0-10 the tile column (grid x / 8), 11-21 the tile
// row, 22-23 the water kind (0 ocean, 1 river, 2 lake, 3 shallow), 24-31 the water level.
using WaterTileWord = uint32_t;
constexpr WaterTileWord MakeWaterTileWord(uint32_t column, uint32_t row, uint32_t kind, uint32_t level) {
  return (column & 0x7FFu) | ((row & 0x7FFu) << 11) | ((kind & 3u) << 22) | ((level & 0xFFu) << 24);
}
constexpr uint32_t WaterWordGridX(WaterTileWord w) { return (w & 0x7FFu) * 8u; }
constexpr uint32_t WaterWordGridY(WaterTileWord w) { return (w >> 8) & 0x3FF8u; }
constexpr uint32_t WaterWordKind(WaterTileWord w) { return (w >> 22) & 3u; }
constexpr uint32_t WaterWordLevel(WaterTileWord w) { return w >> 24; }
// The sea's level in the water words.
constexpr uint32_t kSeaWaterLevel = 40;

struct GridTile {
  uint32_t surface_classes = 0;
  // The grid's height-byte serial when update_heights last computed the tile's height bounds and
  // cell classes from the heights (0: never, or a height update asked for since): while it
  // stands, a height update asked for by nothing but a render block taken anew finds them as
  // they are and only takes the top again.
  uint32_t heights_serial = 0;
  GridCluster* cluster = nullptr;
  std::vector<PointLight*> lights;
  std::vector<uint32_t> overlays;  // overlay codes (bits 0-18) in list order
  uint8_t min_height = 0;
  uint8_t top_height = 255;
  uint8_t water_level = 0;
  uint8_t entity_top = 0;
  uint8_t max_height = 0;
  // The lit colours of the tile's vertices were rebuilt (by it or by a neighbour sharing them)
  // and lost the fog in their alpha, or its texture codes were rebuilt: the next terrain pass
  // takes neither from what it kept.
  bool fog_lost = false;
  // The top corner (0-3) the eye last saw the tile by: the visible set tests it first, as a view
  // that moves a little mostly still sees the tile by it.
  uint8_t seen_corner = 0;
  uint32_t x0 = 0;
  uint32_t y0 = 0;
  uint32_t relight_stamp = 0;
  uint32_t flags = 0;
  int32_t visible_word = -1;
  GridTile* next_visible = nullptr;
  std::vector<Entity*> entities;
  // How many of `entities` had the top `entity_top` when they were added: a removal recomputes
  // the top only when it takes the last of them.
  uint32_t entity_top_count = 0;
  // The terrain base pass's runs of the tile's cells by texture pack, as it last filed them (the
  // pack, the cells' mask and their diagonals, in filing order): they stand while the grid's
  // base_runs_epoch is the one they were found under. A tile of more than four packs is not kept.
  static constexpr int kKeptBaseRuns = 4;
  uint32_t base_runs_epoch = 0;
  uint8_t base_run_count = 0;
  uint8_t base_run_packs[kKeptBaseRuns] = {};
  uint16_t base_run_cells[kKeptBaseRuns] = {};
  uint16_t base_run_diagonals[kKeptBaseRuns] = {};

  int column() const { return static_cast<int>((flags >> 23) & 7); }
  int row() const { return static_cast<int>((flags >> 26) & 7); }
  uint32_t water_kind() const { return (flags & kTileWaterKindMask) >> kTileWaterKindShift; }

  // Surface classes (0 shallow water, 1 deep water, 2 flat land, 3 steep land).
  int get_surface_class(int column, int row);
  void compute_surface_classes();
  void set_surface_class(int column, int row, int value);
  void invalidate_surface_classes() { flags &= ~kTileClassesValid; }
  void compute_cell_classes();

  // Entities and lights on the tile.
  void add_entity(Entity* entity);
  void remove_entity(Entity* entity);
  int find_entity(const Entity* entity) const;
  // Recomputes `entity_top` (and its count) over all of the tile's entities.
  void update_entity_top();
  void add_light(PointLight* light);
  void remove_light(PointLight* light);
  int find_light(const PointLight* light) const;

  // Overlay entries.
  void add_overlay(uint32_t code) { overlays.push_back(code & 0x7FFFFu); }
  int remove_overlay(int cellColumn, int cellRow);

  // Render data.
  void update_render_data();
  void request_relight() { flags |= kTileRelight; }
  void request_normal_update() {
    flags |= kTileNormals;
    request_relight();
  }
  // Also tells the grid that its terrain changed (a pending height update changes what the
  // visible set finds).
  void request_height_update();
  void request_texture_update() { flags |= kTileTextures; }
  void request_rebuild() {
    request_height_update();
    request_texture_update();
  }
  void update_heights();
  void build_positions();
  void build_normals();
  void build_colours();
  void build_texture_codes();
  uint16_t get_cell_word(int column, int row) const;

  Grid& grid() const;
};

struct GridCluster {
  explicit GridCluster(Grid& owner);
  ~GridCluster();
  GridCluster(const GridCluster&) = delete;
  GridCluster& operator=(const GridCluster&) = delete;

  Grid* grid;
  int32_t isle = -1;
  int32_t render_mark = 0;
  std::unique_ptr<GridTile[]> tiles;
  // Bit row * 8 + column is set while that tile holds entities: a pass over the entities of an
  // area finds their tiles without looking at the empty ones.
  uint64_t entity_tiles = 0;
  std::vector<uint8_t> heights;       // 64 x 64, x-major
  std::vector<uint16_t> cells;        // 32 x 32, x-major
  std::vector<uint8_t> detail_map;    // 32 x 32, y-major
  std::vector<uint8_t> colours;       // 32 x 32 x 3, y-major
  ClusterRenderBlock* render_block = nullptr;
  std::vector<uint8_t> cell_classes;  // 32 x 32, y-major
  uint32_t path_flags = 0;
  std::vector<uint8_t> path_visited;  // 256 bytes
  std::array<TilePassInfo, kTilesPerCluster> pass_info{};
  int32_t owner = 99;
  std::vector<std::string> tile_names;  // 384 entries; empty = free index
  std::vector<const PackEntry*> tile_entries;
  std::vector<TextureRecord*> tile_infos;
  int32_t tile_name_count = 0;
  std::vector<std::string> overlay_names;
  std::vector<const PackEntry*> overlay_entries;
  std::vector<TextureRecord*> overlay_infos;
  int32_t overlay_name_count = 0;
  uint32_t x0 = 0;
  uint32_t y0 = 0;
  uint8_t bounds[2] = {0, 0};  // lowest, top
  uint8_t quadrant_bounds[4][2] = {};
  uint8_t block_bounds[16][2] = {};
  std::vector<uint8_t> deposit_bytes;  // 64 x 2
  std::vector<float> deposits;         // 64 x 2
  std::vector<uint8_t> sound_map;      // 32 x 32, y-major
  std::vector<std::array<uint16_t, 8>> sound_sets;
  mutable int16_t highest_height_ = -1;  // -1 while not known
  // Grid::cluster_slope and Grid::slope_around, with the grid's height serial they were found at.
  mutable int16_t steepest_ = -1;
  mutable int16_t steepest_around_ = -1;
  mutable uint32_t steepest_serial_ = 0;

  bool has_tiles() const { return tiles != nullptr; }
  GridTile* tile(int column, int row) { return tiles ? &tiles[row * 8 + column] : nullptr; }
  void create_data();
  void free_data();
  void release();
  void update_bounds(bool refresh);
  uint8_t get_height(int x, int y) const;
  // The highest byte of `heights`, remembered until it may have changed: whatever writes the
  // heights calls heights_changed() (the writable Grid::get_height_ref, loading, making
  // and freeing the data), so the sight lines never test against ground that has since risen;
  // it also tells the grid that its terrain changed.
  uint8_t highest_height() const;
  void heights_changed();

  // Deposits of a tile (both 0 without a float table); negative amounts leave a value as it is.
  void get_deposit(int column, int row, float& a, float& b) const;
  void set_deposit(int column, int row, float a, float b);

  // Terrain edits and the texture-name list.
  int refresh_rect(uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by);
  int refresh_tiles();
  int add_texture(std::string_view name);
  int find_texture(std::string_view name) const;
  int release_texture(int index);
  TextureRecord* get_tile_info(int index) const;
};

// What the cluster writer and the save pass report.
constexpr int kSaveNoCluster = -1;
constexpr int kSaveWriteFailed = -2;

// Who pick_entity considers: what the local player sees (mouse picking), or every entity (line
// of fire, which must come out alike on every computer).
enum class PickFilter { kLocalVisibility, kEveryEntity };

// One block of a pack index: the pack picture's name and its tiles (their pack numbers count
// the blocks from 0).
struct PackIndexBlock {
  std::string packName;
  std::vector<PackEntry> entries;
};
// Parses the text of a "__pellam_tiles__" file: at most entryRoom tiles in at most packRoom
// packs; a pack whose columns or rows are below 1 or whose tiles do not fit the 10-bit place
// ends the index, as does its text. Refusals are logged with the file's path.
std::vector<PackIndexBlock> ParsePackIndex(std::string_view text, size_t entryRoom, size_t packRoom,
                                           std::string_view path);
// The non-empty lines of a "__textures__" file.
std::vector<std::string> SplitTextureList(std::string_view text);
// The class (and for an overlay the sixteen values) of the line whose first field is the name;
// false when there is none.
bool FindTextureClass(const std::vector<std::string>& lines, std::string_view name, bool overlay, TextureRecord& out);

// ---------------------------------------------------------------- sky and weather drawing

struct LightColour;
struct MeshVertex;

// One cloud billboard of the sky, placed relative to the eye.
struct SkyCloud {
  float x = 0.0f;
  float z = 0.0f;
  float speed = 0.0f;  // 0..1: how much faster than the wind it drifts
  float size = 0.0f;
  float angle = 0.0f;  // 0..2 pi
  uint8_t alpha = 0;
  uint8_t variant = 0;  // 0..3: which of its layer's four textures
};

// One of the two cloud layers: its clouds (the first `count` are live), how many the weather
// asks for, and how many it can hold.
struct SkyCloudLayer {
  std::array<SkyCloud, 48> clouds{};
  int32_t count = 0;
  int32_t target = 0;
  int32_t capacity = 0;
};

constexpr int kLightCloudCapacity = 48;
constexpr int kDarkCloudCapacity = 32;
constexpr float kCloudFieldRadius = 1700.0f;
constexpr float kCloudFadeStart = 1500.0f;
constexpr float kCloudSpawnInterval = 6.0f;
constexpr float kCloudDomeRadius = 2000.0f;
constexpr float kCloudDomeTop = 200.0f;
constexpr int kStarCount = 300;
// Rain and snow: the drops of the field around the eye, and the drops of one drawn batch.
constexpr int kPrecipitationDrops = 2048;
constexpr int kPrecipitationBatch = 101;

// ---------------------------------------------------------------- selection overlays

// How a movement kind's move range lies on the world: the cell step of its move grid, half the
// side of the square it covers, the texture range of the grid (u and v) and whether it lies on
// the sea's waves rather than the terrain.
struct MoveRangeShape {
  float step = 0.0f;
  float halfSide = 0.0f;
  float first = 0.0f;
  float last = 0.0f;
  bool onSea = false;
};
// False for a movement kind without a move-range overlay.
bool MoveRangeLayout(int32_t movementKind, MoveRangeShape& shape);
// The side of the move arrow: twice the footprint's largest extent, 16 to 64.
int32_t MoveArrowSize(int32_t extent);
// The states of the flat overlays drawn over the world: blended, without depth, fog or
// specular, the texture wrapping.
void SetFlatOverlayStates();

// ---------------------------------------------------------------- the grid

class Grid final : public GridServices, public GroundServices, public CameraGroundQuery {
 public:
  // Builds the grid of a mission and makes it the running grid; mission_dir and data_dir are
  // folders, tile_set may be null or empty ("default").
  Grid(const char* mission_dir, const char* data_dir, const char* tile_set);
  ~Grid() override;
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // ------------------------------------------------------------ settings and state
  uint32_t get_view_distance() override { return static_cast<uint32_t>(view_distance_); }
  void set_view_distance(int32_t d);
  void set_texture_filter(int32_t v) { texture_filter_ = v; }
  // The stored texture filter option; the terrain drawing reads the member itself, so nothing calls it yet.
  int32_t get_texture_filter() const { return texture_filter_; }
  WaveParams get_wave_params() override { return wave_params_; }
  WaveParams& wave_params() { return wave_params_; }
  // The cell information overlay's mode, 0 from construction: nothing switches the overlay on, so nothing calls these.
  void set_cell_overlay_mode(int32_t v) { cell_overlay_mode_ = v; }
  int32_t get_cell_overlay_mode() const { return cell_overlay_mode_; }
  void get_world_bounds(float& x0, float& x1, float& z0, float& z1) const;
  int32_t min_cx() const { return static_cast<int32_t>(min_cx_); }
  int32_t max_cx() const { return static_cast<int32_t>(max_cx_); }
  int32_t min_cy() const { return static_cast<int32_t>(min_cy_); }
  int32_t max_cy() const { return static_cast<int32_t>(max_cy_); }
  // The mission definition's X_LEFT, X_RIGHT, Y_TOP and Y_BOTTOM.
  void set_bounds(int32_t minCx, int32_t maxCx, int32_t minCy, int32_t maxCy);
  int loaded_cluster_count() const { return loaded_count_; }
  const std::string& mission_dir() const { return mission_dir_; }
  const std::string& data_dir() const { return data_dir_; }
  const std::string& tiles_dir() const { return tiles_dir_; }
  const std::string& overlays_dir() const { return overlays_dir_; }

  // ------------------------------------------------------------ cluster files
  // Reads a cluster file into its slot: 0, or -3 when it cannot be opened (the slot then holds a
  // flat cluster).
  int load_cluster(int cx, int cy, const char* folder, const char* file_name, int owner, bool from_save_work);
  // The same from a file image held in memory.
  int load_cluster_image(int cx, int cy, const void* data, size_t size, int owner, bool from_save_work);
  // Writes the cluster of a slot into a folder as "xcl%02x%02x": 0 written (a sea cluster's old
  // file deleted), kSaveNoCluster for an empty slot or no folder, kSaveWriteFailed when the file
  // could not be written (the old file stays).
  int save_cluster(int cx, int cy, const char* folder);
  // The editor's save of one cluster: into mission_dir, or the isle folder of its owner when
  // the grid was read from the mission's own folder.
  int save_cluster(int cx, int cy);
  // The game save: every slot into the target folder (save\work). 0, or the first failure
  // (the other clusters are written all the same).
  int save_clusters(const char* target_folder);
  // The editor's save pass: stale "xcl*" files of the isle folders removed, every cluster saved
  // where save_cluster(cx, cy) puts it. 0 or the first failure.
  int save_clusters_in_place();
  // Cluster indices from the four hexadecimal digits of a cluster file name; false for any
  // name that is not "xcl" and exactly four hexadecimal digits.
  static bool parse_cluster_file_name(std::string_view name, int& cx, int& cy);
  static int parse_cluster_name(char hi, char lo);

  // ------------------------------------------------------------ conversions (no grid state)
  static void world_to_grid_int(int32_t x, int32_t z, uint32_t& gx, uint32_t& gy);
  static void grid_to_world_int(int32_t gx, int32_t gy, int32_t& x, int32_t& z);
  // World to offset coordinates (w + 65536), beside world_to_grid; nothing converts with it yet.
  static void world_to_offset(int32_t x, int32_t z, int32_t& ox, int32_t& oz);
  // Rounded to the nearest grid point and kept within 0..16383.
  static void world_to_grid(float x, float z, uint32_t& gx, uint32_t& gy);
  static void world_to_grid_f(float x, float z, float& gx, float& gy);
  static void grid_to_world(uint32_t gx, uint32_t gy, float& x, float& z);
  static void grid_to_world_f(float gx, float gy, float& x, float& z);
  // The world point of the centre of a tube cell (cells of 16 units).
  static void tube_cell_centre(int32_t cx, int32_t cy, float& x, float& z);

  // ------------------------------------------------------------ lookups
  GridCluster* get_cluster(uint32_t gx, uint32_t gy) const;
  GridCluster* get_cluster_at(int cx, int cy) const;
  int32_t get_cluster_owner(int cx, int cy) const;
  GridTile* get_tile(uint32_t gx, uint32_t gy) const;
  uint16_t* get_cell(uint32_t cx, uint32_t cy) const;
  // The height byte of a grid point, null outside the loaded clusters. The writable one tells
  // its cluster that its heights may change (see GridCluster::heights_changed).
  const uint8_t* get_height_ref(uint32_t gx, uint32_t gy) const;
  uint8_t* get_height_ref(uint32_t gx, uint32_t gy);
  uint8_t get_height(uint32_t gx, uint32_t gy) const;
  int get_ground_type(uint32_t cx, uint32_t cy) const;
  int get_slope_class(uint32_t cx, uint32_t cy) const;
  int get_terrain_class(uint32_t gx, uint32_t gy) const;

  // ------------------------------------------------------------ route search marks
  // The pass record of the tile holding the grid point; null where no cluster is loaded.
  TilePassInfo* get_tile_pass_info(uint32_t gx, uint32_t gy) const;
  // The visited bit of the 2 x 2 cell holding the grid point (in its cluster's 256-byte map);
  // clear_visited clears the whole byte (the four cells of that tile row). Nothing is marked,
  // and nothing reads as marked, where no cluster is loaded. The route planners mark tiles by
  // their search flag instead, so nothing calls these three yet.
  void mark_visited(uint32_t gx, uint32_t gy);
  bool is_visited(uint32_t gx, uint32_t gy) const;
  void clear_visited(uint32_t gx, uint32_t gy);
  // Clears the tile mark (flag bit 5) of the tile holding the grid point.
  void clear_tile_search_flag(uint32_t gx, uint32_t gy);

  // ------------------------------------------------------------ heights
  float get_ground_height(float x, float z) override;
  float get_surface_height(float x, float z) override;
  float get_corner_height(int32_t x, int32_t z) const;
  float get_surface_height_at_grid(float gx, float gy) const;
  float get_bilinear_height(float gx, float gy) const;
  float get_height_at_grid(float gx, float gy, float h) const;
  // get_height_at_grid with its common case inline (the four height bytes around the point in
  // one loaded cluster, all below h: their bilinear mean); the rest goes to the call. The same
  // arithmetic in the same order, so the same value.
  float height_at_grid(float gx, float gy, float h) const;
  // The bilinear mean of four heights (00, 10, 01, 11) at fractions fx, fy between them.
  static float bilinear(float h00, float h10, float h01, float h11, float fx, float fy) {
    return (1.0f - fy) * ((1.0f - fx) * h00 + fx * h10) + fy * ((1.0f - fx) * h01 + fx * h11);
  }
  Vector3 get_terrain_normal(int32_t x, int32_t z) const;
  float get_height_with_objects(float x, float z) const;
  float ground_height(float x, float z) const;
  float surface_height(float x, float z) const;

  // ------------------------------------------------------------ segments and picking
  int intersect_segment(const Vector3& s, const Vector3& e, Vector3* hit, float step, float* distance) const;
  int intersect_segment_water(const Vector3& s, const Vector3& e, Vector3* hit, float step, float* distance) const;
  bool is_segment_blocked(const Vector3& s, const Vector3& e) const;
  // As above, and how far the answer provably stands: it holds for any eye e' over the same
  // height bytes whose grid position differs from e's by dg (|dx| + |dy| in grid points, under 60)
  // and whose height by dh while the segment keeps its number of samples (sight_samples; surely
  // while dg < `slack`) and dh x per_rise + dg x per_move < 1 (every sample keeps the side of the
  // ground it is on). Both rates are infinite where nothing is known beyond e itself.
  bool is_segment_blocked(const Vector3& s, const Vector3& e, float& per_rise, float& per_move, float& slack) const;
  // The number of ground samples is_segment_blocked takes along a segment whose ends lie (dx, dy)
  // apart in grid points, one every 8 points of its length `length` (set when not 0); 0 for a
  // segment shorter than a point, tested at its start alone.
  static int32_t sight_samples(float dx, float dy, float& length);
  // How far (|dx| + |dy| in grid points) an end of a segment of `count` samples and length
  // `length` may move while the count surely stays; negative where it may change at once. Both
  // are defined in world/grid_occlusion.h, inline for the visible set's walk.
  static float sight_samples_room(int32_t count, float length);
  int collect_tiles_on_segment(const Vector3& s, const Vector3& e, GridTile** tiles, int capacity) const;
  // The smallest ray parameter at which the ray meets a triangle of the node or its children,
  // the model placed by `placement`; 3.4028235e38 when none.
  static float intersect_model(const ConstAnim* model, const NodeMatrixOverrides* overrides, int frame, int node,
                               const Matrix4& placement, const Vector3& origin, const Vector3& direction,
                               int* hitNode);
  Entity* pick_entity(const Vector3& s, const Vector3& e, float* parameter, const Entity* const* excluded,
                      int excludedCount, PickFilter filter = PickFilter::kLocalVisibility);
  // Whether any entity (of every player, as pick_entity with kEveryEntity) meets the segment from
  // s to e, at or before e: exactly when pick_entity's nearest hit has a parameter of at most 1.
  // It stops at the first such entity, walking the tiles from s, so a line through a crowd costs
  // what it takes to reach the first entity in the way rather than a test of every entity.
  bool segment_meets_entity(const Vector3& s, const Vector3& e, const Entity* const* excluded, int excludedCount);
  // While one lives, no entity moves, comes or goes (a sight pass): segment_meets_entity keeps
  // the index it makes of each tile's entities for the next test through that tile instead of
  // making it again. A registration change drops the kept indexes. They nest; a null grid is
  // allowed.
  class FrozenEntityLines {
   public:
    explicit FrozenEntityLines(Grid* grid);
    ~FrozenEntityLines();
    FrozenEntityLines(const FrozenEntityLines&) = delete;
    FrozenEntityLines& operator=(const FrozenEntityLines&) = delete;

   private:
    Grid* grid_;
  };

  // ------------------------------------------------------------ registration
  // Registers a new entity by its grid mode; entities register through their own grid operations, so nothing calls it.
  int insert_entity(Entity* entity);
  void register_entity(Entity* entity);
  void unregister_entity(Entity* entity);
  int set_entity_mode(Entity* entity, int mode);
  void add_point_light(PointLight& light) override;
  void remove_point_light(PointLight& light) override;
  void move_point_light(PointLight& light) override;
  void point_light_range(const PointLight& light, uint32_t& column, uint32_t& row, uint32_t& side);
  const PointLight* const* get_tile_point_lights(int column, int row, int& count) override;
  const std::vector<Entity*>& free_entities() const { return free_entities_; }

  // ------------------------------------------------------------ isles
  void init_isles();
  void render_isle_texture(int isle);
  const GridIsle* get_isle(int i) const;
  int isle_count() const { return static_cast<int>(isles_.size()); }
  void free_isles();

  // ------------------------------------------------------------ texture packs and tables
  void init_pack_table();
  void free_pack_table();
  const PackEntry* find_tile_pack_entry(std::string_view name) const;
  const PackEntry* find_overlay_pack_entry(std::string_view name) const;
  TextureRecord* register_tile_texture(std::string_view name);
  TextureRecord* register_overlay_texture(std::string_view name);
  // Reads "__textures__" of a folder (kept until another folder is asked for).
  void load_texture_list(const std::string& folder);
  // The line of the current class list whose first field is the name (case-insensitive); the
  // texture records find their class in the list themselves, so nothing calls it yet.
  const std::string* find_texture_line(std::string_view name) const;
  void clear_texture_tables();
  void free_texture_tables();
  int pack_texture(int pack) const;
  int pack_count() const { return static_cast<int>(pack_textures_.size()); }
  int tile_pack_count() const { return static_cast<int>(tile_packs_.size()); }
  int overlay_pack_count() const { return static_cast<int>(overlay_packs_.size()); }
  int tile_texture_count() const { return static_cast<int>(tile_textures_.size()); }
  // The class number of a class name, -1 for Undefined and unknown names.
  static int texture_class_by_name(std::string_view name);

  // ------------------------------------------------------------ classes and occupancy
  int get_entities_at_cell(uint32_t cx, uint32_t cy, Entity** out, int capacity) const;
  bool is_cell_occupied(uint32_t cx, uint32_t cy, bool any) const;
  bool get_cell_blocker(uint32_t cx, uint32_t cy) const;
  bool is_cell_covered(uint32_t cx, uint32_t cy) const;
  void draw_steepness_overlay(float targetX, float targetZ);

  // ------------------------------------------------------------ ambient sound map
  void add_sound_source(int index) override;
  bool get_cluster_sound(int cellX, int cellY, ClusterSound& out) override;
  void add_sound_source_at(int x, int y, int radius);
  std::vector<SoundSourceEntry> collect_sound_sources(int x, int y) const;
  static bool is_sound_source_near(int x, int y, int sx, int sy, int radius, int* distance);
  void assign_sound_set(int x, int y, const std::array<uint16_t, 8>& set);
  bool sound_dirty(int cx, int cy) const { return (sound_dirty_[static_cast<size_t>(cx * 256 + cy)] & 1) != 0; }

  // ------------------------------------------------------------ snow and shadow cache
  void set_snow_textures(int on);
  bool get_snow_flag() override { return snow_textures_ != 0; }
  int get_snow_textures() const { return snow_textures_; }
  void clear_snow_textures() { snow_textures_ = 0; }
  void setup_shadow_cache(int size, int samples, int slots, int work);
  int get_shadow_texture(int owner, int column, int row) const;
  int update_shadow_cache();
  void free_shadow_cache();

  // ------------------------------------------------------------ render blocks and the rose
  ClusterRenderBlock* acquire_render_block(GridCluster* cluster);
  void touch_render_block(GridCluster* cluster);
  void age_render_blocks();
  int render_block_count() const;
  void destroy_cgd();
  int init_direction_rose(const char* folder);
  // The rose while it is loaded and shown; the mission frame draws it once a frame, after the
  // sorted transparent pass.
  void draw_direction_rose();
  void pick_direction_rose(const Vector3& rayStart, const Vector3& rayDirection);
  ConstAnim* direction_rose() const { return rose_; }
  float rose_position[3] = {0.0f, 0.0f, 0.0f};  // world x, world z, height
  uint32_t rose_state = 0;

  // ------------------------------------------------------------ terrain edits
  int refresh_area(float x, float z, float r);

  // ------------------------------------------------------------ beams
  // A beam from start to end of a style kind, a colour (0 with an entity start: its owner's
  // beam colour) and a lifetime in game seconds (0 or less: permanent), with the three style
  // parameters. The handle is what remove_ray takes.
  RayHandle add_ray(const RayEnd* start, const RayEnd* end, int32_t kind, uint32_t colour, float lifetime,
                    float param_a, float param_b, float param_c);
  // 0 when the beam was active and goes to the free list; a stale handle (removed or expired
  // beam) logs "FATAL: Grid::remove_ray: removing of unknown ray: %08x\n" with its serial and
  // gives -1, and nothing changes.
  int remove_ray(RayHandle handle);
  // The record of an active beam, null for a stale handle.
  GridRay* get_ray(RayHandle handle) const;
  // Moves every timed beam whose end time has passed to the free list (the beam drawing does so
  // each frame before it draws); the count moved.
  int expire_rays(float now);
  // The active beams, newest first, and the free records.
  GridRay* ray_list() const { return rays_; }
  GridRay* free_ray_list() const { return free_rays_; }
  // Draws every active beam once per frame, after letting the expired ones go: additive,
  // camera-facing strips fading with the fog of their ends, in the style of their kind.
  void draw_rays();

  // ------------------------------------------------------------ tile render data
  uint32_t relight_clock = 0;  // real time x 256, set each frame by the visible set
  static uint32_t& relight_counter();
  static const float* get_texture_corners(int rotation, int mirror, uint32_t position);
  // Writes a cell's colour; meant for the building construction, which does not colour cells yet.
  void set_cell_colour(uint32_t cx, uint32_t cy, uint8_t rgb[3]);
  void get_cell_colour(uint32_t cx, uint32_t cy, uint8_t rgb[3]) const;
  void sample_colour(float x, float z, uint8_t rgb[3]) const;

  // ------------------------------------------------------------ detail textures (data)
  void set_detail_mode(int mode);
  int get_material_mode() override { return detail_mode_; }
  void set_detail_distance(float d);
  float get_detail_distance() override { return detail_distance_; }
  void set_cell_detail_texture(uint32_t cx, uint32_t cy, const char* name);
  const char* get_cell_detail_texture_name(uint32_t cx, uint32_t cy) const;
  uint8_t get_cell_detail_slot(uint32_t cx, uint32_t cy) const;
  void free_detail_textures();
  struct DetailSlot {
    int32_t texture = -1;
    std::string name;  // empty when free
    int32_t count = -1;
  };
  const DetailSlot& detail_slot(int i) const { return detail_slots_[static_cast<size_t>(i)]; }

  // ------------------------------------------------------------ the visible set
  // Once per frame, after the camera matrices are set: the visible tiles, the water and sea
  // tiles and the entities the local player sees; then the render data of the visible tiles
  // is brought up to date. 0.
  int collect_visible();
  // Whatever the visible tiles depend on besides the view changed: the heights, a tile's height
  // bounds or a pending height update, the water, the clusters or their tiles. Every writer of
  // these calls it; the next frame walks the tiles again instead of keeping the last walk's.
  void note_terrain_changed() {
    ++terrain_serial_;
    ++cell_serial_;
    ++height_bytes_serial_;
  }
  // As above for a change of heights alone (a height map, a tile's bounds or a pending height
  // update, a cluster's render block taken anew): the tiles are walked again, while the base pass's
  // runs that the tiles keep stay theirs (those depend on the cell words and texture entries).
  void note_heights_changed() { ++terrain_serial_; }
  // As above where height bytes themselves may have changed (what the sight tests sample).
  void note_height_bytes_changed() {
    ++terrain_serial_;
    ++height_bytes_serial_;
  }
  // Whether a walk tests each tile's sight lines anew instead of taking a test of an earlier walk
  // that provably stands for this frame's eye, and each square against every side plane instead
  // of leaving out the planes its parent square lies wholly in front of (a test compares both
  // walks).
  void set_sight_reuse(bool on) { sight_reuse_ = on; }
  // How many tiles' sight tests were taken from an earlier walk.
  uint32_t sight_tests_reused() const { return sight_tests_reused_; }
  // Of those, how many were taken past the move that surely keeps their lines' sample counts,
  // once the counts were found the same.
  uint32_t sight_tests_recounted() const { return sight_tests_recounted_; }
  // Of those, how many were taken without counting again, inside the room of the eye an earlier
  // frame's count was taken for.
  uint32_t sight_counts_kept() const { return sight_counts_kept_; }
  // How many tile height updates found the height bytes as the tile's last one did (a render
  // block taken anew asks for one) and kept its height bounds and cell classes.
  uint32_t tile_heights_kept() const { return tile_heights_kept_; }
  // How many times a square of the walk left a side plane's test out of the squares inside it.
  uint32_t plane_tests_left_out() const { return plane_tests_left_out_; }
  // How many times the tiles were walked (a still view over unchanged terrain keeps the last
  // walk's tiles and walks none).
  uint32_t tile_walks() const { return tile_walks_; }
  // The visible tiles of a cluster, and of the square of side 8 x 2^level grid units at a local
  // corner of a cluster (level 3 the cluster, 2 a quadrant, 1 a block of 2 x 2 tiles, 0 a tile).
  int collect_visible_cluster(GridCluster& cluster);
  int collect_visible_tiles(GridCluster& cluster, int localX, int localY, int level);
  // 1 when the entity is drawn this frame (inside the view and seen by the local team), else 0.
  int test_entity_visible(Entity* entity);
  // What the test of every entity of a frame shares: the local team, the view planes' squared
  // normal lengths (0 where not above 1e-35) and the interface's cheat key, asked once a frame
  // (the key when the first entity inside the view needs it).
  struct EntityViewTest {
    uint32_t team = 0;
    float norm2[6] = {};
    mutable int8_t cheat = -1;  // -1 not asked yet
  };
  EntityViewTest entity_view_test() const;
  int test_entity_visible(Entity* entity, const EntityViewTest& view);
  // This frame's values: the camera's grid point and height, r squared (grid units).
  uint32_t camera_gx = 0;
  uint32_t camera_gy = 0;
  int32_t camera_height = 0;
  uint32_t visible_radius_sq = 0;
  // The visible tiles (linked through next_visible, the last listed first; each holds its
  // squared distance in visible_word), and the water words of this frame.
  GridTile* visible_tiles = nullptr;
  std::vector<WaterTileWord> water_tiles;
  std::vector<WaterTileWord> sea_tiles;
  // The entities drawn this frame, linked through Entity::nextVisible (the last found first).
  Entity* visible_entities() const { return visible_entities_; }
  // Files an entity at the front of the list (state flag 0x200000); takes one off the list.
  void push_visible_entity(Entity* entity);
  void forget_visible_entity(Entity* entity);

  // ------------------------------------------------------------ the world drawing
  // The first world drawing of a mission frame: sky, terrain, the grid's overlays; the free
  // entities inside the view join the visible entities. 0.
  int render_frame();
  // The inland water and the sea of this frame's lists.
  void render_water();
  // Whether the open sea is drawn coarser by what shows on the screen, far away in blocks of
  // tiles merged into one patch each (on by default; off, every sea tile has its patch by its
  // distance alone, as a reference for the pictures).
  void set_sea_merge(bool on) {
    sea_mesh_.merge = on;
    sea_mesh_.valid = false;
  }
  // The next rebuild of the sea mesh writes every patch anew (a reference for the rebuilds that
  // write only the patches that changed).
  void forget_sea_patches() {
    sea_mesh_.valid = false;
    sea_mesh_.written = {};
  }
  // The terrain: base pass, overlay layers, detail, and the two steps that draw nothing.
  void render_grid();
  void collect_base_cells(uint32_t& count, CellBuckets& heads);
  void draw_base_cells(const CellBuckets& heads);
  void compute_tile_fog(GridTile& tile);
  // The terrain's vertices moved or a render block changed hands: the next terrain pass
  // computes the fog of every visible tile again.
  void note_terrain_vertices_changed() { ++terrain_vertex_serial_; }
  // The fog factor of a point (255 clear, 0 beyond the view distance).
  uint32_t fog_factor(const Vector3& point) const;
  void collect_overlay_cells(uint32_t& count, CellBuckets& heads);
  void draw_overlay_cells(const CellBuckets& heads);
  void draw_land_shadows();
  void draw_cell_info();
  // Detail textures near the eye: the fade of a tile's vertices (1 when any of them gets
  // detail), one vertex's fade, the buckets by slot and the plain and bump-mapped passes.
  int compute_tile_detail_alpha(GridTile& tile);
  uint8_t get_vertex_detail_alpha(const Vector3& position) const;
  void collect_detail_cells(uint32_t& count, CellBuckets& heads);
  void draw_detail_cells(const CellBuckets& heads);
  void draw_bump_detail_cells(const CellBuckets& heads);
  // Adds a triangle to the open buffered batch (indices counted from the buffer's start); 0, or
  // -1 when the batch's index list is full (the triangle is dropped, logged once).
  int add_buffered_triangle(uint32_t i0, uint32_t i1, uint32_t i2);
  // A texture (bound by the caller) draped over the ground: a rectangle of width x depth around
  // (x, z), rotated by angle radians, in one colour, never below minHeight and, on water, not
  // below the waves.
  void draw_ground_decal(float x, float z, float width, float depth, ArgbColor colour, bool onWater, float angle,
                         float minHeight);
  uint32_t cell_pool_size() const { return static_cast<uint32_t>(cell_pool_.size()); }

  // ------------------------------------------------------------ the services seams
  int get_single_texture_ring() override { return rings_[3]; }
  int get_two_texture_ring() override { return rings_[1]; }
  int get_billboard_ring() override { return rings_[3]; }
  int ring(int i) const { return rings_[i]; }
  void GetWorldBounds(float& x0, float& x1, float& z0, float& z1) const override { get_world_bounds(x0, x1, z0, z1); }
  float GetSurfaceHeight(float x, float z) const override { return surface_height(x, z); }
  float GetHeightWithObjects(float x, float z) const override { return get_height_with_objects(x, z); }

  // ------------------------------------------------------------ the move-range display
  int32_t move_range_texture = -1;
  uint32_t selection_marker = 0;  // bit 0 shown, bit 1 target direction blocked
  int32_t selection_position[2] = {0, 0};
  uint32_t target_marker = 0;     // bit 0 shown, bit 1 valid, bits 2-4 arrival direction
  int32_t target_position[2] = {0, 0};
  uint16_t preview_values[3] = {0, 0, 0};
  uint32_t display_word = 16u << 13;

  // The selected unit's overlays, drawn after the water: its move range over the ground or the
  // sea (the marker's bit 0 is cleared when no unit is selected), the states of the move
  // preview (an airborne aircraft gives its flight height), and the arrow at the move target.
  void draw_move_range();
  void prepare_move_preview();
  void draw_move_arrow();
  // Whether the arrow shows: a move target this frame, no key, drag or (unless `whileTurning`)
  // facing turn in progress, and the move cursor.
  bool move_arrow_shown(bool whileTurning = false) const;
  float move_preview_height = 0.0f;

  // ------------------------------------------------------------ textures the grid keeps
  int32_t sea_env_texture = -1;
  int32_t sea_border_texture = -1;
  int32_t steepness_texture = -1;
  int32_t water_textures[5] = {-1, -1, -1, -1, -1};
  int32_t water_env_texture = -1;
  int32_t ray_texture = -1;
  int32_t lightning_texture = -1;
  int32_t fractal_texture = -1;
  int32_t dir_arrow_textures[2] = {-1, -1};
  int32_t brush_texture = -1;
  int32_t construction_texture = -1;
  int32_t construction_ne_texture = -1;
  ConstAnim* moons[2] = {nullptr, nullptr};

  // ------------------------------------------------------------ sky, clouds, rain and snow
  // The sky's and the weather models' steps of the construction: the eight cloud textures and
  // the two cloud layers; the rain and snow textures and the sky hemisphere.
  void init_sky_textures();
  void init_weather_models();
  // Once per frame of a running mission: the clouds follow the weather and drift with the wind.
  void update_clouds();
  // The cloud targets of the weather in force.
  void set_cloud_targets();
  // The first drawing of the world each frame: hemisphere, stars, sun, moons, clouds and the
  // horizon skirt around the eye; it measures `sun_cover` on the way.
  void draw_sky();
  void draw_cloud(int texture, const SkyCloud& cloud, float weight);
  // The sun-side and far-side sky colours of this frame (0..255 a channel): the weather's
  // colours blended towards the coming weather, then towards the far colour by the daylight.
  void sky_colours(LightColour& sunSide, LightColour& farSide);
  static float cloud_dome_height(float x, float z);
  // 0x00RRGGBB of the sky seen in a direction (unit vector): the sun-side colour towards the
  // sun, the far-side colour away from it.
  static uint32_t sky_colour_at(const Vector3& direction, const LightColour& sunSide, const LightColour& farSide);
  static bool intersect_triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& origin,
                                 const Vector3& direction, Vector3& hit);
  // The moons' vertex colours: a faint night grey plus the sun's light on the lit side; the
  // second colour is the sky behind the moon (context: a MoonLighting).
  static void light_moon_vertex(const MeshVertex& vertex, const Vector3& light, void* context, uint32_t* colour,
                                uint32_t* second);
  // Rain or snow around the eye while it rains or snows, fading in and out over 10 s.
  void draw_precipitation();

  int32_t rain_texture = -1;
  int32_t snow_texture = -1;
  ConstAnim* hemisphere = nullptr;
  int32_t light_cloud_textures[4] = {-1, -1, -1, -1};
  int32_t dark_cloud_textures[4] = {-1, -1, -1, -1};
  float cloud_wind_x = 0.0f;
  float cloud_wind_z = 0.0f;
  float sun_cover = 0.0f;  // 0..1: how much cloud hides the sun this frame
  float last_cloud_spawn = 0.0f;
  SkyCloudLayer light_clouds;
  SkyCloudLayer dark_clouds;
  uint8_t reseed_clouds = 1;  // scatter every cloud anew at the next update

  // ------------------------------------------------------------ placement and tube overlays
  // The pointer-cell overlay (switched by the slash key): while the selected unit's move range
  // shows and the world cursor is up, outside help mode and the hover delay, the 16-unit cell
  // under the pointer is marked.
  uint8_t pointer_cell_overlay = 0;
  void draw_cursor_cell();
  // A square a unit in from the edges of the 16-unit cell whose corner is (x0, z0), lying on
  // the ground, in the states and texture set.
  void draw_cell_square(float x0, float z0, ArgbColor colour);
  // The site under the pointer while a building is being placed: a green or red square per
  // cell, the pulsing model where the whole site is allowed, and a note beside the pointer when
  // the player cannot pay for it.
  void draw_placement_overlay();
  // The local player's planned tube route: its segments as lines on the terrain, and its price
  // beside the pointer; neither for a route of fewer than two segments.
  void draw_tube_route();
  void draw_tube_cost();
  // The price of the planned route in energy and steel; false when there is nothing to show.
  bool tube_route_cost(int32_t& energy, int32_t& steel) const;

 private:
  friend struct GridTile;
  friend struct GridCluster;

  void read_pack_index(const std::string& folder, std::vector<PackEntry>& entries, uint32_t& bytes, int& files);
  TextureRecord* register_texture(std::vector<std::unique_ptr<TextureRecord>>& table, size_t capacity,
                                  const std::string& folder, std::string_view name, bool overlay);
  void read_names(const std::vector<uint8_t>& chunk, GridCluster& cluster, bool overlay);
  GridCluster* new_cluster(int cx, int cy);
  void read_cluster(GridCluster& c, ChunkFileReader& reader, const char* folder, const char* file_name, int owner,
                    bool from_save_work);
  void flood_isle(int cx, int cy, int isle);
  void load_clusters();
  void generate_sea();
  bool cluster_in_bounds(int cx, int cy) const;
  std::string cluster_folder_for_save(const GridCluster& cluster) const;
  void create_rings();
  void destroy_rings();
  // The construction and destruction steps of the sky, the weather models and the ray lists,
  // in their places; the sky and the beams fill them.
  void init_sky();
  void clear_rays();
  void free_rays();

  int32_t texture_filter_ = 0;
  std::vector<GridIsle> isles_;
  std::vector<PackEntry> tile_packs_;
  std::vector<PackEntry> overlay_packs_;
  std::vector<int32_t> pack_textures_;
  std::vector<std::string> pack_folders_;
  std::vector<Entity*> free_entities_;
  // The tile indexes segment_meets_entity keeps while entities are frozen.
  struct TileLineIndex;
  void forget_line_indexes();
  std::unordered_map<const GridTile*, std::shared_ptr<TileLineIndex>> line_indexes_;
  int frozen_lines_ = 0;
  // Beams: every record ever made (kept until the grid goes), the active and the free list.
  std::vector<std::unique_ptr<GridRay>> ray_records_;
  GridRay* rays_ = nullptr;
  GridRay* free_rays_ = nullptr;
  uint32_t next_ray_serial_ = 1;
  int snow_textures_ = 0;
  // Declared before the clusters: a cluster going with the grid still tells it.
  uint32_t terrain_serial_ = 0;
  // Raised with terrain_serial_ by every change but one of heights alone.
  uint32_t cell_serial_ = 0;
  // Raised by every change that may have changed a height byte or the clusters.
  uint32_t height_bytes_serial_ = 1;
  std::vector<std::unique_ptr<GridCluster>> clusters_;
  int32_t border_[4] = {8, 8, 8, 8};
  int32_t move_border_[4] = {2, 2, 2, 2};
  uint32_t min_cx_ = 0, max_cx_ = 0, min_cy_ = 0, max_cy_ = 0;
  int loaded_count_ = 0;
  WaveParams wave_params_;
  int32_t view_distance_ = 2048;
  int rings_[4] = {-1, -1, -1, -1};
  int detail_mode_ = 0;
  float detail_distance_ = 0.0f;
  float detail_distance_sq_ = 0.0f;
  float detail_alpha_scale_ = 0.0f;
  int32_t detail_env_texture_ = -1;
  std::array<DetailSlot, kMaxDetailSlots> detail_slots_{};
  bool detail_overflow_logged_ = false;
  Entity* visible_entities_ = nullptr;
  // The view of the frame being collected: its six planes (the last four are the sides) and eye.
  Plane view_planes_[6]{};
  Vector3 view_eye_;
  // What the last walk of the visible tiles found and what it was found from: with the same
  // planes, eye, view distance and terrain a walk finds the same tiles in the same order with the
  // same words, so a still view takes them from here.
  struct TileWalk {
    bool valid = false;  // the lists below hold the walk from the view below
    bool keyed = false;  // the view below is the last walk's (its lists may not be kept)
    Plane planes[6]{};
    Vector3 eye;
    int32_t view = 0;
    uint32_t terrain_serial = 0;
    std::vector<GridTile*> tiles;  // in list order
    std::vector<int32_t> words;
    std::vector<WaterTileWord> water;
    std::vector<WaterTileWord> sea;
  };
  TileWalk tile_walk_;
  uint32_t tile_walks_ = 0;
  // A tile's sight test as an earlier walk made it: the eye it was made from (grid position and
  // height), the tile's corner height, and how far the eye may move before the answer may change
  // (see is_segment_blocked); kept by tile column and row modulo 256.
  struct SightMemo {
    uint32_t key = UINT32_MAX;  // column << 16 | row
    uint32_t serial = 0;        // height_bytes_serial_ it was made over
    float top = 0.0f;
    float gx = 0.0f, gy = 0.0f, height = 0.0f;
    float per_rise = 0.0f, per_move = 0.0f;
    // Every line the answer rests on keeps its count of samples while the eye stays less than
    // `slack` (|dx| + |dy|) from (count_gx, count_gy): first the test's own eye, then the last eye
    // the counts were taken again for and found the same.
    float slack = -1.0f;
    float count_gx = 0.0f, count_gy = 0.0f;
    uint8_t corner = 0;  // the corner seen, 4 when none is
    // The samples of the sight lines the answer rests on (the seen corner's, or all four), by
    // corner; 0 where a line's count is not kept.
    uint16_t samples[4] = {};
  };
  std::vector<SightMemo> sight_memo_;
  bool sight_reuse_ = true;
  uint32_t sight_tests_reused_ = 0;
  uint32_t sight_tests_recounted_ = 0;
  uint32_t sight_counts_kept_ = 0;
  uint32_t tile_heights_kept_ = 0;
  // This frame's eye in grid units, set by collect_visible.
  float eye_gx_ = 0.0f, eye_gy_ = 0.0f;
  // The side planes a square of the walk is still tested against (bit p for view plane p, 2-5),
  // and the heights its top must not be below and its bottom not above for the others to be left
  // out (see collect_visible_square).
  struct SquareTests {
    uint32_t planes = 0x3Cu;
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();
  };
  // How far in front of side plane 2 + k a square's nearest corner must compute for the squares
  // inside it to leave the plane's test out (infinite while every square is tested anew).
  float plane_margins_[4] = {};
  uint32_t plane_tests_left_out_ = 0;
  void set_plane_margins();
  // The memos of the walk under way (null while its tests are not kept): taken once a walk.
  SightMemo* walk_memos_ = nullptr;
  // Before a walk of squares: the planes' margins and the memos.
  void prepare_square_walk();
  int collect_visible_square(GridCluster& cluster, int localX, int localY, int level, SquareTests tests);
  int collect_visible_tile(GridCluster& cluster, int localX, int localY, const SquareTests& tests);
  // Whether the eye sees one of the four top corners of the tile at grid point (gx, gy) at
  // height `top` (`tile` null for a generated sea tile), as the four sight tests say.
  bool tile_corner_seen(GridTile* tile, uint32_t gx, uint32_t gy, float top);
  // The four sight tests of tile_corner_seen, made anew and kept in `memo` (null: not kept).
  bool test_tile_corners(GridTile* tile, uint32_t gx, uint32_t gy, float top, SightMemo* memo);
  // The sample count of the sight line from the tile's corner k to this frame's eye (0: more
  // than a memo keeps), with how far the eye may move before it may change (as the sight test's
  // slack); and whether every line the memo's answer rests on keeps its count for this frame's
  // eye, which then becomes the memo's count eye with the room found there.
  [[gnu::always_inline]] uint16_t tile_corner_samples(uint32_t gx, uint32_t gy, uint32_t k, float& room) const;
  bool sight_samples_kept(SightMemo& memo, uint32_t gx, uint32_t gy) const;
  // The sight test, with kReach its reach and slack as is_segment_blocked gives them.
  template <bool kReach>
  bool segment_blocked(const Vector3& s, const Vector3& e, float* per_rise, float* per_move, float* slack) const;
  // The steepest step between neighbouring height points with one of them in cluster k (a point
  // off the map or in a cluster without heights counting as 0), and the steepest of the 3 x 3
  // clusters around k: no bilinear ground within a cluster of k rises faster along either axis.
  int cluster_slope(size_t k) const;
  float slope_around(size_t k) const;
  // Whether the last walk was made from this frame's view over the terrain as it is now.
  bool tile_walk_current() const;
  // Walks the clusters around the camera for the visible tiles and the water and sea words.
  void walk_visible_tiles(int cx, int cy, int n);
  // Remembers this walk's view, and its findings when the last walk was made from the same view
  // (a moving view never meets its walk again, so its findings are not copied); takes the last
  // walk's findings back.
  void keep_tile_walk();
  void restore_tile_walk();
  std::vector<RenderCellEntry> cell_pool_;
  // The fog of the visible terrain depends on the eye, the view distance, the fog table, the
  // vertex positions and, where neighbours share a vertex, on the order of the visible tiles
  // (the last one wins): what the last pass that computed it saw.
  struct FogPass {
    bool valid = false;
    Vector3 eye;
    int32_t view = 0;
    std::array<uint8_t, 256> table{};
    uint32_t vertex_serial = 0;
    std::vector<GridTile*> tiles;
  };
  FogPass fog_pass_;
  // The base pass files a tile's cells of one pack as one run: the tile and the mask of those
  // cells (bit i * 4 + j for cell row i, column j) with their diagonals. A bucket's runs lead from
  // the last tile visited to the first, and a run's cells are drawn from its highest bit down:
  // the cells of a pack come out in reverse visiting order, as one entry per cell would give
  // them, from one entry per tile and pack. The vertices and texture codes are read from the
  // tile's render block as the cells are drawn.
  struct BaseCellRun {
    uint32_t next = kNoCellEntry;
    uint16_t cells = 0;
    uint16_t diagonals = 0;
    GridTile* tile = nullptr;
  };
  // The base pass's runs of the last frame: a still view over unchanged terrain and fog files
  // the same runs in the same buckets, so it takes them from here. Kept with the walk count,
  // terrain serial and pack count they were collected under.
  struct KeptBaseCells {
    bool valid = false;
    uint32_t walks = 0;
    uint32_t terrain_serial = 0;
    int packs = 0;
    CellBuckets heads{};
    std::vector<BaseCellRun> runs;
  };
  KeptBaseCells kept_base_;
  // Whether the last base pass's cells serve this frame: fog current and the same tiles in the
  // same order, collected under the same walk, terrain and packs.
  bool kept_base_cells_current(bool fog_current) const;
  // The tiles' kept runs of the base pass hold while the terrain (cell words, texture entries) and
  // the pack count are as they were when the epoch began; a change of either begins a new one
  // (a tile whose texture codes are rebuilt drops its own runs), a change of heights alone none.
  uint32_t base_runs_epoch_ = 0;
  uint32_t base_runs_terrain_ = 0;
  int base_runs_packs_ = -1;
  void refresh_base_runs_epoch();
  // The sea of the view kept between frames: the patches of the sea words at the sea's level with
  // their base texture coordinates and fog, in vertex buffers of up to 2048 patches
  // (the waves move them as they are drawn), coarser with the distance from the eye; made again
  // when the words or their fog change.
  struct SeaMesh {
    bool valid = false;
    std::vector<WaterTileWord> words;
    Vector3 eye;
    float focal = 0.0f;  // the screen's pixels per unit at unit distance the steps were chosen for
    int32_t view = 0;
    std::array<uint8_t, 256> table{};
    uint32_t terrain = 0;     // the terrain serial the tiles' heights were read at
    float wave_reach = 0.0f;  // the waves' reach the patches left out were chosen for
    Plane planes[6];          // the view the patches left out were chosen for
    std::vector<int> buffers;
    std::vector<uint32_t> vertices;  // the vertices written into each buffer
    // Work lists of a rebuild, kept so that a moving eye's rebuild every frame allocates
    // nothing: the indices of the words drawn (a merged block's once), and the sea's tiles by
    // place over the box of the words' places, each with its patch step and its block.
    std::vector<uint32_t> shown;
    struct Cell {
      uint8_t step = 0;       // the tile's patch step (1, 2 or 4); 0 where there is no sea word
      uint8_t merge = 0;      // the largest block (as a power of 2) the tile may merge into
      uint8_t block = 0;      // the block it is drawn in (as a power of 2; 0 on its own)
      uint8_t emitted = 0;    // its block is among the shown
    };
    std::vector<Cell> cells;
    uint32_t cells_column = 0, cells_row = 0, cells_width = 0, cells_height = 0;
    // What each shown patch's vertices and indices were written from (its word, step, borders or
    // block with the corners beside it, and the fog of its corners), one record after another
    // (record k from at[k] to at[k + 1]), with where in its buffer it was written (vertex and
    // index offset): a rebuild writes again only the patches whose record or place changed, and
    // locks no buffer where none did.
    struct Written {
      std::vector<uint32_t> records;
      std::vector<uint32_t> at;
      std::vector<uint32_t> places;  // a patch's first vertex and index, and its ends
    };
    Written written, next;
    uint32_t patches_written = 0;  // by the last rebuild
    // Whether the open sea is coarser by the screen and merges into blocks of tiles (off only
    // to compare pictures).
    bool merge = true;
  };
  SeaMesh sea_mesh_;
 public:
  // How many sea patches the last rebuild of the sea mesh wrote (the others stood as they were).
  uint32_t sea_patches_written() const { return sea_mesh_.patches_written; }
  uint32_t sea_patches_shown() const { return static_cast<uint32_t>(sea_mesh_.shown.size()); }

 private:
  // Brings sea_mesh_ up to this frame's sea words and fog.
  void update_sea_mesh();
  // Whether the ground of a sea word's tile lies everywhere above `waveTop` (the highest the
  // waves raise the sea), so that the terrain drawn over the tile hides its sea and coast foam.
  bool sea_under_ground(WaterTileWord word, float waveTop) const;
  void free_sea_mesh();
  uint32_t terrain_vertex_serial_ = 0;
  // Whether the eye, the view distance, the fog table and the vertices are those of the pass
  // that computed the fog of fog_pass_.tiles; when they are not, remembers the new ones and
  // empties the list.
  bool fog_key_current();
  // Computes the fog of the first `count` tiles of fog_pass_.tiles again, in their order, and
  // keeps only those in the list.
  void fog_tiles_again(size_t count);
  // A tile whose colours were rebuilt gets the fog its vertices had back into their alpha.
  void restore_tile_fog(GridTile& tile);
  bool add_triangle_logged_ = false;
  // The index of the next entry of the pool (count counts it), which grows when a frame needs
  // more.
  uint32_t take_cell_entry(uint32_t& count);
  // The pass's entry index `i` filed at the head of a bucket.
  static void file_cell_entry(CellBuckets& heads, uint32_t bucket, uint32_t i, RenderCellEntry& entry);
  void clear_visible_entities();
  int32_t cell_overlay_mode_ = 0;
  uint8_t steepness_overlay_ = 0;
  int shadow_size_ = 0;
  ClusterRenderBlock* render_blocks_ = nullptr;  // list head, newest first
  std::vector<std::unique_ptr<ClusterRenderBlock>> block_storage_;
  std::string data_dir_, mission_dir_, tile_set_, tiles_dir_, overlays_dir_;
  std::vector<uint8_t> sound_dirty_;
  ConstAnim* rose_ = nullptr;
  std::vector<std::unique_ptr<TextureRecord>> tile_textures_;
  std::vector<std::unique_ptr<TextureRecord>> overlay_textures_;
  std::string texture_list_folder_;
  std::vector<std::string> texture_list_lines_;
  bool texture_list_loaded_ = false;
};

inline void GridTile::request_height_update() {
  flags |= kTileHeights;
  heights_serial = 0;
  request_relight();
  request_normal_update();
  flags &= ~kTileClassesValid;
  if (cluster != nullptr) cluster->grid->note_heights_changed();
}

// Inline: the visible set's walk places every square and tile it tests with it.
inline void Grid::grid_to_world(uint32_t gx, uint32_t gy, float& x, float& z) {
  x = (kWorldExtent / 16384.0f) * static_cast<float>(gx) - kWorldExtent / 2.0f;
  z = (kWorldExtent / 16384.0f) * static_cast<float>(gy) - kWorldExtent / 2.0f;
}

inline void GridCluster::heights_changed() {
  highest_height_ = -1;
  grid->note_height_bytes_changed();
}

inline float Grid::height_at_grid(float gx, float gy, float h) const {
  // The sample's grid point (gx - 0.5, gy - 0.5 truncated) and the three beyond it lie in one
  // cluster away from its last row and column.
  const float u = gx - 0.5f, v = gy - 0.5f;
  if (u >= 0.0f && v >= 0.0f && u < static_cast<float>(kGridPointsPerSide) &&
      v < static_cast<float>(kGridPointsPerSide)) {
    const auto i = static_cast<int32_t>(u), j = static_cast<int32_t>(v);
    const bool inside = (i & 63) != 63 && (j & 63) != 63;
    const GridCluster* c = inside ? clusters_[static_cast<size_t>((i >> 6) * 256 + (j >> 6))].get() : nullptr;
    if (c != nullptr && !c->heights.empty()) {
      const uint8_t* p = &c->heights[static_cast<size_t>((i & 63) * 64 + (j & 63))];
      const float h00 = p[0], h10 = p[64], h01 = p[1], h11 = p[65];
      if (h > h00 && h > h10 && h > h01 && h > h11) {
        return bilinear(h00, h10, h01, h11, u - static_cast<float>(i), v - static_cast<float>(j));
      }
    }
  }
  return get_height_at_grid(gx, gy, h);
}

// The grid of the running mission when it is the world grid, else null.
Grid* RunningWorldGrid();
// What the entities ask of the running world grid; while none runs (before a mission's grid is
// made and after it is gone) each does nothing, and the move-target flag is off.
void GridRegisterEntity(Entity* entity);
void GridUnregisterEntity(Entity* entity);
void GridSetEntityMode(Entity* entity, int mode);
// The move preview under the cursor marks a reachable target (command mode 2).
bool GridMoveTargetFlag();
// Bit 0 of both display flag words (the move-range display) is cleared.
void GridClearRangeDisplay();

// The view distance the menu's "view_distance" choice writes and every new grid applies.
int32_t& ViewDistanceSetting();
// The terrain texture filter the menu's "texture_filter" choice writes and every new grid applies.
int32_t& TextureFilterSetting();
// The mission loader's refill switch (the resource-file command "refill_mines" of a newly
// started game): deposits of clusters from save\work are set from their bytes again.
bool& RefillMinesFlag();

// The centre of an isle's land clusters (the middle between the origins of the extreme ones)
// with the surface height there; false when no land cluster has that owner.
bool GetIsleCentre(int isle, float out[3]);

}  // namespace kvz
