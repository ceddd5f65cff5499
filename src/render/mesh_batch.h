// Streaming one mesh into a batch: a buffered batch in a vertex-buffer ring of the world when the
// ring's buffer can take the mesh, otherwise an indexed immediate batch of the same vertex format
// (so a mesh larger than a ring still draws), and the mesh's faces appended in a winding order.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/renderer.h"

namespace kvz {

class ConstMesh;

// Corner orders of the faces.
enum class FaceOrder {
  kStored,              // (0, 1, 2)
  kReversed,            // (0, 2, 1)
  kReversedThenStored,  // each face twice: (0, 2, 1), then (0, 1, 2)
  kStoredThenReversed,  // each face twice: (0, 1, 2), then (0, 2, 1)
};

// Opens a batch for `vertexCount` vertices and `indexCount` indices: in the ring when its current
// or next buffer holds them (first = the batch's first vertex in the buffer), else an indexed
// triangle-list batch of `fvf` (first = 0). False when nothing could be opened.
bool BeginMeshBatch(int ring, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount, uint32_t& first);
// Indices of the faces whose corners are all below `vertexLimit` (every face when the limit is
// the mesh's vertex count), relative to `first`.
void EmitMeshFaces(const ConstMesh& mesh, uint32_t first, int vertexLimit, FaceOrder order);
// Index count of the faces EmitMeshFaces would append at most.
uint32_t MeshIndexCount(const ConstMesh& mesh, FaceOrder order);

// Writes one vertex of the open batch: colours and texture coordinates at the batch layout's
// offsets (fields the layout lacks are skipped), then the position, which moves the writer on.
inline void PutMeshVertex(const CrVertexLayout& layout, ArgbColor diffuse, ArgbColor specular, float u, float v,
                          const Vector3& position) {
  if (uint8_t* w = crGetWritePointer()) {
    if (const uint32_t o = layout.offsets[kCrFieldDiffuse]) std::memcpy(w + o, &diffuse, 4);
    if (const uint32_t o = layout.offsets[kCrFieldSpecular]) std::memcpy(w + o, &specular, 4);
    if (const uint32_t o = layout.offsets[kCrFieldTex0]) {
      const float uv[2] = {u, v};
      std::memcpy(w + o, uv, sizeof uv);
    }
  }
  crVertex3D(position.x, position.y, position.z);
}

}  // namespace kvz
