// WAV files: see wav_writer.h.
#include "datakit/wav_writer.h"

#include <algorithm>
#include <cmath>

#include "datakit/datakit.h"
#include "platform/audio/wave.h"

namespace kvz::datakit {
namespace {

// Builds a whole WAV file in memory and returns its bytes as a string. MakeWav turns 16-bit
// samples into the stored encoding and passes them to MakeWavRaw, which wraps them with the format
// chunk and the extra chunks. The encoder and the format chunk both take their block size from the
// same helper, so the header describes the blocks that follow it.
uint16_t DefaultBlockAlign(const WavSpec& spec) {
  return spec.blockAlign != 0 ? spec.blockAlign : static_cast<uint16_t>(256 * spec.channels);
}

// Ids shorter than four characters are filled with spaces. The length leaves out the pad byte that
// keeps the next chunk on an even offset: a body of 3 bytes is declared as 3 and takes 4.
void Chunk(ByteWriter& w, const std::string& id, std::string_view body) {
  w.Bytes(id.substr(0, 4));
  for (size_t i = id.size(); i < 4; ++i) w.U8(' ');
  w.U32(static_cast<uint32_t>(body.size()));
  w.Bytes(body);
  if (body.size() & 1) w.U8(0);
}

std::string FormatBody(const WavSpec& spec) {
  ByteWriter f;
  const uint16_t channels = static_cast<uint16_t>(spec.channels);
  switch (spec.encoding) {
    case WavEncoding::kPcm8:
    case WavEncoding::kPcm16: {
      const uint16_t bytes = spec.encoding == WavEncoding::kPcm8 ? 1 : 2;
      f.U16(platform::kWaveFormatPcm);
      f.U16(channels);
      f.U32(spec.rate);
      f.U32(spec.rate * bytes * channels);
      f.U16(static_cast<uint16_t>(bytes * channels));
      f.U16(static_cast<uint16_t>(bytes * 8));
      break;
    }
    case WavEncoding::kImaAdpcm: {
      const uint16_t align = DefaultBlockAlign(spec);
      const uint32_t perBlock = ImaAdpcmFramesPerBlock(align, spec.channels);
      f.U16(platform::kWaveFormatImaAdpcm);
      f.U16(channels);
      f.U32(spec.rate);
      // Average bytes per second, multiplied in 64 bits so that a large rate and block cannot
      // overflow. Mono at 22050 with 256-byte blocks of 505 frames gives 11177.
      f.U32(perBlock ? static_cast<uint32_t>(uint64_t{spec.rate} * align / perBlock) : 0);
      f.U16(align);
      f.U16(4);
      f.U16(2);
      f.U16(static_cast<uint16_t>(perBlock));
      break;
    }
  }
  if (spec.formatBytes > f.size()) {
    const size_t extra = spec.formatBytes - f.size();
    // PCM has no extension size field yet, so the first two extra bytes become one: a length of 40
    // writes 22 and then 22 zeros. IMA ADPCM has already written its own.
    if (spec.encoding != WavEncoding::kImaAdpcm && extra >= 2) {
      f.U16(static_cast<uint16_t>(extra - 2));
      f.Zeros(extra - 2);
    } else {
      f.Zeros(extra);
    }
  }
  return f.str();
}

}  // namespace

uint32_t ImaAdpcmFramesPerBlock(uint16_t blockAlign, int channels) {
  // Passing the block size as the data length too makes the count that of one full block.
  return static_cast<uint32_t>(platform::ImaAdpcmFrameCount(blockAlign, blockAlign, channels));
}

std::string EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, uint16_t blockAlign) {
  const size_t ch = static_cast<size_t>(channels);
  const uint32_t perBlock = ImaAdpcmFramesPerBlock(blockAlign, channels);
  const size_t frames = samples.size() / ch;
  // Also keeps frames - 1 from wrapping below zero and the block loop from stepping by zero.
  if (perBlock == 0 || frames == 0) return {};
  auto frameAt = [&](size_t frame, size_t c) { return samples[std::min(frame, frames - 1) * ch + c]; };
  ByteWriter w;
  // Declared outside the loop because the step index carries over from block to block, while the
  // predictor restarts from an exact sample in each header.
  int32_t index[2] = {0, 0};
  for (size_t start = 0; start < frames; start += perBlock) {
    int32_t predictor[2] = {0, 0};
    for (size_t c = 0; c < ch; ++c) {
      predictor[c] = frameAt(start, c);
      w.I16(static_cast<int16_t>(predictor[c]));
      w.U8(static_cast<uint8_t>(index[c]));
      w.U8(0);
    }
    // Codes of the block's frames after the header frame, per channel.
    std::vector<uint8_t> codes[2];
    // Frame 0 is already in the header. With 505 frames per block and 600 in all, the second block
    // starts at 505 and repeats frame 599 from there on.
    for (size_t k = 1; k < perBlock; ++k) {
      for (size_t c = 0; c < ch; ++c) {
        const uint8_t code = platform::ImaAdpcmEncodeNibble(frameAt(start + k, c), predictor[c], index[c]);
        codes[c].push_back(code);
      }
    }
    if (ch == 1) {
      // The earlier code goes into the low four bits: 3 then 10 gives 0xA3.
      for (size_t k = 0; k < codes[0].size(); k += 2) w.U8(static_cast<uint8_t>(codes[0][k] | (codes[0][k + 1] << 4)));
    } else {
      // Whole groups of eight frames per channel; bytes of a block beyond them stay zero.
      for (size_t g = 0; g + 8 <= codes[0].size(); g += 8) {
        for (size_t c = 0; c < 2; ++c) {
          for (size_t b = 0; b < 4; ++b) w.U8(static_cast<uint8_t>(codes[c][g + 2 * b] | (codes[c][g + 2 * b + 1] << 4)));
        }
      }
      // Two channels of n codes at half a byte each fill n bytes after the 8 header bytes.
      w.Zeros(blockAlign - 8 - codes[0].size());
    }
  }
  return w.str();
}

