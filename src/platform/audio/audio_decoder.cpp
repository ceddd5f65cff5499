// Compressed audio files through FFmpeg: see audio_decoder.h.
#include "platform/audio/audio_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/audio/ffmpeg_handles.h"

namespace kvz::platform {

// Not file-local: AudioFileDecoder::Impl, a member class of a class declared in the header,
// holds it, and a field of a file-local type would tie the class to this one file.
namespace decoder_detail {

// The file image as FFmpeg reads it.
struct MemoryFile {
  // Owned here for the decoder's whole life, because the open FFmpeg context reads from it through
  // a pointer and Rewind parses the same bytes again.
  std::vector<uint8_t> bytes;
  // Next byte to read. It stays within 0..bytes.size(), which ReadMemory relies on when it
  // subtracts.
  size_t position = 0;
};

}  // namespace decoder_detail

namespace {

constexpr int kIoBufferSize = 16384;

// FFmpeg writes its own complaints about broken input to stderr; the layer reports its own.
void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { Ff().av_log_set_level(AV_LOG_FATAL); });
}

// Read callback for FFmpeg's I/O context; opaque is the MemoryFile given to avio_alloc_context. It
// copies what is left, up to the size asked: with 20000 bytes in the file, a first call for 16384
// gets all of them and the next gets 3616.
int ReadMemory(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<decoder_detail::MemoryFile*>(opaque);
  const size_t left = file->bytes.size() - file->position;
  // The end has to be reported as AVERROR_EOF, since FFmpeg does not take a return of 0 as the end
  // of the data.
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, static_cast<size_t>(std::max(size, 0)));
  std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += n;
  return static_cast<int>(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<decoder_detail::MemoryFile*>(opaque);
  const int64_t size = static_cast<int64_t>(file->bytes.size());
  // AVSEEK_SIZE is a question about the total length, not a move, so the position stays as it is.
  if (whence & AVSEEK_SIZE) return size;
  int64_t target = 0;
  // AVSEEK_FORCE is only a hint that may be combined with the mode, so it is masked off before the
  // comparison.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<int64_t>(file->position) + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
  }
  // A target equal to size is allowed and makes the next read report the end. Anything beyond
  // would make the subtraction in ReadMemory wrap around.
  if (target < 0 || target > size) return -1;
  file->position = static_cast<size_t>(target);
  return target;
}

}  // namespace

// The decoding pipeline: file bytes go through io and format to packets, through codec to frames,
// and through swr into pending, from which Read copies. The members are declared in that order, so
// destruction in reverse frees each user before what it reads from.
struct AudioFileDecoder::Impl {
  decoder_detail::MemoryFile file;
  AvIoContextHandle io;
  AvFormatInput format;
  AvCodecContextHandle codec;
  SwrHandle swr;
  AvPacketHandle packet;
  AvFrameHandle frame;
  // Also marks whether the decoder is open: Close sets it to -1, and Read then returns 0.
  int streamIndex = -1;
  int32_t outRate = 0;
  int32_t outChannels = 0;
  // The request is kept apart from outRate and outChannels so that Rewind can open the image again
  // with the same wishes; 0 means the file's own value.
  int32_t requestedRate = 0;
  int32_t requestedChannels = 0;
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
  int inRate = 0;
  int inChannels = 0;
  int64_t durationMs = 0;
  bool demuxEnded = false;   // no more packets; the decoder is being drained
  bool decoderEnded = false; // the decoder gave its last frame
  bool swrFlushed = false;
  // Converted interleaved samples not yet read. pendingPos counts single samples, not frames, and
  // the buffer is used up when it reaches pending.size().
  std::vector<int16_t> pending;
  size_t pendingPos = 0;

  // The format context points at io, so it has to go before io does. The file bytes are left
  // alone, which is what lets Rewind open them again.
  void Close() {
    swr.reset();
    codec.reset();
    format.reset();
    io.reset();
    packet.reset();
    frame.reset();
    streamIndex = -1;
  }

