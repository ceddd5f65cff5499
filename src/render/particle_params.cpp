// Reading of particle parameter sets from emitter node files, with the checks that keep a
// damaged set from sending the particle code outside its arrays.
#include "render/particle_params.h"

#include "base/log_manager.h"
#include "render/byte_fields.h"
#include "render/chunk_file.h"

namespace kvz {
namespace {

// Takes 12 consecutive bytes, which is why the vector fields of the header sit 12 apart, at 32,
// 44, 56 and 68.
Vector3 ReadVector(const ByteFields& f, size_t offset) { return {f.F32(offset), f.F32(offset + 4), f.F32(offset + 8)}; }

}  // namespace

// Each field is read at its own file offset instead of copying the image over the struct, so
// padding or member order in ParticleParamsHeader cannot shift the values. The frame count is
// stored here as found; only ReadParticleParams brings it into range, so a direct caller must do
// that itself.
void ParseParticleHeader(const uint8_t* data, size_t size, ParticleParamsHeader& out) {
  const ByteFields f(data, size);
  out.flags = f.U32(0);
  out.emitter_type = f.U32(4);
  out.cycle_mode = f.U32(8);
  out.mode_parameter = f.F32(12);
  out.duration = f.F32(16);
  out.start_delay = f.F32(20);
  out.rate = f.F32(24);
  out.max_particles = f.I32(28);
  out.direction = ReadVector(f, 32);
  out.axis_a = ReadVector(f, 44);
  out.axis_b = ReadVector(f, 56);
  out.position = ReadVector(f, 68);
  out.extent_a = f.F32(80);
  out.extent_b = f.F32(84);
  out.cone_a = f.F32(88);
  out.cone_b = f.F32(92);
  out.rotation_step = f.F32(96);
  out.rotation_spread = f.F32(100);
  f.NameInto(104, out.texture_name);
  f.NameInto(120, out.subfolder);
  out.frame_count = f.I32(184);
  out.frame_time = f.F32(188);
  out.lifetime = f.F32(192);
  out.lifetime_spread = f.F32(196);
  out.src_blend = f.U32(200);
  out.dst_blend = f.U32(204);
  out.unused_208 = f.U32(208);
  out.shape = f.U32(212);
  // The reserved bytes run from 216 to 279, which ends exactly at kParticleHeaderSize.
  for (size_t i = 0; i < sizeof out.reserved; ++i) out.reserved[i] = f.U8(216 + i);
}

// Keys are read before tracks because a track can only be accepted once the number of keys is
// known. With no key chunk the key array stays empty and every track is dropped.
void ReadParticleParams(ChunkFileReader& reader, ParticleParams& out, const char* folder, const char* name) {
  out = ParticleParams{};
  const char* f = folder ? folder : "";
  const char* n = name ? name : "";
  std::vector<uint8_t> bytes;
  if (reader.read_chunk(bytes, kParticleHeaderChunk) == ChunkFileReader::kOk) {
    ParseParticleHeader(bytes.data(), bytes.size(), out.header);
  }
  // Logged before clamping, so the line shows the stored number: -3 becomes 0 and 300 becomes 256.
  if (out.header.frame_count < 0 || out.header.frame_count > kMaxParticleFrames) {
    LogGeneral("ParticleParams: frame count %d out of range in %s\\%s\n", out.header.frame_count, f, n);
    out.header.frame_count = out.header.frame_count < 0 ? 0 : kMaxParticleFrames;
  }

  bytes.clear();
  if (reader.read_chunk(bytes, kParticleKeyChunk) == ChunkFileReader::kOk) {
    const ByteFields k(bytes);
    // Integer division leaves out a partial last key: 30 bytes give 2 keys and the last 6 bytes
    // are ignored.
    const size_t count = bytes.size() / kParticleKeySize;
    out.keys.resize(count);
    for (size_t i = 0; i < count; ++i) {
      out.keys[i].time = k.F32(i * kParticleKeySize);
      out.keys[i].value_bits = k.U32(i * kParticleKeySize + 4);
      out.keys[i].spread = k.F32(i * kParticleKeySize + 8);
    }
  }

  bytes.clear();
  if (reader.read_chunk(bytes, kParticleTrackChunk) == ChunkFileReader::kOk) {
    const ByteFields t(bytes);
    const size_t count = bytes.size() / kParticleTrackSize;
    out.tracks.reserve(count);
    int dropped = 0;
    for (size_t i = 0; i < count; ++i) {
      ParticleTrack track;
      track.kind = t.U32(i * kParticleTrackSize);
      track.first_key = t.U8(i * kParticleTrackSize + 4);
      track.key_count = t.U8(i * kParticleTrackSize + 5);
      // Byte 6 of the stored track is skipped: the cache starts at the track's own first key, so a
      // stored value cannot point evaluation outside the run.
      track.current_key = track.first_key;
      track.reserved = t.U8(i * kParticleTrackSize + 7);
      // With 10 keys, first 8 and count 2 end at 10 and are kept, while count 3 ends at 11 and is
      // dropped. A count of 0 is dropped too.
      if (!TrackKeysInside(track, out.keys.size())) {
        ++dropped;
        continue;
      }
      out.tracks.push_back(track);
    }
    if (dropped) LogGeneral("ParticleParams: %d tracks with keys outside the set dropped in %s\\%s\n", dropped, f, n);
  }
}

}  // namespace kvz
