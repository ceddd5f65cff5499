// Meshes: material fields at their offsets in both forms, geometry, the checks of damaged files,
// the two caches with the "common" folder retry, and the texture requests of a material.
#include "render/const_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/chunk_writer.h"
#include "datakit/model_writer.h"
#include "support/log_capture.h"
#include "render/chunk_file.h"

namespace kvz {
namespace {

using datakit::MaterialForm;
using datakit::MeshFileSpec;

// Texture requests seen by the recording texture source.
struct TextureCall {
  std::string kind;  // "tex" or "bump"
  std::string folder;
  std::string name;
  // The tests below expect 1 here for a mission mesh and 0x80000000 for a permanent one.
  uint32_t group;
  // Get takes neither a mode nor a scale, so a "tex" entry stores zeros in both.
  int mode;
  float scale;
};
// The list is a function-local static, so it is built on first use and outlives each test. Reset
// must empty it, or the counts and handles of one test would depend on the requests of the one
// before.
std::vector<TextureCall>& Calls() {
  static std::vector<TextureCall> calls;
  return calls;
}
// Stands in for the real texture source and loads nothing: each request is appended to Calls() and
// answered with a handle that tells its position in the list.
class RecordingTextures final : public MeshTextureSource {
 public:
  int Get(const char* folder, const char* name, uint32_t group) override {
    Calls().push_back({"tex", folder, name, group, 0, 0});
    // The entry is pushed first, so the size already counts it: the first request after a clear
    // returns 1 + 99 = 100, the next 101. These handles differ from the -1 of an empty slot.
    return static_cast<int>(Calls().size()) + 99;
  }
  int GetBumpmap(const char* folder, const char* name, uint32_t group, int mode, float scale) override {
    Calls().push_back({"bump", folder, name, group, mode, scale});
    return static_cast<int>(Calls().size()) + 99;
  }
};
RecordingTextures g_recordingTextures;

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The two caches, the mesh settings, the texture source and the mounted packs are process-wide,
  // so they survive the fixture object. Resetting before and after each test keeps a mesh cached
  // by one test from answering a request in the next, and leaves nothing behind for other test
  // suites.
  static void Reset() {
    ConstMesh::release(ConstMesh::kMission);
    ConstMesh::release(ConstMesh::kPermanent);
    ConstMesh::reset_settings();
    SetMeshTextureSource(nullptr);
    Calls().clear();
    FileSystem().UnmountAll();
  }
  // Paths are given with forward slashes relative to the capture's own folder, while the mesh
  // calls ask for the same files with backslashes.
  void Write(const std::string& path, const std::string& bytes) { logs_.dir().Write(path, bytes); }
  std::string Log() { return logs_.Read("log.log"); }

