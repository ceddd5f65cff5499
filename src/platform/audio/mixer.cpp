// The software mixer: see mixer.h and the mixing law in audio.h.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/wave.h"

namespace kvz::platform {
namespace {

// Rounds half away from zero, so 0.5 gives 1 and -0.5 gives -1. The range is tested on the double,
// before the cast, because casting a value that int16_t cannot hold is undefined.
int16_t Clamp16(double v) {
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  if (r > 32767.0) return 32767;
  if (r < -32768.0) return -32768;
  return static_cast<int16_t>(r);
}

// Every type outside the three stereo ones counts as mono, unknown types too, so the result can be
// used as a divisor.
int ChannelsOfType(int32_t type) { return (type == kSampleStereo8 || type == kSampleStereo16 || type == kSampleStereoAdpcm) ? 2 : 1; }

// Moves a position on by `rate` / output rate frames. Returns the whole frames crossed.
inline uint64_t Advance(MixPosition& p, uint64_t rate, uint64_t outputRate) {
  // The remainder counts in units of 1/outputRate of a frame, in integers, so long playback does
  // not drift. At rate 22050 and output 44100 the first call leaves 22050 and returns 0; the
  // second reaches 44100, moves the index by one and leaves 0.
  p.remainder += rate;
  if (p.remainder < outputRate) return 0;
  const uint64_t steps = p.remainder / outputRate;
  p.remainder -= steps * outputRate;
  p.index += steps;
  return steps;
}

}  // namespace

// Pan 64 is the centre and leaves both sides at full volume: (127 - 64) / 63 and 64 / 64 are both
// 1. Moving away from it lowers only the far side, so pan 32 gives left 1.0 and right 0.5, and pan
// 0 silences the right.
void MixGains(int32_t volume, int32_t pan, double& left, double& right) {
  const double v = std::clamp(volume, 0, 127) / 127.0;
  const int32_t p = std::clamp(pan, 0, 127);
  left = v * std::min(1.0, (127 - p) / 63.0);
  right = v * std::min(1.0, p / 64.0);
}

// The output is cleared and the channel count set before any early return, so a caller gets an
// empty result with a usable count for null data, zero bytes or an unknown type.
void ConvertToPcm16(const uint8_t* data, uint32_t bytes, int32_t type, uint32_t adpcmBlockSize, std::vector<int16_t>& out,
                    int& channels) {
  out.clear();
  channels = ChannelsOfType(type);
  if (data == nullptr || bytes == 0) return;
  switch (type) {
    case kSampleMono8:
    case kSampleStereo8: {
      // Dividing and multiplying again drops a trailing partial frame: 5 stereo bytes give 4
      // samples.
      const uint32_t n = bytes / static_cast<uint32_t>(channels) * static_cast<uint32_t>(channels);
      out.resize(n);
      for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>((static_cast<int32_t>(data[i]) - 128) * 256);
      break;
    }
    case kSampleMono16:
    case kSampleStereo16: {
      const uint32_t frameBytes = 2u * static_cast<uint32_t>(channels);
      const uint32_t n = bytes / frameBytes * static_cast<uint32_t>(channels);
      out.resize(n);
      // Putting the sample together from two bytes, low one first, works for data at any alignment
      // and on any byte order.
      for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      break;
    }
    case kSampleMonoAdpcm:
    case kSampleStereoAdpcm: DecodeImaAdpcm(data, bytes, adpcmBlockSize, channels, out); break;
    default: break;  // a type the mixer does not know plays nothing
  }
}

// The output rate is a divisor throughout the mixing, hence at least 1. The voice array keeps this
// size for the mixer's life, so pointers from Voice stay valid.
Mixer::Mixer(uint32_t outputRate, int voiceCount)
    : outputRate_(std::max<uint32_t>(outputRate, 1)), voices_(static_cast<size_t>(std::max(voiceCount, 0))) {}

MixVoice* Mixer::Voice(AudioSample sample) {
  if (sample == 0 || sample > voices_.size()) return nullptr;
  MixVoice& v = voices_[sample - 1];
  return v.allocated ? &v : nullptr;
}

// The pointer is good only until the next stream is opened, since that may grow the array and move
// its elements.
MixStream* Mixer::Stream(AudioStream stream) {
  if (stream == 0 || stream > streams_.size()) return nullptr;
  MixStream& s = streams_[stream - 1];
  return s.open ? &s : nullptr;
}

// Hands out the lowest free slot as a handle one above its index, which leaves 0 to mean that all
// voices are taken.
AudioSample Mixer::Allocate() {
  for (size_t i = 0; i < voices_.size(); ++i) {
    if (voices_[i].allocated) continue;
    Init(voices_[i]);
    voices_[i].allocated = true;
    return static_cast<AudioSample>(i + 1);
  }
  return 0;
}

void Mixer::Release(AudioSample sample) {
  if (MixVoice* v = Voice(sample)) {
    // Init keeps the sample buffer's capacity and the allocated flag, so a release has to clear
    // the flag and give up the memory itself.
    Init(*v);
    v->allocated = false;
    v->pcm.shrink_to_fit();
  }
}

// Puts every setting back to its default except the allocated flag, so a handle stays valid
// through it. The buffer is moved out first because the assignment would otherwise discard it.
void Mixer::Init(MixVoice& voice) {
  const bool allocated = voice.allocated;
  std::vector<int16_t> keep = std::move(voice.pcm);  // keeps its capacity for the next sound
  keep.clear();
  voice = MixVoice{};
  voice.allocated = allocated;
  voice.pcm = std::move(keep);
}

// A double-buffered voice only resumes, with its queue and position untouched. Other voices start
// from frame 0, and the caller's data is converted anew at each start unless the samples came from
// a file. Mixing reads the converted copy, so later changes to the address or type have no effect
// until the next start.
void Mixer::Start(MixVoice& voice) {
  if (voice.doubleBuffered) {
    voice.status = kSamplePlaying;
    return;
  }
  if (!voice.sourceFromFile) {
    ConvertToPcm16(voice.address, voice.bytes, voice.type, voice.adpcmBlockSize, voice.pcm, voice.channels);
  }
  voice.position = MixPosition{};
  // With nothing to play, such as an unknown type or no data, the voice is done at once.
  voice.status = voice.pcm.empty() ? kSampleDone : kSamplePlaying;
}

// A voice that is already done keeps that status. Queued blocks are dropped, so both slots can be
// loaded again, while nextLoad still names the slot whose turn it is.
void Mixer::Stop(MixVoice& voice) {
  if (voice.status == kSamplePlaying) voice.status = kSampleStopped;
  for (auto& block : voice.blocks) block.queued = false;
  voice.order = {-1, -1};
}

bool Mixer::LoadFile(MixVoice& voice, const uint8_t* image, uint32_t bytes) {
  // This also resets volume, pan and loop count, so a caller sets those after loading. The status
  // becomes done, and the voice stays silent until Start.
  Init(voice);
  voice.allocated = true;
  WaveInfo info;
  if (ParseWave(image, bytes, info)) {
    voice.type = SampleTypeOf(info.format);
    voice.adpcmBlockSize = info.format.blockAlign;
    voice.rate = static_cast<int32_t>(info.format.samplesPerSec);
    ConvertToPcm16(image + info.dataOffset, info.dataBytes, voice.type, voice.adpcmBlockSize, voice.pcm, voice.channels);
  } else if (LooksLikeWave(image, bytes)) {
    return false;  // a broken WAV is not handed to the general decoder
  } else {
    // Ten minutes at the highest rate is the longest whole file a voice takes.
    constexpr uint64_t kMaxFrames = 10ull * 60 * 192000;
    int32_t rate = 0;
    int32_t channels = 0;
    // The decoder takes ownership of its input, while the image stays the caller's.
    std::vector<uint8_t> copy(image, image + bytes);
    if (!DecodeAudioFile(std::move(copy), voice.pcm, rate, channels, kMaxFrames)) {
      // Removes whatever a failed decode may have left, so a later Start finds nothing to play.
      voice.pcm.clear();
      return false;
    }
    voice.rate = rate;
    voice.channels = channels;
    // The samples are 16-bit by now whatever the file held, so the type describes the decoded
    // form.
    voice.type = channels == 2 ? kSampleStereo16 : kSampleMono16;
  }
  voice.sourceFromFile = true;
  return true;
}

int32_t Mixer::BufferReady(MixVoice& voice) const {
  // The slots are filled in turn, so only the next one is looked at; -1 means it is still waiting
  // or playing.
  return voice.blocks[static_cast<size_t>(voice.nextLoad)].queued ? -1 : voice.nextLoad;
}

void Mixer::LoadBuffer(MixVoice& voice, int32_t index, const uint8_t* data, uint32_t bytes) {
  if (index != 0 && index != 1) return;
  MixVoice::Block& block = voice.blocks[static_cast<size_t>(index)];
  if (block.queued) return;  // still waiting to be played: not the caller's to overwrite
  int channels = 1;
  ConvertToPcm16(data, bytes, voice.type, voice.adpcmBlockSize, block.pcm, channels);
  voice.channels = channels;
  block.queued = true;
  // The slot being loaded was not queued, so at most the other one is in the order. It goes to the
  // front if the queue is empty and behind the playing block otherwise.
  if (voice.order[0] == -1) {
    voice.order[0] = index;
  } else {
    voice.order[1] = index;
  }
  voice.nextLoad = index ^ 1;
  // The first block, or one loaded after a stop, starts playback from its first frame. During
  // playback the position must stay, as it belongs to the block now playing.
  if (!voice.doubleBuffered || voice.status != kSamplePlaying) {
    voice.doubleBuffered = true;
    voice.position = MixPosition{};
    voice.status = kSamplePlaying;
  }
}

AudioStream Mixer::OpenStream(std::unique_ptr<AudioFileDecoder> decoder) {
  size_t slot = 0;
  while (slot < streams_.size() && streams_[slot].open) ++slot;
  // Closed slots are reused before the array grows, so handles stay small, but the handle of a
  // closed stream may later name a new one.
  if (slot == streams_.size()) streams_.emplace_back();
  MixStream& s = streams_[slot];
  s = MixStream{};
  s.open = true;
  s.totalMs = decoder->DurationMs();
  s.decoder = std::move(decoder);
  // A file stream opens stopped and is not mixed until its status is set to playing.
  s.status = kSampleStopped;
  return static_cast<AudioStream>(slot + 1);
}

AudioStream Mixer::OpenPcmStream(int32_t rate, int32_t channels) {
  size_t slot = 0;
  while (slot < streams_.size() && streams_[slot].open) ++slot;
  if (slot == streams_.size()) streams_.emplace_back();
  MixStream& s = streams_[slot];
  s = MixStream{};
  s.open = true;
  s.pcm = true;
  s.rate = std::max(rate, 1);
  s.channels = channels == 1 ? 1 : 2;
  // Unlike a file stream this one plays from the start, and is silent until frames are pushed.
  s.status = kSamplePlaying;
  return static_cast<AudioStream>(slot + 1);
}

void Mixer::CloseStream(AudioStream stream) {
  // Assigning a fresh stream destroys the decoder and the queue and marks the slot free.
  if (MixStream* s = Stream(stream)) *s = MixStream{};
}

void Mixer::QueuePcm(MixStream& stream, const int16_t* frames, uint32_t count) {
  if (frames == nullptr || count == 0) return;
  // Played samples are removed only once they make up at least half of the queue, so no more
  // samples are moved than have been played. With 1000 samples of which 600 are played, 400 move.
  if (stream.queueStart > 0 && stream.queueStart * 2 >= stream.queue.size()) {
    stream.queue.erase(stream.queue.begin(), stream.queue.begin() + static_cast<std::ptrdiff_t>(stream.queueStart));
    stream.queueStart = 0;
  }
  stream.queue.insert(stream.queue.end(), frames, frames + static_cast<size_t>(count) * static_cast<size_t>(stream.channels));
}

uint64_t Mixer::PcmQueued(const MixStream& stream) const {
  // The result is in whole frames, while the queue counts samples: 10 samples with a start of 4
  // are 3 stereo frames.
  return (stream.queue.size() - stream.queueStart) / static_cast<size_t>(stream.channels);
}

void Mixer::Render(int16_t* out, uint32_t frames) {
  // Sources are summed as doubles and clamped once at the end, so a sum that passes the range
  // midway can come back: 30000 + 20000 - 25000 gives 25000 unclipped.
  accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0);
  double* acc = accumulator_.data();
  for (MixVoice& v : voices_) {
    if (!v.allocated || v.status != kSamplePlaying) continue;
    if (v.doubleBuffered) {
      MixDoubleBuffered(v, acc, frames);
    } else {
      MixSample(v, acc, frames);
    }
  }
  for (MixStream& s : streams_) {
    if (!s.open || s.status != kSamplePlaying) continue;
    if (s.pcm) {
      MixPcmStream(s, acc, frames);
    } else {
      MixFileStream(s, acc, frames);
    }
  }
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) out[i] = Clamp16(acc[i]);
}

