// The audio layer: mixer voices for samples, music and video sound streams, timers and voice
// capture, in the shape of the sound library the sound code calls. Our own mixer renders the
// buffers; SDL2 plays them, or nothing does and tests pull them (the output mode).
//
// Handles
// -------
// Samples, streams, timers and inputs are 32-bit handles; 0 is none and every call accepts 0 and
// does nothing (an exhausted pool hands out 0). A sample handle is one mixer voice of the driver
// that allocated it; the driver has as many voices as the preference kAudioPrefMixerChannels says
// when it opens.
//
// Samples
// -------
// InitSample resets a voice: stopped, no data, 16-bit mono at 22050 Hz, volume 127, pan 64, loop
// count 1. Sample types: 0 mono 8-bit, 1 mono 16-bit, 2 stereo 8-bit, 3 stereo 16-bit, 5 mono IMA
// ADPCM, 7 stereo IMA ADPCM (block size from SetSampleAdpcmBlockSize). 8-bit data is unsigned.
// The data given with SetSampleAddress stays the caller's: the voice reads it when it starts and
// StopSample is synchronous with the mixer thread, so the caller may free the memory as soon as
// the stop returns (or after ReleaseSampleHandle / InitSample / a new address). Loop count 0
// plays endlessly. StartSample plays from the beginning; SampleStatus is kSamplePlaying (4) while
// it sounds, kSampleDone after its last loop, kSampleStopped after a stop.
//
// Mixing law
// ----------
// The output is 16-bit stereo at the driver's rate. For one voice started at output frame n0:
//   - an 8-bit sample s is (s - 128) x 256, a 16-bit sample as it stands, IMA ADPCM decoded to
//     16 bits; a mono source feeds both channels;
//   - output frame n reads the source at p = (n - n0) x source rate / output rate, interpolated
//     linearly between source frames floor(p) and floor(p) + 1; after the last frame comes the
//     first when another loop follows, else silence; the voice ends when p reaches loop count x
//     frame count. A rate change takes effect from the next frame on, from where p stands;
//   - left gain = volume / 127 x min(1, (127 - pan) / 63), right gain = volume / 127 x
//     min(1, pan / 64);
//   - every output sample is the sum over the voices and streams, rounded to the nearest integer
//     (halves away from zero) and clamped to -32768..32767.
// A music stream is decoded and converted to the output rate and channels by the decoder, and
// adds its samples x volume / 127 to both channels. A pushed PCM stream (the video's sound) is
// a voice of its own rate and channels at pan 64 whose frames arrive with QueuePcm.
//
// Double-buffered samples (voice chat): after InitSample, type and rate, LoadSampleBuffer hands a
// block to buffer 0 or 1 and starts the voice if it is not playing; the blocks play one after
// the other in the order they were loaded, without a gap. SampleBufferReady names the buffer to
// load next (0, 1, 0, ...) while it is free, else -1; a buffer becomes free once the mixer has
// played it. Starved, the voice is silent but stays started, and goes on with the next block.
//
// Streams
// -------
// OpenStream takes a whole file image (MP3, WAV, anything FFmpeg decodes; recognised by content)
// and knows its total length at once. Loop count 0 is endless, 1 plays once. A stream starts
// paused; StartStream plays it. CloseStream is synchronous with the mixer like StopSample.
//
// Timers and capture
// ------------------
// A timer calls its function every period on the timer thread; in manual mode (tests) there is
// no thread and StepAudioTimers calls every started timer once on the caller's thread.
// ReleaseTimer returns once the function no longer runs. Capture delivers mono 16-bit blocks of
// the input's buffer size to its function on a capture thread between SetInputState(on) and
// (off); the blocks come from the sound card through SDL, or from the source a test installs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::platform {

// A WAVEFORMAT record, read and written field by field.
struct WaveFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 22050 * 4;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatImaAdpcm = 17;

// The sample rates a sound file may declare. Rates outside this range are no real recording;
// taken as they stand they make the resampler run for minutes and fill gigabytes (a file that
// declares 520 MHz), so every reader refuses them.
constexpr int64_t kMinFileSampleRate = 1000;
constexpr int64_t kMaxFileSampleRate = 384000;
constexpr bool FileSampleRateSupported(int64_t rate) {
  return rate >= kMinFileSampleRate && rate <= kMaxFileSampleRate;
}

using AudioSample = uint32_t;
using AudioStream = uint32_t;
using AudioTimer = uint32_t;
using AudioInput = uint32_t;

enum AudioSampleType : int32_t {
  kSampleMono8 = 0,
  kSampleMono16 = 1,
  kSampleStereo8 = 2,
  kSampleStereo16 = 3,
  kSampleMonoAdpcm = 5,
  kSampleStereoAdpcm = 7,
};

