// Loading of ".msh" meshes with their material and textures, and the two mesh caches.
#include "render/const_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/chunk_file.h"
#include "render/renderer.h"

namespace kvz {
namespace {

constexpr const char* kDefaultDetailDir = "data\\textures\\detail";
constexpr const char* kDefaultEnvmapDir = "data\\textures\\envmap";

// These settings are read only while a mesh loads, so a change affects later loads and leaves the
// texture indices of meshes already cached as they are.
struct MeshSettings {
  std::string detailDir = kDefaultDetailDir;
  std::string envmapDir = kDefaultEnvmapDir;
  bool bumpDetail = false;
  MeshTextureSource* textures = nullptr;
};

// The static is built at the first call, so the settings can be used whatever order the program's
// other globals are initialised in.
MeshSettings& Settings() {
  static MeshSettings settings;
  return settings;
}

// Newest last; lookups scan from the newest, as a list with new meshes at its head would.
std::vector<std::unique_ptr<ConstMesh>>& MeshCache(int kind) {
  // Each cache owns its meshes through pointers, so growing a vector moves the pointers but not
  // the meshes, and a ConstMesh* handed out stays valid until release. A kind other than
  // kPermanent selects the mission cache.
  static std::vector<std::unique_ptr<ConstMesh>> caches[2];
  return caches[kind == ConstMesh::kPermanent ? 1 : 0];
}

ConstMesh* Find(int kind, const char* folder, const char* name) {
  auto& cache = MeshCache(kind);
  for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
    if (platform::EqualsI((*it)->folder(), folder) && platform::EqualsI((*it)->name(), name)) return it->get();
  }
  return nullptr;
}

// An unnamed texture and a missing source both give -1, the value the source itself returns for a
// failure, so callers need no separate check.
int GetTexture(const std::string& folder, const std::string& name, uint32_t group) {
  MeshTextureSource* source = Settings().textures;
  if (name.empty() || source == nullptr) return -1;
  return source->Get(folder.c_str(), name.c_str(), group);
}

// The bytes of a material chunk as a file without one would have them, so that a short chunk
// keeps the defaults of the fields it lacks.
std::vector<uint8_t> DefaultMaterialImage(size_t size) {
  std::vector<uint8_t> image(size, 0);
  const MeshMaterial defaults;
  for (size_t offset : {size_t{0}, size_t{4}}) {
    const uint32_t colour = offset == 0 ? defaults.diffuse : defaults.ambient;
    // Colours are stored lowest byte first: 0xff808080 becomes 80 80 80 ff.
    for (size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(colour >> (8 * i));
  }
  // The seven render-state bytes fill offsets 102 to 108, the end of the 109-byte form; the
  // 25-byte form has no room for them. The remaining fields default to zero, which the image
  // already holds.
  if (size == kMeshMaterialSize) std::memcpy(image.data() + 102, defaults.render_state, 7);
  return image;
}

}  // namespace

void SetMeshTextureSource(MeshTextureSource* source) { Settings().textures = source; }

ConstMesh::ConstMesh(const char* folder, const char* name, int kind)
    : folder_(folder ? folder : ""), name_(name ? name : ""), kind_(kind) {
  ChunkFileReader reader(folder, name);
  Load(reader);
}

ConstMesh::ConstMesh(ChunkFileReader& reader, const char* folder, const char* name, int kind)
    : folder_(folder ? folder : ""), name_(name ? name : ""), kind_(kind) {
  Load(reader);
}

// Failure is signalled by leaving faces_ empty, which is what is_loaded tests, so an early return
// is enough. The order matters: vertices come before faces because face indices are checked
// against them, and the material comes before its textures because it names them.
void ConstMesh::Load(ChunkFileReader& reader) {
  const char* f = folder_.c_str();
  const char* n = name_.c_str();
  if (!reader.is_open()) {
    LogGeneral("ConstMesh::ConstMesh: file not found %s\\%s\n", f, n);
    return;
  }
  if (reader.version() != kChunkVersionModel) {
    LogGeneral("ConstMesh::ConstMesh: invalid version %s\\%s\n", f, n);
    return;
  }
  if (reader.type() != kMeshFileType) {
    LogGeneral("ConstMesh::ConstMesh: not a mesh %s\\%s\n", f, n);
    return;
  }

  std::vector<uint8_t> bytes;
  if (reader.read_chunk(bytes, kMeshHeaderChunk) == ChunkFileReader::kOk) {
    // A short header chunk leaves the remaining bytes zero, and a long one is cut to the array.
    std::copy_n(bytes.begin(), std::min(bytes.size(), header_.size()), header_.begin());
  }

  bytes.clear();
  if (reader.read_chunk(bytes, kMeshVertexChunk) == ChunkFileReader::kOk) {
    // The division ignores an incomplete last record: 70 bytes give 2 vertices.
    const size_t count = bytes.size() / kMeshVertexSize;
    // With at most 65535 vertices the highest index is 65534, so the 16-bit casts in
    // stored_corners lose nothing.
    if (count > kMaxMeshVertices) {
      LogGeneral("ConstMesh::ConstMesh: too many vertices (%zu) %s\\%s\n", count, f, n);
      return;
    }
    const ByteFields v(bytes);
    vertices_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t o = i * kMeshVertexSize;
      MeshVertex& x = vertices_[i];
      x.position = {v.F32(o), v.F32(o + 4), v.F32(o + 8)};
      x.u = v.F32(o + 12);
      x.v = v.F32(o + 16);
      x.normal = {v.F32(o + 20), v.F32(o + 24), v.F32(o + 28)};
    }
  }

