// Node hierarchies: node positions with orientations and overrides, hidden nodes, names, mirror
// bits and rest axes, node files of every kind and where they are found, the caches, damaged
// hierarchies cut into walkable trees, refused files, and the datakit's sample models.
#include "render/const_anim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/chunk_writer.h"
#include "datakit/model_writer.h"
#include "support/log_capture.h"
#include "render/const_mesh.h"
#include "render/particle_params.h"

namespace kvz {
namespace {

using datakit::AnimFileSpec;
using datakit::ModelBuilder;
using datakit::RotationMatrix;
using datakit::TranslationMatrix;

constexpr float kHalfPi = 1.5707964f;

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

Quaternion AxisAngle(const Vector3& axis, float angle) {
  Quaternion q;
  q.FromAxisAngle(axis, angle);
  return q;
}

Vector3 Position(const ConstAnim& anim, const char* node, int frame = 0, const Quaternion& q = {},
                 const NodeMatrixOverrides* overrides = nullptr) {
  Vector3 out(99, 99, 99);
  anim.node_position(out, q, anim.find_node(node), frame, overrides);
  return out;
}

// Checks that every child index is a node and that a depth-first walk from any node, visiting a
// node under each parent, never meets a node already on its path, goes no deeper than the matrix
// stack and visits at most kMaxNodeVisits nodes. Answers the visits of the walk from the root.
int ExpectWalkable(const ConstAnim& anim) {
  int fromRoot = 0;
  for (int start = 0; start < anim.node_count(); ++start) {
    std::vector<uint8_t> onPath(static_cast<size_t>(anim.node_count()), 0);
    int visits = 0;
    bool ok = true;
    std::function<void(int, int)> walk = [&](int node, int depth) {
      if (!ok) return;
      if (depth > kMaxNodeDepth || onPath[static_cast<size_t>(node)] || ++visits > kMaxNodeVisits) {
        ok = false;
        return;
      }
      onPath[static_cast<size_t>(node)] = 1;
      for (int j = 0; j < anim.child_count(node); ++j) {
        const int c = anim.child(node, j);
        if (c < 0 || c >= anim.node_count()) {
          ok = false;
          return;
        }
        walk(c, depth + 1);
      }
      onPath[static_cast<size_t>(node)] = 0;
    };
    walk(start, 1);
    EXPECT_TRUE(ok) << "the walk from node " << start << " runs away";
    if (start == anim.root_node()) fromRoot = visits;
  }
  return fromRoot;
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ConstAnim::release(ConstAnim::kMission);
    ConstAnim::release(ConstAnim::kPermanent);
    ConstMesh::release(ConstMesh::kMission);
    ConstMesh::release(ConstMesh::kPermanent);
    FileSystem().UnmountAll();
  }
  void Write(const datakit::GameFiles& files) { ASSERT_TRUE(datakit::WriteGameFiles(logs_.dir().path(), files)); }
  void Write(const std::string& path, const std::string& bytes) { logs_.dir().Write(path, bytes); }
  // An animation file with an empty node file for every node name.
  void WriteWithEmptyNodes(const std::string& folder, const std::string& name, const AnimFileSpec& spec) {
    Write(folder + "/" + name, datakit::MakeAnimFile(spec));
    for (const datakit::AnimNodeSpec& n : spec.nodes) Write(folder + "/" + n.name + ".msh", datakit::MakeNodeFile(kNodeEmpty));
  }
  std::string Log() { return logs_.Read("log.log"); }

  test::LogCapture logs_;
};

TEST_F(AnimTest, NodePositionsFollowKeysOrientationAndOverrides) {
  ModelBuilder b(1);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(1, 0, 0));
  b.AddEmpty("child", root, TranslationMatrix(0, 2, 0));
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);
  ASSERT_TRUE(anim->is_loaded());
  EXPECT_EQ(anim->node_count(), 2);
  EXPECT_EQ(anim->root_node(), 0);
  EXPECT_EQ(anim->frame_count(), 1);

  ExpectNear(Position(*anim, "child"), 1, 2, 0);
  // A quarter turn about y takes the x axis to z: (1, 2, 0) becomes (0, 2, 1).
  const Quaternion quarter = AxisAngle({0, 1, 0}, kHalfPi);
  ExpectNear(Position(*anim, "child", 0, quarter), 0, 2, 1);
  ExpectNear(Position(*anim, "root", 0, quarter), 0, 0, 1);

  // The root's override acts in the root's own space, before its key: it turns the child
  // about the root's origin and leaves the root where it is.
  NodeMatrixOverrides overrides(anim);
  EXPECT_EQ(overrides.node_count(), 2);
  EXPECT_EQ(overrides.get(0), nullptr);
  EXPECT_EQ(overrides.set(2, Matrix4()), -1);
  EXPECT_EQ(overrides.set(-1, Matrix4()), -1);
  EXPECT_FALSE(overrides.any());
  // Marked twice, the node still counts once: one clear unmarks it.
  EXPECT_EQ(overrides.set(1, Matrix4()), 0);
  EXPECT_EQ(overrides.set(1, Matrix4()), 0);
  EXPECT_TRUE(overrides.any());
  overrides.clear_all();
  EXPECT_FALSE(overrides.any());
  EXPECT_EQ(overrides.set(0, RotationMatrix({0, 0, 1}, kHalfPi)), 0);
  ASSERT_NE(overrides.get(0), nullptr);
  EXPECT_TRUE(overrides.any());
  // (0, 2, 0) turned a quarter about z is (2, 0, 0), then moved by the root's (1, 0, 0).
  ExpectNear(Position(*anim, "child", 0, {}, &overrides), 3, 0, 0);
  ExpectNear(Position(*anim, "root", 0, {}, &overrides), 1, 0, 0);
  overrides.clear_all();
  EXPECT_EQ(overrides.get(0), nullptr);
  EXPECT_FALSE(overrides.any());
  ExpectNear(Position(*anim, "child", 0, {}, &overrides), 1, 2, 0);

  NodeMatrixOverrides none(nullptr);
  EXPECT_EQ(none.node_count(), 0);
  EXPECT_EQ(none.set(0, Matrix4()), -1);
}

