// WAV images: see wave.h.
#include "platform/audio/wave.h"

#include <algorithm>
#include <cstring>

namespace kvz::platform {
namespace {

// Turns RIFF WAVE bytes into a validated description and 16-bit samples, and writes 16-bit PCM
// images back out. ParseWave walks the chunks and rejects what the later steps can't take, such as
// an ADPCM block with no room past its headers. ImaAdpcmFrameCount sizes the output that
// DecodeImaAdpcm then fills, so the two must agree on how a cut block is counted. Decoder and
// encoder share one nibble step, which carries a predictor and a step index from code to code.
constexpr int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The sign bit (8) doesn't affect the change, so both halves match: codes with bit 4 clear shrink
// the step slowly, the others grow it fast.
constexpr int32_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift, because p[3] << 24 in plain int could reach the sign
  // bit. Reading bytewise also works at odd offsets and on either byte order.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

void PutU16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool LooksLikeWave(const uint8_t* image, size_t size) {
  // The RIFF length in bytes 4 to 7 is not looked at, so an image with a wrong one still passes.
  return image != nullptr && size >= 12 && std::memcmp(image, "RIFF", 4) == 0 && std::memcmp(image + 8, "WAVE", 4) == 0;
}

bool ParseWave(const uint8_t* image, size_t size, WaveInfo& out, std::string* error) {
  // Cleared first, so dataOffset == 0 can mean "no data chunk" below. After a failure `out` may be
  // partly filled.
  out = WaveInfo{};
  if (!LooksLikeWave(image, size)) return Fail(error, "not a RIFF WAVE file");
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint8_t* id = image + at;
    const uint32_t length = U32(image + at + 4);
    const size_t body = at + 8;
    // Can't wrap: the loop condition guarantees body <= size.
    const size_t present = size - body;
    if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
      if (length < 16 || length > present) return Fail(error, "the format chunk is short");
      const uint8_t* f = image + body;
      WaveFormat& w = out.format;
      w.formatTag = U16(f);
      w.channels = U16(f + 2);
      w.samplesPerSec = U32(f + 4);
      w.avgBytesPerSec = U32(f + 8);
      w.blockAlign = U16(f + 12);
      w.bitsPerSample = U16(f + 14);
      if (w.formatTag == kWaveFormatImaAdpcm && length < 20) return Fail(error, "the IMA ADPCM format chunk is short");
      out.formatOffset = static_cast<uint32_t>(body);
      out.formatBytes = length;
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0 && haveFormat) {
      out.dataOffset = static_cast<uint32_t>(body);
      out.dataBytes = static_cast<uint32_t>(std::min<size_t>(length, present));
      break;
    }
    // The next chunk: the body padded to an even length; a length past the end ends the walk.
    const uint64_t next = static_cast<uint64_t>(body) + length + (length & 1u);
    // The sum is 64-bit, so a length near 4 GiB can't wrap round to an earlier offset where size_t
    // has 32 bits.
    if (next > size) break;
    at = static_cast<size_t>(next);
  }
  if (!haveFormat) return Fail(error, "no format chunk");
  if (out.dataOffset == 0) return Fail(error, "no data chunk after the format chunk");
  const WaveFormat& w = out.format;
  if (w.channels != 1 && w.channels != 2) return Fail(error, "not mono or stereo");
  if (!FileSampleRateSupported(w.samplesPerSec)) return Fail(error, "sample rate out of range");
  if (w.formatTag == kWaveFormatPcm) {
    if (w.bitsPerSample != 8 && w.bitsPerSample != 16) return Fail(error, "PCM of neither 8 nor 16 bits");
  } else if (w.formatTag == kWaveFormatImaAdpcm) {
    // The same bound as in ImaAdpcmFrameCount, which would give 0 frames for a smaller block.
    if (w.bitsPerSample != 4 || w.blockAlign <= 4u * w.channels) return Fail(error, "bad IMA ADPCM block layout");
  } else {
    return Fail(error, "neither PCM nor IMA ADPCM");
  }
  return true;
}

int32_t SampleTypeOf(const WaveFormat& format) {
  const bool adpcm = format.formatTag == kWaveFormatImaAdpcm;
  if (format.channels == 2) return adpcm ? kSampleStereoAdpcm : format.bitsPerSample == 8 ? kSampleStereo8 : kSampleStereo16;
  return adpcm ? kSampleMonoAdpcm : format.bitsPerSample == 8 ? kSampleMono8 : kSampleMono16;
}

int32_t ImaAdpcmStep(int32_t index) { return kStepTable[std::clamp(index, 0, 88)]; }
int32_t ImaAdpcmIndexChange(uint8_t code) { return kIndexTable[code & 15]; }

void ImaAdpcmDecodeNibble(uint8_t code, int32_t& predictor, int32_t& index) {
  // No clamp here, unlike ImaAdpcmStep: the caller must pass an index of 0..88, and the clamp at
  // the end keeps it so for the next code.
  const int32_t step = kStepTable[index];
  // This eighth of a step is added for every code, so even code 0 moves the predictor once the
  // step is 8 or more.
  int32_t diff = step >> 3;
  if (code & 1) diff += step >> 2;
  if (code & 2) diff += step >> 1;
  if (code & 4) diff += step;
  predictor += (code & 8) ? -diff : diff;
  predictor = std::clamp(predictor, -32768, 32767);
  index = std::clamp(index + kIndexTable[code & 15], 0, 88);
}

