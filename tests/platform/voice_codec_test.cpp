// The voice codec: the packet format, the encoder's choice of codes, the decoder shared with the
// audio layer, and the pull-model streams around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/voice_codec.h"
#include "platform/audio/wave.h"

namespace kvz::platform {
namespace {

// 300 Hz at 3000 peak, faded in over the first 50 samples.
constexpr std::array<int16_t, 101> kBlockInput = {
    0,     14,    54,    117,   194,   277,   356,   419,   457,   460,   424,   345,   222,   61,    -131,
    -344,  -564,  -776,  -962,  -1109, -1200, -1225, -1176, -1049, -846,  -574,  -244,  127,   519,   909,
    1273,  1586,  1826,  1974,  2015,  1940,  1747,  1442,  1035,  546,   0,     -574,  -1144, -1676, -2136,
    -2494, -2726, -2811, -2739, -2507, -2121, -1567, -927,  -235,  469,   1148,  1763,  2281,  2673,  2917,
    3000,  2917,  2673,  2281,  1763,  1148,  469,   -235,  -927,  -1567, -2121, -2558, -2853, -2991, -2963,
    -2772, -2427, -1948, -1362, -700,  0,     700,   1362,  1948,  2427,  2772,  2963,  2991,  2853,  2558,
    2121,  1567,  927,   235,   -469,  -1148, -1763, -2281, -2673, -2917, -3000};

// The same block through an independent IMA ADPCM reference encoder, step index starting at 0.
constexpr std::array<uint8_t, 54> kBlockPacket = {
    0x00, 0x00, 0x00, 0x00, 0x77, 0x47, 0x24, 0x22, 0x98, 0xcd, 0xcd, 0xbc, 0xbb, 0x9b, 0x08, 0x54, 0x44, 0x34,
    0x34, 0x32, 0x01, 0xa9, 0xcd, 0xbd, 0xbc, 0xbb, 0x9a, 0x09, 0x43, 0x36, 0x44, 0x32, 0x22, 0x11, 0x99, 0xbc,
    0xcd, 0xbb, 0xac, 0x9a, 0x09, 0x31, 0x44, 0x34, 0x34, 0x23, 0x12, 0x90, 0xcb, 0xcc, 0xbc, 0xcb, 0x9a, 0x8a};
constexpr int32_t kIndexAfterBlock = 45;

// Samples are taken at 8000 a second from phase zero, so 440 Hz repeats about every 18.2 samples.
// The amplitude has to stay within 32767, or the cast to 16 bits no longer holds the rounded
// value.
std::vector<int16_t> Tone(double hz, double amplitude, size_t count) {
  std::vector<int16_t> s(count);
  for (size_t k = 0; k < count; ++k) {
    s[k] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(k) / 8000.0)));
  }
  return s;
}

// A source handing out a byte buffer in pieces of at most `piece` bytes.
struct ByteSource {
  std::vector<uint8_t> bytes;
  // Advances by what was handed out, so it stays within the buffer and bytes appended later are
  // served next; at the end the source returns 0.
  size_t pos = 0;
  uint32_t piece = 1u << 30;
  uint32_t operator()(uint8_t* dest, uint32_t want) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>({want, piece, bytes.size() - pos}));
    std::memcpy(dest, bytes.data() + pos, n);
    pos += n;
    return n;
  }
};

// Low byte first, as the streams read PCM. The detour through uint16_t keeps the bit pattern of
// negative samples: -2 is 0xFFFE and gives 0xFE, 0xFF.
std::vector<uint8_t> AsBytes(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> b(pcm.size() * 2);
  for (size_t k = 0; k < pcm.size(); ++k) {
    b[2 * k] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[k]) & 0xff);
    b[2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[k]) >> 8);
  }
  return b;
}

