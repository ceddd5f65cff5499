// kvz-sound mix SCRIPT OUT.wav: renders a script of timed sample events through the sound device
// layer onto the audio layer's capture sink and writes the mix as a 16-bit stereo WAV file.
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   rate R                 22050 or 44100 (default 22050)
//   length MS              the length of the mix (default: until every voice has ended)
//   at MS play NAME FILE [volume V] [pan P] [rate HZ] [loop N]
//   at MS set NAME [volume V] [pan P] [rate HZ]
//   at MS stop NAME
// An event at MS acts from output frame trunc(MS x R / 1000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sound/sound_manager.h"

namespace {

using kvz::SampleParams;

// One parsed "at" line. The script line number is kept because unknown voices and unplayable files
// are found only after the whole script has been read. The file and the loop count matter to play
// events alone, and params.flags records which options the line gave.
struct Event {
  uint64_t ms = 0;
  int line = 0;
  enum Kind { kPlay, kSet, kStop } kind = kPlay;
  std::string name;
  std::string file;
  SampleParams params;
  int32_t loops = 1;
};

struct Script {
  uint32_t rate = 22050;
  bool hasLength = false;
  uint64_t lengthMs = 0;
  std::vector<Event> events;
};

// Accepts a decimal number only if it fills the whole text and lies in [low, high]: "12x" fails
// because parsing stops at the x. Text too long for 64 bits is clamped by strtoll to an extreme
// value, which the callers' limits then reject. On failure out is left untouched.
bool Number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Reads the options after the fixed words of a play or set line.
bool Options(std::istringstream& in, bool play, Event& e, std::string& error) {
  std::string key;
  while (in >> key) {
    std::string value;
    int64_t v = 0;
    if (!(in >> value)) {
      error = "'" + key + "' needs a value";
      return false;
    }
    // Key and range are tested together, so a value out of range, like "volume 128", falls through
    // to the same error as an unknown key. Options may come in any order, and a repeated one takes
    // its last value.
    if (key == "volume" && Number(value, 0, 127, v)) {
      e.params.volume = static_cast<int32_t>(v);
      // The flag tells a volume given as 0 from one left out; Mix looks at it when it fills in
      // defaults.
      e.params.flags |= kvz::kParamVolume;
    } else if (key == "pan" && Number(value, 0, 127, v)) {
      e.params.pan = static_cast<int32_t>(v);
      e.params.flags |= kvz::kParamPan;
    } else if (key == "rate" && Number(value, 1, 192000, v)) {
      e.params.rate = static_cast<int32_t>(v);
      e.params.flags |= kvz::kParamRate;
    } else if (play && key == "loop" && Number(value, 0, 1000000, v)) {
      e.loops = static_cast<int32_t>(v);
    } else {
      error = "bad option '" + key + " " + value + "'";
      return false;
    }
  }
  return true;
}

// Handles one line: it changes a setting of the script, appends one event or does nothing. Rate
// and length lines may stand anywhere, since Mix uses them only after the last line; a later one
// replaces an earlier one.
bool ParseLine(const std::string& text, int line, Script& script, std::string& error) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  int64_t v = 0;
  std::string value;
  if (word == "rate") {
    if (!(in >> value) || !Number(value, 0, 1000000, v) || (v != 22050 && v != 44100)) {
      error = "the rate is 22050 or 44100";
      return false;
    }
    script.rate = static_cast<uint32_t>(v);
  } else if (word == "length") {
    if (!(in >> value) || !Number(value, 0, 3600000, v)) {
      error = "the length is a number of milliseconds";
      return false;
    }
    script.hasLength = true;
    script.lengthMs = static_cast<uint64_t>(v);
  } else if (word == "at") {
    Event e;
    e.line = line;
    std::string action;
    if (!(in >> value) || !Number(value, 0, 3600000, v) || !(in >> action >> e.name)) {
      error = "expected 'at MS play|set|stop NAME ...'";
      return false;
    }
    e.ms = static_cast<uint64_t>(v);
    if (action == "play") {
      e.kind = Event::kPlay;
      if (!(in >> e.file)) {
        error = "play needs a file";
        return false;
      }
      if (!Options(in, true, e, error)) return false;
    } else if (action == "set") {
      e.kind = Event::kSet;
      if (!Options(in, false, e, error)) return false;
    } else if (action == "stop") {
      e.kind = Event::kStop;
      // Here a successful read is the error: a word is left after the name.
      if (in >> value) {
        error = "stop takes no options";
        return false;
      }
    } else {
      error = "unknown action '" + action + "'";
      return false;
    }
    script.events.push_back(e);
  } else {
    error = "unknown line '" + word + "'";
    return false;
  }
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kvz-sound: %s\n", message.c_str());
  return 1;
}