void Mixer::MixSample(MixVoice& v, double* acc, uint32_t frames) {
  const uint64_t count = v.pcm.size() / static_cast<size_t>(v.channels);
  if (count == 0) {
    v.status = kSampleDone;
    return;
  }
  double gl = 0.0;
  double gr = 0.0;
  MixGains(v.volume, v.pan, gl, gr);
  const int16_t* src = v.pcm.data();
  const uint64_t rate = static_cast<uint64_t>(std::max(v.rate, 1));
  const double out = static_cast<double>(outputRate_);
  const bool endless = v.loopCount <= 0;
  const uint64_t loops = endless ? 0 : static_cast<uint64_t>(v.loopCount);
  MixPosition& p = v.position;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint64_t i = p.index;
    // On the last pass there is no frame after the final one, so j becomes count and the sound is
    // interpolated towards zero. With 3 loops, loopsDone 1 still wraps to frame 0 and loopsDone 2
    // does not.
    const bool wrapNext = endless || p.loopsDone + 1 < loops;
    const uint64_t j = i + 1 < count ? i + 1 : (wrapNext ? 0 : count);
    const double frac = static_cast<double>(p.remainder) / out;
    if (v.channels == 1) {
      const double a = src[i];
      const double b = j < count ? src[j] : 0.0;
      const double s = a + (b - a) * frac;
      acc[2 * f] += gl * s;
      acc[2 * f + 1] += gr * s;
    } else {
      const double al = src[2 * i];
      const double ar = src[2 * i + 1];
      const double bl = j < count ? src[2 * j] : 0.0;
      const double br = j < count ? src[2 * j + 1] : 0.0;
      acc[2 * f] += gl * (al + (bl - al) * frac);
      acc[2 * f + 1] += gr * (ar + (br - ar) * frac);
    }
    if (Advance(p, rate, outputRate_) != 0 && p.index >= count) {
      // A high rate can cross a short sound more than once in one step: with 3 frames, index 7
      // counts 2 passes and goes on at frame 1.
      p.loopsDone += p.index / count;
      p.index %= count;
      if (!endless && p.loopsDone >= loops) {
        v.status = kSampleDone;
        return;
      }
    }
  }
}

