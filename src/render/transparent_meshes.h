// Meshes blended with what lies behind them (transparent model parts, construction sparks,
// trees): their drawers queue Billboard records in a per-frame pool during the world pass; after
// the opaque world the pool is sorted far to near and drawn.
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

class ConstMesh;
struct MeshMaterial;
struct Billboard;

// What draws a sorted record itself (a tree, which the entities draw): called in the record's
// place of the far-to-near order, with the record's world matrix loaded.
class BillboardDrawer {
 public:
  virtual void DrawRecord(const Billboard& record) = 0;

 protected:
  ~BillboardDrawer() = default;
};

// Bits of Billboard::flags.
constexpr uint32_t kBillboardTextureOffset = 0x1;  // add the texture matrix's offset to u, v
constexpr int kBillboardFaceModeShift = 1;          // 2 bits
constexpr int kBillboardAlphaShift = 3;             // 8 bits: alpha, or brightness when additive
constexpr int kBillboardFogShift = 11;              // 8 bits: 255 no fog

// Face modes.
enum BillboardFaceMode : uint32_t {
  kFacesNone = 0,
  kFacesBothSides = 1,  // each face as stored and reversed
  kFacesAsStored = 2,
  kFacesReversed = 3,
};

constexpr uint32_t BillboardFlags(bool textureOffset, uint32_t faceMode, uint32_t alpha, uint32_t fog) {
  return (textureOffset ? kBillboardTextureOffset : 0u) | (faceMode & 3u) << kBillboardFaceModeShift |
         (alpha & 0xFFu) << kBillboardAlphaShift | (fog & 0xFFu) << kBillboardFogShift;
}

struct Billboard {
  uint32_t flags = 0;
  Matrix4 world;
  Matrix4 textureMatrix;  // row 3's x and y: the texture-coordinate offset
  const ConstMesh* mesh = nullptr;
  const MeshMaterial* material = nullptr;
  // Blending of the record: the material's factors unless its producer chose others (the owner
  // logo of a model node is blended whatever its material says).
  uint8_t srcBlend = 0;
  uint8_t dstBlend = 0;
  const uint32_t* colours = nullptr;  // 0x..RRGGBB per mesh vertex (the top byte is ignored), or none
  Vector3 eyeOffset;                  // eye position minus the object's position
  int32_t texture = -1;               // replaces the material's; -1 none
  BillboardDrawer* customDrawer = nullptr;  // what draws the record itself (trees), or none
  float distance = 0.0f;              // sort key: the squared distance to the eye

  uint32_t FaceMode() const { return (flags >> kBillboardFaceModeShift) & 3u; }
  uint32_t Alpha() const { return (flags >> kBillboardAlphaShift) & 0xFFu; }
  uint32_t Fog() const { return (flags >> kBillboardFogShift) & 0xFFu; }
};

// Appends a record (the producer fills every field) and returns it; null only when memory runs
// out. The record must be filled before the next AllocBillboard, which may move the pool.
Billboard* AllocBillboard();
// Empties the pool; the mission frame calls it at the start of every frame.
void ResetBillboards();
// Sorts the pool far to near and draws it through the running grid's billboard ring.
void DrawBillboards();
// The larger distance first; equal distances compare equal.
int CompareBillboardDistance(const Billboard& a, const Billboard& b);

// The pool's records in the order queued, its count and its capacity (tests).
const Billboard* BillboardRecords();
int BillboardCount();
int BillboardCapacity();
// Frees the pool and puts the capacity back to its start (tests).
void ResetBillboardPool();

}  // namespace kvz