  test::LogCapture logs_;
};

// Four vertices and two triangles that share the edge between vertices 1 and 2. The values are
// uneven on purpose of telling fields apart: only the last vertex has a z other than 0 and a
// normal along x, and the group ids 0 and 4 leave a gap. No material chunk is written unless a
// test changes materialForm.
MeshFileSpec Triangles() {
  MeshFileSpec s;
  s.vertices = {{{0, 0, 0}, 0, 0, {0, 0, -1}},
                {{0, 3, 0}, 0, 1, {0, 0, -1}},
                {{3, 0, 0}, 1, 0, {0, 0, -1}},
                {{3, 3, 6}, 1, 1, {1, 0, 0}}};
  MeshFace a, b;
  a.index[0] = 0, a.index[1] = 1, a.index[2] = 2, a.extra = 77;
  b.index[0] = 2, b.index[1] = 1, b.index[2] = 3;
  s.faces = {a, b};
  s.groups = {0, 4};
  s.header = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  s.materialForm = MaterialForm::kNone;
  return s;
}

// Writes the lowest byte first, whatever the byte order of the host: 0x11223344 at offset 0 gives
// the bytes 44 33 22 11. It overwrites in place, so the string must already hold offset + 4 bytes.
void PutU32(std::string& s, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[offset + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The bits of the float are copied through memcpy, which avoids the undefined behaviour of reading
// a float through an integer pointer.
void PutF32(std::string& s, size_t offset, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(s, offset, v);
}

// The 109-byte material laid out here by offset, independently of the datakit's encoder.
std::string HandMadeMaterial() {
  // Starting from zeros gives the shorter names below their terminator and padding without writing
  // them.
  std::string m(109, '\0');
  PutU32(m, 0, 0x11223344);
  PutU32(m, 4, 0x80AABBCC);
  std::memcpy(&m[8], "base_tex_name_1X", 16);  // 16 characters: no terminator in the file
  m[24] = 1;
  // Three non-zero bytes behind the flag byte. The re-encoding check in the next test expects them
  // to come back as zero, so they show that the loader does not keep them.
  m[25] = 'j', m[26] = 'u', m[27] = 'k';
  PutU32(m, 28, 3);
  // Nine floats in file order: period, fade-in start and end, fade-out start and end, scroll speed
  // u and v, scroll wrap u and v. They fill offsets 32 to 67, so the next field begins at 68.
  const float words[] = {10, 2, 3, 6, 7, 0.5f, -0.25f, 1, 2};
  for (size_t i = 0; i < 9; ++i) PutF32(m, 32 + 4 * i, words[i]);
  m[68] = 8;
  // Each name field is 16 bytes wide: this one covers 69 to 84, and the one at 86 runs to 101. The
  // seven state bytes from 102 then end at 108, the last byte of the 109.
  std::memcpy(&m[69], "detail_a", 8);
  m[85] = 42;
  std::memcpy(&m[86], "env_b", 5);
  const char states[7] = {5, 6, 7, 8, 9, 10, 11};
  std::memcpy(&m[102], states, 7);
  return m;
}

TEST_F(MeshTest, MaterialFieldsAreReadAtTheirOffsets) {
  MeshFileSpec spec = Triangles();
  datakit::ChunkFileBuilder file(256, 0x10001);
  file.Add(512, std::string(12, '\0')).Add(517, HandMadeMaterial());
  file.Add(513, "");  // no vertices, no faces: the material is read all the same
  Write("units/a/m.msh", file.Build());
  // The mesh has no faces and so does not count as loaded, yet its material can still be read.
  ConstMesh mesh("units\\a", "m.msh", ConstMesh::kMission);
  const MeshMaterial& m = mesh.material();
  EXPECT_EQ(m.diffuse, 0x11223344u);
  EXPECT_EQ(m.ambient, 0x80AABBCCu);
  EXPECT_STREQ(m.texture_name[kMeshBaseTexture], "base_tex_name_1");  // cut to 15 characters
  EXPECT_STREQ(m.texture_name[kMeshDetailTexture], "detail_a");
  EXPECT_STREQ(m.texture_name[kMeshEnvmapTexture], "env_b");
  EXPECT_TRUE(m.two_sided());
  EXPECT_EQ(m.anim_flags, 3u);
  EXPECT_EQ(m.period, 10.0f);
  EXPECT_EQ(m.fade_in_start, 2.0f);
  EXPECT_EQ(m.fade_in_end, 3.0f);
  EXPECT_EQ(m.fade_out_start, 6.0f);
  EXPECT_EQ(m.fade_out_end, 7.0f);
  EXPECT_EQ(m.scroll_speed_u, 0.5f);
  EXPECT_EQ(m.scroll_speed_v, -0.25f);
  EXPECT_EQ(m.scroll_wrap_u, 1.0f);
  EXPECT_EQ(m.scroll_wrap_v, 2.0f);
  EXPECT_EQ(m.detail_repeat, 8);
  EXPECT_EQ(m.extra_byte, 42);
  EXPECT_EQ(m.src_blend(), 5);
  EXPECT_EQ(m.dst_blend(), 6);
  EXPECT_FALSE(m.is_opaque());
  EXPECT_EQ(std::vector<uint8_t>(m.render_state, m.render_state + 7), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11}));

  // The datakit's encoder puts every field where the loader found it (the three bytes after the
  // flags and the sixteenth name byte are not kept).
  std::string expected = HandMadeMaterial();
  // Offset 23 is 8 + 15, the sixteenth byte of the base name, where the loader puts the terminator
  // in place of the 'X'.
  expected[23] = 0;
  expected[25] = expected[26] = expected[27] = 0;
  EXPECT_EQ(datakit::EncodeMeshMaterial(m), expected);
}

// Three sources of a material are compared: no chunk at all, the old chunk with its smaller set of
// fields, and a file that carries both chunks.
TEST_F(MeshTest, MaterialDefaultsAndTheOldForm) {
  MeshFileSpec spec = Triangles();
  Write("units/a/none.msh", datakit::MakeMeshFile(spec));
  spec.materialForm = MaterialForm::kOld;
  spec.material = datakit::SimpleMaterial("old_tex");
  spec.material.diffuse = 0xFF102030;
  spec.material.ambient = 0x7F405060;
  spec.material.flags = 1;
  spec.material.detail_repeat = 5;  // not in the old form
  // Like the detail repeat, this blend value has no place in the old form, so the loaded mesh
  // shows the default 2 instead of 5.
  spec.material.render_state[0] = 5;
  Write("units/a/old.msh", datakit::MakeMeshFile(spec));
  // A file with both forms takes the current one.
  std::string both = datakit::ChunkFileBuilder(256, 0x10001)
                         .Add(514, datakit::EncodeOldMeshMaterial(spec.material))
                         .Add(517, datakit::EncodeMeshMaterial(datakit::SimpleMaterial("new_tex")))
                         .Add(513, std::string(32, '\0'))
                         .AddU32s(515, {0, 0, 0, 0})
                         .Build();
  // One 32-byte vertex and one face with the indices 0, 0, 0 pass the range check. The old chunk
  // stands before the current one in the file, and the name read back must be that of the current
  // one.
  Write("units/a/both.msh", both);

  const ConstMesh none("units\\a", "none.msh", 0);
  ASSERT_TRUE(none.is_loaded());
  const MeshMaterial defaults = none.material();
  EXPECT_EQ(defaults.diffuse, 0xff808080u);
  EXPECT_EQ(defaults.ambient, 0xff808080u);
  // The first two bytes are the source and destination blend, so an untouched material has 2 and 1
  // and is_opaque() holds for it.
  EXPECT_EQ(std::vector<uint8_t>(defaults.render_state, defaults.render_state + 7),
            (std::vector<uint8_t>{2, 1, 9, 3, 5, 6, 128}));
  EXPECT_TRUE(defaults.is_opaque());
  EXPECT_STREQ(defaults.texture_name[0], "");
  // A slot without a texture holds -1, not 0.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(defaults.texture[slot], -1);

  const ConstMesh old("units\\a", "old.msh", 0);
  ASSERT_TRUE(old.is_loaded());
  EXPECT_EQ(old.material().diffuse, 0xFF102030u);
  EXPECT_EQ(old.material().ambient, 0x7F405060u);
  EXPECT_STREQ(old.material().texture_name[kMeshBaseTexture], "old_tex");
  EXPECT_TRUE(old.material().two_sided());
  EXPECT_EQ(old.material().detail_repeat, 0);
  EXPECT_EQ(old.material().src_blend(), 2);

  const ConstMesh mixed("units\\a", "both.msh", 0);
  EXPECT_STREQ(mixed.material().texture_name[kMeshBaseTexture], "new_tex");
}

TEST_F(MeshTest, GeometryCentreAndGroups) {
  MeshFileSpec spec = Triangles();
  Write("units/a/m.msh", datakit::MakeMeshFile(spec));
  spec.writeGroups = false;
  Write("units/a/nogroups.msh", datakit::MakeMeshFile(spec));

  const ConstMesh mesh("units\\a", "m.msh", 0);
  ASSERT_TRUE(mesh.is_loaded());
  EXPECT_EQ(mesh.name(), "m.msh");
  EXPECT_EQ(mesh.folder(), "units\\a");
  EXPECT_EQ(mesh.header()[0], 1);
  EXPECT_EQ(mesh.header()[11], 12);
  ASSERT_EQ(mesh.vertex_count(), 4);
  ASSERT_EQ(mesh.face_count(), 2);
  EXPECT_EQ(mesh.vertex(3).position.z, 6.0f);
  EXPECT_EQ(mesh.vertex(1).v, 1.0f);
  EXPECT_EQ(mesh.vertex(3).normal.x, 1.0f);
  EXPECT_EQ(mesh.face(0).extra, 77u);
  // Goes through the face to the vertex: corner 2 of face 1 has index 3, and vertex 3 lies at z =
  // 6.
  EXPECT_EQ(mesh.face_vertex_position(1, 2).z, 6.0f);
  // Both start at -1 because the expected v is 0: a call that wrote nothing would otherwise pass.
  // Corner 0 of face 1 is vertex 2, with u = 1 and v = 0.
  float u = -1, v = -1;
  mesh.face_vertex_uv(1, 0, u, v);
  EXPECT_EQ(u, 1.0f);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(mesh.face_vertex_normal(1, 2).x, 1.0f);
  // The centre is the mean of the vertices, not the middle of the bounding box. In z the mean is
  // (0 + 0 + 0 + 6) / 4 = 1.5, where the box would give 3; in x and y both ways give 1.5.
  EXPECT_FLOAT_EQ(mesh.center().x, 1.5f);
  EXPECT_FLOAT_EQ(mesh.center().y, 1.5f);
  EXPECT_FLOAT_EQ(mesh.center().z, 1.5f);
  EXPECT_EQ(mesh.group(0), 0);
  EXPECT_EQ(mesh.group(1), 4);
  // The count is the highest group id plus one, so ids 0 and 4 give 5 even though just two groups
  // have faces.
  EXPECT_EQ(mesh.group_count(), 5);
  // The first face runs (0, 0) -> (0, 3) -> (3, 0): clockwise seen from -z, so it shows its
  // front to +z and (p2 - p0) x (p1 - p0) = (3, 0, 0) x (0, 3, 0) = (0, 0, 9).
  const Vector3 n = mesh.face_normal(0);
  // The length 9 is divided out. The stored vertex normals of this face point to -z, so a result
  // of +z also shows that the face normal comes from the positions and their winding, not from the
  // vertex normals.
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, 1.0f);

