// kvz-sim's voice chat: the captured sound a computer talks with (--capture), what its voice
// sample plays written out (--play-out), and the voice key (`voice talk on|off`).
//
// With either option the program's sound device opens without a sound card: its input reads
// the injected source in real time (8000 Hz, 16-bit mono), so voice input is available and the
// voice chat starts with the network mission; its output is mixed at 8000 Hz every network
// frame and, with --play-out, kept and written at the end as a 16-bit mono WAV file at 8000 Hz.
// A computer that only listens still needs a capture source (`--capture silence`): the voice
// chat starts only where voice input is available.
#include "voice_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "net/game_server.h"
#include "net/multiplayer_setup.h"
#include "platform/audio/audio.h"
#include "platform/audio/wave.h"
#include "sim.h"
#include "sound/sound_device.h"

namespace kvz::sim {
namespace {

constexpr uint32_t kRate = 8000;

// The injected capture: samples as real time passes since the first read (a backlog of more
// than a second, from a pause of the capture, is dropped).
class InjectedSource : public platform::CaptureSource {
 public:
  enum class Kind { kSine, kSilence, kLowBytes, kFile };
  InjectedSource(Kind kind, double hz, std::vector<int16_t> file) : kind_(kind), hz_(hz), file_(std::move(file)) {}

  int32_t Read(int16_t* samples, int32_t count) override {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    const uint64_t due = static_cast<uint64_t>(elapsed) * kRate / 1000;
    if (due > produced_ + kRate) produced_ = due - static_cast<uint64_t>(count);
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), due - std::min(due, produced_)));
    for (int32_t i = 0; i < n; ++i, ++t_) samples[i] = Sample();
    produced_ += static_cast<uint64_t>(n);
    return n;
  }

 private:
  int16_t Sample() const {
    switch (kind_) {
      case Kind::kSine:
        return static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * hz_ * static_cast<double>(t_) / kRate)));
      case Kind::kLowBytes:
        return static_cast<int16_t>(t_ % 256);
      case Kind::kFile:
        return t_ < file_.size() ? file_[t_] : 0;
      default:
        return 0;
    }
  }

  Kind kind_;
  double hz_;
  std::vector<int16_t> file_;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  uint64_t produced_ = 0;
  uint64_t t_ = 0;
};

struct VoiceRun {
  std::unique_ptr<InjectedSource> source;
  std::string playOut;
  std::vector<int16_t> played;
  uint32_t frameRest = 0;
};

VoiceRun*& Run() {
  static VoiceRun* run = nullptr;
  return run;
}

bool ReadFile(const std::string& path, std::string& data) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  std::fclose(f);
  return true;
}

// A WAV file of 16-bit mono PCM at 8000 Hz.
bool ReadCaptureWave(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
  std::string image;
  if (!ReadFile(path, image)) {
    error = "cannot read " + path;
    return false;
  }
  platform::WaveInfo info;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  if (!platform::ParseWave(bytes, image.size(), info, &error)) {
    error = path + ": " + error;
    return false;
  }
  if (info.format.formatTag != platform::kWaveFormatPcm || info.format.channels != 1 ||
      info.format.bitsPerSample != 16 || info.format.samplesPerSec != kRate) {
    error = path + ": not 16-bit mono PCM at 8000 Hz";
    return false;
  }
  for (uint32_t i = 0; i + 1 < info.dataBytes; i += 2) {
    samples.push_back(static_cast<int16_t>(bytes[info.dataOffset + i] | (bytes[info.dataOffset + i + 1] << 8)));
  }
  return true;
}

}  // namespace

bool StartVoice(const std::string& capture, const std::string& playOut, std::string& error) {
  if (capture.empty() && playOut.empty()) return true;
  auto run = std::make_unique<VoiceRun>();
  if (!capture.empty()) {
    using Kind = InjectedSource::Kind;
    std::vector<int16_t> file;
    Kind kind = Kind::kSilence;
    double hz = 0.0;
    if (capture.rfind("sine:", 0) == 0) {
      char* end = nullptr;
      hz = std::strtod(capture.c_str() + 5, &end);
      if (end == capture.c_str() + 5 || *end != '\0' || !(hz > 0.0) || hz >= kRate / 2) {
        error = "--capture " + capture + ": a frequency above 0 and below 4000 Hz";
        return false;
      }
      kind = Kind::kSine;
    } else if (capture == "silence") {
      kind = Kind::kSilence;
    } else if (capture == "lowbytes") {
      kind = Kind::kLowBytes;
    } else {
      if (!ReadCaptureWave(capture, file, error)) return false;
      kind = Kind::kFile;
    }
    run->source = std::make_unique<InjectedSource>(kind, hz, std::move(file));
  }
  // The run's working folder becomes the game folder: the file is named from where it started.
  if (!playOut.empty()) run->playOut = std::filesystem::absolute(playOut).string();
  platform::SetAudioOutputMode(platform::AudioOutputMode::kManual);
  platform::SetAudioCaptureSource(run->source.get());
  platform::WaveFormat format;
  format.samplesPerSec = kRate;
  format.avgBytesPerSec = kRate * 4;
  SoundDeviceParams params;
  params.format = &format;
  const int opened = GetSoundDevice().Open(nullptr, 0, params);
  platform::SetAudioCaptureSource(nullptr);
  if (opened != 1) {
    error = "the sound device does not open";
    return false;
  }
  Run() = run.release();
  return true;
}

void VoiceFrame(int ms) {
  VoiceRun* run = Run();
  platform::AudioDriver* driver = GetSoundDevice().Driver();
  if (run == nullptr || driver == nullptr || ms <= 0) return;
  // Frames of the output for `ms`, the remainder of a millisecond carried to the next frame.
  const uint32_t scaled = static_cast<uint32_t>(ms) * kRate + run->frameRest;
  const uint32_t frames = scaled / 1000;
  run->frameRest = scaled % 1000;
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  driver->Render(out.data(), frames);
  if (run->playOut.empty()) return;
  for (uint32_t i = 0; i < frames; ++i) run->played.push_back(out[2 * i]);
}

bool FinishVoice(std::string& error) {
  std::unique_ptr<VoiceRun> run(Run());
  Run() = nullptr;
  if (!run) return true;
  // The voice chat lets go of the device before it closes.
  ProgramMultiplayer().Voice().Shutdown();
  GetSoundDevice().Close();
  platform::SetAudioOutputMode(platform::AudioOutputMode::kDevice);
  if (run->playOut.empty()) return true;
  const std::string image = platform::BuildWavImage(run->played.data(), run->played.size(), 1, kRate);
  std::FILE* f = std::fopen(run->playOut.c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (f != nullptr && std::fclose(f) != 0) error = "cannot write " + run->playOut;
  if (!written) error = "cannot write " + run->playOut;
  return written && error.empty();
}

bool Simulation::VoiceCommand(const std::vector<std::string>& w, bool& handled) {
  handled = w[0] == "voice";
  if (!handled) return false;
  if (w.size() != 3 || w[1] != "talk" || (w[2] != "on" && w[2] != "off")) return Fail("voice talk on|off");
  GameServer& server = GetGameServer();
  // The key toggles: pressed only when the transmission is not already as asked.
  if ((server.ownTalkState != 0) != (w[2] == "on")) server.ToggleVoiceRecording();
  return true;
}

}  // namespace kvz::sim