TEST_F(AnimTest, HiddenNodesHideTheirSubtree) {
  ModelBuilder b(3);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 1, 0));
  const int arm = b.AddEmpty("arm", root, TranslationMatrix(2, 0, 0));
  b.AddEmpty("hand", arm, TranslationMatrix(0, 0, 3));
  b.SetKey(arm, 2, TranslationMatrix(5, 0, 0));
  b.HideInFrame(arm, 1);
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);
  ExpectNear(Position(*anim, "hand", 0), 2, 1, 3);
  ExpectNear(Position(*anim, "hand", 1), 0, 0, 0);
  ExpectNear(Position(*anim, "arm", 1), 0, 0, 0);
  ExpectNear(Position(*anim, "root", 1), 0, 1, 0);
  ExpectNear(Position(*anim, "hand", 2), 5, 1, 3);
  EXPECT_EQ(anim->frame_matrix_index(arm, 1), -1);
  EXPECT_EQ(anim->node_matrix(arm, 1), nullptr);
  ASSERT_NE(anim->node_matrix(arm, 2), nullptr);
  EXPECT_EQ(anim->node_matrix(arm, 2)->m[3][0], 5.0f);
  EXPECT_EQ(anim->node_matrix(arm, 2)->m[3][3], 1.0f);
  EXPECT_EQ(anim->node_matrix(arm, 2)->m[0][3], 0.0f);
  // Frames and nodes outside the model.
  EXPECT_EQ(anim->frame_matrix_index(arm, 3), -1);
  EXPECT_EQ(anim->frame_matrix_index(arm, -1), -1);
  EXPECT_EQ(anim->frame_matrix_index(7, 0), -1);
  EXPECT_EQ(anim->node_matrix(-1, 0), nullptr);
  Vector3 out(9, 9, 9);
  anim->node_position(out, {}, 3, 0, nullptr);
  ExpectNear(out, 0, 0, 0);
}

