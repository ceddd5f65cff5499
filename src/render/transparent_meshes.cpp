// The sorted transparent meshes; see transparent_meshes.h.
#include "render/transparent_meshes.h"

#include <algorithm>
#include <memory>
#include <new>

#include "render/const_mesh.h"
#include "render/mesh_batch.h"
#include "render/renderer.h"
#include "render/world_services.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Producers take records from one growing pool through AllocBillboard and fill them during the
// frame. DrawBillboards then sorts an index array by distance, far to near, sets the render states
// shared by the records once, and walks the sorted indices. A record with a custom drawer is
// handed to it; one with a mesh goes through DrawMeshRecord, which builds its vertices in the
// grid's billboard ring. The pool is not emptied by drawing: ResetBillboards must run before the
// next frame's records are queued, or the old ones are drawn again.
constexpr int kPoolStep = 64;
constexpr float kDepthOffset = 0.01f;
constexpr uint32_t kAlphaReference = 32;
constexpr uint32_t kBillboardFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;

// Records and their indices: grown by 64 at a time, the records moved to the new array once per
// growth; the sort moves only indices, which the drawing lays out afresh each frame.
struct BillboardPool {
  std::unique_ptr<Billboard[]> records;
  std::unique_ptr<uint32_t[]> order;
  int capacity = 0;
  int count = 0;

  BillboardPool() { Grow(); }
  bool Grow() {
    const int next = capacity + kPoolStep;
    std::unique_ptr<Billboard[]> moreRecords(new (std::nothrow) Billboard[static_cast<size_t>(next)]);
    std::unique_ptr<uint32_t[]> moreOrder(new (std::nothrow) uint32_t[static_cast<size_t>(next)]);
    // Both arrays must exist before any member changes, so a failed growth leaves the pool as it
    // was with its records still valid.
    if (!moreRecords || !moreOrder) return false;
    std::copy(records.get(), records.get() + count, moreRecords.get());
    records = std::move(moreRecords);
    order = std::move(moreOrder);
    capacity = next;
    return true;
  }
};

BillboardPool& Billboards() {
  static BillboardPool pool;
  return pool;
}

// Scales a 0..255 channel by a 0..255 brightness, rounded to nearest: channel 200 at brightness
// 128 gives 100.39 + 0.5, cut to 100.
uint32_t Brightened(uint32_t channel, uint32_t brightness) {
  const float v = static_cast<float>(channel) * static_cast<float>(brightness) / 255.0f + 0.5f;
  return std::min(255u, static_cast<uint32_t>(v));
}

void DrawMeshRecord(const Billboard& b, int ring) {
  const ConstMesh& mesh = *b.mesh;
  FaceOrder order;
  switch (b.FaceMode()) {
    case kFacesBothSides:
      order = FaceOrder::kStoredThenReversed;
      break;
    case kFacesAsStored:
      order = FaceOrder::kStored;
      break;
    case kFacesReversed:
      order = FaceOrder::kReversed;
      break;
    default:
      return;  // no faces
  }
  const int n = mesh.vertex_count();
  if (n <= 0) return;
  uint32_t first = 0;
  // On refusal the record is left out of this frame; crEnd below belongs only to a batch that was
  // begun.
  if (!BeginMeshBatch(ring, kBillboardFormat, static_cast<uint32_t>(n), MeshIndexCount(mesh, order), first)) return;
  const bool offset = (b.flags & kBillboardTextureOffset) != 0;
  const float du = offset ? b.textureMatrix.m[3][0] : 0.0f;
  const float dv = offset ? b.textureMatrix.m[3][1] : 0.0f;
  const bool additive = b.srcBlend == gfx::kBlendOne && b.dstBlend == gfx::kBlendOne;
  const uint32_t alpha = b.Alpha();
  // The top byte of the specular colour carries the fog factor, 255 meaning none. Additive records
  // take 255, since fogging them would add the fog colour to the picture behind.
  const ArgbColor specular = additive ? 0xFF000000u : static_cast<ArgbColor>(b.Fog()) << 24;
  const CrVertexLayout& layout = crGetVertexLayout();
  const MeshVertex* v = mesh.vertices();
  for (int i = 0; i < n; ++i, ++v) {
    const uint32_t rgb = b.colours ? b.colours[i] & 0x00FFFFFFu : 0x00FFFFFFu;
    ArgbColor diffuse;
    if (additive) {
      // The brightness scales what is added; 0 adds nothing.
      diffuse = MakeArgb(0xFF, Brightened(ArgbRed(rgb), alpha), Brightened(ArgbGreen(rgb), alpha),
                         Brightened(ArgbBlue(rgb), alpha));
    } else {
      // The shift binds tighter than the or: white at alpha 128 becomes 0x80FFFFFF.
      diffuse = rgb | alpha << 24;
    }
    PutMeshVertex(layout, diffuse, specular, v->u + du, v->v + dv, v->position);
  }
  EmitMeshFaces(mesh, first, n, order);
  crEnd(0);
}

}  // namespace

