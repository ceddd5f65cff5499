// Compressed audio files for tests and the demo folder, made with libavcodec's encoders: MP3
// (through libmp3lame, with the header that gives the exact length) and MP2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::datakit {

enum class AudioFileKind { kMp3, kMp2 };

// Encodes interleaved 16-bit frames into a whole file. False with a message in `error` when the
// encoder is missing or refuses.
bool EncodeAudioFile(AudioFileKind kind, const std::vector<int16_t>& samples, int channels, uint32_t rate,
                     uint32_t bitRate, std::string& out, std::string* error = nullptr);

}  // namespace kvz::datakit