  const ConstMesh bare("units\\a", "nogroups.msh", 0);
  ASSERT_TRUE(bare.is_loaded());
  // Without a group chunk each face falls into group 0, which makes the count 0 + 1 = 1.
  EXPECT_EQ(bare.group(0), 0);
  EXPECT_EQ(bare.group(1), 0);
  EXPECT_EQ(bare.group_count(), 1);
}

// Checks the winding of the datakit's box against the loader's face_normal, so that other tests
// can rely on boxes that face outwards.
TEST_F(MeshTest, BoxIsWoundAsTheGameDrawsIt) {
  const MeshFileSpec box = datakit::BoxMesh({-1, 0, -2}, {3, 2, 4}, datakit::SimpleMaterial("b"));
  Write("units/a/box.msh", datakit::MakeMeshFile(box));
  const ConstMesh mesh("units\\a", "box.msh", 0);
  ASSERT_EQ(mesh.face_count(), 12);
  // Corners are not shared: 6 sides of 2 triangles with 3 vertices each make 36, which lets each
  // side have its own flat normal.
  ASSERT_EQ(mesh.vertex_count(), 36);
  for (int f = 0; f < mesh.face_count(); ++f) {
    // Counter-clockwise on the screen seen from outside: the face normal points out of the
    // box, along the vertex normals.
    const Vector3 n = mesh.face_normal(f);
    // Any corner of the face will do, since all points of a flat face give the same dot product
    // with its normal. The centre lies inside the box, so the product is positive exactly when the
    // normal points outwards.
    const Vector3 towards = mesh.face_vertex_position(f, 0) - mesh.center();
    EXPECT_GT(Vector3::Dot(n, towards), 0.0f) << f;
    // For two unit vectors a dot product of 1 means the same direction, so this is stricter than
    // the sign check before it.
    EXPECT_FLOAT_EQ(Vector3::Dot(n, mesh.face_vertex_normal(f, 0)), 1.0f) << f;
  }
}

