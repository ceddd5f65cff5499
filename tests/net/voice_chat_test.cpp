// The voice chat: the capture ring between a producer thread and the frame; a server and two
// clients over the simulated network, each with its own sound device whose output the test
// pulls: the voice-activity rule, the server's mix (nothing without talkers, clamping, talk
// states), the datagrams a client takes and drops, and one client's 440 Hz in the other's
// played output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "net/datagram.h"
#include "net/net_fixture.h"
#include "net/voice_chat.h"
#include "platform/audio/audio.h"
#include "platform/audio/voice_codec.h"
#include "sound/sound_device.h"

namespace kvz {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBlock = VoiceCaptureRing::kBlockBytes;

// A block of 512 samples, each `value`.
Bytes ConstantBlock(int16_t value) {
  Bytes block(kBlock);
  for (uint32_t i = 0; i < kBlock; i += 2) {
    block[i] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xff);
    block[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
  }
  return block;
}

// ---------------------------------------------------------------- the capture ring

TEST(VoiceCaptureRingTest, AProducerThreadsBlocksArriveWholeAndInOrder) {
  VoiceCaptureRing ring;
  constexpr int kCount = 3000;
  std::vector<int> accepted;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int k = 0; k < kCount; ++k) {
      if (ring.Write(ConstantBlock(static_cast<int16_t>(k)).data(), kBlock)) accepted.push_back(k);
      if (k % 64 == 0) std::this_thread::yield();
    }
    done = true;
  });
  // The frame reads in pieces that do not match the blocks.
  std::vector<int16_t> samples;
  uint8_t piece[202];
  for (;;) {
    const bool finished = done.load();
    const uint32_t n = ring.Read(piece, sizeof piece);
    for (uint32_t i = 0; i < n; i += 2) samples.push_back(static_cast<int16_t>(piece[i] | (piece[i + 1] << 8)));
    if (n == 0 && finished) break;
  }
  producer.join();
  // What is left is less than one piece: read it in a size that fits.
  while (samples.size() % 512 != 0) {
    uint8_t two[2];
    ASSERT_EQ(ring.Read(two, 2), 2u);
    samples.push_back(static_cast<int16_t>(two[0] | (two[1] << 8)));
  }
  std::vector<int> seen;
  for (size_t b = 0; b < samples.size(); b += 512) {
    ASSERT_TRUE(std::all_of(samples.begin() + b, samples.begin() + b + 512, [&](int16_t s) { return s == samples[b]; }))
        << "block " << b / 512 << " is mixed";
    seen.push_back(samples[b]);
  }
  EXPECT_EQ(seen, accepted);
  EXPECT_GE(accepted.size(), static_cast<size_t>(VoiceCaptureRing::kBlocks));
}

TEST(VoiceCaptureRingTest, InputIsDroppedWhileTheBlockAtTheWriteIndexIsFull) {
  VoiceCaptureRing ring;
  for (int k = 0; k < VoiceCaptureRing::kBlocks; ++k) ASSERT_TRUE(ring.Write(ConstantBlock(k).data(), kBlock));
  EXPECT_FALSE(ring.Write(ConstantBlock(-1).data(), kBlock));
  Bytes out(kBlock);
  ASSERT_EQ(ring.Read(out.data(), kBlock), kBlock);
  EXPECT_EQ(out, ConstantBlock(0));
  // The freed block takes the next input; a short one is filled with zeros.
  const Bytes shortBlock(100, 0x11);
  EXPECT_TRUE(ring.Write(shortBlock.data(), 100));
  for (int k = 1; k < VoiceCaptureRing::kBlocks; ++k) ASSERT_EQ(ring.Read(out.data(), kBlock), kBlock);
  EXPECT_EQ(out, ConstantBlock(VoiceCaptureRing::kBlocks - 1));
  ASSERT_EQ(ring.Read(out.data(), kBlock), kBlock);
  EXPECT_TRUE(std::equal(shortBlock.begin(), shortBlock.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(), [](uint8_t b) { return b == 0; }));
  // A request reaching into a block not yet full gives nothing.
  EXPECT_EQ(ring.Read(out.data(), 2), 0u);
}

// ---------------------------------------------------------------- server and clients

// A source that never has anything: the input opens, and the test hands blocks to the voice
// chat's capture callback itself.
class QuietSource : public platform::CaptureSource {
 public:
  int32_t Read(int16_t*, int32_t) override { return 0; }
};