TEST_F(AnimTest, NamesTypesAndObjects) {
  ModelBuilder b(1);
  const int root = b.AddMesh("Hull", -1, datakit::BoxMesh({-1, 0, -1}, {1, 1, 1}, datakit::SimpleMaterial("t")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmpty("Tower", root, TranslationMatrix(0, 1, 0));
  ParticleParams smoke;
  smoke.header.rate = 12;
  smoke.header.frame_count = 3;
  std::strcpy(smoke.header.subfolder, "smoke");
  ParticleKey k;
  k.time = 0.5f;
  k.value_bits = 0x3F800000;
  smoke.keys = {k, k};
  // The third track names a key past the set and is dropped.
  smoke.tracks = {{1, 0, 2, 0, 0}, {4, 1, 1, 1, 0}, {5, 1, 2, 1, 0}};
  b.AddEmitter("smoke", root, smoke, TranslationMatrix(0, 2, 0));
  b.AddOfType("odd", root, 300, TranslationMatrix(0, 3, 0));
  // A second node of the same name, as the game's file names go: one node file for both.
  b.AddEmpty("tower", root, TranslationMatrix(0, 4, 0));
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);

  EXPECT_EQ(anim->find_node("TOWER"), 1);  // the first of the two
  EXPECT_EQ(anim->find_node("hull"), 0);
  EXPECT_EQ(anim->find_node("nothing"), -1);
  EXPECT_EQ(anim->find_node(nullptr), -1);
  EXPECT_STREQ(anim->node_name(4), "tower");
  EXPECT_STREQ(anim->node_name(5), "");
  EXPECT_STREQ(anim->node_name(-1), "");

  EXPECT_EQ(anim->node_type(0), kNodeMesh);
  EXPECT_EQ(anim->node_type(1), kNodeEmpty);
  EXPECT_EQ(anim->node_type(2), kNodeEmitter);
  EXPECT_EQ(anim->node_type(3), 300u);
  EXPECT_EQ(anim->node_type(4), kNodeEmpty);
  EXPECT_EQ(anim->node_type(5), 0u);
  ASSERT_NE(anim->node_mesh(0), nullptr);
  EXPECT_EQ(anim->node_mesh(0), ConstMesh::get_mission("units\\a", "Hull.msh"));
  EXPECT_EQ(anim->node_object(0), anim->node_mesh(0));
  EXPECT_EQ(anim->node_mesh(0)->face_count(), 12);
  EXPECT_EQ(anim->node_mesh(1), nullptr);
  EXPECT_EQ(anim->node_object(1), nullptr);
  EXPECT_EQ(anim->node_particles(0), nullptr);
  const ParticleParams* p = anim->node_particles(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(anim->node_object(2), p);
  EXPECT_EQ(p->header.rate, 12.0f);
  EXPECT_EQ(p->header.frame_count, 3);
  EXPECT_STREQ(p->header.subfolder, "smoke");
  ASSERT_EQ(p->tracks.size(), 2u);
  EXPECT_EQ(p->tracks[1].kind, 4u);
  EXPECT_EQ(p->tracks[1].first_key, 1);
  ASSERT_EQ(p->keys.size(), 2u);
  EXPECT_EQ(p->keys[1].time, 0.5f);
  EXPECT_EQ(p->keys[1].value(), 1.0f);
  EXPECT_EQ(anim->node_object(3), nullptr);
  EXPECT_EQ(anim->child_count(0), 4);
  EXPECT_EQ(anim->child(0, 3), 4);
  EXPECT_EQ(anim->child(0, 4), -1);
  EXPECT_EQ(anim->child_count(9), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("ConstAnim::ConstAnim: unknown node units\\a\\odd.msh\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ParticleParams: 1 tracks with keys outside the set dropped in units\\a\\smoke.msh\n"),
            std::string::npos)
      << log;
}

TEST_F(AnimTest, MirrorBitsAndRestAxes) {
  ModelBuilder b(2);
  const int root = b.AddEmpty("root", -1, RotationMatrix({0, 1, 0}, kHalfPi, {0, 5, 0}));
  const int turret = b.AddEmpty("turret", root, RotationMatrix({1, 0, 0}, kHalfPi, {1, 0, 0}));
  const int mirror = b.AddEmpty("mirror", root, datakit::ScaleMatrix(-1, 1, 1));
  b.AddEmpty("again", mirror, datakit::ScaleMatrix(1, 1, -1));
  const int hidden = b.AddEmpty("hidden", root, TranslationMatrix(0, 0, 0));
  b.AddEmpty("below", hidden, TranslationMatrix(0, 0, 0));
  b.HideInFrame(hidden, 0);
  b.SetKey(turret, 1, datakit::ScaleMatrix(-1, 1, 1));  // only frame 0 decides
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);

  EXPECT_FALSE(anim->is_node_mirrored(root));
  EXPECT_FALSE(anim->is_node_mirrored(turret));
  EXPECT_TRUE(anim->is_node_mirrored(mirror));
  EXPECT_TRUE(anim->is_node_mirrored(mirror + 1));  // its own key is mirrored too
  EXPECT_FALSE(anim->is_node_mirrored(hidden));
  EXPECT_FALSE(anim->is_node_mirrored(-1));

  // Root: a quarter turn about y, rows (0, 0, 1), (0, 1, 0), (-1, 0, 0); its columns are the
  // rest axes.
  ExpectNear(anim->rest_axis(root, 0), 0, 0, -1);
  ExpectNear(anim->rest_axis(root, 1), 0, 1, 0);
  ExpectNear(anim->rest_axis(root, 2), 1, 0, 0);
  // Turret: its quarter turn about x, (1, 0, 0), (0, 0, -1), (0, 1, 0), times the root's gives
  // rows (0, 0, 1), (1, 0, 0), (0, 1, 0).
  ExpectNear(anim->rest_axis(turret, 0), 0, 1, 0);
  ExpectNear(anim->rest_axis(turret, 1), 0, 0, 1);
  ExpectNear(anim->rest_axis(turret, 2), 1, 0, 0);
  // A node without a frame-0 key is skipped with its subtree.
  for (int node : {hidden, hidden + 1}) {
    for (int axis = 0; axis < 3; ++axis) ExpectNear(anim->rest_axis(node, axis), 0, 0, 0);
  }
  ExpectNear(anim->rest_axis(root, 3), 0, 0, 0);
  ExpectNear(anim->rest_axis(99, 0), 0, 0, 0);
}

TEST_F(AnimTest, NodeFilesAreFoundInTheCommonFolder) {
  ModelBuilder b(1);
  const int root = b.AddMesh("shared_hull", -1, datakit::BoxMesh({-1, 0, -1}, {1, 1, 1}, datakit::SimpleMaterial("t")),
                             TranslationMatrix(0, 0, 0));
  const int point = b.AddEmpty("_exit", root, TranslationMatrix(0, 0, 4));
  b.SetNodeFolder(root, "units\\common");
  b.SetNodeFolder(point, "units\\common");
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->node_mesh(0), nullptr);
  // The mesh is asked for under the model's folder and found by the mesh cache's own retry.
  EXPECT_EQ(anim->node_mesh(0)->folder(), "units\\a\\..\\common");
  EXPECT_EQ(anim->node_type(1), kNodeEmpty);
}