  // Builds every stage from the bytes already in file, for both Open and Rewind. It may fail
  // halfway with streamIndex already set, so both callers run Close on false.
  bool OpenImage(std::string& error) {
    Close();
    // This comes before anything else because all FFmpeg calls below go through Ff().
    if (!LoadFfmpeg(&error)) return false;
    QuietFfmpeg();
    file.position = 0;
    demuxEnded = decoderEnded = swrFlushed = false;
    pending.clear();
    pendingPos = 0;
    auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferSize));
    if (buffer == nullptr) return Fail(error, "out of memory");
    AVIOContext* ioRaw = Ff().avio_alloc_context(buffer, kIoBufferSize, 0, &file, &ReadMemory, nullptr, &SeekMemory);
    if (ioRaw == nullptr) {
      // The I/O context takes over the buffer only when it is created, so on failure it is still
      // ours to free.
      Ff().av_free(buffer);
      return Fail(error, "out of memory");
    }
    io.reset(ioRaw);
    AVFormatContext* ctx = Ff().avformat_alloc_context();
    if (ctx == nullptr) return Fail(error, "out of memory");
    ctx->pb = io.get();
    // Tells FFmpeg that pb belongs to the caller, so closing the format leaves the I/O context for
    // its own handle to free.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself, so the handle takes ownership only
    // after success; taking it earlier would free it twice.
    if (Ff().avformat_open_input(&ctx, nullptr, nullptr, nullptr) < 0) return Fail(error, "not a media file");
    format.reset(ctx);
    if (Ff().avformat_find_stream_info(ctx, nullptr) < 0) return Fail(error, "no stream information");
    const AVCodec* decoder = nullptr;
    streamIndex = Ff().av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) return Fail(error, "no audio stream");
    AVStream* stream = ctx->streams[streamIndex];
    codec.reset(Ff().avcodec_alloc_context3(decoder));
    if (!codec) return Fail(error, "out of memory");
    if (Ff().avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return Fail(error, "bad codec parameters");
    if (Ff().avcodec_open2(codec.get(), decoder, nullptr) < 0) return Fail(error, "the audio decoder does not open");
    // Read after avcodec_open2, since a decoder may settle its sample format only when it opens.
    // Decode compares each frame with these three values.
    inFormat = codec->sample_fmt;
    inRate = codec->sample_rate;
    inChannels = codec->ch_layout.nb_channels;
    if (inRate <= 0 || inChannels <= 0 || inFormat == AV_SAMPLE_FMT_NONE) return Fail(error, "no sample format");
    outRate = requestedRate > 0 ? requestedRate : inRate;
    // Without a request, mono stays mono and anything wider becomes stereo: a 6-channel file gives
    // min(6, 2) = 2.
    outChannels = requestedChannels > 0 ? requestedChannels : std::min(inChannels, 2);
    if (!FileSampleRateSupported(inRate) || !FileSampleRateSupported(outRate)) {
      return Fail(error, "sample rate out of range");
    }
    if (!MakeResampler()) return Fail(error, "no sample conversion");
    durationMs = 0;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
      // The container's duration is in units of 1/AV_TIME_BASE second, so the divisor is 1000:
      // 2500000 becomes 2500 ms.
      durationMs = ctx->duration / (AV_TIME_BASE / 1000);
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0) {
      // Fallback to the stream's own length in its own time base: 88200 ticks of 1/44100 s give
      // 2000 ms.
      durationMs = Ff().av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    }
    packet.reset(Ff().av_packet_alloc());
    frame.reset(Ff().av_frame_alloc());
    if (!packet || !frame) return Fail(error, "out of memory");
    return true;
  }

  // Sets up swr from the decoder's format to interleaved 16-bit samples at outRate and
  // outChannels. It needs the codec open and the in and out fields filled.
  bool MakeResampler() {
    AVChannelLayout inLayout{};
    // Some files give only a channel count without saying which speaker each one is. The converter
    // needs a real layout to mix from, so the usual one for that count is used.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      Ff().av_channel_layout_default(&inLayout, inChannels);
    } else if (Ff().av_channel_layout_copy(&inLayout, &codec->ch_layout) < 0) {
      return false;
    }
    AVChannelLayout outLayout{};
    Ff().av_channel_layout_default(&outLayout, outChannels);
    SwrContext* raw = nullptr;
    const int made = Ff().swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout, inFormat, inRate, 0,
                                         nullptr);
    // The converter has its own copies of the layouts by now, and both are released whether or not
    // it was made.
    Ff().av_channel_layout_uninit(&inLayout);
    Ff().av_channel_layout_uninit(&outLayout);
    swr.reset(raw);
    return made >= 0 && swr && Ff().swr_init(swr.get()) >= 0;
  }

  static bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
  }

  // Converts one decoded frame (or flushes the converter with null) into `pending`.
  void Convert(const AVFrame* in) {
    const int inSamples = in ? in->nb_samples : 0;
    // An upper bound that includes samples the converter still holds from earlier calls, so the
    // output can be larger than this frame alone would give.
    const int room = Ff().swr_get_out_samples(swr.get(), inSamples);
    if (room <= 0) return;
    // Overwrites pending from the start, so Convert may run only when everything in it has been
    // read; Read calls Decode only then.
    pending.resize(static_cast<size_t>(room) * static_cast<size_t>(outChannels));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending.data())};
    const int got = Ff().swr_convert(swr.get(), outPlanes, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                inSamples);
    // Cut down to what was really written: 1000 stereo frames leave 2000 samples, and an error
    // leaves none, which makes Decode go on to the next frame.
    pending.resize(got > 0 ? static_cast<size_t>(got) * static_cast<size_t>(outChannels) : 0);
    pendingPos = 0;
  }

  // Refills `pending`; false at the end of the file.
  bool Decode() {
    // Frames are taken from the decoder first, and a packet is fed only when it asks for more. At
    // the end the decoder is drained and then the converter is flushed, so the samples both hold
    // back are not lost.
    while (true) {
      if (!decoderEnded) {
        const int r = Ff().avcodec_receive_frame(codec.get(), frame.get());
        if (r == 0) {
          // A frame whose layout differs from the opening one (broken files) is dropped.
          const bool same = frame->format == inFormat && frame->sample_rate == inRate &&
                            frame->ch_layout.nb_channels == inChannels && frame->nb_samples > 0;
          if (same) Convert(frame.get());
          Ff().av_frame_unref(frame.get());
          // A frame may yield nothing, because it was dropped or the converter is still filling
          // its delay, so only real output ends the loop.
          if (pendingPos < pending.size()) return true;
          continue;
        }
        if (r == AVERROR_EOF) {
          decoderEnded = true;
          continue;
        }
        if (r != AVERROR(EAGAIN)) {
          decoderEnded = true;  // a decoder error ends the file here
          continue;
        }
        // A decoder that wants more input after the null packet will get none, so this ends the
        // file instead of looping forever.
        if (demuxEnded) {
          decoderEnded = true;
          continue;
        }
        const int readResult = Ff().av_read_frame(format.get(), packet.get());
        if (readResult < 0) {
          demuxEnded = true;
          // A null packet puts the decoder into draining mode: it hands out its delayed frames and
          // then reports AVERROR_EOF.
          Ff().avcodec_send_packet(codec.get(), nullptr);
          continue;
        }
        // Packets of other streams, such as cover art, are skipped.
        if (packet->stream_index == streamIndex) Ff().avcodec_send_packet(codec.get(), packet.get());
        Ff().av_packet_unref(packet.get());
        continue;
      }
      if (!swrFlushed) {
        // Set before the flush so that it happens once; later calls at the end of the file fall
        // through to false.
        swrFlushed = true;
        Convert(nullptr);
        if (pendingPos < pending.size()) return true;
      }
      return false;
    }
  }
};

