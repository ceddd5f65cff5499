// Primitive drawing: vertex formats and their field offsets, the four batch modes (immediate,
// depth-sorted, indexed immediate, buffered through rings of vertex buffers), the vertex and
// index writers with every storage limit checked, and the far-to-near transparent pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/log_manager.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The range is tested before the slot is read, so -1, used as the handle for no buffer, is simply
// not valid.
bool ValidBuffer(const CrContext& c, int handle) {
  return handle >= 0 && handle < kCrMaxVertexBuffers && c.vertexBuffers[static_cast<size_t>(handle)];
}

bool ValidRing(const CrContext& c, int ring) {
  return ring >= 0 && ring < kCrMaxBufferRings && c.bufferRings[static_cast<size_t>(ring)];
}

// The number of whole vertices a storage of `bytes` takes while one spare vertex stays
// writable behind the last of them.
uint32_t VerticesFitting(size_t bytes, uint32_t stride) {
  // The reserve is the largest stride and not the batch's own, so one formula serves every format.
  // With 100 bytes beyond the reserve and a stride of 28 the result is 3. A stride of 0, a format
  // with no known field, gives 0 instead of a division by zero.
  if (stride == 0 || bytes <= kCrMaxVertexStride) return 0;
  return static_cast<uint32_t>((bytes - kCrMaxVertexStride) / stride);
}

// Logged once for a batch; StartBatch clears the flag.
void LogVertexOverflow(CrContext& c) {
  if (c.vertexOverflowLogged) return;
  c.vertexOverflowLogged = true;
  LogGeneral("crVertex: batch of mode %d is full after %u vertices; further vertices dropped\n", c.batchMode,
             c.vertexCount);
}

// Ends a buffered batch without drawing it: its buffer must not stay locked.
void AbandonBuffered(CrContext& c) {
  // A null write pointer means that no batch is open. The buffer's fill is not advanced, so the
  // next batch in it takes the same range again.
  if (c.batchMode != kCrBatchBuffered || !c.writePointer) return;
  if (ValidBuffer(c, c.currentBuffer)) {
    CrVertexBuffer& b = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
    b.buffer->Unlock();
    b.indexCount = 0;
  }
  c.writePointer = nullptr;
}

// The old batch is abandoned first, while batchMode and currentBuffer still describe it. The write
// pointer is not set here: each opening function points it at its own storage or leaves it null
// when it has none.
void StartBatch(CrContext& c, int mode, uint32_t primitiveType, uint32_t fvf) {
  AbandonBuffered(c);
  crSetVertexFormat(fvf);
  c.batchMode = mode;
  c.primitiveType = primitiveType;
  c.vertexCount = 0;
  c.indexCount = 0;
  c.vertexOverflowLogged = false;
  c.indexOverflowLogged = false;
}

// The scratch lists are allocated at first use and keep any size they have grown to. The spare
// vertex comes on top of the nominal size, as VerticesFitting expects.
void OpenScratch(CrContext& c) {
  if (c.vertexScratch.empty()) c.vertexScratch.resize(kCrVertexScratchBytes + kCrMaxVertexStride);
  if (c.indexScratch.empty()) c.indexScratch.resize(kCrIndexScratchCount);
  c.batchBase = c.vertexScratch.data();
  c.writePointer = c.batchBase;
  c.vertexLimit = VerticesFitting(c.vertexScratch.size(), c.layout.stride);
}

// Grows the arena to at least `bytes`, in steps of its growth size.
bool GrowArena(CrContext& c, size_t bytes) {
  // From an empty arena, a request for two and a half steps gives three. A request beyond the
  // maximum returns false and leaves the arena as it was. Growing may move the memory, so a caller
  // must work out its pointers into the arena afresh.
  if (bytes <= c.arena.size()) return true;
  size_t size = std::max(c.arena.size(), kCrArenaStepBytes);
  while (size < bytes) size += kCrArenaStepBytes;
  if (size > kCrMaxArenaBytes) return false;
  c.arena.resize(size);
  return true;
}

// The current storage is full: make more room where the mode allows it, else send the next
// vertex's fields to the sink.
void MakeRoom(CrContext& c) {
  // Called as soon as the last vertex that fits is counted, since the next vertex's colour and
  // texture coordinates are written before its position. A vertex buffer has a fixed size and goes
  // straight to the sink.
  const uint32_t stride = c.layout.stride;
  switch (c.batchMode) {
    case kCrBatchImmediate:
    case kCrBatchIndexed:
      if (c.vertexScratch.size() - kCrMaxVertexStride < kCrMaxScratchBytes) {
        // The doubling and its maximum apply to the size without the spare vertex, which is taken
        // off first and added back after.
        const size_t size = std::min((c.vertexScratch.size() - kCrMaxVertexStride) * 2, kCrMaxScratchBytes);
        c.vertexScratch.resize(size + kCrMaxVertexStride);
        // The resize keeps the vertices but may move them, so the base and the write pointer are
        // rebuilt from the count.
        c.batchBase = c.vertexScratch.data();
        c.writePointer = c.batchBase + static_cast<size_t>(c.vertexCount) * stride;
        c.vertexLimit = VerticesFitting(c.vertexScratch.size(), stride);
        return;
      }
      break;
    case kCrBatchSorted: {
      const size_t start = c.arenaUsed;
      // Asks for a full step beyond what the open batch has written, so that a success raises the
      // limit.
      const size_t want = start + static_cast<size_t>(c.vertexCount) * stride + kCrArenaStepBytes;
      if (GrowArena(c, want)) {
        c.batchBase = c.arena.data() + start;
        c.writePointer = c.batchBase + static_cast<size_t>(c.vertexCount) * stride;
        c.vertexLimit = VerticesFitting(c.arena.size() - start, stride);
        return;
      }
      break;
    }
    default:
      break;
  }
  // The sink takes the field writes of vertices that have no place. The count stays at the limit,
  // so Advance drops and logs the next vertex, while those already counted are still drawn.
  c.writePointer = c.vertexSink;
}

// Closes a vertex and moves on to the next. With a limit of 4, the fourth vertex brings the count
// to 4 and MakeRoom runs at once; if that finds no room, the fifth lands in the sink and is not
// counted. Fields are not carried over from one vertex to the next, so one that is left unset
// holds whatever the storage held.
inline void Advance(CrContext& c) {
  if (c.vertexCount < c.vertexLimit) {
    ++c.vertexCount;
    c.writePointer += c.layout.stride;
    if (c.vertexCount == c.vertexLimit) MakeRoom(c);
  } else {
    LogVertexOverflow(c);
    c.writePointer = c.vertexSink;
  }
}