TEST_F(AnimTest, CachesAndMeshKinds) {
  ModelBuilder b(1);
  b.AddMesh("hull", -1, datakit::BoxMesh({-1, 0, -1}, {1, 1, 1}, datakit::SimpleMaterial("t")), TranslationMatrix(0, 0, 0));
  Write(b.Files("units\\a", "m.ani"));
  ConstAnim* permanent = ConstAnim::get_permanent("units\\a", "m.ani");
  ASSERT_NE(permanent, nullptr);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kPermanent), 1);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 0);
  EXPECT_EQ(ConstAnim::find_permanent("UNITS\\A", "M.ANI"), permanent);
  EXPECT_EQ(ConstAnim::find_permanent("units\\a\\m.ani", nullptr), permanent);
  EXPECT_EQ(ConstAnim::get_permanent("Units\\a\\M.ani", ""), permanent);

  // A mission model loads its own mission copies of meshes the permanent cache already holds.
  ConstAnim* mission = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(mission, nullptr);
  EXPECT_NE(mission, permanent);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 1);
  EXPECT_NE(mission->node_mesh(0), permanent->node_mesh(0));
  EXPECT_EQ(mission->node_mesh(0)->kind(), ConstMesh::kMission);
  EXPECT_EQ(ConstAnim::get_mission("units\\A", "m.ANI"), mission);

  EXPECT_EQ(ConstAnim::get_mission("units\\a", "missing.ani"), nullptr);
  EXPECT_EQ(ConstAnim::cached_count(ConstAnim::kMission), 1);
  EXPECT_EQ(ConstAnim::release_mission(), 1);
  EXPECT_EQ(ConstAnim::release_permanent(), 1);
  EXPECT_EQ(ConstMesh::cached_count(ConstMesh::kMission), 1);  // meshes go with their own caches
  const std::string log = Log();
  EXPECT_NE(log.find("ConstAnim::release(0): 1 animations\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ConstAnim::release(1): 1 animations\n"), std::string::npos) << log;
}

TEST_F(AnimTest, SplitsAPathGivenWithoutName) {
  ModelBuilder b(1);
  b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  Write(b.Files("data\\layout\\menu", "menu.ani"));
  Write(b.Files("", "top.ani"));
  const ConstAnim split("data\\layout\\menu\\menu.ani", nullptr, ConstAnim::kPermanent);
  EXPECT_TRUE(split.is_loaded());
  EXPECT_EQ(split.folder(), "data\\layout\\menu");
  EXPECT_EQ(split.name(), "menu.ani");
  const ConstAnim bare("top.ani", "", ConstAnim::kPermanent);
  EXPECT_TRUE(bare.is_loaded());
  EXPECT_EQ(bare.folder(), "");
  EXPECT_EQ(bare.name(), "top.ani");
}

// An animation file of `nodes` empty nodes "n0", "n1", ... with the links (parent, child), one
// frame, every node's key a step of 1 up, written with its node files and loaded.
ConstAnim* LoadLinked(test::LogCapture& logs, int nodes, const std::vector<std::pair<uint32_t, uint32_t>>& links) {
  AnimFileSpec spec;
  for (int i = 0; i < nodes; ++i) {
    datakit::AnimNodeSpec n;
    n.name = "n" + std::to_string(i);
    n.frames = {0};
    spec.nodes.push_back(n);
  }
  for (const auto& [parent, child] : links) spec.nodes[parent].children.push_back(child);
  spec.keys = {TranslationMatrix(0, 1, 0)};
  logs.dir().Write("units/a/m.ani", datakit::MakeAnimFile(spec));
  for (const datakit::AnimNodeSpec& n : spec.nodes) logs.dir().Write("units/a/" + n.name + ".msh", datakit::MakeNodeFile(kNodeEmpty));
  return ConstAnim::get_mission("units\\a", "m.ani");
}

