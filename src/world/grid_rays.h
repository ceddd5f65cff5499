// Beams between two points of the world: the end descriptors the callers fill, the ray record
// the grid keeps in its active and free lists, the handle a caller keeps while it needs its beam,
// and the beam colours of the players.
#pragma once

#include <cstdint>

#include "entities/entity_id.h"
#include "render/math.h"

namespace kvz {

// Kinds of a ray end.
constexpr int32_t kRayEndPoint = 1;
constexpr int32_t kRayEndEntity = 2;
// Flags of an entity end.
constexpr uint32_t kRayEndFollow = 0x1;       // follows the entity
constexpr uint32_t kRayEndRefreshOnce = 0x2;  // takes the entity's point once
// The node index of an entity end that means the entity's "target" node.
constexpr int32_t kRayTargetNode = -1;
// An entity end that follows with a refresh time is recomputed this often (game seconds).
constexpr float kRayRefreshInterval = 0.2f;

// One end of a beam. A point end wanders by its jitter amplitude each frame; an entity end is
// named by its id and keeps the last point it resolved to, which it also answers once the entity
// is gone.
struct RayEnd {
  int32_t kind = kRayEndPoint;
  float point[3] = {};              // the point (kind 1), or the cached point (kind 2)
  float jitter = 0.0f;              // kind 1: the wandering amplitude
  EntityID entity = kNoEntity;      // kind 2
  int32_t node = kRayTargetNode;    // kind 2: a model node index, -1 the "target" node
  float nextRefresh = -1.0f;        // kind 2: game time of the next refresh, -1 every frame
  uint32_t flags = 0;               // kind 2: kRayEndFollow, kRayEndRefreshOnce
  uint32_t seed = 0;                // kind 1: fixed for the ray's life (set by the grid)

  // The world point of this end for this frame (may update the descriptor).
  Vector3 resolve();
};

// A beam record of the grid: on the active list or on the free list.
struct GridRay {
  GridRay* next = nullptr;
  RayEnd start;
  RayEnd end;
  float param_a = 0.0f;
  float param_b = 0.0f;
  float param_c = 0.0f;
  uint32_t colour = 0;    // 0xRRGGBB
  int32_t kind = 0;       // beam style 0..13
  float end_time = -1.0f;  // game time of expiry, -1 permanent
  float start_time = 0.0f;
  uint8_t reverse = 0;    // texture scroll: 0 forward, 1 backward
  uint8_t brightness = 255;  // 0..255; the energy net dims the links of an unpowered tree
  // Different for every ray the grid hands out (also when a record is reused); the handle
  // carries it, and the lightning of the beam drawing seeds from it.
  uint32_t serial = 0;
};

// What a caller keeps of its beam. It goes stale when the beam is removed or expires; the grid
// then refuses it, even once the record carries somebody else's beam.
struct RayHandle {
  GridRay* ray = nullptr;
  uint32_t serial = 0;

  explicit operator bool() const { return ray != nullptr; }
};

// The beam colour of a player's entities (0xRRGGBB); 0 for players 8-12 and outside 0..12.
uint32_t PlayerBeamColour(int player);

// A colour 0xRRGGBB with each channel scaled and rounded (at most 255); 0 for a factor of 0 or
// less.
uint32_t ScaleColourRGB(uint32_t colour, float factor);

}  // namespace kvz
