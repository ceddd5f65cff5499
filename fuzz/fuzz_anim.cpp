// Fuzz target of the node-hierarchy loader: arbitrary bytes as an ".ani" file image whose node
// files (a mesh, an empty node, an emitter, an unknown type, a mesh without faces, and two in
// the "common" folder) lie in a temporary game folder. Whatever loads must be a hierarchy that
// every recursive walk can finish in bounded time, with key indices inside the key array.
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

// Every child index a node, and the walk from a node (the first 256 nodes and the root): never a
// node twice on its path, at most kMaxNodeDepth deep, at most kMaxNodeVisits visits.
void CheckWalks(const kvz::ConstAnim& anim) {
  const int n = anim.node_count();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < anim.child_count(i); ++j) {
      if (anim.child(i, j) < 0 || anim.child(i, j) >= n) std::abort();
    }
  }
  struct Frame {
    int node;
    int next;
  };
  std::vector<uint8_t> onPath(static_cast<size_t>(n), 0);
  std::vector<Frame> stack;
  auto walk = [&](int start) {
    int visits = 1;
    onPath[static_cast<size_t>(start)] = 1;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == anim.child_count(top.node)) {
        onPath[static_cast<size_t>(top.node)] = 0;
        stack.pop_back();
        continue;
      }
      const int c = anim.child(top.node, top.next++);
      if (onPath[static_cast<size_t>(c)] || static_cast<int>(stack.size()) + 1 > kvz::kMaxNodeDepth ||
          ++visits > kvz::kMaxNodeVisits) {
        std::abort();
      }
      onPath[static_cast<size_t>(c)] = 1;
      stack.push_back({c, 0});
    }
  };
  walk(anim.root_node());
  for (int i = 0; i < n && i < 256; ++i) walk(i);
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
      if (anim.root_node() < 0 || anim.root_node() >= anim.node_count()) std::abort();
      CheckWalks(anim);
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