// Copied as bytes, because the target is raw storage and not an array of floats.
inline void PutFloats(uint8_t* p, float a, float b) {
  std::memcpy(p, &a, 4);
  std::memcpy(p + 4, &b, 4);
}

// The caller must have checked the device and sent the matrices; crEnd and DrawSoft do.
void DrawImmediate(CrContext& c, const uint8_t* vertices) {
  if (c.batchMode == kCrBatchIndexed) {
    c.device->DrawIndexedPrimitive(c.primitiveType, c.layout.fvf, vertices, c.vertexCount, c.indexScratch.data(),
                                   c.indexCount, 0);
  } else {
    c.device->DrawPrimitive(c.primitiveType, c.layout.fvf, vertices, c.vertexCount, 0);
  }
}

// The batch four times with the projection nudged by the soft offsets: a cheap blur for
// interface lines and text.
void DrawSoft(CrContext& c, const uint8_t* vertices) {
  // Needs a free place on the projection stack. Without one the batch is drawn once and unshifted,
  // so it loses its softness but does not vanish.
  const int previous = crMatrixMode(kCrSlotProjection);
  if (crPushMatrix() != 0) {
    crMatrixMode(previous);
    crFlushMatrices();
    DrawImmediate(c, vertices);
    return;
  }
  const Matrix4 projection = crGetMatrix();
  const float ox = c.smoothOffsetX, oy = c.smoothOffsetY;
  const float offsets[4][2] = {{-ox, -oy}, {-ox, oy}, {ox, oy}, {ox, -oy}};
  for (const auto& o : offsets) {
    // Each pass starts from the saved projection, so the shifts do not add up.
    Matrix4 p = projection;
    // Row 2 is scaled by the vertex's z. Where the projection makes w equal to z, the division
    // cancels it and the shift is the same at any depth. The view is 2 units wide, so an offset of
    // 0.3 / 640 moves the picture by 0.15 pixels.
    p.m[2][0] = o[0];
    p.m[2][1] = o[1];
    crLoadMatrix(p);
    crFlushMatrices();
    DrawImmediate(c, vertices);
  }
  crPopMatrix();
  crMatrixMode(previous);
}

// Turns the open batch into a record for crFlushSorted, copying the state it was opened with and
// the world matrix of this moment. It reads the first vertex, so the batch must hold at least one.
void FileSortedBatch(CrContext& c) {
  CrSortedBatch b;
  b.buffer = -1;
  b.primitiveType = c.primitiveType;
  b.fvf = c.layout.fvf;
  b.vertexCount = c.vertexCount;
  b.texture = c.sortedTexture;
  b.cullMode = c.sortedCull;
  b.srcBlend = c.sortedSrcBlend;
  b.destBlend = c.sortedDestBlend;
  // The vertices already lie at the arena's used mark. The allocation returns that mark and moves
  // it behind them, so nothing is copied.
  b.dataOffset = crAllocBatchData(c.layout.stride * c.vertexCount);
  b.world = c.matrices[kCrSlotWorld];
  Vector3 first;
  // Read through the arena's current address, since the allocation above may have moved it.
  std::memcpy(&first, c.arena.data() + b.dataOffset + c.layout.offsets[kCrFieldPosition], sizeof first);
  // The distance is that of the batch's first vertex, with the world matrix's translation added
  // and its rotation and scale left out. A first vertex at (1, 0, 0) moved by (10, 0, 0) lies 121
  // from an eye at the origin; the square is enough for sorting.
  const Vector3 reference{first.x + b.world.m[3][0], first.y + b.world.m[3][1], first.z + b.world.m[3][2]};
  b.distance = Vector3::LengthSq(reference - c.eye);
  c.sortedBatches.push_back(b);
}

}  // namespace

// ---------------------------------------------------------------- formats