void Mixer::MixDoubleBuffered(MixVoice& v, double* acc, uint32_t frames) {
  double gl = 0.0;
  double gr = 0.0;
  MixGains(v.volume, v.pan, gl, gr);
  const uint64_t rate = static_cast<uint64_t>(std::max(v.rate, 1));
  const double out = static_cast<double>(outputRate_);
  const size_t ch = static_cast<size_t>(v.channels);
  MixPosition& p = v.position;
  auto popBlock = [&v] {
    // Clearing the flag is what lets BufferReady offer the slot again; the second block, if any,
    // then becomes the playing one.
    v.blocks[static_cast<size_t>(v.order[0])].queued = false;
    v.order[0] = v.order[1];
    v.order[1] = -1;
  };
  for (uint32_t f = 0; f < frames; ++f) {
    // Starved: silent until the next block comes.
    while (v.order[0] != -1 && v.blocks[static_cast<size_t>(v.order[0])].pcm.size() < ch) popBlock();
    if (v.order[0] == -1) {
      // The status stays playing, so the next loaded block is heard without a new start, and from
      // its first frame.
      p = MixPosition{};
      return;
    }
    const std::vector<int16_t>& cur = v.blocks[static_cast<size_t>(v.order[0])].pcm;
    const uint64_t count = cur.size() / ch;
    // The following block supplies the frame after the last one, so the seam between two blocks is
    // interpolated like any other step. Without it the last frame fades towards zero.
    const std::vector<int16_t>* nextBlock = v.order[1] != -1 ? &v.blocks[static_cast<size_t>(v.order[1])].pcm : nullptr;
    const uint64_t i = p.index;
    const double frac = static_cast<double>(p.remainder) / out;
    for (size_t c = 0; c < 2; ++c) {
      const size_t sc = ch == 1 ? 0 : c;
      const double a = cur[i * ch + sc];
      double b = 0.0;
      if (i + 1 < count) {
        b = cur[(i + 1) * ch + sc];
      } else if (nextBlock != nullptr && nextBlock->size() >= ch) {
        b = (*nextBlock)[sc];
      }
      acc[2 * f + c] += (c == 0 ? gl : gr) * (a + (b - a) * frac);
    }
    Advance(p, rate, outputRate_);
    while (v.order[0] != -1 && p.index >= v.blocks[static_cast<size_t>(v.order[0])].pcm.size() / ch) {
      // The overshoot carries into the next block: index 101 in a block of 100 frames goes on at
      // frame 1. The loop repeats in case the step passes that block too, which also keeps the
      // index within the block for the next read.
      p.index -= v.blocks[static_cast<size_t>(v.order[0])].pcm.size() / ch;
      popBlock();
    }
  }
}

