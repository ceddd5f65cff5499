// LoadWave and the RIFF chunk walk on WAV files from the data writers: format chunks of several
// lengths, chunks before the data, tag texts inside other chunks, lying lengths and cut files.
#include <cstring>
#include <memory>

#include "platform/audio/wave.h"
#include "sound/sound_fixture.h"

namespace kvz::test {
namespace {

// Writes WAV files that are valid, oddly laid out or damaged, then checks what the loader makes of
// them. The first four tests build bytes with the data writers, store them in the temporary game
// folder and read them back by game path through the manager, where 1 means loaded and 0 refused.
// The last one skips the manager and the disk and hands memory straight to ParseWave, so that
// reads past the end can be caught.
class SoundWaveTest : public SoundFixture {};

// Distinct neighbouring values make a shifted or shortened read show up in a comparison. 61
// samples run from -3000 to 3000; from index 358 on (32800) the cast wraps, which is harmless for
// the 600-sample ADPCM input because its samples are never compared.
std::vector<int16_t> Ramp(int n) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(i * 100 - 3000));
  return v;
}

TEST_F(SoundWaveTest, FindsTheDataChunkWhateverComesBeforeIt) {
  struct Case {
    const char* what;
    datakit::WavSpec spec;
  };
  std::vector<Case> cases;
  cases.push_back({"fmt of 16 bytes", {}});
  Case c18{"fmt of 18 bytes", {}};
  c18.spec.formatBytes = 18;
  cases.push_back(c18);
  Case c40{"fmt of 40 bytes", {}};
  c40.spec.formatBytes = 40;
  cases.push_back(c40);
  Case list{"LIST before data, with 'data' in its text", {}};
  // The explicit length 12 keeps the zero bytes, which a plain literal would end at. With the "x"
  // the chunk has 13 bytes, so it needs padding as well.
  list.spec.chunksBeforeData.push_back({"LIST", std::string("INFOdata\x10\x00\x00\x00", 12) + "x"});
  cases.push_back(list);
  Case early{"chunks before fmt", {}};
  early.spec.chunksBeforeFormat.push_back({"JUNK", std::string(7, '\0')});
  early.spec.chunksBeforeFormat.push_back({"bext", "data"});
  cases.push_back(early);
  Case after{"chunks after data", {}};
  after.spec.chunksAfterData.push_back({"cue ", std::string(24, '\x01')});
  cases.push_back(after);
  const std::vector<int16_t> samples = Ramp(61);
  for (const Case& c : cases) {
    log.dir().Write("data\\sounds\\t.wav", datakit::MakeWav(c.spec, samples));
    WaveData wave;
    ASSERT_EQ(manager->LoadWave("data\\sounds\\t.wav", wave), 1) << c.what;
    // 61 samples of 2 bytes make 122; a wrong chunk or a wrong length would give another count.
    EXPECT_EQ(wave.dataBytes, 122u) << c.what;
    EXPECT_EQ(wave.format.samplesPerSec, 22050u) << c.what;
    EXPECT_EQ(wave.format.bitsPerSample, 16) << c.what;
    std::vector<int16_t> back(61);
    std::memcpy(back.data(), wave.Data(), 122);
    EXPECT_EQ(back, samples) << c.what;
  }
}

TEST_F(SoundWaveTest, TheTextDataInsideAnotherChunkIsNoChunk) {
  // A chunk's bytes spell "data" followed by a length: a byte scan would start the data there.
  std::string raw = "ab";
  raw += "data";
  // Taken for a chunk header, this announces 2 bytes of data, so a byte scan would return "zz"
  // instead of the ten digits.
  raw += std::string("\x02\x00\x00\x00", 4);
  raw += "zz";
  datakit::WavSpec spec;
  spec.encoding = datakit::WavEncoding::kPcm8;
  spec.chunksBeforeData.push_back({"LIST", raw});
  log.dir().Write("data\\sounds\\t.wav", datakit::MakeWavRaw(spec, "0123456789"));
  WaveData wave;
  ASSERT_EQ(manager->LoadWave("data\\sounds\\t.wav", wave), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave.Data()), wave.dataBytes), "0123456789");
}