enum class Talk { kNone, kSine, kLowBytes, kSilence, kConstant };

struct VoiceComputer : test::DriverComputer {
  VoiceComputer(test::SimNetwork& network, int n, int32_t skew = 0) : DriverComputer(network, n, skew) {
    platform::WaveFormat format;
    format.channels = 2;
    format.samplesPerSec = 8000;
    format.avgBytesPerSec = 8000 * 4;
    SoundDeviceParams params;
    params.format = &format;
    EXPECT_EQ(device.Open(nullptr, 0, params), 1);
    VoiceState state;
    state.talkStates = talkStates;
    state.voiceFlags = voiceFlags;
    state.inputAvailable = &inputAvailable;
    state.networkGame = [] { return true; };
    state.now = host.Clock();
    voice = std::make_unique<VoiceChat>(driver, device, state);
  }
  ~VoiceComputer() {
    voice.reset();
    device.Close();
  }
  void Update() {
    DriverComputer::Update();
    Feed();
    voice->Update();
    int16_t frames[2 * 80];
    device.Driver()->Render(frames, 80);
    for (int i = 0; i < 80; ++i) played.push_back(frames[2 * i]);
  }
  // The captured sound of the last 10 ms, in blocks of 512 samples as the device delivers them.
  void Feed() {
    if (talk == Talk::kNone) return;
    due += 80;
    while (due >= 512) {
      due -= 512;
      Bytes block(kBlock);
      for (uint32_t i = 0; i < 512; ++i) {
        int16_t s = 0;
        switch (talk) {
          case Talk::kSine:
            s = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t / 8000.0)));
            break;
          case Talk::kLowBytes:
            s = static_cast<int16_t>(t % 256);
            break;
          case Talk::kConstant:
            s = level;
            break;
          default:
            break;
        }
        ++t;
        block[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff);
        block[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
      }
      voice->Capture(block.data(), kBlock);
    }
  }
  int Loudest(size_t from = 0) const {
    int m = 0;
    for (size_t i = from; i < played.size(); ++i) m = std::max(m, std::abs(static_cast<int>(played[i])));
    return m;
  }

  SoundDevice device;
  int32_t talkStates[8] = {};
  uint8_t voiceFlags[8] = {};
  bool inputAvailable = true;
  std::unique_ptr<VoiceChat> voice;
  std::vector<int16_t> played;
  Talk talk = Talk::kNone;
  int16_t level = 0;
  uint32_t due = 0;
  uint32_t t = 0;
};

// The power of one frequency in the samples (Goertzel).
double Power(const std::vector<int16_t>& samples, size_t from, double hz) {
  const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 8000.0);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < samples.size(); ++i) {
    const double s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class VoiceChatTest : public test::SimFixture<VoiceComputer> {
 protected:
  VoiceChatTest() {
    platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
    platform::SetAudioCaptureSource(&quiet_);
  }
  ~VoiceChatTest() override {
    computers_.clear();
    platform::SetAudioCaptureSource(nullptr);
    platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
    VoiceInputAvailable() = false;
  }
  // Server (player 0), Ann (player 1) and Bob (player 2) in a session, voice chat started on
  // each with every player's voice flag set.
  void Start() {
    VoiceComputer& server = Add(1);
    ASSERT_EQ(server.driver.Create(false, true), 1);
    ASSERT_EQ(server.driver.StartListening(), 1);
    server.driver.SetLocalName("Host");
    server.driver.SetMaxPlayers(8);
    for (int n : {2, 3}) {
      VoiceComputer& c = Add(n);
      ASSERT_EQ(c.driver.Create(false, false), 1);
      c.driver.SetLocalName(n == 2 ? "Ann" : "Bob");
      ASSERT_EQ(c.driver.Connect("127.0.0.1"), 1);
      ASSERT_TRUE(RunUntil([&] { return c.Saw(kDriverConnected); }));
    }
    // The server counts a client once its answer to the connection acknowledge has come.
    ASSERT_TRUE(RunUntil([&] { return server.driver.GetClientCount() == 2; }));
    server.driver.StartSession(3);
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(computers_.begin(), computers_.end(), [](auto& c) { return c->Saw(kDriverSessionReady); });
    }));
    ASSERT_EQ(Ann().driver.GetOwnPlayer(), 1);
    ASSERT_EQ(Bob().driver.GetOwnPlayer(), 2);
    for (auto& c : computers_) {
      std::fill(c->voiceFlags, c->voiceFlags + 3, 1);
      ASSERT_TRUE(c->voice->Init());
      EXPECT_EQ(c->voice->BlockSize(), 1024u);
      EXPECT_TRUE(std::all_of(c->talkStates, c->talkStates + 8, [](int32_t s) { return s == 2; }));
    }
  }
  VoiceComputer& Server() { return *computers_[0]; }
  VoiceComputer& Ann() { return *computers_[1]; }
  VoiceComputer& Bob() { return *computers_[2]; }
  void Talk(VoiceComputer& c, enum Talk what, int16_t level = 0) {
    ASSERT_TRUE(c.voice->StartTalking());
    c.talk = what;
    c.level = level;
  }

  QuietSource quiet_;
};

