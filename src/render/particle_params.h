// Particle parameter sets as model files store them: the node files of emitter nodes hold a
// fixed 280-byte header, a list of tracks and the keys the tracks interpolate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/math.h"

namespace kvz {

class ChunkFileReader;

// Chunk keys of an emitter node file (file type 259).
constexpr uint32_t kParticleHeaderChunk = 1536;
constexpr uint32_t kParticleTrackChunk = 1537;
constexpr uint32_t kParticleKeyChunk = 1538;
constexpr uint32_t kParticleHeaderSize = 280;
constexpr uint32_t kParticleTrackSize = 8;
constexpr uint32_t kParticleKeySize = 12;
// More animation frames than this are refused (each frame is a texture of its own).
constexpr int32_t kMaxParticleFrames = 256;

// The stored header, field by field (offsets in the file in the comments).
struct ParticleParamsHeader {
  uint32_t flags = 0;           // +0: 0x4 aligns to node, 0x8 oriented, 0x10 wind, 0x20 loops,
                                //     0x80 automatic start, 0x100 moves with emitter, 0x200 push
  uint32_t emitter_type = 0;    // +4: 0 continuous, 1 single particle
  uint32_t cycle_mode = 0;      // +8
  float mode_parameter = 0;     // +12: restart delay (mode 1) or sweep step in degrees
  float duration = 0;           // +16: seconds per cycle, 0 or less endless
  float start_delay = 0;        // +20
  float rate = 0;               // +24: particles per second
  int32_t max_particles = 0;    // +28: per cycle, 0 or less unlimited
  Vector3 direction;            // +32
  Vector3 axis_a;               // +44
  Vector3 axis_b;               // +56
  Vector3 position;             // +68: initial emitter position
  float extent_a = 0;           // +80
  float extent_b = 0;           // +84
  float cone_a = 0;             // +88: degrees
  float cone_b = 0;             // +92
  float rotation_step = 0;      // +96: radians per particle
  float rotation_spread = 0;    // +100
  char texture_name[16] = {};   // +104: first frame, always terminated
  char subfolder[64] = {};      // +120: under the particle folder, always terminated
  int32_t frame_count = 0;      // +184: 0..kMaxParticleFrames
  float frame_time = 0;         // +188: seconds per frame, 0 spreads over the lifetime
  float lifetime = 0;           // +192
  float lifetime_spread = 0;    // +196
  uint32_t src_blend = 0;       // +200: Direct3D blend numbering
  uint32_t dst_blend = 0;       // +204
  uint32_t unused_208 = 0;      // +208: kept, not read by the particles
  uint32_t shape = 0;           // +212: 0..4
  uint8_t reserved[64] = {};    // +216: kept, not read by the particles
};

// One track: a parameter kind and its run of keys.
struct ParticleTrack {
  uint32_t kind = 0;
  uint8_t first_key = 0;
  uint8_t key_count = 0;
  uint8_t current_key = 0;  // a cache of the evaluation, the first key at birth
  uint8_t reserved = 0;
};

// Whether a track names at least one key and all of its keys lie inside a key array of
// `keyCount` keys: evaluation walks first .. first + count - 1 and reads the key after the
// current one.
inline bool TrackKeysInside(const ParticleTrack& track, size_t keyCount) {
  return track.key_count != 0 && size_t{track.first_key} + track.key_count <= keyCount;
}

// One key: the normalised age, the value (a float, or 0x00RRGGBB for colour kinds 0 and 8) and
// the random spread added at a particle's birth.
struct ParticleKey {
  float time = 0;
  uint32_t value_bits = 0;
  float spread = 0;

  float value() const {
    float f;
    std::memcpy(&f, &value_bits, 4);
    return f;
  }
  uint32_t colour() const { return value_bits; }
};

// A whole parameter set. Every track's keys lie inside `keys` (tracks that do not are dropped
// when the set is read).
struct ParticleParams {
  ParticleParamsHeader header;
  std::vector<ParticleTrack> tracks;
  std::vector<ParticleKey> keys;
};

// Parses a 280-byte header image field by field (a shorter image reads as zeros past its end).
void ParseParticleHeader(const uint8_t* data, size_t size, ParticleParamsHeader& out);
// Reads chunks 1536-1538 of an open emitter node file into `out` (cleared first): a missing
// chunk leaves its part empty, only whole tracks and keys are taken, tracks whose keys run past
// the key array are dropped and the frame count is clamped to 0..kMaxParticleFrames, each with a
// log line naming `folder` and `name`.
void ReadParticleParams(ChunkFileReader& reader, ParticleParams& out, const char* folder, const char* name);

}  // namespace kvz