AudioFileDecoder::AudioFileDecoder() : impl_(std::make_unique<Impl>()) {}
// Defined here and not in the header because unique_ptr needs the complete Impl to destroy it.
AudioFileDecoder::~AudioFileDecoder() = default;

bool AudioFileDecoder::Open(std::vector<uint8_t> image, int32_t rate, int32_t channels) {
  impl_->file.bytes = std::move(image);
  impl_->requestedRate = std::max(rate, 0);
  // Out-of-range requests are brought into 0..2: 6 becomes 2 and -1 becomes 0, the file's own
  // count.
  impl_->requestedChannels = std::clamp(channels, 0, 2);
  error_.clear();
  if (!impl_->OpenImage(error_)) {
    impl_->Close();
    return false;
  }
  return true;
}

int32_t AudioFileDecoder::Rate() const { return impl_->outRate; }
int32_t AudioFileDecoder::Channels() const { return impl_->outChannels; }
int64_t AudioFileDecoder::DurationMs() const { return impl_->durationMs; }

// Copies from pending and refills it through Decode as needed, so one call may span several
// decoded frames and a partly read one carries over to the next call.
uint32_t AudioFileDecoder::Read(int16_t* out, uint32_t frames) {
  // Also keeps the division below from meeting a channel count of 0 before the first successful
  // Open.
  if (impl_->streamIndex < 0) return 0;
  const size_t channels = static_cast<size_t>(impl_->outChannels);
  uint32_t done = 0;
  while (done < frames) {
    if (impl_->pendingPos >= impl_->pending.size() && !impl_->Decode()) break;
    const size_t available = (impl_->pending.size() - impl_->pendingPos) / channels;
    const size_t n = std::min<size_t>(available, frames - done);
    std::memcpy(out + done * channels, impl_->pending.data() + impl_->pendingPos, n * channels * sizeof(int16_t));
    impl_->pendingPos += n * channels;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

bool AudioFileDecoder::Rewind() {
  if (impl_->file.bytes.empty()) return false;
  // Opening the image again restarts every stage exactly where a fresh open does.
  if (!impl_->OpenImage(error_)) {
    impl_->Close();
    return false;
  }
  return true;
}

// Reads in chunks of 8192 frames until a short one marks the end: 20000 frames arrive as 8192,
// 8192 and 3616. A length that is an exact multiple takes one more read, which returns 0.
bool DecodeAudioFile(std::vector<uint8_t> image, std::vector<int16_t>& samples, int32_t& rate, int32_t& channels,
                     uint64_t maxFrames, std::string* error) {
  samples.clear();
  AudioFileDecoder decoder;
  if (!decoder.Open(std::move(image), 0, 0)) {
    if (error) *error = decoder.Error();
    return false;
  }
  rate = decoder.Rate();
  channels = decoder.Channels();
  constexpr uint32_t kChunk = 8192;
  uint64_t frames = 0;
  while (true) {
    const size_t at = samples.size();
    samples.resize(at + kChunk * static_cast<size_t>(channels));
    const uint32_t got = decoder.Read(samples.data() + at, kChunk);
    // Drops the unused tail of the last chunk, so samples holds exactly the frames decoded.
    samples.resize(at + got * static_cast<size_t>(channels));
    frames += got;
    // Checked after each chunk, so a file that is far too long is given up at most one chunk past
    // the limit instead of being decoded whole.
    if (frames > maxFrames) {
      samples.clear();
      if (error) *error = "the file is too long";
      return false;
    }
    if (got < kChunk) break;
  }
  return true;
}

}  // namespace kvz::platform
