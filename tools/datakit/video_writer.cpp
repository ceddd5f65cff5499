// Videos encoded with FFmpeg into memory; see video_writer.h.
#include "datakit/video_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "datakit/datakit.h"
#include "platform/audio/ffmpeg_handles.h"

namespace kvz::datakit {

namespace {

// Encodes painted pictures and an optional sine tone into an AVI held in memory. MakeVideo checks
// the request and hands a string-backed output to Encode, which opens the encoders, writes the
// header, feeds pictures and sound in step, flushes the encoders and writes the trailer. Frames
// pass through Drain, which moves finished packets into the muxer, and the muxer reaches the
// string through the write and seek callbacks. A failing step ends the run, and the caller gets an
// empty string instead of a partial file.
struct OutputFree {
  void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
using Codec = platform::AvCodecContextHandle;
using Frame = platform::AvFrameHandle;
using Packet = platform::AvPacketHandle;

// A seekable output into a string, so the muxer can go back and fill in its sizes and index.
struct StringOutput {
  std::string bytes;
  int64_t position = 0;

  // Writes at the current position, not at the end, so after a seek back it overwrites bytes and
  // leaves the length alone. The string grows only when the write passes its end; a gap left by a
  // seek beyond the end is filled with zeros.
  static int Write(void* opaque, uint8_t* data, int size) {
    auto* o = static_cast<StringOutput*>(opaque);
    const size_t end = static_cast<size_t>(o->position) + static_cast<size_t>(size);
    if (o->bytes.size() < end) o->bytes.resize(end);
    std::memcpy(o->bytes.data() + o->position, data, static_cast<size_t>(size));
    o->position = static_cast<int64_t>(end);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* o = static_cast<StringOutput*>(opaque);
    // With this flag FFmpeg asks for the size, so the position must not move.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(o->bytes.size());
    const int origin = whence & ~AVSEEK_FORCE;
    const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? o->position : static_cast<int64_t>(o->bytes.size());
    // A target before the start is refused and leaves the position as it was.
    if (base + offset < 0) return -1;
    o->position = base + offset;
    return o->position;
  }
};

struct Encoder {
  Codec codec;
  // The stream belongs to the format context and is freed with it, while the codec context is
  // owned here.
  AVStream* stream = nullptr;
};

// Sends one frame and then takes packets until the encoder wants more input or has ended. One
// frame can yield no packet or several. A null frame starts the flush, after which the encoder
// accepts no further frames.
bool Drain(AVFormatContext* out, Encoder& e, const AVFrame* frame) {
  if (avcodec_send_frame(e.codec.get(), frame) < 0) return false;
  Packet packet(av_packet_alloc());
  if (!packet) return false;
  for (;;) {
    const int r = avcodec_receive_packet(e.codec.get(), packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Packets carry times in the encoder's units, but the muxer may choose another time base for
    // the stream when the header is written, so they are converted here. The write takes over the
    // packet's data and leaves it blank for the next round.
    av_packet_rescale_ts(packet.get(), e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    if (av_interleaved_write_frame(out, packet.get()) < 0) return false;
  }
}

// Has to run before the header is written, because the header describes the streams. The settings
// and the global header flag must be in place before the codec opens, and the parameters are
// copied after it, when the codec has filled in its extra data.
bool OpenEncoder(AVFormatContext* out, Encoder& e, AVCodecID id, const std::function<void(AVCodecContext*)>& setUp) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return false;
  e.stream = avformat_new_stream(out, nullptr);
  e.codec.reset(avcodec_alloc_context3(codec));
  if (e.stream == nullptr || !e.codec) return false;
  setUp(e.codec.get());
  e.codec->thread_count = 1;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.codec.get(), codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(e.stream->codecpar, e.codec.get()) < 0) return false;
  e.stream->time_base = e.codec->time_base;
  return true;
}

void PaintSolid(int index, std::vector<uint8_t>& rgb) {
  const uint32_t c = VideoTestColour(index);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    rgb[i] = static_cast<uint8_t>(c >> 16);
    rgb[i + 1] = static_cast<uint8_t>(c >> 8);
    rgb[i + 2] = static_cast<uint8_t>(c);
  }
}

bool Encode(const VideoFileSpec& spec, const VideoFramePainter& painter, StringOutput& sink) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, OutputFree> out(raw);
  constexpr int kIoBytes = 64 * 1024;
  // FFmpeg may replace this buffer, so it has to come from its own allocator. Until the I/O
  // context exists nothing else owns it, which is why the failure path below frees it by hand.
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  if (buffer == nullptr) return false;
  platform::AvIoContextHandle io(
      avio_alloc_context(buffer, kIoBytes, 1, &sink, nullptr, StringOutput::Write, StringOutput::Seek));
  if (!io) {
    av_free(buffer);
    return false;
  }
  io->seekable = AVIO_SEEKABLE_NORMAL;
  out->pb = io.get();
  // Tells the library that the I/O context is the caller's and not its own to close.
  out->flags |= AVFMT_FLAG_CUSTOM_IO;