void Mixer::MixFileStream(MixStream& s, double* acc, uint32_t frames) {
  const double gain = std::clamp(s.volume, 0, 127) / 127.0;
  const int channels = s.decoder->Channels();
  uint32_t done = 0;
  bool rewoundEmpty = false;
  while (done < frames) {
    // Decoder frames are mixed one for one with output frames, without resampling or pan.
    const uint32_t want = frames - done;
    s.scratch.resize(static_cast<size_t>(want) * static_cast<size_t>(channels));
    const uint32_t got = s.decoder->Read(s.scratch.data(), want);
    for (uint32_t f = 0; f < got; ++f) {
      const double l = s.scratch[static_cast<size_t>(f) * static_cast<size_t>(channels)];
      const double r = channels == 2 ? s.scratch[static_cast<size_t>(f) * 2 + 1] : l;
      acc[2 * (done + f)] += gain * l;
      acc[2 * (done + f) + 1] += gain * r;
    }
    done += got;
    s.framesPlayed += got;
    if (got == want) break;
    // The end of the file: another pass or the end of the stream.
    if (got == 0 && rewoundEmpty) {
      // Two empty reads in a row with a rewind between them mean that the file yields nothing; an
      // endless stream would otherwise loop here forever.
      s.status = kSampleDone;
      return;
    }
    ++s.loopsDone;
    // A loop count of 0 or less repeats forever. With 2, the first end gives 1 < 2 and rewinds,
    // and the second ends the stream.
    const bool again = s.loopCount <= 0 || s.loopsDone < static_cast<uint64_t>(s.loopCount);
    if (!again || !s.decoder->Rewind()) {
      s.status = kSampleDone;
      return;
    }
    // The count covers the current pass only.
    s.framesPlayed = 0;
    rewoundEmpty = got == 0;
  }
}