TEST(VoiceCodec, AFixedBlockEncodesToItsReferencePacketAndDecodesWithinTheImaBound) {
  uint8_t packet[kVoiceBlockBytes];
  int32_t index = 0;
  EncodeVoiceBlock(kBlockInput.data(), index, packet);
  EXPECT_EQ(std::vector<uint8_t>(packet, packet + 54), std::vector<uint8_t>(kBlockPacket.begin(), kBlockPacket.end()));
  EXPECT_EQ(index, kIndexAfterBlock);

  int16_t decoded[kVoiceBlockSamples];
  // Decodes the reference packet rather than the encoder's output, so a mistake shared by encoder
  // and decoder cannot cancel out.
  DecodeVoiceBlock(kBlockPacket.data(), decoded);
  EXPECT_EQ(decoded[0], kBlockInput[0]);
  // Each sample lies within an eighth of the step (plus the shifts' rounding) of the input, or,
  // where the input jumped beyond the largest quantiser level, moved by that whole level.
  int32_t step_index = 0;
  for (uint32_t k = 1; k < kVoiceBlockSamples; ++k) {
    // Two codes share a byte, the earlier one in the low half, after a 4-byte header. Sample 1
    // takes the low half of byte 4, sample 2 its high half, sample 3 the low half of byte 5.
    const uint8_t code = (kBlockPacket[4 + (k - 1) / 2] >> (((k - 1) & 1) ? 4 : 0)) & 15;
    const int32_t step = ImaAdpcmStep(step_index);
    // Measured from the previous decoded sample, since that is what the codes build on; the
    // previous input sample would leave out the error already made.
    const int32_t jump = std::abs(kBlockInput[k] - decoded[k - 1]);
    // The move made when all three magnitude bits are set. With the first step of 7 this is 7 + 3
    // + 1 + 0 = 11, so the input's jump to 14 falls 3 short and the bound becomes max(3, 14 - 11 +
    // 3) = 6.
    const int32_t largest = step + (step >> 1) + (step >> 2) + (step >> 3);
    const int32_t bound = std::max((step >> 3) + 3, jump - largest + 3);
    EXPECT_LE(std::abs(decoded[k] - kBlockInput[k]), bound) << "sample " << k;
    // Changes after the sample is checked, because a code is scaled by the step in force before
    // it. The clamp keeps the index inside the table of 89 steps.
    step_index = std::clamp(step_index + ImaAdpcmIndexChange(code), 0, 88);
  }
}

TEST(VoiceCodec, TheStepIndexIsCarriedIntoTheNextBlockAndEveryBlockDecodesAlone) {
  const std::vector<int16_t> tone = Tone(440, 8000, 2 * kVoiceBlockSamples);
  uint8_t first[kVoiceBlockBytes];
  uint8_t second[kVoiceBlockBytes];
  int32_t index = 0;
  EncodeVoiceBlock(tone.data(), index, first);
  const int32_t carried = index;
  EncodeVoiceBlock(tone.data() + kVoiceBlockSamples, index, second);
  // Byte 2 of the header is the index the block started with, not the one it ended with; that is
  // what lets a packet be decoded without its predecessor.
  EXPECT_EQ(first[2], 0);
  EXPECT_GT(carried, 0);
  EXPECT_EQ(second[2], carried);
  EXPECT_EQ(second[3], 0);
  EXPECT_EQ(static_cast<int16_t>(second[0] | (second[1] << 8)), tone[kVoiceBlockSamples]);
  // The second block alone decodes as it does after the first.
  std::vector<int16_t> both;
  std::vector<uint8_t> joined(first, first + 54);
  joined.insert(joined.end(), second, second + 54);
  DecodeImaAdpcm(joined.data(), 108, 54, 1, both);
  int16_t alone[kVoiceBlockSamples];
  DecodeVoiceBlock(second, alone);
  EXPECT_TRUE(std::equal(alone, alone + kVoiceBlockSamples, both.begin() + kVoiceBlockSamples));
}