// Reads the script, checks names and loads the waves before the device opens, so a mistake in the
// script ends the run with nothing rendered or written. The result is the exit code of the
// program.
int Mix(const std::string& scriptPath, const std::string& outPath) {
  std::ifstream file(scriptPath);
  if (!file) return Fail("cannot read " + scriptPath);
  Script script;
  std::string text;
  int line = 0;
  while (std::getline(file, text)) {
    ++line;
    // A script with CR LF line ends leaves the CR on the text, where it would spoil the empty line
    // test.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string error;
    if (!ParseLine(text, line, script, error)) return Fail(scriptPath + ":" + std::to_string(line) + ": " + error);
  }

  // Names are voices; a name must be played before it is set or stopped.
  std::map<std::string, int> voices;
  // Before means an earlier line of the script, not an earlier time.
  for (const Event& e : script.events) {
    if (e.kind == Event::kPlay) {
      // The size is taken before the insertion, so new names get 0, 1, 2 and so on. A name played
      // again keeps its first number, and with it the same sample.
      voices.emplace(e.name, static_cast<int>(voices.size()));
    } else if (voices.find(e.name) == voices.end()) {
      return Fail(scriptPath + ":" + std::to_string(e.line) + ": '" + e.name + "' is not played before");
    }
  }
  // Files as the sound manager reads them (the packed file system: loose files here).
  kvz::SoundDevice device;
  kvz::SoundManager manager(device, kvz::ProgramSoundWorld());
  // Runs parallel to the events, with null for set and stop. The waves stay alive until Mix
  // returns, past the last render that may need their data.
  std::vector<std::unique_ptr<kvz::WaveData>> waves(script.events.size());
  for (size_t i = 0; i < script.events.size(); ++i) {
    const Event& e = script.events[i];
    if (e.kind != Event::kPlay) continue;
    waves[i] = std::make_unique<kvz::WaveData>();
    if (manager.LoadWave(e.file.c_str(), *waves[i]) != 1) {
      return Fail(scriptPath + ":" + std::to_string(e.line) + ": " + e.file + " is no WAV file that plays");
    }
  }

  kvz::platform::SetAudioOutputMode(kvz::platform::AudioOutputMode::kManual);
  kvz::WaveFormat format;
  format.samplesPerSec = script.rate;
  // A stereo frame of 16-bit samples takes 4 bytes: 88200 bytes a second at 22050 Hz.
  format.avgBytesPerSec = script.rate * 4;
  kvz::SoundDeviceParams params;
  params.format = &format;
  params.channelCount = static_cast<int32_t>(voices.size());
  if (device.Open(nullptr, 0, params) != 1) return Fail("the mixer does not open: " + kvz::platform::AudioLastError());
  kvz::platform::AudioDriver& driver = *device.Driver();
  std::vector<kvz::AudioSample> samples(voices.size());
  for (auto& sample : samples) sample = device.AllocateSample();
  driver.KeepMix(true);

  std::vector<size_t> order(script.events.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Events of the same millisecond keep their script order, so a stop written before a play at
  // that time acts first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return script.events[a].ms < script.events[b].ms; });
  // Multiplying first keeps the fraction until the end: 3 ms at 22050 Hz is 66150 / 1000, frame
  // 66.
  auto frameOf = [&](uint64_t ms) { return ms * script.rate / 1000; };
  const uint64_t end = script.hasLength ? frameOf(script.lengthMs) : frameOf(600000);
  std::vector<int16_t> buffer;
  uint64_t cursor = 0;
  // Advances the mix to the given frame in blocks of at most 4096: 10000 frames go as 4096, 4096
  // and 1808. A frame already reached renders nothing, so several events can act at one position.
  auto renderTo = [&](uint64_t frame) {
    while (cursor < frame) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frame - cursor, 4096));
      buffer.resize(2 * static_cast<size_t>(n));
      driver.Render(buffer.data(), n);
      cursor += n;
    }
  };
  for (size_t i : order) {
    const Event& e = script.events[i];
    const uint64_t at = frameOf(e.ms);
    // The events are sorted, so the first one at or past the end rules out the rest.
    if (at >= end) break;
    // The sound up to the event is mixed with the old state first; the change is heard from frame
    // at onwards.
    renderTo(at);
    const kvz::AudioSample s = samples[static_cast<size_t>(voices[e.name])];
    switch (e.kind) {
      case Event::kPlay: {
        const kvz::WaveData& w = *waves[i];
        device.StopSample(s);
        device.LoadSampleMemory(s, w.Data(), w.dataBytes, w.format);
        SampleParams p = e.params;
        // A play passes a volume and a pan even when the line has none, while the rate goes along
        // only if given. A set passes just what its line names.
        if (!(p.flags & kvz::kParamVolume)) p.volume = 127;
        if (!(p.flags & kvz::kParamPan)) p.pan = 64;
        p.flags |= kvz::kParamVolume | kvz::kParamPan;
        device.StartSample(s, &p, e.loops);
        break;
      }
      case Event::kSet: device.ApplySampleParams(s, &e.params); break;
      case Event::kStop: device.StopSample(s); break;
    }
  }
  if (script.hasLength) {
    renderTo(end);
  } else {
    // Until every voice has ended (endless loops stop at ten minutes).
    auto playing = [&] {
      return std::any_of(samples.begin(), samples.end(), [&](kvz::AudioSample s) { return device.IsSamplePlaying(s); });
    };
    while (playing() && cursor < end) renderTo(cursor + 1);
  }
  if (!driver.WriteMixWav(outPath)) return Fail("cannot write " + outPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "mix") {
    std::fprintf(stderr, "usage: kvz-sound mix SCRIPT OUT.wav\n");
    return 1;
  }
  return Mix(argv[2], argv[3]);
}