void Mixer::MixPcmStream(MixStream& s, double* acc, uint32_t frames) {
  double gl = 0.0;
  double gr = 0.0;
  MixGains(s.volume, 64, gl, gr);
  const uint64_t rate = static_cast<uint64_t>(s.rate);
  const double out = static_cast<double>(outputRate_);
  const size_t ch = static_cast<size_t>(s.channels);
  MixPosition& p = s.position;
  for (uint32_t f = 0; f < frames; ++f) {
    // Counted again for each output frame, because the steps below consume the queue.
    const uint64_t count = PcmQueued(s);
    if (count == 0) return;  // starved: silent, the position waits for more
    const int16_t* src = s.queue.data() + s.queueStart;
    const uint64_t i = p.index;
    // The frame after the last one queued is not known yet: hold the last one.
    const uint64_t j = i + 1 < count ? i + 1 : i;
    const double frac = static_cast<double>(p.remainder) / out;
    for (size_t c = 0; c < 2; ++c) {
      const size_t sc = ch == 1 ? 0 : c;
      const double a = src[i * ch + sc];
      const double b = src[j * ch + sc];
      acc[2 * f + c] += (c == 0 ? gl : gr) * (a + (b - a) * frac);
    }
    Advance(p, rate, outputRate_);
    if (p.index > 0) {
      // Whole frames passed are taken off the queue, so queueStart carries the position and the
      // index returns to 0. If 2 frames are queued and the index is 3, both are consumed and the
      // excess is dropped with its remainder.
      const uint64_t consumed = std::min<uint64_t>(p.index, count);
      s.queueStart += static_cast<size_t>(consumed) * ch;
      s.framesPlayed += consumed;
      p.index -= consumed;
      if (p.index > 0) p = MixPosition{};  // ran past what was queued
    }
  }
}

}  // namespace kvz::platform