// Runs the loader over a table of broken files. Some are refused and leave a mesh with no faces,
// others load with the bad part dropped or cut, and the log line is compared where the table gives
// one.
TEST_F(MeshTest, DamagedMeshesAreRefusedOrMendedWithALogLine) {
  const MeshFileSpec good = Triangles();
  const std::string goodFile = datakit::MakeMeshFile(good);
  // Works on a copy of the good spec, so the changes of one case do not reach the next.
  auto with = [&](auto change) {
    MeshFileSpec s = good;
    change(s);
    return datakit::MakeMeshFile(s);
  };
  // 32 * 3 + 31 bytes are three whole vertices and a rest one byte short of a fourth. The second
  // face uses index 3, which would be valid only if that rest counted as a vertex, so one face of
  // two is kept.
  std::string oddVertices = datakit::ChunkFileBuilder(256, 0x10001)
                                .Add(513, std::string(32 * 3 + 31, '\0'))
                                .AddU32s(515, {0, 1, 2, 0, 2, 1, 3, 0})
                                .Build();
  // The cut at 40 bytes keeps the colours, the base name and the flags, but loses the blend values
  // 5 and 6, which lie from offset 102 on.
  std::string shortMaterial = datakit::ChunkFileBuilder(256, 0x10001)
                                  .Add(517, datakit::EncodeMeshMaterial(datakit::SimpleMaterial("t", 5, 6)).substr(0, 40))
                                  .Add(513, std::string(32 * 3, '\0'))
                                  .AddU32s(515, {0, 1, 2, 0})
                                  .Build();
  // The header chunk has far more than the 12 bytes the mesh keeps, and the group chunk has 100
  // bytes for a single face. Both are accepted, and the surplus is ignored.
  std::string longHeader = datakit::ChunkFileBuilder(256, 0x10001)
                               .Add(512, std::string(400, 'h'))
                               .Add(513, std::string(32 * 3, '\0'))
                               .AddU32s(515, {0, 1, 2, 0})
                               .Add(516, std::string(100, '\7'))
                               .Build();
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    int faces;         // faces kept (0: not loaded)
    // Text that must occur somewhere in the log; an empty string means the log is not checked.
    const char* log;
  };
  // A truncated file is reported with the same line as a missing one. An index of 4 is the first
  // bad one for four vertices, and it costs just its own face. When all faces are dropped, nothing
  // is left to draw and the mesh counts as not loaded.
  const Case cases[] = {
      {"missing", "", 0, "ConstMesh::ConstMesh: file not found units\\a\\m.msh\n"},
      {"truncated", goodFile.substr(0, goodFile.size() - 3), 0, "ConstMesh::ConstMesh: file not found units\\a\\m.msh\n"},
      {"version", with([](MeshFileSpec& s) { s.version = 0x10000; }), 0,
       "ConstMesh::ConstMesh: invalid version units\\a\\m.msh\n"},
      {"type", with([](MeshFileSpec& s) { s.type = 258; }), 0, "ConstMesh::ConstMesh: not a mesh units\\a\\m.msh\n"},
      {"no faces", with([](MeshFileSpec& s) { s.faces.clear(), s.groups.clear(); }), 0, ""},
      {"face index past the vertices", with([](MeshFileSpec& s) { s.faces[0].index[2] = 4; }), 1,
       "ConstMesh::ConstMesh: 1 faces with vertex indices out of range dropped in units\\a\\m.msh\n"},
      {"all faces bad", with([](MeshFileSpec& s) { s.faces[0].index[0] = s.faces[1].index[1] = 0xFFFFFFFFu; }), 0,
       "ConstMesh::ConstMesh: 2 faces with vertex indices out of range dropped in units\\a\\m.msh\n"},
      {"too many vertices", with([](MeshFileSpec& s) { s.vertices.resize(65536); }), 0,
       "ConstMesh::ConstMesh: too many vertices (65536) units\\a\\m.msh\n"},
      {"partial vertex and face records", oddVertices, 1, ""},
      {"short material", shortMaterial, 1,
       "ConstMesh::ConstMesh: material of 40 bytes (109 expected) in units\\a\\m.msh\n"},
      {"long header and group chunk", longHeader, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case brings an empty folder and an empty log, so the "missing" case
    // finds no file and no message of an earlier case can satisfy the search.
    test::LogCapture logs;
    if (!c.file.empty()) logs.dir().Write("units/a/m.msh", c.file);
    ConstMesh mesh("units\\a", "m.msh", 0);
    EXPECT_EQ(mesh.face_count(), c.faces);
    EXPECT_EQ(mesh.is_loaded(), c.faces > 0);
    // Holds for the mended meshes too: whatever faces are kept, their indices can be used on the
    // vertex array without another check.
    for (int f = 0; f < mesh.face_count(); ++f) {
      for (int k = 0; k < 3; ++k) EXPECT_LT(mesh.face(f).index[k], static_cast<uint32_t>(mesh.vertex_count()));
    }
    const std::string log = logs.Read("log.log");
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
  {
    test::LogCapture logs;
    logs.dir().Write("units/a/m.msh", shortMaterial);
    const ConstMesh mesh("units\\a", "m.msh", 0);
    // The fields the chunk lacks keep their defaults.
    EXPECT_EQ(mesh.material().src_blend(), 2);
    // The last state byte, at offset 108 of the full chunk, is far behind the cut.
    EXPECT_EQ(mesh.material().render_state[6], 128);
    EXPECT_STREQ(mesh.material().texture_name[kMeshBaseTexture], "t");
  }
  {
    test::LogCapture logs;
    logs.dir().Write("units/a/m.msh", longHeader);
    const ConstMesh mesh("units\\a", "m.msh", 0);
    EXPECT_EQ(mesh.header()[11], 'h');
    // The group ids are single bytes: the one face takes the first 7 of the chunk, and the count
    // becomes 7 + 1 = 8.
    EXPECT_EQ(mesh.group(0), 7);
    EXPECT_EQ(mesh.group_count(), 8);
  }
}

TEST_F(MeshTest, CachesShareMeshesByKindIgnoringCase) {
  Write("units/a/m.msh", datakit::MakeMeshFile(Triangles()));
  ConstMesh* first = ConstMesh::get_mission("units\\a", "m.msh");
  ASSERT_NE(first, nullptr);
  // The same pointer shows that the lookup ignores case in the folder and in the name, and that no
  // second mesh was loaded.
  EXPECT_EQ(ConstMesh::get_mission("UNITS\\A", "M.MSH"), first);
  // find_permanent looks in its own cache and does not load, so the mission copy of the same file
  // is no match.
  EXPECT_EQ(ConstMesh::find_permanent("units\\a", "m.msh"), nullptr);
  ConstMesh* permanent = ConstMesh::get_permanent("units\\a", "m.msh");
  ASSERT_NE(permanent, nullptr);
  EXPECT_NE(permanent, first);
  EXPECT_EQ(ConstMesh::find_permanent("Units\\A", "m.MSH"), permanent);
  // A failed load returns null and leaves no entry behind, which is why the count on the next line
  // is still 1.
  EXPECT_EQ(ConstMesh::get_mission("units\\a", "missing.msh"), nullptr);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 1);
  // Returns how many meshes were freed. From here on the pointer in first must not be used, while
  // the permanent mesh stays valid until its own release.
  EXPECT_EQ(ConstMesh::release_mission(), 1);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 0);
  EXPECT_EQ(ConstMesh::find_permanent("units\\a", "m.msh"), permanent);
  EXPECT_EQ(ConstMesh::release_permanent(), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("ConstMesh::release(0): 1 meshes\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ConstMesh::release(1): 1 meshes\n"), std::string::npos) << log;
}