TEST_F(VoiceChatTest, OneClientsToneReachesTheOtherClientAndNotItself) {
  Start();
  Talk(Ann(), Talk::kSine);
  RunFor(3000);
  const size_t from = 8000 / 2;  // after the first half second
  ASSERT_GT(Bob().played.size(), from + 8000);
  const double tone = Power(Bob().played, from, 440.0);
  for (double hz : {300.0, 350.0, 530.0, 600.0, 880.0}) EXPECT_GT(tone, 30.0 * Power(Bob().played, from, hz)) << hz;
  // The server hears her too; she hears only silence.
  EXPECT_GT(Power(Server().played, from, 440.0), 0.1 * tone);
  EXPECT_EQ(Ann().Loudest(), 0);
  EXPECT_GT(Ann().voice->PacketsSent(), 100u);
}

// Speech between clients plays whole: the server mixes every block a talking client sent since
// its last mix, not one a mix (a block holds 64 ms, a mix comes every 100 ms at most).
TEST_F(VoiceChatTest, AClientsSpeechReachesTheOtherClientWhole) {
  Start();
  // Eight seconds: far more than the server queues of a sender (64 packets, under a second).
  Talk(Ann(), Talk::kConstant, 5000);
  RunFor(8000);
  Ann().voice->StopTalking();
  Ann().talk = Talk::kNone;
  RunFor(2000);
  const uint32_t spoken = Ann().t;
  const auto heard = static_cast<uint32_t>(
      std::count_if(Bob().played.begin(), Bob().played.end(), [](int16_t s) { return s != 0; }));
  ASSERT_GT(spoken, 60000u);
  EXPECT_GT(heard, spoken * 9 / 10) << heard << " of " << spoken;
  EXPECT_LT(heard, spoken + 2048) << "nothing is played twice";
}

TEST_F(VoiceChatTest, OnlyCapturedSoundWithANonZeroHighByteIsSent) {
  struct Case {
    enum Talk talk;
    bool sends;
  };
  for (const Case& c : {Case{Talk::kLowBytes, false}, Case{Talk::kSilence, false}, Case{Talk::kSine, true}}) {
    SCOPED_TRACE(static_cast<int>(c.talk));
    computers_.clear();
    Start();
    Talk(Ann(), c.talk);
    RunFor(1000);
    EXPECT_EQ(Ann().voice->PacketsSent() > 0, c.sends);
    EXPECT_EQ(Bob().Loudest() > 0, c.sends);
  }
}

TEST_F(VoiceChatTest, AServerWithNobodyTalkingMixesNothing) {
  Start();
  RunFor(2000);
  EXPECT_EQ(Server().voice->MixCount(), 0u);
  for (auto& c : computers_) {
    EXPECT_EQ(c->voice->PacketsSent(), 0u);
    EXPECT_EQ(c->Loudest(), 0);
  }
}

TEST_F(VoiceChatTest, TwoLoudSourcesAreClampedInTheMix) {
  for (int16_t level : {int16_t{20000}, int16_t{-20000}}) {
    SCOPED_TRACE(level);
    computers_.clear();
    Start();
    Talk(Ann(), Talk::kConstant, level);
    Talk(Bob(), Talk::kConstant, level);
    RunFor(2000);
    const auto [low, high] = std::minmax_element(Server().played.begin(), Server().played.end());
    if (level > 0) {
      EXPECT_EQ(*high, 32767);
    } else {
      EXPECT_EQ(*low, -32768);
    }
    // One source alone is heard as it is: each client hears the other at its level.
    EXPECT_GT(Ann().Loudest(), 15000);
    EXPECT_LT(Ann().Loudest(), 30000);
  }
}

