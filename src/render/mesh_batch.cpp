// Streaming meshes into batches; see mesh_batch.h.
#include "render/mesh_batch.h"

#include <cstring>

#include "render/const_mesh.h"
#include "render/renderer.h"

namespace kvz {

// Opens a batch and later appends a mesh's face indices to it; the caller writes the vertices
// between the two steps and ends the batch afterwards. The ring is chosen only if both counts fit
// the buffer at its current position; a missing ring or a larger mesh falls back to the immediate
// batch. The resulting first must be handed to EmitMeshFaces, which numbers the corners from it.
// MeshIndexCount sizes both the opening and the index room.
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

// An upper bound, since a vertex limit may drop faces: 10 faces give 30 indices, or 60 when both
// windings are emitted.
uint32_t MeshIndexCount(const ConstMesh& mesh, FaceOrder order) {
  const uint32_t once = static_cast<uint32_t>(mesh.face_count()) * 3u;
  return order == FaceOrder::kStored || order == FaceOrder::kReversed ? once : 2u * once;
}

void EmitMeshFaces(const ConstMesh& mesh, uint32_t first, int vertexLimit, FaceOrder order) {
  const bool all = vertexLimit >= mesh.vertex_count();
  // A negative limit becomes 0, so the unsigned comparisons below reject every face.
  const uint32_t limit = vertexLimit < 0 ? 0u : static_cast<uint32_t>(vertexLimit);
  const int faces = mesh.face_count();
  const MeshFace* face = mesh.faces();
  // A buffered batch with room for every face takes the indices in place, as crIndex writes them.
  uint32_t base = 0;
  uint16_t* const room = crIndicesRoom(MeshIndexCount(mesh, order), base);
  uint16_t* out = room;
  if (all && faces > 0 && order == FaceOrder::kStored && room != nullptr && first == base) {
    // Every face as stored, numbered from the batch's first vertex: the mesh's own corners.
    std::memcpy(room, mesh.stored_corners(), static_cast<size_t>(faces) * 3 * sizeof(uint16_t));
    crIndicesWritten(static_cast<uint32_t>(faces) * 3);
    return;
  }
  const auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    if (out == nullptr) {
      crIndex(first + a, first + b, first + c);
      return;
    }
    // Stored indices count from base, unlike those given to crIndex: with first 100 and base 40,
    // corner 5 becomes 65.
    out[0] = static_cast<uint16_t>(first + a - base);
    out[1] = static_cast<uint16_t>(first + b - base);
    out[2] = static_cast<uint16_t>(first + c - base);
    out += 3;
  };
  for (int f = 0; f < faces; ++f, ++face) {
    const uint32_t a = face->index[0], b = face->index[1], c = face->index[2];
    // One corner at or past the limit drops the whole face: with limit 50, (10, 49, 50) is
    // skipped.
    if (!all && (a >= limit || b >= limit || c >= limit)) continue;
    switch (order) {
      case FaceOrder::kStored:
        triangle(a, b, c);
        break;
      case FaceOrder::kReversed:
        triangle(a, c, b);
        break;
      case FaceOrder::kReversedThenStored:
        triangle(a, c, b);
        triangle(a, b, c);
        break;
      case FaceOrder::kStoredThenReversed:
        triangle(a, b, c);
        triangle(a, c, b);
        break;
    }
  }
  // Reports the indices actually stored, which skipped faces can leave below the room requested.
  if (room != nullptr) crIndicesWritten(static_cast<uint32_t>(out - room));
}

}  // namespace kvz