std::string MakeWavRaw(const WavSpec& spec, std::string_view dataBytes) {
  ByteWriter body;
  body.Bytes("WAVE");
  for (const auto& [id, chunk] : spec.chunksBeforeFormat) Chunk(body, id, chunk);
  Chunk(body, "fmt ", FormatBody(spec));
  for (const auto& [id, chunk] : spec.chunksBeforeData) Chunk(body, id, chunk);
  // Written without Chunk so that the declared length can differ; padding and the RIFF size still
  // follow the real bytes.
  body.Bytes("data");
  body.U32(spec.declaredDataBytes >= 0 ? static_cast<uint32_t>(spec.declaredDataBytes)
                                       : static_cast<uint32_t>(dataBytes.size()));
  body.Bytes(dataBytes);
  if (dataBytes.size() & 1) body.U8(0);
  for (const auto& [id, chunk] : spec.chunksAfterData) Chunk(body, id, chunk);
  ByteWriter file;
  file.Bytes("RIFF");
  file.U32(static_cast<uint32_t>(body.size()));
  file.Bytes(body.bytes().data(), body.size());
  return file.str();
}

std::string MakeWav(const WavSpec& spec, const std::vector<int16_t>& samples) {
  ByteWriter data;
  switch (spec.encoding) {
    case WavEncoding::kPcm8:
      // 8-bit PCM is unsigned: -32768 becomes 0, silence 128 and 32767 becomes 255.
      for (int16_t s : samples) data.U8(static_cast<uint8_t>((s >> 8) + 128));
      break;
    case WavEncoding::kPcm16:
      for (int16_t s : samples) data.I16(s);
      break;
    case WavEncoding::kImaAdpcm: return MakeWavRaw(spec, EncodeImaAdpcm(samples, spec.channels, DefaultBlockAlign(spec)));
  }
  return MakeWavRaw(spec, data.str());
}

std::vector<int16_t> SineWave(uint32_t frames, int channels, uint32_t rate, double frequency, double amplitude) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = std::round(amplitude * std::sin(2.0 * pi * frequency * i / rate));
    // Clamped before the cast, so an amplitude above the 16-bit range flattens the peaks instead
    // of wrapping.
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
  }
  return out;
}

}  // namespace kvz::datakit