TEST_F(AnimTest, BadChildrenCyclesAndDeepChainsAreCut) {
  struct Case {
    const char* name;
    int nodes;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // parent, child
    const char* log;                                   // null: no line about the hierarchy
    std::vector<int> unreached;                        // nodes whose position is (0, 0, 0)
    std::vector<int> childCounts;                      // after the cuts
  };
  std::vector<std::pair<uint32_t, uint32_t>> chain;
  for (uint32_t i = 0; i + 1 < 70; ++i) chain.push_back({i, i + 1});
  std::vector<int> chainCounts(70, 1);
  chainCounts[63] = 0;
  chainCounts[69] = 0;
  const Case cases[] = {
      {"child index equal to the node count", 3, {{0, 1}, {0, 3}, {1, 2}, {2, 77}},
       "ConstAnim::ConstAnim(units\\a, m.ani): invalid hierarchy\n", {}, {1, 1, 0}},
      {"cycle back to the root", 3, {{0, 1}, {1, 2}, {2, 0}},
       "ConstAnim::ConstAnim(units\\a, m.ani): 1 links of the hierarchy cut (cycle, deeper than 64 or more than "
       "65536 node visits)\n",
       {}, {1, 1, 0}},
      {"node its own child", 2, {{0, 1}, {1, 1}}, "1 links of the hierarchy cut", {}, {1, 0}},
      {"cycle through a shared node", 4, {{0, 1}, {0, 2}, {2, 1}, {1, 3}, {3, 2}}, "1 links of the hierarchy cut", {},
       {2, 1, 0, 1}},
      {"second parent", 4, {{0, 1}, {0, 2}, {2, 1}, {1, 3}, {2, 3}}, nullptr, {}, {2, 1, 2, 0}},
      {"cycle away from the root", 4, {{0, 1}, {2, 3}, {3, 2}}, "1 links of the hierarchy cut", {2, 3}, {1, 0, 1, 0}},
      {"chain of 70", 70, chain, "1 links of the hierarchy cut", {64, 65, 66, 67, 68, 69}, chainCounts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    test::LogCapture logs;
    ConstAnim* anim = LoadLinked(logs, c.nodes, c.links);
    ASSERT_NE(anim, nullptr);
    ExpectWalkable(*anim);
    for (int i = 0; i < anim->node_count(); ++i) {
      EXPECT_EQ(anim->child_count(i), c.childCounts[static_cast<size_t>(i)]) << "node " << i;
      Vector3 p;
      anim->node_position(p, {}, i, 0, nullptr);
      const bool unreached = std::find(c.unreached.begin(), c.unreached.end(), i) != c.unreached.end();
      if (unreached) {
        ExpectNear(p, 0, 0, 0);
      } else {
        EXPECT_GT(p.y, 0.0f) << "node " << i;
      }
    }
    const std::string log = logs.Read("log.log");
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("hierarchy"), std::string::npos) << log;
    }
    // At most one line of each kind per model.
    for (const char* once : {"invalid hierarchy", "links of the hierarchy cut"}) {
      const size_t first = log.find(once);
      EXPECT_TRUE(first == std::string::npos || log.find(once, first + 1) == std::string::npos) << log;
    }
  }
}

TEST_F(AnimTest, ASharedChildStaysUnderEveryParent) {
  // root 0 -> left 1 at (1, 0, 0) and right 2 at (0, 0, 5); both name the wheel 3 at (0, 1, 0),
  // with its hub 4 at (0, 0, 1) below it. In frame 1 the right node has no key.
  ModelBuilder b(2);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  const int left = b.AddEmpty("left", root, TranslationMatrix(1, 0, 0));
  const int right = b.AddEmpty("right", root, RotationMatrix({0, 1, 0}, kHalfPi, {0, 0, 5}));
  const int wheel = b.AddEmpty("wheel", left, TranslationMatrix(0, 1, 0));
  const int hub = b.AddEmpty("hub", wheel, TranslationMatrix(0, 0, 1));
  b.HideInFrame(right, 1);
  AnimFileSpec spec = b.Anim();
  spec.nodes[static_cast<size_t>(right)].children.push_back(static_cast<uint32_t>(wheel));
  Write(b.Files("units\\a", "m.ani"));
  Write({{"units\\a\\m.ani", datakit::MakeAnimFile(spec)}});
  ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
  ASSERT_NE(anim, nullptr);

  EXPECT_EQ(anim->child_count(left), 1);
  EXPECT_EQ(anim->child_count(right), 1);
  EXPECT_EQ(anim->child(right, 0), wheel);
  EXPECT_EQ(ExpectWalkable(*anim), 7);  // root, left, wheel, hub, right, wheel, hub
  EXPECT_EQ(Log().find("hierarchy"), std::string::npos);
  // The last visit is the one under the right node, turned a quarter about y there, which takes
  // z to -x: the hub's (0, 1, 1) below it becomes (-1, 1, 0).
  ExpectNear(Position(*anim, "wheel"), 0, 1, 5);
  ExpectNear(Position(*anim, "hub"), -1, 1, 5);
  ExpectNear(anim->rest_axis(hub, 0), 0, 0, -1);
  // Without the right node in frame 1, the visit under the left one is the last.
  ExpectNear(Position(*anim, "wheel", 1), 1, 1, 0);
  ExpectNear(Position(*anim, "hub", 1), 1, 1, 1);
  // Overrides act on the shared node on every path.
  NodeMatrixOverrides overrides(*anim);
  overrides.set(wheel, TranslationMatrix(0, 2, 0));
  ExpectNear(Position(*anim, "hub", 1, {}, &overrides), 1, 3, 1);
  ExpectNear(Position(*anim, "hub", 0, {}, &overrides), -1, 3, 5);
  // A node below the shared one only through it is positioned the same way; one on a single
  // path still by its own.
  ExpectNear(Position(*anim, "left"), 1, 0, 0);
}

