// Streaming meshes into batches; see mesh_batch.h.
#include "render/mesh_batch.h"

#include "render/const_mesh.h"
#include "render/renderer.h"

namespace kvz {

bool BeginMeshBatch(int ring, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount, uint32_t& first) {
  first = 0;
  if (const CrBufferRing* r = crGetBufferRing(ring); r != nullptr && !r->buffers.empty()) {
    const CrVertexBuffer* b = crGetBuffer(r->buffers[static_cast<size_t>(r->position)]);
    if (b != nullptr && vertexCount <= b->capacity && indexCount <= b->indexCapacity) {
      crBeginBuffered(ring, vertexCount, &first);
      return crGetWritePointer() != nullptr;
    }
  }
  crBeginIndexed(fvf, platform::gfx::kPtTriangleList);
  return crGetWritePointer() != nullptr;
}

uint32_t MeshIndexCount(const ConstMesh& mesh, FaceOrder order) {
  const uint32_t once = static_cast<uint32_t>(mesh.face_count()) * 3u;
  return order == FaceOrder::kStored || order == FaceOrder::kReversed ? once : 2u * once;
}

void EmitMeshFaces(const ConstMesh& mesh, uint32_t first, int vertexLimit, FaceOrder order) {
  const bool all = vertexLimit >= mesh.vertex_count();
  const uint32_t limit = vertexLimit < 0 ? 0u : static_cast<uint32_t>(vertexLimit);
  const int faces = mesh.face_count();
  const MeshFace* face = mesh.faces();
  for (int f = 0; f < faces; ++f, ++face) {
    const uint32_t a = face->index[0], b = face->index[1], c = face->index[2];
    if (!all && (a >= limit || b >= limit || c >= limit)) continue;
    switch (order) {
      case FaceOrder::kStored:
        crIndex(first + a, first + b, first + c);
        break;
      case FaceOrder::kReversed:
        crIndex(first + a, first + c, first + b);
        break;
      case FaceOrder::kReversedThenStored:
        crIndex(first + a, first + c, first + b);
        crIndex(first + a, first + b, first + c);
        break;
      case FaceOrder::kStoredThenReversed:
        crIndex(first + a, first + b, first + c);
        crIndex(first + a, first + c, first + b);
        break;
    }
  }
}

}  // namespace kvz
