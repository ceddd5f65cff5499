// The sound device layer: the one object that talks to the audio layer. It opens the output,
// keeps the pool of sample handles for looping sounds, sets samples up from WAV data or whole
// files, applies volume, pan and rate, plays music streams read through the packed file system,
// and opens the audio input that voice chat records from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"
#include "sound/sound_services.h"

namespace kvz {

using platform::AudioSample;
using platform::AudioStream;

class SoundDevice {
 public:
  SoundDevice();
  virtual ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // 1 when the output opened, 0 when it did not. A missing audio input only clears the
  // voice-input flag (with two net.log lines).
  int Open(platform::Window* window, uint32_t deviceId, const SoundDeviceParams& params);
  // Releases the pool, the input and the output (the destructor does the same).
  void Close();
  // The opened output, or null (the cut-scene player plays its sound through it).
  platform::AudioDriver* Driver() { return driver_.get(); }
  uint32_t DeviceId() const { return deviceId_; }

  AudioSample AllocateSample();
  void ReleaseSample(AudioSample sample);

  // The pool of looping sounds: `count` handles with their busy flags. Returns the count.
  int AllocateSamplePool(int count);
  // The first sample not busy, now busy; 0 when all are busy or the pool is empty.
  AudioSample AcquirePoolSample();
  // Stops a pool sample and frees it for the next acquire; nothing for 0 or a stranger.
  void StopPoolSample(AudioSample sample);
  int PoolCount() const { return static_cast<int>(pool_.size()); }
  bool PoolSampleBusy(int index) const;

  // A whole file image, recognised by its content. 1 done, 0 a file the layer cannot play.
  int LoadSampleFile(AudioSample sample, const char* name, const void* image, uint32_t size, int32_t flags);
  // WAV sample data in memory with its format record.
  void LoadSampleMemory(AudioSample sample, const void* data, uint32_t length, const WaveFormat& format);
  void ApplySampleParams(AudioSample sample, const SampleParams* params);
  void StartSample(AudioSample sample, const SampleParams* params, int32_t loopCount);
  void StopSample(AudioSample sample);
  bool IsSamplePlaying(AudioSample sample);

  // Double-buffered samples (voice chat): the buffer (0 or 1) the sample has finished with, or
  // -1; and a block handed to that buffer.
  int32_t SampleBufferReady(AudioSample sample);
  void LoadSampleBuffer(AudioSample sample, int32_t index, const void* data, uint32_t bytes);

  // Music streams, opened from the packed file system (archived or loose). 0 when the file is
  // missing or no audio.
  AudioStream OpenStream(const char* path);
  // A stream of a file image already read (0 when it is no audio).
  AudioStream OpenStreamImage(std::vector<uint8_t> image);
  void CloseStream(AudioStream stream);
  void StartStream(AudioStream stream, int32_t loopCount);
  // Percent 0..100, scaled to 0..127 (70 gives 88).
  void SetStreamVolume(AudioStream stream, int32_t percent);
  // Seconds; 0 without a stream.
  float GetStreamLength(AudioStream stream);

  // Voice input: bytes per block of a double-buffered sample of that rate and sample type (64 ms
  // of audio: 1024 bytes at 8000 Hz mono 16-bit); capture on and off. True when capture runs.
  uint32_t GetMinimumBufferSize(int32_t rate, int32_t sampleType);
  bool StartCapture();
  void StopCapture();
  // Where captured 1024-byte blocks go (voice chat); called on the capture thread. Empty drops
  // them.
  void SetCaptureCallback(std::function<void(const void* data, int32_t bytes)> callback);

 private:
  struct PoolEntry {
    AudioSample sample = 0;
    uint16_t flags = 0;  // bit 0 busy
  };
  void ReleasePool();
  void Capture(const void* data, int32_t bytes);

  uint32_t deviceId_ = 0;
  std::unique_ptr<platform::AudioDriver> driver_;
  std::vector<PoolEntry> pool_;
  uint32_t filterProviders_[1] = {0};  // "Reverb2 Filter": never offered by the layer
  platform::AudioInput input_ = 0;
  std::mutex captureMutex_;
  std::function<void(const void*, int32_t)> captureCallback_;
};

// The program's one sound device.
SoundDevice& GetSoundDevice();
// Set while voice input is available (the device opened the audio input); voice chat reads it.
bool& VoiceInputAvailable();

}  // namespace kvz