Billboard* AllocBillboard() {
  BillboardPool& pool = Billboards();
  // Also true for a pool whose first allocation failed, with both values 0, so growth is tried
  // again here.
  if (pool.count == pool.capacity && !pool.Grow()) return nullptr;
  const int index = pool.count++;
  // Slots are reused after ResetBillboards, so the record is set back to its defaults before the
  // producer sees it.
  Billboard* record = &pool.records[static_cast<size_t>(index)];
  *record = Billboard{};
  return record;
}

// Keeps the memory, so later frames grow the pool only when they queue more records than any frame
// before.
void ResetBillboards() { Billboards().count = 0; }

int CompareBillboardDistance(const Billboard& a, const Billboard& b) {
  if (a.distance > b.distance) return -1;
  if (a.distance < b.distance) return 1;
  return 0;
}

const Billboard* BillboardRecords() { return Billboards().records.get(); }
int BillboardCount() { return Billboards().count; }
int BillboardCapacity() { return Billboards().capacity; }

void ResetBillboardPool() {
  BillboardPool& pool = Billboards();
  // The new pool's constructor has already grown it, so the capacity is 64 again; record pointers
  // taken earlier are dead.
  pool = BillboardPool{};
}

void DrawBillboards() {
  using namespace gfx;
  BillboardPool& pool = Billboards();
  const Billboard* records = pool.records.get();
  uint32_t* order = pool.order.get();
  for (int i = 0; i < pool.count; ++i) order[i] = static_cast<uint32_t>(i);
  // Distances 4, 100, 25 give the order 1, 2, 0. Records at equal distance may come out in either
  // order, as std::sort is not stable.
  std::sort(order, order + pool.count, [records](uint32_t a, uint32_t b) {
    return CompareBillboardDistance(records[a], records[b]) < 0;
  });

  Matrix4 projection;
  // The matrix filled in here is loaded back into the projection slot after the last record.
  crOffsetDepthRange(kDepthOffset, &projection);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(kRsZWriteEnable, 1);
  SetCachedRenderState(kRsZEnable, 1);
  SetCachedRenderState(kRsFogEnable, 1);
  SetCachedRenderState(kRsCullMode, kCullCW);
  // Depth writing is on, so pixels with alpha 32 or less must be dropped here, or they would hide
  // things behind them without being visible.
  crSetAlphaTest(kCmpGreater, kAlphaReference);
  crMatrixMode(kCrSlotWorld);

  GridServices* grid = RunningGrid();
  const int ring = grid ? grid->get_billboard_ring() : -1;
  for (int i = 0; i < pool.count; ++i) {
    const Billboard& b = records[order[i]];
    if (b.customDrawer != nullptr) {
      crSetTextureAddress(kTAddressClamp, kTAddressClamp, 0);
      crSetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
      SetCachedRenderState(kRsCullMode, kCullNone);
      crLoadMatrix(b.world);
      b.customDrawer->DrawRecord(b);
      // The drawer may have selected another matrix slot; the next record's crLoadMatrix relies on
      // the world slot, and meshes on this culling. Texture addressing and blending need no such
      // care, being set for each record.
      crMatrixMode(kCrSlotWorld);
      SetCachedRenderState(kRsCullMode, kCullCW);
      continue;
    }
    crSetTextureAddress(kTAddressWrap, kTAddressWrap, 0);
    crLoadMatrix(b.world);
    crSetBlend(b.srcBlend, b.dstBlend);
    const int materialTexture = b.material ? b.material->texture[kMeshBaseTexture] : -1;
    // The record's own texture wins over the material's base texture; with neither, -1 is set.
    crSetTexture(b.texture >= 0 ? b.texture : materialTexture, 0);
    if (b.mesh != nullptr) DrawMeshRecord(b, ring);
  }

  crMatrixMode(kCrSlotProjection);
  crLoadMatrix(projection);
  crMatrixMode(kCrSlotWorld);
  SetCachedRenderState(kRsFogEnable, 0);
}

}  // namespace kvz
