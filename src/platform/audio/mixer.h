// The software mixer behind the audio layer: voices, music streams and pushed PCM streams mixed
// into 16-bit stereo buffers by the law written in audio.h. Pure code without threads or
// devices; the driver guards it with its lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_decoder.h"

namespace kvz::platform {

// Where a source stands: frame `index` of the current pass plus remainder / output rate.
struct MixPosition {
  uint64_t index = 0;
  uint64_t remainder = 0;
  uint64_t loopsDone = 0;
};

struct MixVoice {
  bool allocated = false;
  // What the caller set.
  const uint8_t* address = nullptr;
  uint32_t bytes = 0;
  int32_t type = kSampleMono16;
  uint32_t adpcmBlockSize = 0;
  int32_t rate = 22050;
  int32_t volume = 127;
  int32_t pan = 64;
  int32_t loopCount = 1;
  int32_t status = kSampleDone;
  // The source as 16-bit frames, made from the caller's data when the voice starts, or from a
  // whole file.
  std::vector<int16_t> pcm;
  int channels = 1;
  bool sourceFromFile = false;
  MixPosition position;
  // Double-buffered playback.
  struct Block {
    std::vector<int16_t> pcm;
    bool queued = false;
  };
  bool doubleBuffered = false;
  std::array<Block, 2> blocks;
  std::array<int, 2> order = {-1, -1};  // queued blocks, the playing one first
  int nextLoad = 0;
};

struct MixStream {
  bool open = false;
  bool pcm = false;  // pushed frames rather than a decoded file
  int32_t volume = 127;
  int32_t loopCount = 1;
  int32_t status = kSampleStopped;
  int64_t totalMs = 0;
  uint64_t framesPlayed = 0;  // output frames (files) or source frames (pushed PCM)
  uint64_t loopsDone = 0;
  std::unique_ptr<AudioFileDecoder> decoder;
  std::vector<int16_t> scratch;
  // Pushed PCM.
  int32_t rate = 0;
  int channels = 2;
  std::vector<int16_t> queue;
  size_t queueStart = 0;  // in samples
  MixPosition position;
};

class Mixer {
 public:
  Mixer(uint32_t outputRate, int voiceCount);

  int VoiceCount() const { return static_cast<int>(voices_.size()); }
  // Null for handle 0 or one that names no allocated voice.
  MixVoice* Voice(AudioSample sample);
  MixStream* Stream(AudioStream stream);

  AudioSample Allocate();
  void Release(AudioSample sample);
  void Init(MixVoice& voice);
  // Makes the 16-bit source from the caller's data and plays from the start.
  void Start(MixVoice& voice);
  void Stop(MixVoice& voice);
  // Decodes a whole file image into the voice. False when it is no file the mixer plays.
  bool LoadFile(MixVoice& voice, const uint8_t* image, uint32_t bytes);
  int32_t BufferReady(MixVoice& voice) const;
  void LoadBuffer(MixVoice& voice, int32_t index, const uint8_t* data, uint32_t bytes);

  AudioStream OpenStream(std::unique_ptr<AudioFileDecoder> decoder);
  AudioStream OpenPcmStream(int32_t rate, int32_t channels);
  void CloseStream(AudioStream stream);
  void QueuePcm(MixStream& stream, const int16_t* frames, uint32_t count);
  uint64_t PcmQueued(const MixStream& stream) const;

  // Mixes `frames` stereo frames into `out`.
  void Render(int16_t* out, uint32_t frames);

 private:
  void MixSample(MixVoice& voice, double* acc, uint32_t frames);
  void MixDoubleBuffered(MixVoice& voice, double* acc, uint32_t frames);
  void MixFileStream(MixStream& stream, double* acc, uint32_t frames);
  void MixPcmStream(MixStream& stream, double* acc, uint32_t frames);

  uint32_t outputRate_;
  std::vector<MixVoice> voices_;
  std::vector<MixStream> streams_;  // slot i is handle i + 1
  std::vector<double> accumulator_;
};

// Gains of the mixing law for a volume and pan (0..127 each).
void MixGains(int32_t volume, int32_t pan, double& left, double& right);
// A sample of any PCM type as the mixer reads it: (s - 128) x 256 for 8 bits.
void ConvertToPcm16(const uint8_t* data, uint32_t bytes, int32_t type, uint32_t adpcmBlockSize, std::vector<int16_t>& out,
                    int& channels);

}  // namespace kvz::platform