void crSetVertexFormat(uint32_t fvf) {
  // The same format again costs nothing; the stride test keeps a layout that has not been worked
  // out from passing as a match. An offset of 0 means that the field is absent, which works
  // because the position occupies the start of the vertex. The fields follow the fixed order of
  // flexible vertex formats: XYZRHW with diffuse and one texture set gives rhw at 12, diffuse at
  // 16, texture at 20 and a stride of 28.
  CrContext& c = Cr();
  if (c.layout.fvf == fvf && c.layout.stride != 0) return;
  CrVertexLayout l;
  l.fvf = fvf;
  uint32_t offset = 0;
  const uint32_t position = fvf & gfx::kFvfPositionMask;
  if (position == gfx::kFvfXyzRhw) {
    l.offsets[kCrFieldRhw] = 12;
    offset = 16;
  } else if (position == gfx::kFvfXyz) {
    offset = 12;
  }
  if (fvf & gfx::kFvfNormal) {
    l.offsets[kCrFieldNormal] = offset;
    offset += 12;
  }
  if (fvf & gfx::kFvfDiffuse) {
    l.offsets[kCrFieldDiffuse] = offset;
    offset += 4;
  }
  if (fvf & gfx::kFvfSpecular) {
    l.offsets[kCrFieldSpecular] = offset;
    offset += 4;
  }
  // A first set of three floats takes 12 bytes, and no further set is given an offset.
  if (fvf & gfx::FvfTexCoordSize3(0)) {
    l.offsets[kCrFieldTex0] = offset;
    offset += 12;
  } else {
    const uint32_t sets = (fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift;
    if (sets >= 1 && sets <= 3) {
      for (uint32_t s = 0; s < sets; ++s) {
        l.offsets[kCrFieldTex0 + s] = offset;
        offset += 8;
      }
    }
  }
  l.stride = offset;
  c.layout = l;
}

const CrVertexLayout& crGetVertexLayout() { return Cr().layout; }

// Null also while writes go to the sink, so a caller does not take the sink for room in the batch.
uint8_t* crGetWritePointer() {
  CrContext& c = Cr();
  return c.writePointer == c.vertexSink ? nullptr : c.writePointer;
}

// ---------------------------------------------------------------- opening batches

void crBegin(uint32_t primitiveType, uint32_t fvf) {
  CrContext& c = Cr();
  StartBatch(c, kCrBatchImmediate, primitiveType, fvf);
  OpenScratch(c);
}

// The format comes before the primitive type here, the reverse of crBegin. Both are plain 32-bit
// numbers, so the compiler does not notice a swap.
void crBeginIndexed(uint32_t fvf, uint32_t primitiveType) {
  CrContext& c = Cr();
  StartBatch(c, kCrBatchIndexed, primitiveType, fvf);
  OpenScratch(c);
}

// Nothing is drawn when such a batch ends. Its blending, texture and culling are set aside here,
// filed with the vertices by crEnd and applied in crFlushSorted. Where the arena cannot grow, the
// null write pointer makes the vertex calls and crEnd do nothing.
void crBeginSorted(uint32_t srcBlend, uint32_t destBlend, uint32_t primitiveType, uint32_t fvf, int textureIndex,
                   uint32_t cullMode) {
  CrContext& c = Cr();
  StartBatch(c, kCrBatchSorted, primitiveType, fvf);
  if (!GrowArena(c, std::max(kCrArenaStepBytes, c.arenaUsed + kCrArenaMarginBytes))) {
    c.writePointer = nullptr;
    return;
  }
  c.sortedSrcBlend = srcBlend;
  c.sortedDestBlend = destBlend;
  c.sortedTexture = textureIndex;
  c.sortedCull = cullMode;
  c.batchBase = c.arena.data() + c.arenaUsed;
  c.writePointer = c.batchBase;
  c.vertexLimit = VerticesFitting(c.arena.size() - c.arenaUsed, c.layout.stride);
  // Room for no vertex at all must be dealt with now, before a field is written.
  if (c.vertexLimit == 0) MakeRoom(c);
}

// Appends to the ring's current buffer while the batch fits, and otherwise starts the next one
// from empty. With a capacity of 100 and 80 filled, a batch of 15 begins at vertex 80, while one
// of 30 moves on and begins at 0. The count decides the buffer but is not a limit afterwards:
// vertices are taken up to the buffer's end.
void crBeginBuffered(int ring, uint32_t count, uint32_t* firstVertex) {
  CrContext& c = Cr();
  if (!ValidRing(c, ring)) return;
  CrBufferRing& r = *c.bufferRings[static_cast<size_t>(ring)];
  if (r.buffers.empty() || !ValidBuffer(c, r.buffers[static_cast<size_t>(r.position)])) return;
  AbandonBuffered(c);
  // From here on a return leaves no batch open, and the vertex calls that follow are ignored.
  c.writePointer = nullptr;
  int handle = r.buffers[static_cast<size_t>(r.position)];
  CrVertexBuffer* b = c.vertexBuffers[static_cast<size_t>(handle)].get();
  if (count > b->capacity) {
    LogGeneral("crBeginBuffered: %u vertices asked of a buffer of %u\n", count, b->capacity);
    if (firstVertex) *firstVertex = 0;
    return;
  }
  // Promises not to touch vertices handed over earlier, so the lock need not wait for draws that
  // still use them. It holds because writing starts at the fill mark.
  uint32_t lockFlags = gfx::kLockNoOverwrite;
  if (b->fill + count > b->capacity) {
    r.position = (r.position + 1) % static_cast<int32_t>(r.buffers.size());
    handle = r.buffers[static_cast<size_t>(r.position)];
    if (!ValidBuffer(c, handle)) return;
    b = c.vertexBuffers[static_cast<size_t>(handle)].get();
    if (count > b->capacity) return;
    b->fill = 0;
    // A buffer that starts over may still be in use by earlier draws; discarding lets the driver
    // supply fresh memory instead of waiting.
    lockFlags = gfx::kLockDiscardContents;
  }
  // The caller numbers its indices from this vertex, and crIndex takes the same number off again.
  if (firstVertex) *firstVertex = b->fill;
  StartBatch(c, kCrBatchBuffered, b->primitiveType, b->fvf);
  c.currentBuffer = handle;
  c.bufferFirstVertex = b->fill;
  b->indexCount = 0;
  auto* memory = static_cast<uint8_t*>(crLockBuffer(handle, lockFlags));
  if (!memory) return;  // no write pointer: the batch's vertices go nowhere
  c.batchBase = memory + static_cast<size_t>(b->fill) * b->stride;
  c.writePointer = c.batchBase;
  // No spare vertex is held back here as in the scratch storage: at the capacity the writes turn
  // to the sink.
  c.vertexLimit = b->capacity - b->fill;
  if (c.vertexLimit == 0) c.writePointer = c.vertexSink;
}

// ---------------------------------------------------------------- writing vertices

void crTexCoord(float u, float v) { crTexCoordSet(0, u, v); }

// Writes into the vertex that is still open, so it must come before the crVertex call that closes
// it. A set the format lacks has offset 0 and is ignored.
void crTexCoordSet(int set, float u, float v) {
  CrContext& c = Cr();
  if (!c.writePointer || set < 0 || set > 2) return;
  const uint32_t offset = c.layout.offsets[kCrFieldTex0 + set];
  if (offset) PutFloats(c.writePointer + offset, u, v);
}

void crDiffuse(ArgbColor color) {
  CrContext& c = Cr();
  if (c.writePointer && c.layout.offsets[kCrFieldDiffuse]) {
    std::memcpy(c.writePointer + c.layout.offsets[kCrFieldDiffuse], &color, 4);
  }
}

void crSpecular(ArgbColor color) {
  CrContext& c = Cr();
  if (c.writePointer && c.layout.offsets[kCrFieldSpecular]) {
    std::memcpy(c.writePointer + c.layout.offsets[kCrFieldSpecular], &color, 4);
  }
}

// For screen positions, at the depth last given to crSetDepth2D. The reciprocal w is 1 and is
// written where the format has a place for it.
void crVertex2D(float x, float y) {
  CrContext& c = Cr();
  uint8_t* p = c.writePointer;
  if (!p) return;
  const float xyz[3] = {x, y, c.depth2D};
  std::memcpy(p, xyz, sizeof xyz);
  if (c.layout.offsets[kCrFieldRhw]) {
    const float rhw = 1.0f;
    std::memcpy(p + c.layout.offsets[kCrFieldRhw], &rhw, 4);
  }
  Advance(c);
}

void crVertex3D(float x, float y, float z) {
  CrContext& c = Cr();
  uint8_t* p = c.writePointer;
  if (!p) return;
  const float xyz[3] = {x, y, z};
  std::memcpy(p, xyz, sizeof xyz);
  Advance(c);
}

// Writes a whole vertex in one call; values for fields the format does not have are dropped.
void crVertex3DLit(float x, float y, float z, ArgbColor diffuse, ArgbColor specular, float u, float v) {
  CrContext& c = Cr();
  uint8_t* p = c.writePointer;
  if (!p) return;
  const uint32_t* offsets = c.layout.offsets;
  if (offsets[kCrFieldDiffuse]) std::memcpy(p + offsets[kCrFieldDiffuse], &diffuse, 4);
  if (offsets[kCrFieldSpecular]) std::memcpy(p + offsets[kCrFieldSpecular], &specular, 4);
  if (offsets[kCrFieldTex0]) PutFloats(p + offsets[kCrFieldTex0], u, v);
  const float xyz[3] = {x, y, z};
  std::memcpy(p, xyz, sizeof xyz);
  Advance(c);
}

// False means that the quad was not taken and nothing was written.
bool crQuadLit(const CrLitVertex (&vertices)[4], uint32_t first, bool diagonal) {
  return crQuadsLit(vertices, 1, first, diagonal ? 1u : 0u) == 1;
}

namespace {

// The vertices the open batch's storage has room for before the last one would make room first.
uint32_t VertexRoom(const CrContext& c) { return c.vertexLimit > c.vertexCount ? c.vertexLimit - c.vertexCount - 1 : 0; }

// How many of `count` quads (at most 64) the open buffered batch has room for: each quad's four
// vertices before the storage's end (the last one would make room first) and its six indices.
uint32_t LitQuadRoom(const CrContext& c, uint32_t count) {
  // The bulk writers do not call MakeRoom, so the count must stay below the limit, hence the
  // vertex held back. With a limit of 100, 90 vertices written and 6 free indices, the 9 usable
  // vertices allow 2 quads and the indices 1, so the answer is 1. The cap of 64 matches the bits
  // of the diagonal mask. A batch that writes to the sink is at its limit and gets 0.
  if (c.writePointer == nullptr || c.batchMode != kCrBatchBuffered || !ValidBuffer(c, c.currentBuffer)) return 0;
  const CrVertexBuffer& vb = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
  const uint32_t byVertices = VertexRoom(c) / 4;
  const uint32_t byIndices = vb.indexCapacity > vb.indexCount ? (vb.indexCapacity - vb.indexCount) / 6 : 0;
  return std::min({count, byVertices, byIndices, uint32_t{64}});
}

// Where the open batch's indices go and the number its vertex numbers are taken less, with room
// for `count` more of them; null when the batch keeps no index list of its own or it is full (the
// crIndex path grows a scratch list or refuses).
uint16_t* IndexRoom(CrContext& c, uint32_t count, uint32_t& base) {
  // Reserves nothing: the count moves when the caller reports what it wrote, so asking twice gives
  // the same place.
  if (c.batchMode == kCrBatchIndexed) {
    if (c.indexCount + count > c.indexScratch.size()) return nullptr;
    base = 0;
    return c.indexScratch.data() + c.indexCount;
  }
  if (c.batchMode != kCrBatchBuffered || !ValidBuffer(c, c.currentBuffer)) return nullptr;
  CrVertexBuffer& vb = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
  if (vb.indexCount + count > vb.indexCapacity) return nullptr;
  // The draw passes the batch's first vertex as its start, so the stored indices count from there.
  base = c.bufferFirstVertex;
  return vb.indices.data() + vb.indexCount;
}

// Whether the batch's vertices are laid out as CrLitVertex itself, at an address fit for one.
bool LitLayout(const CrContext& c) {
  // The alignment test matters because callers are given the address as a CrLitVertex pointer.
  const uint32_t* offsets = c.layout.offsets;
  return c.layout.stride == sizeof(CrLitVertex) && offsets[kCrFieldDiffuse] == offsetof(CrLitVertex, diffuse) &&
         offsets[kCrFieldSpecular] == offsetof(CrLitVertex, specular) &&
         offsets[kCrFieldTex0] == offsetof(CrLitVertex, u) &&
         reinterpret_cast<uintptr_t>(c.writePointer) % alignof(CrLitVertex) == 0;
}

}  // namespace

// May take fewer quads than asked, at most 64 in a call. The caller must go on from the returned
// number, with its diagonal mask shifted to match, once there is room again.
uint32_t crQuadsLit(const CrLitVertex* vertices, uint32_t count, uint32_t first, uint64_t diagonals) {
  CrContext& c = Cr();
  const uint32_t n = LitQuadRoom(c, count);
  if (n == 0) return 0;
  const uint32_t* offsets = c.layout.offsets;
  const uint32_t stride = c.layout.stride;
  uint8_t* p = c.writePointer;
  if (LitLayout(c)) {
    // The lit format is laid out as the vertex record itself: the quads go in as one block.
    std::memcpy(p, vertices, static_cast<size_t>(n) * 4 * sizeof(CrLitVertex));
  } else {
    for (uint32_t k = 0; k < 4 * n; ++k, p += stride) {
      const CrLitVertex& v = vertices[k];
      if (offsets[kCrFieldDiffuse]) std::memcpy(p + offsets[kCrFieldDiffuse], &v.diffuse, 4);
      if (offsets[kCrFieldSpecular]) std::memcpy(p + offsets[kCrFieldSpecular], &v.specular, 4);
      if (offsets[kCrFieldTex0]) PutFloats(p + offsets[kCrFieldTex0], v.u, v.v);
      const float xyz[3] = {v.x, v.y, v.z};
      std::memcpy(p, xyz, sizeof xyz);
    }
  }
  // The write pointer was left at the block's start; this call moves it past the vertices and adds
  // the indices.
  crQuadsLitWritten(n, first, diagonals);
  return n;
}

// Lets a caller build its quads straight in the buffer: room is the number it may write, four
// vertices each, and crQuadsLitWritten must then be told how many it did. A layout other than
// CrLitVertex gives null and a room of 0, which leaves crQuadsLit as the way in.
CrLitVertex* crQuadsLitRoom(uint32_t count, uint32_t& room) {
  CrContext& c = Cr();
  room = LitQuadRoom(c, count);
  if (room == 0 || !LitLayout(c)) {
    room = 0;
    return nullptr;
  }
  return reinterpret_cast<CrLitVertex*>(c.writePointer);
}

namespace {

// The six indices of each of `count` quads whose vertices follow one another from `base`: a
// quad's split is bit q of `diagonals`, 0 the one along 1-3 (0 1 3, 1 2 3), 1 the one along 0-2
// (0 1 2, 0 2 3). 16-bit arithmetic, wrapping as the casts do.
void WriteQuadIndices(uint16_t* out, uint32_t count, uint16_t base, uint64_t diagonals) {
  // The two zeros behind each order fill the row to eight lanes, so that it loads as one register;
  // they are not written out.
  alignas(16) static constexpr uint16_t kOrders[2][8] = {{0, 1, 3, 1, 2, 3, 0, 0}, {0, 1, 2, 0, 2, 3, 0, 0}};
#if defined(__SSE2__)
  const __m128i other = _mm_load_si128(reinterpret_cast<const __m128i*>(kOrders[0]));
  // The exclusive or of the two orders is 1 in lanes 2 and 3 and 0 elsewhere. Applied to 0 1 3 1 2
  // 3 it gives 0 1 2 0 2 3, the other split.
  const __m128i flip = _mm_xor_si128(other, _mm_load_si128(reinterpret_cast<const __m128i*>(kOrders[1])));
  const __m128i four = _mm_set1_epi16(4);
  __m128i bases = _mm_set1_epi16(static_cast<short>(base));
  for (uint32_t q = 0; q < count; ++q, out += 6) {
    // The split is picked without a branch: its bit spread over all lanes selects the flip.
    const __m128i split = _mm_set1_epi16(static_cast<short>(-static_cast<int>((diagonals >> (q & 63)) & 1u)));
    const __m128i quad = _mm_add_epi16(_mm_xor_si128(other, _mm_and_si128(flip, split)), bases);
    // Eight bytes and then four make exactly six indices, so nothing behind the last quad is
    // overwritten. With a base of 4 and a clear bit they are 4 5 7 5 6 7.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), quad);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(quad, 8));
    std::memcpy(out + 4, &last, 4);
    bases = _mm_add_epi16(bases, four);
  }
#else
  for (uint32_t q = 0; q < count; ++q, out += 6, base = static_cast<uint16_t>(base + 4)) {
    const uint16_t* order = kOrders[(diagonals >> (q & 63)) & 1u];
    for (int k = 0; k < 6; ++k) out[k] = static_cast<uint16_t>(base + order[k]);
  }
#endif
}

}  // namespace

// The room is not tested again: count must not exceed what crQuadsLitRoom or LitQuadRoom granted.
// The first vertex is numbered as in crBeginBuffered, so with 80 as the batch's start a first of
// 84 is stored as 4.
void crQuadsLitWritten(uint32_t count, uint32_t first, uint64_t diagonals) {
  CrContext& c = Cr();
  if (count == 0 || c.writePointer == nullptr || !ValidBuffer(c, c.currentBuffer)) return;
  CrVertexBuffer& vb = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
  c.writePointer += static_cast<size_t>(count) * 4 * c.layout.stride;
  c.vertexCount += 4 * count;
  WriteQuadIndices(vb.indices.data() + vb.indexCount, count, static_cast<uint16_t>(first - c.bufferFirstVertex),
                   diagonals);
  vb.indexCount += 6 * count;
}

// All or nothing, unlike the quads: null when the whole count does not fit. The indices of such
// vertices are not written with them and need crIndicesRoom or crIndex.
CrLitVertex* crLitVerticesRoom(uint32_t count) {
  CrContext& c = Cr();
  if (count == 0 || c.writePointer == nullptr || c.writePointer == c.vertexSink || c.batchMode != kCrBatchBuffered ||
      !LitLayout(c)) {
    return nullptr;
  }
  if (VertexRoom(c) < count) return nullptr;
  return reinterpret_cast<CrLitVertex*>(c.writePointer);
}

// Moves the write pointer and the count without a test, so it takes no more than crLitVerticesRoom
// was asked for.
void crLitVerticesWritten(uint32_t count) {
  CrContext& c = Cr();
  if (count == 0 || c.writePointer == nullptr) return;
  c.writePointer += static_cast<size_t>(count) * c.layout.stride;
  c.vertexCount += count;
}

// The caller subtracts base from its vertex numbers as it stores them, then reports the count
// through crIndicesWritten. A null result leaves base unset.
uint16_t* crIndicesRoom(uint32_t count, uint32_t& base) {
  CrContext& c = Cr();
  if (c.writePointer == nullptr || c.batchMode != kCrBatchBuffered) return nullptr;
  return IndexRoom(c, count, base);
}

void crIndicesWritten(uint32_t count) {
  CrContext& c = Cr();
  if (c.batchMode != kCrBatchBuffered || !ValidBuffer(c, c.currentBuffer)) return;
  c.vertexBuffers[static_cast<size_t>(c.currentBuffer)]->indexCount += count;
}

static_assert(sizeof(CrScreenVertex) == 28, "a screen vertex is the 28 bytes of XYZRHW | DIFFUSE | TEX1");

// Serves indexed and buffered batches alike. Vertices and indices are both tested before the
// pointer is given, so that crScreenQuadsWritten, called with the same count, finds its place for
// the indices. Null sends the caller to the single-vertex calls, which can grow the scratch
// storage.
CrScreenVertex* crScreenQuadsRoom(uint32_t count) {
  CrContext& c = Cr();
  const uint32_t* offsets = c.layout.offsets;
  if (count == 0 || c.writePointer == nullptr || c.writePointer == c.vertexSink ||
      c.layout.stride != sizeof(CrScreenVertex) || offsets[kCrFieldRhw] != offsetof(CrScreenVertex, rhw) ||
      offsets[kCrFieldDiffuse] != offsetof(CrScreenVertex, diffuse) ||
      offsets[kCrFieldTex0] != offsetof(CrScreenVertex, u) ||
      reinterpret_cast<uintptr_t>(c.writePointer) % alignof(CrScreenVertex) != 0) {
    return nullptr;
  }
  // Keeps the products below within 32 bits: the largest count let through is 715827882, and six
  // times that is 4294967292.
  if (count > (UINT32_MAX - 1) / 6 || VertexRoom(c) < 4 * count) {
    return nullptr;
  }
  uint32_t base = 0;
  if (IndexRoom(c, 6 * count, base) == nullptr) return nullptr;
  return reinterpret_cast<CrScreenVertex*>(c.writePointer);
}

// The place for the indices is looked up again and not remembered, so nothing may be added to the
// batch between the two calls except the vertices written through the pointer.
void crScreenQuadsWritten(uint32_t count, uint32_t first) {
  CrContext& c = Cr();
  uint32_t base = 0;
  uint16_t* out = count == 0 || c.writePointer == nullptr ? nullptr : IndexRoom(c, 6 * count, base);
  if (out == nullptr) return;
  c.writePointer += static_cast<size_t>(count) * 4 * c.layout.stride;
  c.vertexCount += 4 * count;
  // The mask of ones splits the quads along 0-2. In an indexed batch base is 0 and first counts
  // from the batch's own start.
  WriteQuadIndices(out, count, static_cast<uint16_t>(first - base), ~uint64_t{0});
  if (c.batchMode == kCrBatchIndexed) {
    c.indexCount += 6 * count;
  } else {
    c.vertexBuffers[static_cast<size_t>(c.currentBuffer)]->indexCount += 6 * count;
  }
}

void crSetDepth2D(float z) { Cr().depth2D = z; }

// Adds one triangle. An indexed batch doubles its list up to the maximum, while a buffer's list
// has the size given at its creation. A triangle that does not fit is dropped whole. In the
// immediate and sorted modes the call has no effect.
void crIndex(uint32_t a, uint32_t b, uint32_t c3) {
  CrContext& c = Cr();
  if (!c.writePointer) return;
  if (c.batchMode == kCrBatchIndexed) {
    if (c.indexCount + 3 > c.indexScratch.size()) {
      if (c.indexScratch.size() < kCrMaxIndexScratchCount) {
        c.indexScratch.resize(std::min(c.indexScratch.size() * 2, kCrMaxIndexScratchCount));
      } else {
        if (!c.indexOverflowLogged) LogGeneral("crIndex: index list full after %u indices\n", c.indexCount);
        c.indexOverflowLogged = true;
        return;
      }
    }
    // Taken after the resize above, which may have moved the list.
    uint16_t* out = c.indexScratch.data() + c.indexCount;
    out[0] = static_cast<uint16_t>(a);
    out[1] = static_cast<uint16_t>(b);
    out[2] = static_cast<uint16_t>(c3);
    c.indexCount += 3;
  } else if (c.batchMode == kCrBatchBuffered && ValidBuffer(c, c.currentBuffer)) {
    CrVertexBuffer& vb = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
    if (vb.indexCount + 3 > vb.indexCapacity) {
      if (!c.indexOverflowLogged) LogGeneral("crIndex: buffer index list full after %u indices\n", vb.indexCount);
      c.indexOverflowLogged = true;
      return;
    }
    const uint32_t base = c.bufferFirstVertex;
    uint16_t* out = vb.indices.data() + vb.indexCount;
    // The caller counts from the buffer's start and the draw from the batch's: in a batch that
    // begins at vertex 80, index 83 is stored as 3.
    out[0] = static_cast<uint16_t>(a - base);
    out[1] = static_cast<uint16_t>(b - base);
    out[2] = static_cast<uint16_t>(c3 - base);
    vb.indexCount += 3;
  }
}

// ---------------------------------------------------------------- closing

void crEnd(int soft) {
  // Clearing the write pointer closes the batch, so a second call does nothing. The drawing works
  // from batchBase and the count, which still hold when the last writes went to the sink. The soft
  // choice applies to the immediate and indexed modes.
  CrContext& c = Cr();
  if (!c.writePointer) return;
  c.writePointer = nullptr;
  switch (c.batchMode) {
    case kCrBatchImmediate:
    case kCrBatchIndexed: {
      if (c.vertexCount == 0 || !c.device) break;
      if (c.batchMode == kCrBatchIndexed && c.indexCount == 0) break;
      if (soft) {
        DrawSoft(c, c.batchBase);
      } else {
        crFlushMatrices();
        DrawImmediate(c, c.batchBase);
      }
      break;
    }
    case kCrBatchSorted:
      // Sorted batches wait here for crFlushSorted; an empty one leaves no record, and its arena
      // space is simply used again.
      if (c.vertexCount > 0) FileSortedBatch(c);
      break;
    case kCrBatchBuffered: {
      if (!ValidBuffer(c, c.currentBuffer)) break;
      CrVertexBuffer& b = *c.vertexBuffers[static_cast<size_t>(c.currentBuffer)];
      // The buffer must be unlocked before the device can draw from it.
      b.buffer->Unlock();
      if (c.vertexCount > 0) {
        if (b.indexCount > 0 && c.device) {
          crFlushMatrices();
          c.device->DrawIndexedPrimitiveVB(b.primitiveType, b.buffer.get(), b.fill, c.vertexCount, b.indices.data(),
                                           b.indexCount, 0);
        }
        // Advanced after the draw, which uses the old fill as its start vertex. The vertices count
        // as used even when a batch without indices drew nothing, so the next batch is placed
        // behind them.
        b.fill += c.vertexCount;
      }
      b.indexCount = 0;
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- vertex buffers and rings

int crCreateBuffer(uint32_t fvf, uint32_t vertexCount, uint32_t primitiveType, uint32_t indexCount) {
  // Returns the first free slot, -1 when the slots are used up, or -2 when there is no Direct3D
  // object, the vertex count is out of range or the creation fails. The vertex limit fits the
  // 16-bit indices used throughout.
  CrContext& c = Cr();
  int handle = -1;
  for (int i = 0; i < kCrMaxVertexBuffers; ++i) {
    if (!c.vertexBuffers[static_cast<size_t>(i)]) {
      handle = i;
      break;
    }
  }
  if (handle < 0) return -1;
  if (!c.direct3D || vertexCount == 0 || vertexCount > 65535) return -2;
  gfx::VertexBufferDesc desc;
  desc.caps = gfx::kVbCapsWriteOnly;
  // Without hardware transformation the processor reads the vertices itself, so the buffer goes
  // into system memory.
  if (!c.selectedDevice || !(c.selectedDevice->desc.devCaps & gfx::kDevCapsHwTransformAndLight)) {
    desc.caps |= gfx::kVbCapsSystemMemory;
  }
  desc.fvf = fvf;
  desc.numVertices = vertexCount;
  auto b = std::make_unique<CrVertexBuffer>();
  if (gfx::Failed(c.direct3D->CreateVertexBuffer(desc, &b->buffer, 0))) return -2;
  gfx::VertexLayout layout;
  // Decoded apart from crSetVertexFormat, which would replace the layout of a batch that is open.
  gfx::DecodeVertexFormat(fvf, &layout);
  b->fvf = fvf;
  b->stride = layout.stride;
  b->capacity = vertexCount;
  b->primitiveType = primitiveType;
  b->indexCapacity = indexCount;
  // Allocated at full length, because the index writers store through a plain pointer and track
  // their own count.
  b->indices.assign(indexCount, 0);
  c.vertexBuffers[static_cast<size_t>(handle)] = std::move(b);
  return handle;
}

void crDestroyBuffer(int handle) {
  CrContext& c = Cr();
  if (!ValidBuffer(c, handle)) return;
  // A buffer still open for a batch is unlocked and the batch ended before its memory goes;
  // otherwise the write pointer would point into a destroyed buffer.
  if (c.batchMode == kCrBatchBuffered && c.currentBuffer == handle) {
    AbandonBuffered(c);
    c.currentBuffer = -1;
  }
  c.vertexBuffers[static_cast<size_t>(handle)].reset();
}

CrVertexBuffer* crGetBuffer(int handle) {
  CrContext& c = Cr();
  return ValidBuffer(c, handle) ? c.vertexBuffers[static_cast<size_t>(handle)].get() : nullptr;
}

// Zero flags mean a lock that waits. Write-only is added in any case, so the memory returned must
// not be read. Null is returned for an empty slot or a failed lock.
void* crLockBuffer(int handle, uint32_t lockFlags) {
  CrContext& c = Cr();
  if (!ValidBuffer(c, handle)) return nullptr;
  const uint32_t flags = (lockFlags ? lockFlags : gfx::kLockWait) | gfx::kLockWriteOnly | gfx::kLockNoSysLock;
  void* data = nullptr;
  if (gfx::Failed(c.vertexBuffers[static_cast<size_t>(handle)]->buffer->Lock(flags, &data, nullptr))) return nullptr;
  return data;
}

void crUnlockBuffer(int handle) {
  CrContext& c = Cr();
  if (ValidBuffer(c, handle)) c.vertexBuffers[static_cast<size_t>(handle)]->buffer->Unlock();
}

// For a buffer with an index list, first and count are indices; without one they are vertices. The
// part beyond the end is cut off, so a huge count means everything: with 36 indices, a first of 30
// and a count of 0xFFFFFFFF draw 6.
void crDrawBuffer(int handle, uint32_t first, uint32_t count) {
  CrContext& c = Cr();
  if (!ValidBuffer(c, handle) || count == 0 || !c.device) return;
  CrVertexBuffer& b = *c.vertexBuffers[static_cast<size_t>(handle)];
  crFlushMatrices();
  if (b.indexCapacity > 0) {
    count = std::min(count, b.indexCount);
    if (first >= b.indexCount) return;
    // The test before this line keeps the subtraction from wrapping.
    count = std::min(count, b.indexCount - first);
    c.device->DrawIndexedPrimitiveVB(b.primitiveType, b.buffer.get(), 0, b.capacity, b.indices.data() + first, count,
                                     0);
  } else {
    count = std::min(count, b.capacity);
    if (first >= b.capacity) return;
    count = std::min(count, b.capacity - first);
    c.device->DrawPrimitiveVB(b.primitiveType, b.buffer.get(), first, count, 0);
  }
}

// Draws the first count indices and tells the device that they use no vertex at or beyond the
// given number, which keeps it from processing the whole buffer. The caller must make sure that
// this is true of the indices. A buffer without an index list is not drawn.
void crDrawBufferPart(int handle, uint32_t vertices, uint32_t count) {
  CrContext& c = Cr();
  if (!ValidBuffer(c, handle) || count == 0 || !c.device) return;
  CrVertexBuffer& b = *c.vertexBuffers[static_cast<size_t>(handle)];
  count = std::min(count, b.indexCount);
  vertices = std::min(vertices, b.capacity);
  if (b.indexCapacity == 0 || count == 0 || vertices == 0) return;
  crFlushMatrices();
  c.device->DrawIndexedPrimitiveVB(b.primitiveType, b.buffer.get(), 0, vertices, b.indices.data(), count, 0);
}

// All or nothing: if one buffer cannot be made, those already made are destroyed and the slot
// stays free, since the ring is stored last.
int crCreateBufferRing(int count, uint32_t fvf, uint32_t vertexCount, uint32_t primitiveType, uint32_t indexCount) {
  CrContext& c = Cr();
  int ring = -1;
  for (int i = 0; i < kCrMaxBufferRings; ++i) {
    if (!c.bufferRings[static_cast<size_t>(i)]) {
      ring = i;
      break;
    }
  }
  if (ring < 0 || count < 1) return -1;
  auto r = std::make_unique<CrBufferRing>();
  for (int i = 0; i < count; ++i) {
    const int handle = crCreateBuffer(fvf, vertexCount, primitiveType, indexCount);
    if (handle < 0) {
      for (int made : r->buffers) crDestroyBuffer(made);
      return -1;
    }
    r->buffers.push_back(handle);
  }
  c.bufferRings[static_cast<size_t>(ring)] = std::move(r);
  return ring;
}

int crDestroyBufferRing(int ring) {
  CrContext& c = Cr();
  if (!ValidRing(c, ring)) return -1;
  for (int handle : c.bufferRings[static_cast<size_t>(ring)]->buffers) crDestroyBuffer(handle);
  c.bufferRings[static_cast<size_t>(ring)].reset();
  return 0;
}

CrBufferRing* crGetBufferRing(int ring) {
  CrContext& c = Cr();
  return ValidRing(c, ring) ? c.bufferRings[static_cast<size_t>(ring)].get() : nullptr;
}

// Draws at once, outside the batches. The positions are already in screen space, so the matrices
// are not sent first. A vertex is 32 bytes: 16 of position, 4 for each of the two colours and 8 of
// texture coordinates.
void crDrawFan2D(const void* vertices, int count) {
  CrContext& c = Cr();
  if (!c.device || !vertices || count <= 0) return;
  c.device->DrawPrimitive(gfx::kPtTriangleFan, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1,
                          vertices, static_cast<uint32_t>(count), 0);
}

// Turns pixels into fractions of the screen for DrawSoft. With no screen size yet the offset is 0,
// so it must be set again once the size is known.
void crSetSmoothOffset(float pixels) {
  CrContext& c = Cr();
  c.smoothOffsetX = c.screenWidth > 0 ? pixels / static_cast<float>(c.screenWidth) : 0.0f;
  c.smoothOffsetY = c.screenHeight > 0 ? pixels / static_cast<float>(c.screenHeight) : 0.0f;
}

// ---------------------------------------------------------------- sorted batches

uint32_t crAllocBatchData(uint32_t bytes) {
  // Returns an offset and not an address, because the arena may move when it grows. The margin is
  // kept free behind the data, and the used mark does not pass the arena's end even where growing
  // failed.
  CrContext& c = Cr();
  if (c.arenaUsed + bytes + kCrArenaMarginBytes > c.arena.size()) {
    GrowArena(c, c.arenaUsed + bytes + kCrArenaMarginBytes);
  }
  const size_t offset = c.arenaUsed;
  c.arenaUsed = std::min(c.arena.size(), c.arenaUsed + bytes);
  return static_cast<uint32_t>(offset);
}

namespace {

// Whether a sorted batch's vertices are in the arena and its world matrix only moves them.
bool TranslationOnly(const CrSortedBatch& b) {
  // The comparisons are exact: a matrix with the slightest rotation or scale is drawn on its own.
  // Positions already in screen space do not pass through the world matrix, so they are ruled out
  // as well.
  if (b.buffer >= 0 || (b.fvf & gfx::kFvfPositionMask) != gfx::kFvfXyz) return false;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) {
      if (b.world.m[r][k] != (r == k ? 1.0f : 0.0f)) return false;
    }
  }
  return b.world.m[3][3] == 1.0f;
}

// Whether batch b can be drawn with the matrix of `first`, the batch before it in the order that
// began a run, and so join its draw.
bool SortedBatchJoins(const CrSortedBatch& first, const CrSortedBatch& b) {
  // The primitive type is left out, since each batch keeps its own draw call. That the first batch
  // is itself a pure translation is not tested here; crFlushSorted begins a run with no other
  // kind.
  return TranslationOnly(b) && b.fvf == first.fvf && b.texture == first.texture && b.srcBlend == first.srcBlend &&
         b.destBlend == first.destBlend && b.cullMode == first.cullMode;
}

// Moves a translation-only batch's vertices by its translation less that of `world` (also a
// translation only), and gives it `world`: it lands where it was filed. False, and the batch left
// as it was, where its vertices are not all in the arena.
bool MoveSortedBatch(CrContext& c, CrSortedBatch& b, const Matrix4& world) {
  gfx::VertexLayout layout;
  if (!gfx::DecodeVertexFormat(b.fvf, &layout) || layout.stride < 12 ||
      b.dataOffset + static_cast<size_t>(layout.stride) * b.vertexCount > c.arena.size()) {
    return false;
  }
  // With a batch placed at x = 10 and a run at x = 8, a vertex at 1 becomes 3, and 3 + 8 is again
  // 11. The difference must be taken before the batch's own matrix is replaced.
  const float d[3] = {b.world.m[3][0] - world.m[3][0], b.world.m[3][1] - world.m[3][1],
                      b.world.m[3][2] - world.m[3][2]};
  b.world = world;
  uint8_t* p = c.arena.data() + b.dataOffset;
  for (uint32_t v = 0; v < b.vertexCount; ++v, p += layout.stride) {
    float xyz[3];
    std::memcpy(xyz, p, sizeof xyz);
    for (int k = 0; k < 3; ++k) xyz[k] += d[k];
    std::memcpy(p, xyz, sizeof xyz);
  }
  return true;
}

}  // namespace

void crFlushSorted() {
  using namespace gfx;
  CrContext& c = Cr();
  const size_t n = c.sortedBatches.size();
  // Numbers are sorted in place of the records, which are larger and whose addresses the run below
  // relies on. The stable sort keeps batches at equal distance in the order they were filed.
  c.sortedOrder.resize(n);
  for (size_t i = 0; i < n; ++i) c.sortedOrder[i] = static_cast<uint32_t>(i);
  std::stable_sort(c.sortedOrder.begin(), c.sortedOrder.end(), [&c](uint32_t a, uint32_t b) {
    return c.sortedBatches[a].distance > c.sortedBatches[b].distance;
  });

  // The pass's state, set every frame.
  crSetRenderMode(CR_MODE_ALPHA);
  crSetAlphaTest(kCmpGreater, 0);
  crSetColorOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
  crSetAlphaOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
  SetCachedTextureStageState(1, kTssColorOp, kTopDisable);
  SetCachedTextureStageState(1, kTssAlphaOp, kTopDisable);
  crSetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
  crSetTextureAddress(kTAddressWrap, kTAddressWrap, 0);
  SetCachedRenderState(kRsZEnable, 1);
  // Depth is tested but not written: solid things hide the transparent batches, while these do not
  // cut pieces out of one another.
  SetCachedRenderState(kRsZWriteEnable, 0);
  SetCachedRenderState(kRsFogEnable, 0);
  SetCachedRenderState(kRsSpecularEnable, 0);
  SetCachedTextureStageState(0, kTssTexCoordIndex, 0);

  // Batches placed by a translation alone (the billboards, one small fan each) that come one
  // after another in the order with the same texture, blending and culling are drawn with the
  // first one's world matrix, their vertices moved by the difference of the translations: the
  // device then sees no state change between them and the renderer sends them as one draw, the
  // triangles in the same order. The first batch of such a run is drawn as it was filed.
  const CrSortedBatch* runFirst = nullptr;
  for (uint32_t i : c.sortedOrder) {
    CrSortedBatch& b = c.sortedBatches[i];
    // The order of the tests matters: the move changes the vertices and must not happen to a batch
    // that does not join. A batch that could not be moved is unchanged and begins a run of its
    // own.
    if (runFirst == nullptr || !SortedBatchJoins(*runFirst, b) || !MoveSortedBatch(c, b, runFirst->world)) {
      runFirst = TranslationOnly(b) ? &b : nullptr;
    }
    crMatrixMode(kCrSlotWorld);
    // For a batch that joined, this is already the matrix of the run's first batch.
    crLoadMatrix(b.world);
    crSetTexture(b.texture, 0);
    crSetBlend(b.srcBlend, b.destBlend);
    SetCachedRenderState(kRsCullMode, b.cullMode);
    crFlushMatrices();
    if (b.buffer < 0) {
      if (c.device) c.device->DrawPrimitive(b.primitiveType, b.fvf, c.arena.data() + b.dataOffset, b.vertexCount, 0);
    } else {
      // Such a batch has its vertices in a vertex buffer and not in the arena; crDrawBuffer cuts
      // the count down to what the buffer holds.
      crDrawBuffer(b.buffer, 0, 0xFFFFFFFFu);
    }
  }
  crResetSortedBatches();
  crMatrixMode(kCrSlotWorld);
}

void crResetSortedBatches() {
  CrContext& c = Cr();
  // The next lines give the arena's space to new batches, so a batch still being written there
  // cannot go on.
  if (c.batchMode == kCrBatchSorted) c.writePointer = nullptr;  // an open sorted batch goes too
  c.sortedBatches.clear();
  // The memory itself stays allocated for the next batches; crFreeBatchMemory is what returns it.
  c.arenaUsed = 0;
}

// Swapping with an empty vector gives the memory back, which clearing does not do. The reset comes
// first, so that no open sorted batch still points into the arena.
void crFreeBatchMemory() {
  CrContext& c = Cr();
  crResetSortedBatches();
  std::vector<uint8_t>().swap(c.arena);
  std::vector<CrSortedBatch>().swap(c.sortedBatches);
  std::vector<uint32_t>().swap(c.sortedOrder);
}

}  // namespace kvz