TEST_F(VoiceChatTest, APlayerWhoseTalkStateIsNotTwoIsNeitherServedNorHeard) {
  struct Case {
    int32_t annState;  // on the server: the talker
    int32_t bobState;  // the listener
    bool bobHears;
    bool serverHears;
  };
  for (const Case& c : {Case{2, 2, true, true}, Case{0, 2, false, false}, Case{2, 0, false, true},
                        Case{1, 2, false, false}}) {
    SCOPED_TRACE(std::to_string(c.annState) + " " + std::to_string(c.bobState));
    computers_.clear();
    Start();
    Server().talkStates[1] = c.annState;
    Server().talkStates[2] = c.bobState;
    Talk(Ann(), Talk::kConstant, 5000);
    RunFor(1500);
    EXPECT_EQ(Bob().Loudest() > 0, c.bobHears);
    EXPECT_EQ(Server().Loudest() > 0, c.serverHears);
    if (c.bobState != 2) {
      EXPECT_EQ(Bob().driver.LastVoiceConsumed(kServerNetId), -1);
    }
  }
}

TEST_F(VoiceChatTest, AClientTakesOnlyNewWholePacketsFromAServerWithVoice) {
  network_.record = true;
  Start();
  int16_t samples[platform::kVoiceBlockSamples];
  std::fill(std::begin(samples), std::end(samples), int16_t{12000});
  Bytes packet(platform::kVoiceBlockBytes);
  int32_t index = 0;
  platform::EncodeVoiceBlock(samples, index, packet.data());
  const uint16_t port = Bob().driver.Client()->GamePort();
  const int bobNetId = Bob().driver.PlayerToNetId(2);
  // The server sends to Bob from a socket of its own.
  uint16_t serverPort = 0;
  for (const auto& sent : network_.sent) {
    if (sent.from.ip == test::SimIp(1) && sent.to == platform::net::SocketAddress{test::SimIp(3), port}) {
      serverPort = sent.from.port;
    }
  }
  ASSERT_NE(serverPort, 0);
  network_.record = false;
  auto hears = [&](const Bytes& payload, uint32_t id) {
    const size_t from = Bob().played.size();
    network_.Inject({test::SimIp(1), serverPort}, {test::SimIp(3), port},
                    BuildDatagram({NETMSG_VOICE, bobNetId, kServerNetId, id, 0, 0, 0}, payload.data(), payload.size()));
    RunFor(300);
    return Bob().Loudest(from) > 0;
  };
  EXPECT_TRUE(hears(packet, 5));
  EXPECT_EQ(Bob().driver.LastVoiceConsumed(kServerNetId), 5);
  EXPECT_FALSE(hears(packet, 3)) << "older than the last one consumed";
  EXPECT_FALSE(hears(Bytes(packet.begin(), packet.begin() + 40), 6)) << "not one whole packet";
  EXPECT_FALSE(hears(Bytes(108, 0x40), 7)) << "two packets in one datagram";
  Bob().voiceFlags[0] = 0;
  EXPECT_FALSE(hears(packet, 8)) << "a server without the voice flag";
  Bob().voiceFlags[0] = 1;
  EXPECT_TRUE(hears(packet, 9));
}

TEST_F(VoiceChatTest, StoppingEmptiesTheCaptureRingAndShutdownEndsTheChat) {
  Start();
  Talk(Ann(), Talk::kSine);
  Ann().voice->Capture(ConstantBlock(3000).data(), kBlock);
  Ann().voice->StopTalking();
  Ann().talk = Talk::kNone;
  EXPECT_FALSE(Ann().voice->Talking());
  RunFor(500);
  EXPECT_EQ(Ann().voice->PacketsSent(), 0u);
  Ann().voice->Shutdown();
  EXPECT_FALSE(Ann().voice->Initialised());
  EXPECT_FALSE(Ann().voice->StartTalking());
  EXPECT_TRUE(Ann().voice->Init());
}

TEST_F(VoiceChatTest, WithoutVoiceInputOrANetworkGameInitFails) {
  Start();
  Ann().voice->Shutdown();
  Ann().inputAvailable = false;
  EXPECT_FALSE(Ann().voice->Init());
  EXPECT_FALSE(Ann().voice->StartTalking());
}

}  // namespace
}  // namespace kvz