TEST_F(AnimTest, ALatticeOfSharedChildrenIsCutToABoundedWalk) {
  // Forty levels of two nodes, each naming both nodes of the next level: 2^41 visits uncut.
  std::vector<std::pair<uint32_t, uint32_t>> links{{0, 1}, {0, 2}};
  for (uint32_t level = 0; level + 1 < 40; ++level) {
    for (uint32_t a = 0; a < 2; ++a) {
      for (uint32_t b = 0; b < 2; ++b) links.push_back({1 + 2 * level + a, 1 + 2 * (level + 1) + b});
    }
  }
  ConstAnim* anim = LoadLinked(logs_, 81, links);
  ASSERT_NE(anim, nullptr);
  const int visits = ExpectWalkable(*anim);
  EXPECT_GT(visits, 1000);
  EXPECT_LE(visits, kMaxNodeVisits);
  const std::string log = Log();
  EXPECT_NE(log.find("links of the hierarchy cut (cycle, deeper than 64 or more than 65536 node visits)"),
            std::string::npos)
      << log;
  // The walk still goes all the way down: the first node of the last level, 41 steps of 1 up.
  Vector3 p;
  anim->node_position(p, {}, 79, 0, nullptr);
  ExpectNear(p, 0, 41, 0);
}

TEST_F(AnimTest, NodeFileFailuresFailTheModel) {
  struct Case {
    const char* name;
    std::function<void(test::LogCapture&)> files;
    const char* log;
  };
  ModelBuilder b(1);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  b.AddEmpty("gun", root, TranslationMatrix(0, 1, 0));
  const std::string ani = datakit::MakeAnimFile(b.Anim());
  const Case cases[] = {
      {"missing node file",
       [&](test::LogCapture& l) {
         l.dir().Write("units/a/m.ani", ani);
         l.dir().Write("units/a/root.msh", datakit::MakeNodeFile(kNodeEmpty));
       },
       "ConstAnim::ConstAnim: file units\\a\\..\\common\\gun.msh not found\n"},
      {"mesh node without faces",
       [&](test::LogCapture& l) {
         l.dir().Write("units/a/m.ani", ani);
         l.dir().Write("units/a/root.msh", datakit::MakeNodeFile(kNodeEmpty));
         l.dir().Write("units/a/gun.msh", datakit::MakeNodeFile(kNodeMesh));
       },
       "ConstAnim::ConstAnim: failed to load units\\a\\gun.msh\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    test::LogCapture logs;
    c.files(logs);
    EXPECT_EQ(ConstAnim::get_mission("units\\a", "m.ani"), nullptr);
    const ConstAnim direct("units\\a", "m.ani", ConstAnim::kMission);
    EXPECT_FALSE(direct.is_loaded());
    EXPECT_EQ(direct.node_count(), 0);
    EXPECT_EQ(direct.root_node(), -1);
    EXPECT_EQ(direct.node_type(0), 0u);
    EXPECT_EQ(ConstAnim::cached_count(ConstAnim::kMission), 0);
    const std::string log = logs.Read("log.log");
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// A model that fails is asked for again by each entity or effect that uses it: each ask tries
// again, but only the first one of a name logs, until the cache of its kind is released.
TEST_F(AnimTest, AModelThatFailsIsLoggedOncePerName) {
  ModelBuilder b(1);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  b.AddEmpty("gun", root, TranslationMatrix(0, 1, 0));
  const std::string line = "ConstAnim::ConstAnim: file units\\a\\..\\common\\gun.msh not found\n";
  auto count = [](const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  Reset();
  for (int round = 0; round < 2; ++round) {
    test::LogCapture logs;
    logs.dir().Write("units/a/m.ani", datakit::MakeAnimFile(b.Anim()));
    logs.dir().Write("units/a/root.msh", datakit::MakeNodeFile(kNodeEmpty));
    for (int ask = 0; ask < 4; ++ask) EXPECT_EQ(ConstAnim::get_mission("units\\a", "M.ANI"), nullptr);
    const std::string log = logs.Read("log.log");
    EXPECT_EQ(count(log, line), 1u) << "round " << round << "\n" << log;
    ConstAnim::release(ConstAnim::kMission);
  }
}

// Every drawing entity keeps a colour per vertex of each mesh node, so many nodes naming one large
// mesh must not multiply into more than the model may hold.
TEST_F(AnimTest, ModelsWhoseMeshNodesHoldTooManyVerticesAreRefused) {
  datakit::MeshFileSpec big;
  big.vertices.resize(kMaxMeshVertices);
  MeshFace face;
  face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
  big.faces = {face};
  big.groups = {0};
  const uint32_t fit = static_cast<uint32_t>(kMaxAnimMeshVertices / kMaxMeshVertices);
  struct Case {
    uint32_t nodes;
    bool loads;
  };
  for (const Case& c : {Case{fit, true}, Case{fit + 1, false}}) {
    SCOPED_TRACE(c.nodes);
    Reset();
    test::LogCapture logs;
    AnimFileSpec spec;
    spec.keys = {TranslationMatrix(0, 0, 0)};
    for (uint32_t i = 0; i < c.nodes; ++i) {
      datakit::AnimNodeSpec node;
      node.name = "big";
      node.frames = {0};
      if (i == 0) {
        for (uint32_t j = 1; j < c.nodes; ++j) node.children.push_back(j);
      }
      spec.nodes.push_back(node);
    }
    logs.dir().Write("units/a/m.ani", datakit::MakeAnimFile(spec));
    logs.dir().Write("units/a/big.msh", datakit::MakeMeshFile(big));
    const ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
    EXPECT_EQ(anim != nullptr, c.loads);
    const std::string log = logs.Read("log.log");
    const std::string refusal = "ConstAnim::ConstAnim(units\\a, m.ani): " +
                                std::to_string(size_t{c.nodes} * kMaxMeshVertices) + " mesh vertices, more than " +
                                std::to_string(kMaxAnimMeshVertices) + "\n";
    EXPECT_EQ(log.find(refusal) != std::string::npos, !c.loads) << log;
    if (anim) {
      EXPECT_EQ(anim->node_count(), static_cast<int>(c.nodes));
      EXPECT_EQ(anim->node_mesh(static_cast<int>(c.nodes) - 1), anim->node_mesh(0));
    }
  }
}

TEST_F(AnimTest, DamagedAnimationFiles) {
  ModelBuilder b(2);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  b.AddEmpty("gun", root, TranslationMatrix(0, 1, 0));
  const AnimFileSpec good = b.Anim();
  const std::string goodFile = datakit::MakeAnimFile(good);
  auto with = [&](auto change) {
    AnimFileSpec s = good;
    change(s);
    return datakit::MakeAnimFile(s);
  };
  struct Case {
    const char* name;
    std::string file;
    bool loads;
    const char* log;
  };
  const Case cases[] = {
      {"version", with([](AnimFileSpec& s) { s.version = 0x10000; }), false, ""},
      {"truncated", goodFile.substr(0, goodFile.size() - 1), false, ""},
      {"no nodes", with([](AnimFileSpec& s) { s.nodeCount = 0; }), false, "invalid header (0 nodes"},
      {"node count past the keys", with([](AnimFileSpec& s) { s.nodeCount = 65537; }), false,
       "invalid header (65537 nodes"},
      {"root past the nodes", with([](AnimFileSpec& s) { s.root = 2; }), false, "root 2)"},
      {"no header chunk", datakit::ChunkFileBuilder(257, 0x10001).Add(257, "").Build(), false,
       "ConstAnim::ConstAnim(units\\a, m.ani): no header\n"},
      {"frame entries past the keys", with([](AnimFileSpec& s) { s.nodes[1].frames = {1, 7}; }), true,
       "ConstAnim::ConstAnim(units\\a, m.ani): 1 frame-table entries out of range\n"},
      {"short and long frame tables", with([](AnimFileSpec& s) {
         s.nodes[0].frames = {0};
         s.nodes[1].frames = {1, 1, 0, 0, 0};
       }),
       true, ""},
      {"no frame tables", with([](AnimFileSpec& s) { s.nodes[1].writeFrames = false; }), true, ""},
      {"no name chunk", with([](AnimFileSpec& s) { s.nodes[1].writeName = false; }), false,
       "ConstAnim::ConstAnim: file units\\a\\..\\common\\.msh not found\n"},
      {"partial key matrix", [&] {
         // Two whole matrices and 20 bytes of a third, which gun's frame 1 names.
         std::string keys = datakit::EncodeKeyMatrix(good.keys[0]) + datakit::EncodeKeyMatrix(good.keys[1]);
         keys += std::string(20, '\0');
         return datakit::ChunkFileBuilder(257, 0x10001)
             .AddU32s(256, {2, 2, 0})
             .Add(0, std::string("root", 5))
             .Add(1 << 16, std::string("gun", 4))
             .Add(257, keys)
             .AddU32s(258, {0, 0})
             .AddU32s((1 << 16) + 258, {1, 2})
             .AddU32s(259, {1})
             .Build();
       }(),
       true, "1 frame-table entries out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    test::LogCapture logs;
    logs.dir().Write("units/a/m.ani", c.file);
    logs.dir().Write("units/a/root.msh", datakit::MakeNodeFile(kNodeEmpty));
    logs.dir().Write("units/a/gun.msh", datakit::MakeNodeFile(kNodeEmpty));
    ConstAnim* anim = ConstAnim::get_mission("units\\a", "m.ani");
    EXPECT_EQ(anim != nullptr, c.loads);
    if (anim) {
      for (int i = 0; i < anim->node_count(); ++i) {
        for (int f = -1; f <= anim->frame_count(); ++f) {
          const int k = anim->frame_matrix_index(i, f);
          EXPECT_TRUE(k == -1 || (k >= 0 && k < anim->key_matrix_count()));
        }
      }
    }
    const std::string log = logs.Read("log.log");
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

TEST_F(AnimTest, DatakitSampleModelsLoadWithTheirPoints) {
  for (const datakit::SampleModel& m :
       {datakit::BoxVehicleModel(), datakit::BuildingModel(), datakit::TreeModel()}) {
    Write(m.files);
  }
  ConstAnim* tank = ConstAnim::get_mission("data\\units\\DemoTank", "tank.ani");
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->node_count(), 6);
  ExpectNear(Position(*tank, "tower"), 0, 4, 0);
  ExpectNear(Position(*tank, "_fire01"), 0, 5.2f, 10.5f);
  ExpectNear(Position(*tank, "_fire01", 0, AxisAngle({0, 1, 0}, kHalfPi)), -10.5f, 5.2f, 0);
  ExpectNear(Position(*tank, "target"), 0, 3, 0);
  const int exhaust = tank->find_node("_exhaust");
  ASSERT_NE(tank->node_particles(exhaust), nullptr);
  EXPECT_EQ(tank->node_particles(exhaust)->tracks.size(), 4u);
  EXPECT_STREQ(tank->node_particles(exhaust)->header.texture_name, "exhaust01");
  // Turning the tower turns the barrel's muzzle with it.
  NodeMatrixOverrides turn(tank);
  turn.set(tank->find_node("tower"), RotationMatrix({0, 1, 0}, kHalfPi));
  ExpectNear(Position(*tank, "_fire01", 0, {}, &turn), -10.5f, 5.2f, 0);
  EXPECT_EQ(tank->node_mesh(tank->find_node("body"))->face_count(), 12);

  ConstAnim* depot = ConstAnim::get_mission("data\\buildings\\DemoDepot", "depot.ani");
  ASSERT_NE(depot, nullptr);
  EXPECT_EQ(depot->frame_count(), 8);
  EXPECT_TRUE(depot->is_node_mirrored(depot->find_node("wing_r")));
  EXPECT_FALSE(depot->is_node_mirrored(depot->find_node("wing_l")));
  ExpectNear(Position(*depot, "_UnitPos"), 0, 0, -24);
  ExpectNear(Position(*depot, "radar", 5), 0, 18, 0);
  EXPECT_NE(depot->frame_matrix_index(depot->find_node("radar"), 1), depot->frame_matrix_index(depot->find_node("radar"), 2));
  EXPECT_EQ(depot->frame_matrix_index(depot->find_node("base"), 1), depot->frame_matrix_index(depot->find_node("base"), 2));
  ASSERT_NE(depot->node_mesh(depot->find_node("lamp")), nullptr);
  EXPECT_EQ(depot->node_mesh(depot->find_node("lamp"))->folder(), "data\\buildings\\DemoDepot\\..\\common");
  ExpectNear(depot->rest_axis(depot->find_node("wing_r"), 0), -1, 0, 0);

  ConstAnim* tree = ConstAnim::get_mission("data\\objects\\DemoTree", "tree.ani");
  ASSERT_NE(tree, nullptr);
  const ConstMesh* crown = tree->node_mesh(tree->find_node("crown"));
  ASSERT_NE(crown, nullptr);
  EXPECT_FALSE(crown->material().is_opaque());
  EXPECT_TRUE(crown->material().two_sided());
  EXPECT_EQ(crown->face_count(), 6);
}

TEST_F(AnimTest, SampleModelsLoadFromTheArchive) {
  // As the demo folder has them: packed into the archive, the shared lamp reached through
  // "..\common" inside it.
  datakit::ArchiveWriter archive;
  for (const datakit::SampleModel& m : {datakit::BoxVehicleModel(), datakit::BuildingModel()}) {
    for (const datakit::GameFile& f : m.files) ASSERT_TRUE(archive.AddFileBest(f.path, f.bytes)) << f.path;
  }
  Write("data/system.fs", archive.Build());
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  ConstAnim* depot = ConstAnim::get_permanent("data\\buildings\\DemoDepot", "depot.ani");
  ASSERT_NE(depot, nullptr);
  ASSERT_NE(depot->node_mesh(depot->find_node("lamp")), nullptr);
  ConstAnim* tank = ConstAnim::get_permanent("data\\units\\demotank", "TANK.ANI");
  ASSERT_NE(tank, nullptr);
  ExpectNear(Position(*tank, "_fire01"), 0, 5.2f, 10.5f);
}

}  // namespace
}  // namespace kvz
