// Shared, read-only triangle meshes of model nodes, loaded from ".msh" chunk files into a
// mission cache and a permanent cache so that every user of a file shares one copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/math.h"

namespace kvz {

struct CrLitVertex;

class ChunkFileReader;

// Chunk keys of a mesh file (type kMeshFileType, version kChunkVersionModel).
constexpr uint32_t kMeshFileType = 256;
constexpr uint32_t kMeshHeaderChunk = 512;
constexpr uint32_t kMeshVertexChunk = 513;
constexpr uint32_t kMeshOldMaterialChunk = 514;
constexpr uint32_t kMeshFaceChunk = 515;
constexpr uint32_t kMeshGroupChunk = 516;
constexpr uint32_t kMeshMaterialChunk = 517;
constexpr uint32_t kMeshVertexSize = 32;
constexpr uint32_t kMeshFaceSize = 16;
constexpr uint32_t kMeshMaterialSize = 109;
constexpr uint32_t kMeshOldMaterialSize = 25;
constexpr uint32_t kMeshHeaderSize = 12;
// The drawing addresses vertices with 16-bit indices; larger meshes are refused.
constexpr uint32_t kMaxMeshVertices = 65535;

// Texture groups of the texture table: mission meshes load into group 1 (freed at mission
// unload), permanent ones into the interface group that is kept.
constexpr uint32_t kMeshMissionTextureGroup = 1;
constexpr uint32_t kMeshPermanentTextureGroup = 0x80000000u;

struct MeshVertex {
  Vector3 position;
  float u = 0;
  float v = 0;
  Vector3 normal;
};

struct MeshFace {
  uint32_t index[3] = {};  // every index is below the mesh's vertex count
  uint32_t extra = 0;      // kept with the face, not used by the drawing
};

// Texture slots of a material, in the order of its name and index arrays.
enum MeshTextureSlot : int { kMeshBaseTexture = 0, kMeshEnvmapTexture = 1, kMeshDetailTexture = 2 };

// The material of a mesh with the defaults of a file that has none. Blend factors and the other
// render-state bytes are in Direct3D's numbering (1 zero, 2 one, 5 source alpha, 6 inverse).
struct MeshMaterial {
  static constexpr uint32_t kAnimFade = 1;    // opacity blinks or fades by time
  static constexpr uint32_t kAnimScroll = 2;  // texture coordinates scroll

  ArgbColor diffuse = 0xff808080;
  ArgbColor ambient = 0xff808080;  // its alpha is the base opacity of fading
  char texture_name[3][16] = {};   // base, environment map, detail; always terminated
  int32_t texture[3] = {-1, -1, -1};
  uint8_t flags = 0;               // bit 0: faces are drawn from both sides
  uint32_t anim_flags = 0;
  float period = 0;                // seconds of one opacity cycle
  float fade_in_start = 0;
  float fade_in_end = 0;
  float fade_out_start = 0;
  float fade_out_end = 0;
  float scroll_speed_u = 0;
  float scroll_speed_v = 0;
  float scroll_wrap_u = 0;
  float scroll_wrap_v = 0;
  uint8_t detail_repeat = 0;       // detail coordinates = u, v times this; 0: no detail pass
  uint8_t extra_byte = 0;          // the byte at offset 85, kept for the drawing
  uint8_t render_state[7] = {2, 1, 9, 3, 5, 6, 128};  // source blend, destination blend, 5 more

  bool two_sided() const { return (flags & 1) != 0; }
  uint8_t src_blend() const { return render_state[0]; }
  uint8_t dst_blend() const { return render_state[1]; }
  // Source one and destination zero: drawn at once rather than sorted with the transparent ones.
  bool is_opaque() const { return render_state[0] == 2 && render_state[1] == 1; }
};

// Where mesh materials get their texture indices. The render device gives the meshes its
// texture table (TextureTableSource) when it starts; until then (and in tests that do not care)
// every texture is -1.
class MeshTextureSource {
 public:
  // (folder, name, group flags) -> texture index or -1.
  virtual int Get(const char* folder, const char* name, uint32_t group) = 0;
  // (folder, name, group flags, mode, height scale) -> bump-map texture index or -1.
  virtual int GetBumpmap(const char* folder, const char* name, uint32_t group, int mode, float scale) = 0;

 protected:
  ~MeshTextureSource() = default;
};
// The source of every texture loaded from now on (not owned); null: none.
void SetMeshTextureSource(MeshTextureSource* source);

class ConstMesh {
 public:
  static constexpr int kMission = 0;
  static constexpr int kPermanent = 1;

  // Loads "<folder>\<name>"; on failure it logs and the mesh has no faces (is_loaded is false).
  ConstMesh(const char* folder, const char* name, int kind);
  // Loads from a reader that is already open (the folder and name are kept and logged).
  ConstMesh(ChunkFileReader& reader, const char* folder, const char* name, int kind);
  ConstMesh(const ConstMesh&) = delete;
  ConstMesh& operator=(const ConstMesh&) = delete;

