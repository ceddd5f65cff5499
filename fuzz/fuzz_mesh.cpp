// Fuzz target of the mesh loader: arbitrary bytes as a ".msh" file image. Whatever loads must
// hold only faces whose corners are vertices, one group byte per face and a consistent group
// count; every vertex of every face is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/chunk_file.h"
#include "render/const_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::ChunkFileReader reader(data, size);
  const kvz::ConstMesh mesh(reader, "fuzz", "m.msh", size % 2 ? kvz::ConstMesh::kPermanent : kvz::ConstMesh::kMission);
  if (mesh.is_loaded() != (mesh.face_count() > 0)) std::abort();
  if (mesh.vertex_count() > static_cast<int>(kvz::kMaxMeshVertices)) std::abort();
  int largest = -1;
  float sum = 0;
  for (int f = 0; f < mesh.face_count(); ++f) {
    for (int c = 0; c < 3; ++c) {
      if (mesh.face(f).index[c] >= static_cast<uint32_t>(mesh.vertex_count())) std::abort();
      sum += mesh.face_vertex_position(f, c).x + mesh.face_vertex_normal(f, c).y;
      float u, v;
      mesh.face_vertex_uv(f, c, u, v);
      sum += u + v;
    }
    sum += mesh.face_normal(f).z;
    if (mesh.group(f) > largest) largest = mesh.group(f);
  }
  if (mesh.group_count() != largest + 1) std::abort();
  for (int slot = 0; slot < 3; ++slot) {
    const char* name = mesh.material().texture_name[slot];
    bool terminated = false;
    for (int i = 0; i < 16; ++i) terminated = terminated || name[i] == '\0';
    if (!terminated || mesh.material().texture[slot] != -1) std::abort();
  }
  volatile float sink = sum;
  (void)sink;
  return 0;
}