// Example: sample 10, predictor 0, index 0 (step 7). 10 >= 7 sets bit 4 and leaves 3; 3 >= 3 sets
// bit 2 and leaves 0; 0 < 1 leaves bit 1 clear. Code 6 decodes to 0 + 3 + 7 = 10, and the index
// becomes 6.
uint8_t ImaAdpcmEncodeNibble(int32_t sample, int32_t& predictor, int32_t& index) {
  int32_t diff = sample - predictor;
  uint8_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int32_t step = kStepTable[index];
  if (diff >= step) {
    code |= 4;
    diff -= step;
  }
  step >>= 1;
  if (diff >= step) {
    code |= 2;
    diff -= step;
  }
  step >>= 1;
  if (diff >= step) code |= 1;
  // Moves the state by the decoded value, not the true sample, so the encoder stays in step with a
  // decoder and rounding errors don't pile up.
  ImaAdpcmDecodeNibble(code, predictor, index);
  return code;
}

// Example: 600 mono bytes in blocks of 256 are two whole blocks of 1 + 252 * 2 = 505 frames and a
// tail of 88 bytes with 1 + 84 * 2 = 169, together 1179.
uint64_t ImaAdpcmFrameCount(uint32_t bytes, uint32_t blockAlign, int channels) {
  const uint32_t header = 4u * static_cast<uint32_t>(channels);
  if (channels < 1 || blockAlign <= header) return 0;
  // Stereo data comes in groups of 4 bytes per channel (8 frames); mono byte by byte.
  const uint32_t group = channels == 1 ? 1u : 4u * static_cast<uint32_t>(channels);
  const uint32_t framesPerGroup = channels == 1 ? 2u : 8u;
  auto framesOf = [&](uint32_t blockBytes) -> uint64_t {
    // A tail too short for its headers counts as nothing; this also covers the remainder 0.
    if (blockBytes < header) return 0;
    return 1u + static_cast<uint64_t>((blockBytes - header) / group) * framesPerGroup;
  };
  const uint64_t whole = bytes / blockAlign;
  return whole * framesOf(blockAlign) + framesOf(bytes % blockAlign);
}

void DecodeImaAdpcm(const uint8_t* data, uint32_t bytes, uint32_t blockAlign, int channels, std::vector<int16_t>& out) {
  const uint64_t frames = ImaAdpcmFrameCount(bytes, blockAlign, channels);
  // Also keeps a block size of 0 out of the loop below, which would never advance.
  if (frames == 0) return;
  const size_t base = out.size();
  out.resize(base + frames * static_cast<size_t>(channels));
  // Taken after the resize, which may move the buffer.
  int16_t* dst = out.data() + base;
  const uint32_t header = 4u * static_cast<uint32_t>(channels);
  for (uint32_t start = 0; start + header <= bytes; start += blockAlign) {
    const uint32_t blockBytes = std::min(blockAlign, bytes - start);
    const uint8_t* block = data + start;
    int32_t predictor[2] = {0, 0};
    int32_t index[2] = {0, 0};
    for (int c = 0; c < channels; ++c) {
      predictor[c] = static_cast<int16_t>(U16(block + 4 * c));
      // The header byte can hold up to 255, and the nibble step indexes the table unchecked.
      index[c] = std::min<int32_t>(block[4 * c + 2], 88);
      dst[c] = static_cast<int16_t>(predictor[c]);
    }
    dst += channels;
    const uint8_t* p = block + header;
    const uint8_t* end = block + blockBytes;
    if (channels == 1) {
      for (; p < end; ++p) {
        // The low nibble is the earlier sample.
        ImaAdpcmDecodeNibble(*p & 15, predictor[0], index[0]);
        *dst++ = static_cast<int16_t>(predictor[0]);
        ImaAdpcmDecodeNibble(*p >> 4, predictor[0], index[0]);
        *dst++ = static_cast<int16_t>(predictor[0]);
      }
    } else {
      // Groups of four bytes per channel: eight frames, the channels interleaved on output.
      for (; p + 8 <= end; p += 8) {
        for (int c = 0; c < 2; ++c) {
          const uint8_t* g = p + 4 * c;
          for (int k = 0; k < 8; ++k) {
            const uint8_t code = (k & 1) ? (g[k / 2] >> 4) : (g[k / 2] & 15);
            ImaAdpcmDecodeNibble(code, predictor[c], index[c]);
            // Channel 0 fills the even slots and channel 1 the odd ones: k = 3, c = 1 takes the
            // high nibble of g[1] and writes dst[7].
            dst[2 * k + c] = static_cast<int16_t>(predictor[c]);
          }
        }
        dst += 16;
      }
    }
  }
}

// `sampleCount` counts single samples over all channels, not frames.
std::string BuildWavImage(const int16_t* samples, size_t sampleCount, int channels, uint32_t rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
  std::string s;
  s.reserve(44 + dataBytes);
  s += "RIFF";
  // 36 is the header after this field: 4 for "WAVE", 8 + 16 for the format chunk, 8 for the data
  // chunk's id and length.
  PutU32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  PutU32(s, 16);
  PutU16(s, kWaveFormatPcm);
  PutU16(s, static_cast<uint16_t>(channels));
  PutU32(s, rate);
  PutU32(s, rate * 2u * static_cast<uint32_t>(channels));
  PutU16(s, static_cast<uint16_t>(2 * channels));
  PutU16(s, 16);
  s += "data";
  PutU32(s, dataBytes);
  for (size_t i = 0; i < sampleCount; ++i) PutU16(s, static_cast<uint16_t>(samples[i]));
  return s;
}

}  // namespace kvz::platform
