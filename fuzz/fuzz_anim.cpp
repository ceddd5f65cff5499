// Fuzz target of the node-hierarchy loader: arbitrary bytes as an ".ani" file image whose node
// files (a mesh, an empty node, an emitter, an unknown type, a mesh without faces, and two in
// the "common" folder) lie in a temporary game folder. Whatever loads must be a forest that
// every recursive walk can finish, with key indices inside the key array.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "render/chunk_file.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/particle_params.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

// The game folder with the node files, made once. The working folder stays as it is: the fuzzer
// reads and writes its corpus relative to it.
void PrepareFolder() {
  if (!Folder().empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "kvz-fuzz-anim-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  std::atexit(RemoveFolder);
  namespace dk = kvz::datakit;
  const dk::MeshFileSpec box = dk::BoxMesh({-1, 0, -1}, {1, 2, 1}, dk::SimpleMaterial("t"));
  kvz::ParticleParams smoke;
  smoke.header.frame_count = 2;
  kvz::ParticleKey key;
  smoke.keys = {key, key};
  smoke.tracks = {{1, 0, 2, 0, 0}};
  const dk::GameFiles files = {
      {"m\\a.msh", dk::MakeMeshFile(box)},
      {"m\\b.msh", dk::MakeNodeFile(kvz::kNodeEmpty)},
      {"m\\c.msh", dk::MakeParticleNodeFile(smoke)},
      {"m\\d.msh", dk::MakeNodeFile(300)},
      {"m\\e.msh", dk::MakeNodeFile(kvz::kNodeMesh)},
      {"common\\f.msh", dk::MakeMeshFile(box)},
      {"common\\g.msh", dk::MakeNodeFile(kvz::kNodeEmpty)},
  };
  if (!dk::WriteGameFiles(Folder(), files)) std::abort();
}

void CheckForest(const kvz::ConstAnim& anim) {
  const int n = anim.node_count();
  std::vector<uint8_t> hasParent(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < anim.child_count(i); ++j) {
      const int c = anim.child(i, j);
      if (c < 0 || c >= n || hasParent[static_cast<size_t>(c)] || anim.parent(c) != i) std::abort();
      hasParent[static_cast<size_t>(c)] = 1;
    }
  }
  // Every node below a node without a parent, at most kMaxNodeDepth deep, reached once.
  std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
  std::vector<std::pair<int, int>> stack;
  for (int i = 0; i < n; ++i) {
    if (hasParent[static_cast<size_t>(i)]) continue;
    stack.push_back({i, 1});
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (depth > kvz::kMaxNodeDepth || seen[static_cast<size_t>(node)]) std::abort();
      seen[static_cast<size_t>(node)] = 1;
      for (int j = 0; j < anim.child_count(node); ++j) stack.push_back({anim.child(node, j), depth + 1});
    }
  }
  for (uint8_t s : seen) {
    if (!s) std::abort();  // a node in a cycle that no walk reaches
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareFolder();
  {
    kvz::ChunkFileReader reader(data, size);
    const int kind = size % 2 ? kvz::ConstAnim::kPermanent : kvz::ConstAnim::kMission;
    const std::string folder = Folder() + "/m";
    const kvz::ConstAnim anim(reader, folder.c_str(), "fuzz.ani", kind);
    if (!anim.is_loaded()) {
      if (anim.node_count() != 0 || anim.node_type(0) != 0 || anim.node_mesh(0) || anim.node_particles(0)) std::abort();
    } else {
      if (anim.root_node() < 0 || anim.root_node() >= anim.node_count() || anim.parent(anim.root_node()) != -1) std::abort();
      CheckForest(anim);
      kvz::NodeMatrixOverrides overrides(anim);
      kvz::Matrix4 turn;
      kvz::Matrix4::SetIdentity(turn);
      turn.m[3][1] = 1;
      overrides.set(anim.root_node(), turn);
      const kvz::Quaternion q(0, 0.7071068f, 0, 0.7071068f);
      float sum = 0;
      const int nodes = anim.node_count() < 2000 ? anim.node_count() : 2000;
      const int frames = anim.frame_count() < 3 ? anim.frame_count() : 3;
      for (int i = 0; i < nodes; ++i) {
        sum += anim.rest_axis(i, 2).x + static_cast<float>(anim.is_node_mirrored(i));
        for (int f = 0; f < frames; ++f) {
          const int k = anim.frame_matrix_index(i, f);
          if (k < -1 || k >= anim.key_matrix_count()) std::abort();
          if (const kvz::Matrix4* m = anim.node_matrix(i, f)) sum += m->m[3][0];
          kvz::Vector3 p;
          anim.node_position(p, q, i, f, &overrides);
          sum += p.y;
        }
        if (const kvz::ConstMesh* mesh = anim.node_mesh(i)) {
          if (anim.node_type(i) != kvz::kNodeMesh || !mesh->is_loaded()) std::abort();
        }
        if (const kvz::ParticleParams* p = anim.node_particles(i)) {
          for (const kvz::ParticleTrack& t : p->tracks) {
            if (t.key_count == 0 || size_t{t.first_key} + t.key_count > p->keys.size()) std::abort();
          }
        }
        if (anim.find_node(anim.node_name(i)) > i) std::abort();
      }
      volatile float sink = sum;
      (void)sink;
    }
  }
  kvz::ConstMesh::release(kvz::ConstMesh::kMission);
  kvz::ConstMesh::release(kvz::ConstMesh::kPermanent);
  return 0;
}