TEST_F(MeshTest, CommonFolderIsTriedSecondAndCachedUnderItsOwnName) {
  Write("units/common/shared.msh", datakit::MakeMeshFile(Triangles()));
  // The folders must exist, as the retry path climbs out of them: units\a\..\common passes through
  // units\a.
  logs_.dir().Write("units/a/.keep", "");
  logs_.dir().Write("units/b/.keep", "");
  ConstMesh* a = ConstMesh::get_mission("units\\a", "shared.msh");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->folder(), "units\\a\\..\\common");
  // Asking with the folder the mesh reports finds the cached entry, so folder() is the name to use
  // for a repeated request.
  EXPECT_EQ(ConstMesh::get_mission("units\\a\\..\\common", "shared.msh"), a);
  // Another folder's request does not match the name it was cached under: a further copy.
  ConstMesh* again = ConstMesh::get_mission("units\\a", "shared.msh");
  ConstMesh* b = ConstMesh::get_mission("units\\b", "shared.msh");
  ASSERT_NE(again, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(again, a);
  EXPECT_NE(b, a);
  // The three are a, again and b. The lookup under the full common name was a hit and added none.
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 3);
}

// A caller that has the node file open hands it over: the meshes, the cache and the log are
// those of a load that opens the file itself, found in the folder or in the common folder.
TEST_F(MeshTest, AnOpenFileHandedOverLoadsAsAFreshOpenWould) {
  struct Case {
    const char* path;    // where the file lies
    const char* folder;  // the folder asked for
    bool inCommon;       // the reader is opened in the common folder
  };
  Write("units/a/shared.msh", datakit::MakeMeshFile(Triangles()));
  Write("units/common/shared.msh", datakit::MakeMeshFile(Triangles()));
  logs_.dir().Write("units/b/.keep", "");
  for (const Case& c : {Case{"units/a/shared.msh", "units\\a", false}, Case{"units/common/shared.msh", "units\\b", true}}) {
    SCOPED_TRACE(c.path);
    // Empties the cache, so the next call really reads the file instead of returning the mesh of
    // the round before.
    ConstMesh::release(ConstMesh::kMission);
    ConstMesh* fresh = ConstMesh::get_mission(c.folder, "shared.msh");
    ASSERT_NE(fresh, nullptr);
    // Folder and vertex count are copied out because the release below destroys the mesh that
    // fresh points to.
    const std::string folder = fresh->folder();
    const size_t vertices = static_cast<size_t>(fresh->vertex_count());
    ConstMesh::release(ConstMesh::kMission);

    const std::string common = std::string(c.folder) + "\\..\\common";
    // The caller opens the file where it really lies; the flag passed to get_or_load must agree
    // with that, while the folder argument remains the one first asked for.
    ChunkFileReader reader(c.inCommon ? common.c_str() : c.folder, "shared.msh");
    ASSERT_TRUE(reader.is_open());
    ConstMesh* handed = ConstMesh::get_or_load(reader, c.inCommon, c.folder, "shared.msh", ConstMesh::kMission);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->folder(), folder);
    EXPECT_EQ(folder, c.inCommon ? common : std::string(c.folder));
    EXPECT_EQ(static_cast<size_t>(handed->vertex_count()), vertices);
    // A count of 1 shows that the handed-over load was stored once, under one name.
    EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 1);
    // Cached under the folder it was read from.
    EXPECT_EQ(ConstMesh::get_mission(folder.c_str(), "shared.msh"), handed);
  }
  // Both ways log the folder's miss alike: once for the fresh load and once for the handed file.
  const std::string log = Log();
  const std::string miss = "ConstMesh::ConstMesh: file not found units\\b\\shared.msh\n";
  // Searching again from first + 1 finds the next occurrence, so the three searches together prove
  // that the line occurs exactly twice.
  const size_t first = log.find(miss);
  ASSERT_NE(first, std::string::npos) << log;
  const size_t second = log.find(miss, first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find(miss, second + 1), std::string::npos) << log;
  // In the round for units\a the file lies in the folder itself, so neither way of loading may
  // report a miss there.
  EXPECT_EQ(log.find("file not found units\\a"), std::string::npos) << log;
}