  bytes.clear();
  // The newer material form wins when a file has both. With neither, the material keeps its member
  // defaults, whose empty names give no textures.
  if (reader.read_chunk(bytes, kMeshMaterialChunk) == ChunkFileReader::kOk) {
    ReadMaterial(bytes, false);
  } else if (reader.read_chunk(bytes, kMeshOldMaterialChunk) == ChunkFileReader::kOk) {
    ReadMaterial(bytes, true);
  }
  LoadTextures();

  bytes.clear();
  std::vector<uint8_t> groups;
  const bool haveFaces = reader.read_chunk(bytes, kMeshFaceChunk) == ChunkFileReader::kOk;
  const size_t storedFaces = haveFaces ? bytes.size() / kMeshFaceSize : 0;
  // A file without group bytes (or with too few) has every other face in group 0.
  if (reader.read_chunk(groups, kMeshGroupChunk) != ChunkFileReader::kOk) groups.clear();
  // The resize also cuts surplus group bytes, so that groups[i] exists for exactly the stored
  // faces.
  groups.resize(storedFaces, 0);

  const ByteFields fb(bytes);
  faces_.reserve(storedFaces);
  groups_.reserve(storedFaces);
  int dropped = 0;
  for (size_t i = 0; i < storedFaces; ++i) {
    const size_t o = i * kMeshFaceSize;
    MeshFace face;
    for (int c = 0; c < 3; ++c) face.index[c] = fb.U32(o + 4 * static_cast<size_t>(c));
    face.extra = fb.U32(o + 12);
    // The drawing reads vertices by these indices without checking them.
    if (face.index[0] >= vertices_.size() || face.index[1] >= vertices_.size() || face.index[2] >= vertices_.size()) {
      ++dropped;
      continue;
    }
    // Both lists grow together and only for faces that are kept, so groups_[k] still belongs to
    // faces_[k] after faces have been dropped.
    faces_.push_back(face);
    groups_.push_back(groups[i]);
  }
  if (dropped) {
    LogGeneral("ConstMesh::ConstMesh: %d faces with vertex indices out of range dropped in %s\\%s\n", dropped, f, n);
  }
  // This is the highest group number plus one, not the number of groups in use: groups 0 and 5
  // give 6. The sum is made as an int, so group 255 gives 256 instead of wrapping to 0.
  if (!groups_.empty()) group_count_ = *std::max_element(groups_.begin(), groups_.end()) + 1;

  if (!vertices_.empty()) {
    // All vertices count, even those no face uses. Vertices at x = 0, 0 and 3 have their centre at
    // 1, not at the middle 1.5, and the radius is 2.
    Vector3 sum;
    for (const MeshVertex& x : vertices_) sum += x.position;
    center_ = sum * (1.0f / static_cast<float>(vertices_.size()));
    float farthest = 0.0f;
    for (const MeshVertex& x : vertices_) {
      const Vector3 d = x.position - center_;
      // Squared distances are enough to find the farthest vertex, which leaves a single square
      // root for the end.
      farthest = std::max(farthest, d.x * d.x + d.y * d.y + d.z * d.z);
    }
    radius_ = std::sqrt(farthest);
  }
}