enum AudioStatus : int32_t {
  kSampleFree = 1,      // handle not allocated
  kSampleDone = 2,      // played out, or never started
  kSamplePlaying = 4,
  kSampleStopped = 8,
};

// Preferences. The mixer voice count is read when an output opens; the buffer preference is the
// SDL buffer length in bytes of the sound card's buffer (kept as a setting).
enum AudioPreference : int {
  kAudioPrefMixerChannels = 1,
  kAudioPrefMixerBuffer = 40,
};

// Start-up and shut-down of the layer; the preferences keep their values across them.
void AudioStartup();
void AudioShutdown();
// Returns the previous value.
int32_t AudioSetPreference(int preference, int32_t value);
int32_t AudioGetPreference(int preference);
// Why the last open of an output, stream or input failed.
std::string AudioLastError();
void SetAudioLastErrorText(std::string text);

// Where mixed sound goes. kDevice: an SDL audio device (SDL_AUDIODRIVER picks it; "dummy" and
// "disk" serve headless runs) pulls it on its own thread. kManual: no device; whoever holds the
// driver calls Render. The program uses kDevice; tests switch to kManual before the open.
enum class AudioOutputMode { kDevice, kManual };
void SetAudioOutputMode(AudioOutputMode mode);
AudioOutputMode GetAudioOutputMode();

// A playback device as the sound options list them.
struct AudioDeviceEntry {
  uint32_t identity = 0;  // 0 the default device; others AudioDeviceIdentity of the name
  std::string description;
};
// The playback devices: first the default device (identity 0, "Default sound device (DRIVER)",
// DRIVER the audio driver that serves it, as "pulseaudio" or "alsa"), then each device the audio
// driver names. Empty when no audio driver starts (no sound device).
std::vector<AudioDeviceEntry> AudioListOutputDevices();
// What opening a playback device for 16-bit stereo at a rate found: whether it opened, the
// audio driver, the rate and channels it offered; or why it did not open. The device is closed
// again at once.
struct AudioDeviceProbe {
  bool opened = false;
  std::string driver;
  int32_t rate = 0;
  int32_t channels = 0;
  std::string error;
};
AudioDeviceProbe AudioProbeOutput(uint32_t deviceIdentity, int32_t rate);
// A device's identity, the same in every run: a hash of its name, never 0.
uint32_t AudioDeviceIdentity(std::string_view name);

class AudioDriver;

// Opens the output in `format` (PCM, 16 bits, 1 or 2 channels) on the device of that identity
// (AudioListOutputDevices; 0, or a device no longer there, is the default device). Null when it
// cannot be opened (AudioLastError says why); whether a sound device exists is decided here and
// nowhere else.
std::unique_ptr<AudioDriver> AudioOpenOutput(const WaveFormat& format, uint32_t deviceIdentity = 0);

// Bytes of one block of a double-buffered sample: 64 ms of audio in the given sample type at the
// rate, rounded up to 4 bytes (1024 bytes at 8000 Hz mono 16-bit).
uint32_t AudioMinimumSampleBufferSize(int32_t rate, int32_t sampleType);

class AudioDriver {
 public:
  virtual ~AudioDriver();
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;

  const WaveFormat& Format() const { return format_; }
  int VoiceCount() const;

  // ------------------------------------------------------------ samples
  AudioSample AllocateSampleHandle();  // 0 when every voice is taken
  void ReleaseSampleHandle(AudioSample sample);
  void InitSample(AudioSample sample);
  void SetSampleAddress(AudioSample sample, const void* data, uint32_t bytes);
  void SetSampleType(AudioSample sample, int32_t type, uint32_t flags);
  void SetSampleAdpcmBlockSize(AudioSample sample, uint32_t blockSize);
  void SetSamplePlaybackRate(AudioSample sample, int32_t hz);
  void SetSampleVolume(AudioSample sample, int32_t volume);  // 0..127
  void SetSamplePan(AudioSample sample, int32_t pan);        // 0..127, 64 centre
  void SetSampleLoopCount(AudioSample sample, int32_t count);
  // No filters are offered: provider 0 is the only one, and the call changes nothing.
  void SetSampleProcessor(AudioSample sample, int32_t stage, uint32_t provider);
  void StartSample(AudioSample sample);
  void StopSample(AudioSample sample);
  int32_t SampleStatus(AudioSample sample);
  // A whole file image (WAV with PCM or IMA ADPCM, MP3), recognised by its content; the name
  // is only a hint. The voice decodes it at once and keeps no pointer into it. 1 done, 0 not
  // a file it can play.
  int SetNamedSampleFile(AudioSample sample, const char* name, const void* image, uint32_t bytes, int32_t flags);
  // Double-buffered playback.
  int32_t SampleBufferReady(AudioSample sample);
  void LoadSampleBuffer(AudioSample sample, int32_t index, const void* data, uint32_t bytes);