TEST_F(MeshTest, MaterialTexturesAreRequestedByFolderAndGroup) {
  // Must be set before the first load, because the requests are made while a mesh is being loaded.
  SetMeshTextureSource(&g_recordingTextures);
  MeshFileSpec spec = Triangles();
  spec.materialForm = MaterialForm::kCurrent;
  spec.material = datakit::SimpleMaterial("wall");
  std::strcpy(spec.material.texture_name[kMeshDetailTexture], "grain");
  std::strcpy(spec.material.texture_name[kMeshEnvmapTexture], "sky");
  Write("units/a/full.msh", datakit::MakeMeshFile(spec));
  // A zero first byte makes the name empty, which is how a material says that a slot is unused.
  spec.material.texture_name[kMeshDetailTexture][0] = 0;
  spec.material.texture_name[kMeshEnvmapTexture][0] = 0;
  Write("units/a/plain.msh", datakit::MakeMeshFile(spec));
  spec.materialForm = MaterialForm::kOld;
  Write("units/a/old.msh", datakit::MakeMeshFile(spec));

  // Detail and environment maps come from these two shared folders, while the base texture is
  // looked up in the folder of the mesh.
  ConstMesh::set_detail_dir("tex\\detail");
  ConstMesh::set_envmap_dir("tex\\env");
  const ConstMesh* mission = ConstMesh::get_mission("units\\a", "full.msh");
  ASSERT_NE(mission, nullptr);
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].folder + "|" + Calls()[0].name, "units\\a|wall");
  EXPECT_EQ(Calls()[1].folder + "|" + Calls()[1].name, "tex\\detail|grain");
  EXPECT_EQ(Calls()[2].folder + "|" + Calls()[2].name, "tex\\env|sky");
  for (const TextureCall& c : Calls()) EXPECT_EQ(c.group, 1u);
  // The handles follow from the order of the requests: base, detail, environment map give 100, 101
  // and 102. This works because the list was empty before the load.
  EXPECT_EQ(mission->material().texture[kMeshBaseTexture], 100);
  EXPECT_EQ(mission->material().texture[kMeshDetailTexture], 101);
  EXPECT_EQ(mission->material().texture[kMeshEnvmapTexture], 102);

  Calls().clear();
  ConstMesh::set_bump_detail(true);
  // The permanent cache does not know the mission mesh, so the file is loaded anew and makes its
  // three requests again, this time with bump detail switched on.
  const ConstMesh* permanent = ConstMesh::get_permanent("units\\a", "full.msh");
  ASSERT_NE(permanent, nullptr);
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[1].kind, "bump");
  // With bump detail on, the detail slot goes to GetBumpmap with "_embm" added to its name, from
  // the same folder as before. Base and environment map are not affected by the name change.
  EXPECT_EQ(Calls()[1].folder + "|" + Calls()[1].name, "tex\\detail|grain_embm");
  EXPECT_EQ(Calls()[1].mode, 0);
  EXPECT_EQ(Calls()[1].scale, 1.0f);
  for (const TextureCall& c : Calls()) EXPECT_EQ(c.group, 0x80000000u);

  // No detail name: no detail texture even with bump maps on; the old form has only a base.
  for (const char* name : {"plain.msh", "old.msh"}) {
    Calls().clear();
    const ConstMesh* mesh = ConstMesh::get_mission("units\\a", name);
    ASSERT_NE(mesh, nullptr);
    // One request means that the empty names were skipped before the suffix was added; otherwise a
    // texture called just "_embm" would be asked for.
    ASSERT_EQ(Calls().size(), 1u) << name;
    EXPECT_EQ(Calls()[0].name, "wall");
    EXPECT_EQ(mesh->material().texture[kMeshDetailTexture], -1);
  }
}

}  // namespace
}  // namespace kvz
