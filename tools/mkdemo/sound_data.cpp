// Demo data of the sound: menu and mission effects, a unit voice, environment loops with the
// ocean, random one-shots, the demo mission's sounds file and four pieces of music, all made
// here from tones and noise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/audio_encoder.h"
#include "datakit/def_writer.h"
#include "datakit/wav_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 22050;

// A small deterministic noise source (the data must not change between runs).
class Noise {
 public:
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_ = 12345;
};

int16_t Clip(double v) { return static_cast<int16_t>(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v)))); }

// Notes (frequency, start, length in seconds) summed with a soft attack and decay.
struct Note {
  double frequency, start, length, level;
};
std::vector<double> Notes(const std::vector<Note>& notes, double seconds) {
  std::vector<double> out(static_cast<size_t>(seconds * kRate), 0.0);
  for (const Note& n : notes) {
    const size_t first = static_cast<size_t>(n.start * kRate);
    const size_t count = static_cast<size_t>(n.length * kRate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double envelope = std::fmin(1.0, t / 0.01) * std::exp(-3.0 * t / n.length);
      const double tone = std::sin(2 * kPi * n.frequency * t) + 0.3 * std::sin(4 * kPi * n.frequency * t);
      out[first + i] += n.level * envelope * tone;
    }
  }
  return out;
}

std::vector<int16_t> Mono(const std::vector<double>& v) {
  std::vector<int16_t> out;
  out.reserve(v.size());
  for (double x : v) out.push_back(Clip(x));
  return out;
}

// Noise through a one-pole low-pass whose loudness swells with `swell` Hz: surf, wind, rain.
std::vector<int16_t> Swell(double seconds, double cutoff, double swell, double level, Noise& noise) {
  const size_t count = static_cast<size_t>(seconds * kRate);
  const double a = std::exp(-2 * kPi * cutoff / kRate);
  std::vector<int16_t> out(count);
  double y = 0;
  for (size_t i = 0; i < count; ++i) {
    y = (1 - a) * noise.Next() + a * y;
    // A whole number of swells in the loop, so it repeats without a seam in its loudness.
    const double gain = 0.6 + 0.4 * std::sin(2 * kPi * swell * static_cast<double>(i) / static_cast<double>(count));
    out[i] = Clip(level * gain * y / std::sqrt((1 - a) / (1 + a)));
  }
  return out;
}

std::string Wav(const std::vector<int16_t>& samples, datakit::WavEncoding encoding = datakit::WavEncoding::kPcm16,
                int channels = 1) {
  datakit::WavSpec spec;
  spec.encoding = encoding;
  spec.channels = channels;
  spec.rate = kRate;
  return datakit::MakeWav(spec, samples);
}

// A piece of music: a chord progression with an arpeggio over it, stereo.
std::string Music(const std::vector<double>& roots, double beat, int bars, uint32_t seed) {
  std::vector<Note> left;
  std::vector<Note> right;
  const double scale[5] = {1.0, 9.0 / 8, 5.0 / 4, 3.0 / 2, 5.0 / 3};
  uint32_t r = seed;
  for (int bar = 0; bar < bars; ++bar) {
    const double root = roots[static_cast<size_t>(bar) % roots.size()];
    const double start = bar * 4 * beat;
    for (double f : {root / 2, root * 3 / 4, root}) left.push_back({f, start, 4 * beat, 2500});
    for (int step = 0; step < 8; ++step) {
      r = r * 1103515245u + 12345u;
      const double f = root * 2 * scale[(r >> 16) % 5];
      right.push_back({f, start + step * beat / 2, beat, 3500});
    }
  }
  const double seconds = bars * 4 * beat;
  const std::vector<double> l = Notes(left, seconds);
  const std::vector<double> rr = Notes(right, seconds);
  std::vector<int16_t> stereo;
  stereo.reserve(2 * l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    stereo.push_back(Clip(l[i] + 0.4 * rr[i]));
    stereo.push_back(Clip(0.6 * l[i] + rr[i]));
  }
  std::string mp3;
  std::string error;
  if (!datakit::EncodeAudioFile(datakit::AudioFileKind::kMp3, stereo, 2, kRate, 64000, mp3, &error)) {
    std::fprintf(stderr, "mkdemo: music not encoded: %s\n", error.c_str());
  }
  return mp3;
}

datakit::DefValue S(const char* s) { return datakit::DefValue::Str(s); }
datakit::DefValue N(double v) { return datakit::DefValue::Float(v); }