// A chunk of the wrong size is logged but still used. It is laid over an image of the expected
// size filled with defaults, so the fixed offsets below stay within the image. A new-form chunk of
// 60 bytes, for example, supplies the fields up to scroll_speed_v and leaves the rest, blend bytes
// included, at their defaults.
void ConstMesh::ReadMaterial(const std::vector<uint8_t>& bytes, bool oldForm) {
  const size_t expected = oldForm ? kMeshOldMaterialSize : kMeshMaterialSize;
  if (bytes.size() != expected) {
    LogGeneral("ConstMesh::ConstMesh: material of %zu bytes (%zu expected) in %s\\%s\n", bytes.size(), expected,
               folder_.c_str(), name_.c_str());
  }
  std::vector<uint8_t> image = DefaultMaterialImage(expected);
  std::copy_n(bytes.begin(), std::min(bytes.size(), expected), image.begin());
  const ByteFields m(image);
  MeshMaterial& mat = material_;
  mat.diffuse = m.U32(0);
  mat.ambient = m.U32(4);
  m.NameInto(8, mat.texture_name[kMeshBaseTexture]);
  mat.flags = m.U8(24);
  // The old form ends with the flags byte at offset 24; the later fields keep their member
  // defaults, so such a material is opaque, without animation or detail pass.
  if (oldForm) return;
  // Bytes 25 to 27 are not read.
  mat.anim_flags = m.U32(28);
  mat.period = m.F32(32);
  mat.fade_in_start = m.F32(36);
  mat.fade_in_end = m.F32(40);
  mat.fade_out_start = m.F32(44);
  mat.fade_out_end = m.F32(48);
  mat.scroll_speed_u = m.F32(52);
  mat.scroll_speed_v = m.F32(56);
  mat.scroll_wrap_u = m.F32(60);
  mat.scroll_wrap_v = m.F32(64);
  mat.detail_repeat = m.U8(68);
  // The file stores the detail name before the environment-map name, the reverse of their slot
  // order, so the slots are named explicitly.
  m.NameInto(69, mat.texture_name[kMeshDetailTexture]);
  mat.extra_byte = m.U8(85);
  m.NameInto(86, mat.texture_name[kMeshEnvmapTexture]);
  for (size_t i = 0; i < 7; ++i) mat.render_state[i] = m.U8(102 + i);
}

void ConstMesh::LoadTextures() {
  const uint32_t group = kind_ == kPermanent ? kMeshPermanentTextureGroup : kMeshMissionTextureGroup;
  MeshMaterial& mat = material_;
  // The base texture is looked up in the mesh's own folder; for a mesh that came from the common
  // folder, that is the common folder.
  mat.texture[kMeshBaseTexture] = GetTexture(folder_, mat.texture_name[kMeshBaseTexture], group);
  const std::string detail = mat.texture_name[kMeshDetailTexture];
  const MeshSettings& settings = Settings();
  if (!detail.empty()) {
    if (settings.bumpDetail) {
      // This path calls the source directly rather than through GetTexture, so it needs its own
      // null check; without a source the slot stays -1. A detail name "rust" asks for "rust_embm".
      if (settings.textures != nullptr) {
        const std::string bump = detail + "_embm";
        mat.texture[kMeshDetailTexture] =
            settings.textures->GetBumpmap(settings.detailDir.c_str(), bump.c_str(), group, 0, 1.0f);
      }
    } else {
      mat.texture[kMeshDetailTexture] = GetTexture(settings.detailDir, detail, group);
    }
  }
  mat.texture[kMeshEnvmapTexture] = GetTexture(settings.envmapDir, mat.texture_name[kMeshEnvmapTexture], group);
}

// The result is null for a mesh without vertices and otherwise belongs to the mesh. The first call
// fills a mutable member although the method is const, so it must not overlap another call on the
// same mesh.
const CrLitVertex* ConstMesh::lit_vertices() const {
  if (!lit_vertices_ && !vertices_.empty()) {
    // The shared_ptr records how to delete the array here, where CrLitVertex is a complete type.
    // The header only declares that type, and code that destroys a mesh can do so without its
    // definition.
    std::shared_ptr<CrLitVertex[]> lit(new CrLitVertex[vertices_.size()]);
    // The draw's scale and scroll: the coordinates are worked out as it works them out.
    const float scale = 1.0f, scrollU = 0.0f, scrollV = 0.0f;
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const MeshVertex& v = vertices_[i];
      // This is not quite a plain copy even with scale 1 and scroll 0: a coordinate of -0 becomes
      // +0 in the sum.
      lit[i] = {v.position.x, v.position.y, v.position.z, 0, 0, scale * v.u + scrollU, scale * v.v + scrollV};
    }
    lit_vertices_ = std::move(lit);
  }
  return lit_vertices_.get();
}