  // What a voice is set to (tests and tools read them back).
  int32_t SampleVolume(AudioSample sample);
  int32_t SamplePan(AudioSample sample);
  int32_t SamplePlaybackRate(AudioSample sample);
  int32_t SampleLoopCount(AudioSample sample);
  int32_t SampleType(AudioSample sample);
  uint32_t SampleAdpcmBlockSize(AudioSample sample);
  const void* SampleAddress(AudioSample sample);
  uint32_t SampleBytes(AudioSample sample);

  // ------------------------------------------------------------ streams
  AudioStream OpenStream(std::vector<uint8_t> fileImage);  // 0 when it is no audio it decodes
  void CloseStream(AudioStream stream);
  void SetStreamLoopCount(AudioStream stream, int32_t count);
  void StartStream(AudioStream stream);
  void PauseStream(AudioStream stream, bool paused);
  void SetStreamVolume(AudioStream stream, int32_t volume);  // 0..127; 127 at open
  int32_t StreamVolume(AudioStream stream);
  int32_t StreamStatus(AudioStream stream);  // kSamplePlaying, kSampleStopped (paused), kSampleDone
  // Total length and position in milliseconds (either pointer may be null).
  void StreamMsPosition(AudioStream stream, int32_t* total, int32_t* current);

  // Pushed PCM (the video's sound): 16-bit frames of `channels` (1 or 2) at `rate`, played as
  // they come; it plays at once. QueuePcm copies the frames. PcmPlayedFrames counts the source
  // frames the mixer has consumed (the audio clock); PcmQueuedFrames those still waiting.
  AudioStream OpenPcmStream(int32_t rate, int32_t channels);
  void QueuePcm(AudioStream stream, const int16_t* frames, uint32_t count);
  uint64_t PcmPlayedFrames(AudioStream stream);
  uint64_t PcmQueuedFrames(AudioStream stream);

  // ------------------------------------------------------------ mixing
  // Mixes `frames` stereo frames into `out` (interleaved left, right). In kManual mode the
  // holder calls it; in kDevice mode the device thread does.
  void Render(int16_t* out, uint32_t frames);
  // Output frames mixed since the open.
  uint64_t RenderedFrames();
  // The capture sink: while on, every mixed frame is also kept; TakeMix hands them over and
  // empties the sink; WriteMixWav writes them (16-bit stereo PCM) to a host path.
  void KeepMix(bool on);
  std::vector<int16_t> TakeMix();
  bool WriteMixWav(const std::string& hostPath);

 protected:
  explicit AudioDriver(const WaveFormat& format);

 private:
  friend std::unique_ptr<AudioDriver> AudioOpenOutput(const WaveFormat& format, uint32_t deviceIdentity);
  struct State;
  WaveFormat format_;
  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------- timers

AudioTimer AudioRegisterTimer(std::function<void()> callback);  // 0 when none can be made
void AudioSetTimerPeriod(AudioTimer timer, uint32_t microseconds);
void AudioStartTimer(AudioTimer timer);
// Stops it for good; returns once its function no longer runs.
void AudioReleaseTimer(AudioTimer timer);
// Manual mode (tests): no timer thread; StepAudioTimers runs every started timer once.
void SetAudioTimersManual(bool manual);
void StepAudioTimers();

// ---------------------------------------------------------------- capture

// A source of captured samples: Read fills up to `count` mono 16-bit samples and returns how
// many (0 when it has nothing now). It is called on the capture thread.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  virtual int32_t Read(int16_t* samples, int32_t count) = 0;
};
// Installs the source that every input opened afterwards reads (tests); null: the sound card,
// which kManual output mode has none of.
void SetAudioCaptureSource(CaptureSource* source);

struct AudioInputSettings {
  int32_t device = -1;  // -1 the default device
  int32_t format = 1;   // sample type: 1 mono 16-bit is the only one offered
  int32_t rate = 8000;
  uint32_t bufferSize = 1024;  // bytes per block handed to the callback
  std::function<void(const void* data, int32_t bytes)> callback;
};
AudioInput AudioOpenInput(const AudioInputSettings& settings);  // 0 with AudioLastError set
void AudioSetInputState(AudioInput input, bool on);
void AudioCloseInput(AudioInput input);

}  // namespace kvz::platform