  const bool mjpeg = spec.codec == VideoCodec::kMjpeg;
  const AVPixelFormat pixelFormat = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  Encoder video;
  if (!OpenEncoder(out.get(), video, mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4, [&](AVCodecContext* c) {
        c->width = spec.width;
        c->height = spec.height;
        // One tick is one frame, so the frame number can serve directly as the picture's time.
        c->time_base = AVRational{1, spec.framesPerSecond};
        c->framerate = AVRational{spec.framesPerSecond, 1};
        c->pix_fmt = pixelFormat;
        c->gop_size = 12;
        // These two settings ask for a constant quantiser of 3 instead of a target bit rate.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
      })) {
    return false;
  }
  Encoder audio;
  const bool withSound = spec.sound != VideoSound::kNone;
  if (withSound &&
      !OpenEncoder(out.get(), audio, spec.sound == VideoSound::kMp2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_PCM_S16LE,
                   [&](AVCodecContext* c) {
                     c->sample_fmt = AV_SAMPLE_FMT_S16;
                     c->sample_rate = spec.sampleRate;
                     av_channel_layout_default(&c->ch_layout, spec.channels);
                     c->bit_rate = 128000;
                     c->time_base = AVRational{1, spec.sampleRate};
                   })) {
    return false;
  }
  if (avformat_write_header(out.get(), nullptr) < 0) return false;

  platform::SwsHandle sws(sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width,
                                                          spec.height, pixelFormat, SWS_BILINEAR, nullptr, nullptr,
                                                          nullptr));
  Frame picture(av_frame_alloc());
  if (!sws || !picture) return false;
  picture->format = pixelFormat;
  picture->width = spec.width;
  picture->height = spec.height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return false;

  Frame sound(av_frame_alloc());
  int samplesPerFrame = 0;
  if (withSound) {
    // PCM takes blocks of any length and reports a frame size of 0, so 1024 is used; MP2 demands
    // its own size of 1152.
    samplesPerFrame = audio.codec->frame_size > 0 ? audio.codec->frame_size : 1024;
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = spec.sampleRate;
    sound->nb_samples = samplesPerFrame;
    if (av_channel_layout_copy(&sound->ch_layout, &audio.codec->ch_layout) < 0) return false;
    if (av_frame_get_buffer(sound.get(), 0) < 0) return false;
  }
  int64_t samplesWritten = 0;
  // The product is formed in 64 bits, since frames times sample rate can pass the int range in a
  // long video.
  const int64_t totalSamples = int64_t{spec.frames} * spec.sampleRate / spec.framesPerSecond;

  std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * static_cast<size_t>(spec.height) * 3);
  for (int i = 0; i < spec.frames; ++i) {
    (painter ? painter : VideoFramePainter(PaintSolid))(i, rgb);
    // The encoder may still hold a reference to the previous picture, in which case this gives the
    // frame a buffer of its own before it is painted over.
    if (av_frame_make_writable(picture.get()) < 0) return false;
    const uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {spec.width * 3};
    sws_scale(sws.get(), planes, strides, 0, spec.height, picture->data, picture->linesize);
    picture->pts = i;
    if (!Drain(out.get(), video, picture.get())) return false;
    // The sound up to the end of this frame's time.
    const int64_t until = std::min(totalSamples, int64_t{i + 1} * spec.sampleRate / spec.framesPerSecond);
    // Blocks are written whole, so the sound can run ahead of the picture and the next frame then
    // needs fewer. With the defaults and PCM, frame 0 needs 2205 samples and writes three blocks
    // (3072), and frame 1 needs 4410 and writes two more (5120).
    while (withSound && samplesWritten < until) {
      if (av_frame_make_writable(sound.get()) < 0) return false;
      auto* s = reinterpret_cast<int16_t*>(sound->data[0]);
      for (int n = 0; n < samplesPerFrame; ++n) {
        // Time counts from the start of the video and not of the block, so the sine runs on
        // without a jump between blocks.
        const double t = static_cast<double>(samplesWritten + n) / spec.sampleRate;
        const auto v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * std::numbers::pi * spec.toneHz * t)));
        for (int ch = 0; ch < spec.channels; ++ch) s[n * spec.channels + ch] = v;
      }
      sound->pts = samplesWritten;
      samplesWritten += samplesPerFrame;
      if (!Drain(out.get(), audio, sound.get())) return false;
    }
  }
  // Both encoders may hold back packets, which have to reach the muxer before the trailer closes
  // the file.
  if (!Drain(out.get(), video, nullptr)) return false;
  if (withSound && !Drain(out.get(), audio, nullptr)) return false;
  if (av_write_trailer(out.get()) < 0) return false;
  avio_flush(io.get());
  return true;
}

}  // namespace

uint32_t VideoTestColour(int index) {
  static constexpr uint32_t kColours[] = {0xE03020, 0x20C040, 0x3040E0, 0xE0D020, 0x20D0D0, 0xD020D0, 0xF08020, 0x8040F0};
  // The unsigned cast keeps a negative index inside the table; index 8 gives the first colour
  // again.
  return kColours[static_cast<unsigned>(index) % (sizeof kColours / sizeof kColours[0])];
}

std::string MakeVideo(const VideoFileSpec& spec, const VideoFramePainter& painter) {
  // Width and height must be even because the 4:2:0 formats store colour at half size both ways.
  // The lower bound on the frame rate also keeps the divisions in Encode from dividing by zero.
  if (spec.width < 2 || spec.height < 2 || spec.width % 2 || spec.height % 2 || spec.frames < 1 ||
      spec.framesPerSecond < 1 || spec.channels < 1 || spec.channels > 2 || spec.sampleRate < 8000) {
    return {};
  }
  // The Motion JPEG pixel format draws a deprecation warning from the converter on every run.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  StringOutput sink;
  if (!Encode(spec, painter, sink)) return {};
  // A member of a local isn't moved on return by itself, so without the move the whole video would
  // be copied.
  return std::move(sink.bytes);
}

}  // namespace kvz::datakit