// The demo mission's sounds: sources near the middle of the map (x / 16 = 4096 is world 0).
std::string MissionSounds() {
  using datakit::DefCmd;
  return datakit::DefFileText(
      {datakit::DefBlk("resource", {},
                       {
                           DefCmd("env_sound", {N(4100), N(4096), N(64), N(400), S("-"), S("surf.wav"), S("surf.wav"),
                                                S("surf.wav"), S("surf.wav")}),
                           DefCmd("env_sound", {N(4080), N(4120), N(32), N(240), S("P"), S("birds.wav"),
                                                S("crickets.wav"), S("-"), S("crickets.wav")}),
                           DefCmd("rnd_sound", {N(4090), N(4100), S("-"), S("gull.wav"), S("-"), S("gull.wav"), S("-")}),
                           DefCmd("rnd_sound", {N(4110), N(4090), S("P"), S("bird.wav"), S("owl.wav"), S("-"), S("owl.wav")}),
                           DefCmd("isle_atmosphere", {S("0"), S("Sunny"), S("wind.wav"), S("bird.wav"), S("gull.wav")}),
                           DefCmd("isle_atmosphere", {S("0"), S("Cloudy"), S("wind.wav"), S("gull.wav")}),
                           DefCmd("isle_atmosphere", {S("0"), S("Rainy"), S("rain.wav")}),
                           DefCmd("isle_atmosphere", {S("1"), S("Sunny"), S("wind.wav"), S("owl.wav")}),
                       })},
      false);
}

}  // namespace

void AddSoundData(DemoFolder& demo) {
  Noise noise;
  const std::string effects = "data\\sounds\\_effects\\";
  // Menu click, network message, mission won and lost.
  demo.AddArchived(effects + "m_in.wav", Wav(Mono(Notes({{1320, 0, 0.05, 9000}, {1980, 0.02, 0.05, 5000}}, 0.08))));
  demo.AddArchived(effects + "net_message.wav",
                   Wav(Mono(Notes({{880, 0, 0.25, 8000}, {1175, 0.15, 0.35, 8000}}, 0.5)), datakit::WavEncoding::kImaAdpcm));
  demo.AddArchived(effects + "mission_accomplished.wav",
                   Wav(Mono(Notes({{523, 0, 0.4, 7000}, {659, 0.25, 0.4, 7000}, {784, 0.5, 0.4, 7000}, {1047, 0.75, 1.2, 8000}}, 2.0))));
  demo.AddArchived(effects + "mission_failed.wav",
                   Wav(Mono(Notes({{392, 0, 0.5, 7000}, {370, 0.4, 0.5, 7000}, {349, 0.8, 0.5, 7000}, {262, 1.2, 1.4, 8000}}, 2.6)),
                       datakit::WavEncoding::kPcm8));
  // A unit voice: a short buzzy "word" of two syllables.
  demo.AddArchived("data\\sounds\\voice\\c024.wav",
                   Wav(Mono(Notes({{180, 0, 0.18, 6000}, {240, 0.04, 0.14, 4000}, {150, 0.22, 0.2, 6000}, {200, 0.25, 0.16, 4000}}, 0.5))));
  // Environment loops: surf, wind, rain, birds and crickets, and the ocean.
  const std::string env = "data\\sounds\\_environment\\";
  demo.AddArchived(env + "surf.wav", Wav(Swell(4.0, 600, 2, 9000, noise), datakit::WavEncoding::kImaAdpcm));
  demo.AddArchived(env + "wind.wav", Wav(Swell(4.0, 250, 1, 7000, noise)));
  demo.AddArchived(env + "rain.wav", Wav(Swell(2.0, 4000, 1, 5000, noise), datakit::WavEncoding::kPcm8));
  demo.AddArchived(env + "water\\ocean_01.wav", Wav(Swell(6.0, 400, 1, 8000, noise), datakit::WavEncoding::kImaAdpcm));
  {
    std::vector<Note> chirps;
    for (int i = 0; i < 6; ++i) chirps.push_back({2600.0 + 300 * (i % 3), 0.4 * i + 0.1, 0.08, 3000});
    demo.AddArchived(env + "birds.wav", Wav(Mono(Notes(chirps, 2.4))));
    std::vector<Note> crickets;
    for (int i = 0; i < 20; ++i) crickets.push_back({4200, 0.1 * i, 0.04, 2000});
    demo.AddArchived(env + "crickets.wav", Wav(Mono(Notes(crickets, 2.0))));
  }
  // Random one-shots.
  const std::string random = "data\\sounds\\_random\\";
  demo.AddArchived(random + "gull.wav", Wav(Mono(Notes({{1400, 0, 0.2, 6000}, {1100, 0.2, 0.3, 6000}}, 0.6))));
  demo.AddArchived(random + "bird.wav", Wav(Mono(Notes({{3000, 0, 0.06, 5000}, {3400, 0.08, 0.06, 5000}}, 0.2))));
  demo.AddArchived(random + "owl.wav", Wav(Mono(Notes({{420, 0, 0.35, 7000}, {400, 0.5, 0.5, 7000}}, 1.1))));
  // The demo mission's sounds file.
  demo.AddArchived("data\\scenarios\\demo\\demo\\sounds", MissionSounds());
  // Music: the menu (looped), the credits and two tracks of the mission play list.
  demo.AddArchived("data\\music\\main_menu.mp3", Music({220, 196, 175, 196}, 0.5, 10, 1));
  demo.AddArchived("data\\music\\credits.mp3", Music({262, 220, 175, 196}, 0.45, 12, 2));
  demo.AddArchived("data\\music\\music1.mp3", Music({196, 247, 220, 175}, 0.5, 14, 3));
  demo.AddArchived("data\\music\\music2.mp3", Music({175, 220, 262, 196}, 0.55, 12, 4));
}

}  // namespace kvz::mkdemo