TEST(VoiceCodec, A440HzToneSurvivesTheStreamsAboveTwentyDecibels) {
  const std::vector<int16_t> tone = Tone(440, 12000, 8000);  // one second
  ByteSource pcm{AsBytes(tone), 0, 300};                      // the source gives odd pieces
  // std::ref makes the stream read this very object, so its position and later changes to its
  // bytes are shared with the test.
  VoiceEncoderStream encoder(std::ref(pcm));
  ByteSource packets;
  uint8_t out[64];
  while (true) {
    const uint32_t n = encoder.Process(out, sizeof out);
    if (n == 0) break;
    ASSERT_EQ(n, kVoiceBlockBytes);
    packets.bytes.insert(packets.bytes.end(), out, out + n);
  }
  // 8000 samples hold 79 whole blocks of 101; the last 21 samples do not fill a block and give no
  // packet, so 79 * 54 = 4266 bytes come out.
  EXPECT_EQ(packets.bytes.size(), tone.size() / kVoiceBlockSamples * kVoiceBlockBytes);

  // A packet of 54 bytes now takes at least three reads, which makes the decoder join pieces.
  packets.piece = 20;
  VoiceDecoderStream decoder(std::ref(packets));
  EXPECT_EQ(decoder.OutputSampleRate(), 8000u);
  EXPECT_EQ(decoder.OutputSampleWidth(), 16u);
  EXPECT_EQ(decoder.OutputChannels(), 1u);
  std::vector<uint8_t> decoded;
  uint8_t block[1024];
  while (uint32_t n = decoder.Process(block, sizeof block)) decoded.insert(decoded.end(), block, block + n);
  const size_t samples = tone.size() / kVoiceBlockSamples * kVoiceBlockSamples;
  ASSERT_EQ(decoded.size(), samples * 2);
  double signal = 0;
  double noise = 0;
  for (size_t k = 0; k < samples; ++k) {
    const int16_t got = static_cast<int16_t>(decoded[2 * k] | (decoded[2 * k + 1] << 8));
    signal += static_cast<double>(tone[k]) * tone[k];
    noise += static_cast<double>(got - tone[k]) * (got - tone[k]);
  }
  // 20 dB means the signal's energy is a hundred times the error's. The floor of 1 avoids a
  // division by zero should the samples match exactly.
  EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1.0)), 20.0);
}

TEST(VoiceCodec, TheEncoderGivesNothingUntilABlockOfSamplesIsThere) {
  ByteSource pcm{AsBytes(Tone(440, 1000, kVoiceBlockSamples)), 0, 1u << 30};
  pcm.bytes.resize(2 * kVoiceBlockSamples - 2);  // one sample short
  VoiceEncoderStream encoder(std::ref(pcm));
  uint8_t out[kVoiceBlockBytes];
  EXPECT_EQ(encoder.Process(out, sizeof out), 0u);
  pcm.bytes.push_back(0);
  pcm.bytes.push_back(0);
  EXPECT_EQ(encoder.Process(out, sizeof out), kVoiceBlockBytes);  // what came before was kept
  EXPECT_EQ(encoder.Process(out, sizeof out), 0u);
  uint8_t small[10];
  EXPECT_EQ(encoder.Process(small, sizeof small), 0u);
}

TEST(VoiceCodec, TheDecoderKeepsAPartPacketAndHandsOutWholeSamples) {
  ByteSource packets{std::vector<uint8_t>(kBlockPacket.begin(), kBlockPacket.begin() + 30), 0, 1u << 30};
  VoiceDecoderStream decoder(std::ref(packets));
  uint8_t out[300];
  // 30 of 54 bytes are no packet yet; they must be held, since the source does not give them
  // twice.
  EXPECT_EQ(decoder.Process(out, sizeof out), 0u);
  packets.bytes.insert(packets.bytes.end(), kBlockPacket.begin() + 30, kBlockPacket.end());
  // The packet gives 101 samples, or 202 bytes. An odd request of 101 is cut to 100, and the other
  // 102 wait for the next call, which gets just those although it asks for 200.
  EXPECT_EQ(decoder.Process(out, 101), 100u);  // whole samples only
  EXPECT_EQ(decoder.Process(out + 100, 200), 102u);
  int16_t expected[kVoiceBlockSamples];
  DecodeVoiceBlock(kBlockPacket.data(), expected);
  for (uint32_t k = 0; k < kVoiceBlockSamples; ++k) {
    EXPECT_EQ(static_cast<int16_t>(out[2 * k] | (out[2 * k + 1] << 8)), expected[k]);
  }
}

}  // namespace
}  // namespace kvz::platform