TEST_F(SoundWaveTest, ADataLengthPastTheEndIsCutToTheBytesPresent) {
  datakit::WavSpec spec;
  spec.declaredDataBytes = 100000;
  log.dir().Write("data\\sounds\\t.wav", datakit::MakeWav(spec, Ramp(50)));
  WaveData wave;
  ASSERT_EQ(manager->LoadWave("data\\sounds\\t.wav", wave), 1);
  // 50 samples of 2 bytes are present, so 100 remains of the declared 100000, and the load still
  // succeeds.
  EXPECT_EQ(wave.dataBytes, 100u);
  // An odd-length chunk is padded; the data after it is still found.
  datakit::WavSpec odd;
  odd.chunksBeforeData.push_back({"note", "abc"});
  log.dir().Write("data\\sounds\\odd.wav", datakit::MakeWav(odd, Ramp(3)));
  ASSERT_EQ(manager->LoadWave("data\\sounds\\odd.wav", wave), 1);
  EXPECT_EQ(wave.dataBytes, 6u);
}

TEST_F(SoundWaveTest, BrokenFilesAreRefused) {
  const std::string good = datakit::MakeWav({}, Ramp(20));
  datakit::WavSpec adpcmShort;
  adpcmShort.encoding = datakit::WavEncoding::kImaAdpcm;
  std::string adpcm = datakit::MakeWav(adpcmShort, Ramp(600));
  // The IMA ADPCM format chunk cut to 16 bytes (its length field says 16, the rest shifts).
  std::string adpcm16 = adpcm;
  // Byte 16 is the low byte of the little-endian fmt length, and the fmt body starts at 20. With
  // 16 bytes kept the body ends at 36, so the 4 bytes erased there are the ADPCM extension and the
  // next chunk moves up to follow directly.
  adpcm16[16] = 16;
  adpcm16.erase(36, 4);
  std::string threeChannels = good;
  // Offsets in the plain header: 22 is the channel count, 34 the bits per sample and 16 the fmt
  // length. Each copy changes one field, so a refusal has a single cause.
  threeChannels[22] = 3;
  std::string bits24 = good;
  bits24[34] = 24;
  std::string shortFmt = good;
  shortFmt[16] = 14;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"RIFF only", "RIFF"},
      {"no WAVE", std::string("RIFF\x10\x00\x00\x00WAVX", 12) + good.substr(12)},
      {"header cut inside fmt", good.substr(0, 30)},
      {"no data chunk", good.substr(0, 36)},
      {"fmt of 14 bytes", shortFmt},
      {"IMA ADPCM fmt of 16 bytes", adpcm16},
      {"three channels", threeChannels},
      {"24 bits", bits24},
  };
  for (const Case& c : cases) {
    log.dir().Write("data\\sounds\\bad.wav", c.bytes);
    WaveData wave;
    EXPECT_EQ(manager->LoadWave("data\\sounds\\bad.wav", wave), 0) << c.what;
    EXPECT_EQ(wave.dataBytes, 0u) << c.what;
  }
  WaveData wave;
  EXPECT_EQ(manager->LoadWave("data\\sounds\\missing.wav", wave), 0);
  log.dir().Write("data\\sounds\\adpcm.wav", adpcm);
  // The uncut ADPCM file loads, which ties the refusal of its 16-byte variant to the shortened
  // format chunk.
  EXPECT_EQ(manager->LoadWave("data\\sounds\\adpcm.wav", wave), 1);
}

TEST_F(SoundWaveTest, EveryCutOfAFileIsReadWithinItsBytes) {
  datakit::WavSpec spec;
  spec.formatBytes = 18;
  spec.chunksBeforeData.push_back({"LIST", "INFOtext"});
  const std::string file = datakit::MakeWav(spec, Ramp(40));
  // Runs from the empty prefix to the whole file, both included. Cuts may be refused or accepted;
  // an accepted one must place its data within the n bytes given.
  for (size_t n = 0; n <= file.size(); ++n) {
    // An allocation of exactly n bytes: the address sanitizer sees any read past it.
    auto bytes = std::make_unique<uint8_t[]>(n == 0 ? 1 : n);
    std::memcpy(bytes.get(), file.data(), n);
    platform::WaveInfo info;
    if (platform::ParseWave(bytes.get(), n, info)) {
      EXPECT_LE(info.dataOffset + info.dataBytes, n) << n;
    }
  }
}

}  // namespace
}  // namespace kvz::test