// Faces (0, 1, 2) and (2, 1, 3) give 0, 1, 2, 2, 1, 3. The casts are exact because Load limits the
// vertex count and drops faces whose indices are out of range.
const uint16_t* ConstMesh::stored_corners() const {
  if (stored_corners_.empty() && !faces_.empty()) {
    stored_corners_.reserve(faces_.size() * 3);
    for (const MeshFace& f : faces_) {
      for (const uint32_t corner : f.index) stored_corners_.push_back(static_cast<uint16_t>(corner));
    }
  }
  return stored_corners_.data();
}

Vector3 ConstMesh::face_normal(int f) const {
  const Vector3& p0 = face_vertex_position(f, 0);
  const Vector3 a = face_vertex_position(f, 1) - p0;
  const Vector3 b = face_vertex_position(f, 2) - p0;
  Vector3 n;
  // The operand order decides the side. Corners (0,0,0), (1,0,0), (0,1,0) give a = (1,0,0) and b =
  // (0,1,0), so b x a is (0,0,-1); swapping them would turn every normal round.
  Vector3::Cross(n, b, a);
  return Vector3::Normalize(n, n);
}

// ---------------------------------------------------------------- caches

namespace {

// Loads (or finds) the mesh; `opened`, when given, is the file already open in the folder, or in
// the common folder when `inCommon`.
ConstMesh* GetOrLoad(const char* folder, const char* name, int kind, ChunkFileReader* opened, bool inCommon) {
  const char* f = folder ? folder : "";
  const char* n = name ? name : "";
  // The cache is asked first, so a file the caller has already opened stays unread when the mesh
  // is found.
  if (ConstMesh* cached = Find(kind, f, n)) return cached;
  std::unique_ptr<ConstMesh> mesh;
  if (opened == nullptr) {
    mesh = std::make_unique<ConstMesh>(f, n, kind);
  } else if (!inCommon) {
    mesh = std::make_unique<ConstMesh>(*opened, f, n, kind);
  } else {
    // The folder has no such file: the load fails (and logs) as opening it would.
    ChunkFileReader none(nullptr, nullptr);
    mesh = std::make_unique<ConstMesh>(none, f, n, kind);
  }
  // A file that opens but yields no usable face counts as a failure too, and sends the search on
  // to the common folder.
  if (!mesh->is_loaded()) {
    // For "models\tank" this is "models\tank\..\common", the folder "common" beside "tank".
    const std::string common = std::string(f) + "\\..\\common";
    // The open reader has not been read yet in this case, because the first attempt used the empty
    // one.
    if (opened != nullptr && inCommon) {
      mesh = std::make_unique<ConstMesh>(*opened, common.c_str(), n, kind);
    } else {
      mesh = std::make_unique<ConstMesh>(common.c_str(), n, kind);
    }
    // A failure is not remembered, so the next request for the name tries the files again.
    if (!mesh->is_loaded()) return nullptr;
  }
  MeshCache(kind).push_back(std::move(mesh));
  return MeshCache(kind).back().get();
}

}  // namespace

ConstMesh* ConstMesh::get_or_load(const char* folder, const char* name, int kind) {
  return GetOrLoad(folder, name, kind, nullptr, false);
}

ConstMesh* ConstMesh::get_or_load(ChunkFileReader& opened, bool inCommon, const char* folder, const char* name,
                                  int kind) {
  return GetOrLoad(folder, name, kind, &opened, inCommon);
}

ConstMesh* ConstMesh::find_permanent(const char* folder, const char* name) {
  return Find(kPermanent, folder ? folder : "", name ? name : "");
}

// Every pointer to a mesh of this kind, and to its vertices, faces or lit vertices, is invalid
// afterwards. Model nodes keep such pointers, so they must not be drawn after their meshes are
// released. Textures are not freed here.
int ConstMesh::release(int kind) {
  auto& cache = MeshCache(kind);
  const int count = static_cast<int>(cache.size());
  cache.clear();
  LogGeneral("ConstMesh::release(%d): %d meshes\n", kind, count);
  return count;
}

int ConstMesh::cached_count(int kind) { return static_cast<int>(MeshCache(kind).size()); }

// Null sets an empty folder rather than restoring the default; reset_settings does that.
void ConstMesh::set_detail_dir(const char* folder) { Settings().detailDir = folder ? folder : ""; }
void ConstMesh::set_envmap_dir(const char* folder) { Settings().envmapDir = folder ? folder : ""; }
void ConstMesh::set_bump_detail(bool on) { Settings().bumpDetail = on; }

// The texture source is left as it is.
void ConstMesh::reset_settings() {
  MeshSettings& s = Settings();
  s.detailDir = kDefaultDetailDir;
  s.envmapDir = kDefaultEnvmapDir;
  s.bumpDetail = false;
}

}  // namespace kvz