  // The cached mesh of that kind whose folder and name equal the arguments ignoring case, else
  // a new one loaded from the folder or, failing that, from "<folder>\..\common" (cached under
  // that folder). Null when neither has a mesh with faces.
  static ConstMesh* get_or_load(const char* folder, const char* name, int kind);
  // The same for a caller that has the file open already: `opened` was opened for the name in
  // the folder or, when `inCommon`, in "<folder>\..\common" (the folder itself has no such
  // file). The mesh is read from it instead of opening the file again; the cache, the results
  // and the log lines are those of get_or_load.
  static ConstMesh* get_or_load(ChunkFileReader& opened, bool inCommon, const char* folder, const char* name,
                                int kind);
  static ConstMesh* get_mission(const char* folder, const char* name) { return get_or_load(folder, name, kMission); }
  static ConstMesh* get_permanent(const char* folder, const char* name) { return get_or_load(folder, name, kPermanent); }
  // The permanent cache only, without loading.
  static ConstMesh* find_permanent(const char* folder, const char* name);
  // Deletes every mesh of the kind's cache; logs and returns the count.
  static int release(int kind);
  static int release_mission() { return release(kMission); }
  static int release_permanent() { return release(kPermanent); }
  // Number of meshes in a cache.
  static int cached_count(int kind);

  // Folders of detail and environment-map textures ("data\textures\detail" and
  // "data\textures\envmap" until set), and whether detail textures load as bump maps.
  static void set_detail_dir(const char* folder);
  static void set_envmap_dir(const char* folder);
  static void set_bump_detail(bool on);
  // Back to the start-up folders, bump maps off (tests).
  static void reset_settings();

  bool is_loaded() const { return !faces_.empty(); }
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  int kind() const { return kind_; }
  const MeshMaterial& material() const { return material_; }
  const std::array<uint8_t, kMeshHeaderSize>& header() const { return header_; }
  // Mean of the vertex positions; zero without vertices.
  const Vector3& center() const { return center_; }
  // Distance from center() to the farthest vertex: every face lies within it.
  float radius() const { return radius_; }

  int vertex_count() const { return static_cast<int>(vertices_.size()); }
  const MeshVertex& vertex(int i) const { return vertices_[static_cast<size_t>(i)]; }
  const MeshVertex* vertices() const { return vertices_.data(); }
  int face_count() const { return static_cast<int>(faces_.size()); }
  const MeshFace& face(int i) const { return faces_[static_cast<size_t>(i)]; }
  const MeshFace* faces() const { return faces_.data(); }
  // The group byte of a face (0 when the file had none) and the largest group byte plus one.
  uint8_t group(int face) const { return groups_[static_cast<size_t>(face)]; }
  int group_count() const { return group_count_; }

  // The vertex named by corner c (0..2) of face f. Like vertex() and face() these do not check
  // their arguments; every stored face index is a valid vertex.
  const Vector3& face_vertex_position(int f, int c) const { return vertex(static_cast<int>(face(f).index[c])).position; }
  void face_vertex_uv(int f, int c, float& u, float& v) const {
    const MeshVertex& x = vertex(static_cast<int>(face(f).index[c]));
    u = x.u;
    v = x.v;
  }
  const Vector3& face_vertex_normal(int f, int c) const { return vertex(static_cast<int>(face(f).index[c])).normal; }
  // Unit outward normal of face f (zero for a degenerate face). The game draws its models
  // culling clockwise faces, so a face is turned towards the viewer when its corners run
  // counter-clockwise on the screen; in this left-handed space that makes
  // (p2 - p0) x (p1 - p0) the side the face shows.
  Vector3 face_normal(int f) const;

  // What an opaque draw streams of every vertex, made at the first that asks and kept with the
  // mesh: each as a lit vertex with its base texture coordinates (scale 1, no scroll, worked out
  // as the draw works them out) and colours 0, and the faces' corners in their stored order as
  // 16-bit vertex numbers (each cast as a batch's index is).
  const CrLitVertex* lit_vertices() const;
  const uint16_t* stored_corners() const;

 private:
  void Load(ChunkFileReader& reader);
  void ReadMaterial(const std::vector<uint8_t>& bytes, bool oldForm);
  void LoadTextures();

  std::string folder_;
  std::string name_;
  int kind_ = kMission;
  MeshMaterial material_;
  std::array<uint8_t, kMeshHeaderSize> header_ = {};
  std::vector<MeshVertex> vertices_;
  Vector3 center_;
  float radius_ = 0.0f;
  std::vector<MeshFace> faces_;
  std::vector<uint8_t> groups_;
  int group_count_ = 0;
  mutable std::shared_ptr<CrLitVertex[]> lit_vertices_;
  mutable std::vector<uint16_t> stored_corners_;
};

}  // namespace kvz
