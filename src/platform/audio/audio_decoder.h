// Decoding of compressed audio files held in memory (MP3, MP2 and whatever else FFmpeg probes by
// content) into 16-bit interleaved frames at a chosen rate and channel count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvz::platform {

class AudioFileDecoder {
 public:
  AudioFileDecoder();
  ~AudioFileDecoder();
  AudioFileDecoder(const AudioFileDecoder&) = delete;
  AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

  // Opens the file image (the decoder keeps it). Output frames are converted to `rate` Hz and
  // `channels` (1 or 2); 0 keeps the file's own. False with the reason in Error() when the
  // bytes hold no audio stream FFmpeg decodes.
  bool Open(std::vector<uint8_t> image, int32_t rate, int32_t channels);
  const std::string& Error() const { return error_; }

  int32_t Rate() const;      // of the output
  int32_t Channels() const;  // of the output
  // The file's total length in milliseconds, as its container or stream says (0 unknown).
  int64_t DurationMs() const;

  // Decodes up to `frames` frames into `out`; fewer only at the end of the file (0 there).
  uint32_t Read(int16_t* out, uint32_t frames);
  // Back to the first frame. False when the file cannot be read again.
  bool Rewind();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// Decodes a whole file image at its own rate and channels (at most 2; more are mixed down).
// False when it is no audio file or longer than `maxFrames`.
bool DecodeAudioFile(std::vector<uint8_t> image, std::vector<int16_t>& samples, int32_t& rate, int32_t& channels,
                     uint64_t maxFrames, std::string* error = nullptr);

}  // namespace kvz::platform
