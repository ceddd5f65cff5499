// Videos through FFmpeg: content probing over our own input, frame decoding with one frame of
// look-ahead (so the end is known when the last frame has been shown), pacing, conversion into
// surface memory and the sound handed to a sink; see video.h.
#include "platform/video/video.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/sys.h"
#include "platform/audio/audio.h"
#include "platform/audio/ffmpeg_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace kvz::platform::video {

namespace {

// The FFmpeg owners are the audio layer's, which decodes with the same libraries.
using IoContext = AvIoContextHandle;
using FormatInput = AvFormatInput;
using CodecContext = AvCodecContextHandle;
using Frame = AvFrameHandle;
using Packet = AvPacketHandle;
using Swr = SwrHandle;
using Sws = SwsHandle;

constexpr int kIoBufferBytes = 32 * 1024;
// The sound is decoded this far ahead of what has been played.
constexpr int64_t kSoundAheadMs = 500;
// Video packets read ahead while feeding the sound; a file whose sound and pictures lie further
// apart than this plays its sound late rather than holding the whole file in memory.
constexpr size_t kMaxQueuedPackets = 512;
constexpr double kDefaultFrameRate = 25.0;

// ---------------------------------------------------------------- inputs

class FileInput : public VideoInput {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { CloseFile(fd_); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  int64_t Read(uint8_t* destination, int64_t length) override {
    return ReadFile(fd_, destination, static_cast<uint64_t>(length));
  }
  int64_t Seek(int64_t offset, int origin) override { return SeekFile(fd_, offset, origin); }
  int64_t Size() override { return FileSize(fd_); }

 private:
  int fd_;
};

class BytesInput : public VideoInput {
 public:
  explicit BytesInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Read(uint8_t* destination, int64_t length) override {
    const int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(length, 0));
    if (n > 0) std::memcpy(destination, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, int origin) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : Size();
    if (offset > INT64_MAX - base || base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

int ReadInput(void* opaque, uint8_t* buffer, int size) {
  const int64_t n = static_cast<VideoInput*>(opaque)->Read(buffer, size);
  if (n < 0) return AVERROR(EIO);
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<VideoInput*>(opaque);
  if (whence & AVSEEK_SIZE) return input->Size();
  const int origin = whence & ~AVSEEK_FORCE;
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
  return input->Seek(offset, origin == SEEK_SET ? 0 : origin == SEEK_CUR ? 1 : 2);
}

// Containers that name other files (play lists, concatenations) may open nothing: a video is
// the one input it was opened from.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

AVPixelFormat PixelFormatOf(SurfaceType type) {
  switch (type) {
    case SurfaceType::kBgra8888:
      return AV_PIX_FMT_BGR0;
    case SurfaceType::kRgb565:
      return AV_PIX_FMT_RGB565LE;
    case SurfaceType::kRgb555:
      return AV_PIX_FMT_RGB555LE;
    case SurfaceType::kBgr888:
      return AV_PIX_FMT_BGR24;
  }
  return AV_PIX_FMT_BGR0;
}

bool UsableSide(int side) { return side >= 1 && side <= Video::kMaxSide; }

}  // namespace

std::unique_ptr<VideoInput> OpenFileInput(const std::string& path) {
  const int fd = OpenFileRead(path);
  if (fd < 0) return nullptr;
  return std::make_unique<FileInput>(fd);
}

std::unique_ptr<VideoInput> MemoryInput(std::vector<uint8_t> bytes) {
  return std::make_unique<BytesInput>(std::move(bytes));
}

// ---------------------------------------------------------------- state

struct Video::State {
  // Declared in the order they depend on each other, so they go in the reverse order.
  std::unique_ptr<VideoInput> input;
  IoContext io;
  FormatInput format;
  CodecContext videoCodec;
  CodecContext audioCodec;
  Swr swr;
  Sws sws;
  Packet packet{Ff().av_packet_alloc()};
  Frame current{Ff().av_frame_alloc()};
  Frame next{Ff().av_frame_alloc()};
  Frame audioFrame{Ff().av_frame_alloc()};

  int videoStream = -1;
  int audioStream = -1;
  VideoSoundSink* sound = nullptr;
  VideoClock clock;

  int width = 0;
  int height = 0;
  int frameCount = 0;
  double frameRate = kDefaultFrameRate;
  int frameNumber = 1;
  bool currentDecoded = false;  // `current` holds the frame numbered frameNumber
  bool haveCurrent = false;     // `current` holds some frame to copy
  bool nextReady = false;       // `next` holds the frame after it
  bool ended = false;
  int64_t shown = 0;  // frames taken from the decoder since the start: the due time of the next

  std::deque<Packet> videoPackets;
  bool demuxEnded = false;
  bool videoFlushed = false;
  bool soundFailed = false;

  // Swresample's input, to notice a change of the sound's format inside the file.
  int swrRate = 0;
  int swrFormat = -1;
  AVChannelLayout swrLayout{};
  std::vector<int16_t> soundBuffer;
  std::vector<uint8_t> convertBuffer;

  // Pacing: the media time is the sound's clock while sound plays, else it runs on from the
  // last sound time with the clock.
  bool clockStarted = false;
  uint32_t syncTick = 0;
  double syncMs = 0.0;

  ~State() { Ff().av_channel_layout_uninit(&swrLayout); }

  uint32_t Now() const { return clock ? clock() : GetTickCount(); }

  bool ReadPacket();
  void DecodeSound(const AVPacket* packet);
  void QueueSound(const AVFrame* frame);
  void FlushSound();
  bool DecodeVideoFrame(AVFrame* out);
  void FeedSound();
  double MediaMs();
};

// One packet from the file: video packets wait in the queue, sound is decoded at once. False at
// the end of the file (or a read error, which ends it too).
bool Video::State::ReadPacket() {
  if (demuxEnded) return false;
  if (Ff().av_read_frame(format.get(), packet.get()) < 0) {
    demuxEnded = true;
    FlushSound();
    return false;
  }
  if (packet->stream_index == videoStream) {
    videoPackets.emplace_back(Ff().av_packet_alloc());
    if (videoPackets.back()) Ff().av_packet_move_ref(videoPackets.back().get(), packet.get());
  } else if (packet->stream_index == audioStream) {
    DecodeSound(packet.get());
  }
  Ff().av_packet_unref(packet.get());
  return true;
}

void Video::State::DecodeSound(const AVPacket* p) {
  if (audioStream < 0 || soundFailed) return;
  // A packet the decoder refuses is skipped; the next may be fine.
  if (Ff().avcodec_send_packet(audioCodec.get(), p) < 0 && p != nullptr) return;
  while (Ff().avcodec_receive_frame(audioCodec.get(), audioFrame.get()) == 0) {
    QueueSound(audioFrame.get());
    Ff().av_frame_unref(audioFrame.get());
  }
}

void Video::State::QueueSound(const AVFrame* frame) {
  const int outRate = sound->Rate();
  if (outRate <= 0) return;
  if (frame == nullptr) {
    if (!swr) return;
  } else if (!swr || frame->sample_rate != swrRate || frame->format != swrFormat ||
             Ff().av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
    // Out of what is still buffered for the old format, nothing is kept: a change of format in
    // the middle of a video is rare and a few milliseconds of its sound are not missed.
    swr.reset();
    // A sound track at a rate no recording has would keep the resampler busy for minutes: the
    // video plays on without its sound.
    if (!FileSampleRateSupported(frame->sample_rate) || frame->ch_layout.nb_channels <= 0) return;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* s = nullptr;
    // The library takes the layouts as non-const pointers but only reads them.
    if (Ff().swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, outRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0) {
      return;
    }
    swr.reset(s);
    // A mono sound feeds both channels at its own level, as the mixer plays mono samples.
    if (frame->ch_layout.nb_channels == 1) {
      const double both[2] = {1.0, 1.0};
      Ff().swr_set_matrix(s, both, 1);
    }
    if (Ff().swr_init(s) < 0) {
      swr.reset();
      return;
    }
    swrRate = frame->sample_rate;
    swrFormat = frame->format;
    Ff().av_channel_layout_uninit(&swrLayout);
    Ff().av_channel_layout_copy(&swrLayout, &frame->ch_layout);
  }
  const int inCount = frame != nullptr ? frame->nb_samples : 0;
  const int capacity = Ff().swr_get_out_samples(swr.get(), inCount);
  if (capacity <= 0) return;
  soundBuffer.resize(static_cast<size_t>(capacity) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(soundBuffer.data())};
  const int got = Ff().swr_convert(swr.get(), out, capacity, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              inCount);
  if (got > 0) sound->Queue(soundBuffer.data(), static_cast<size_t>(got));
}

void Video::State::FlushSound() {
  if (audioStream < 0 || soundFailed) return;
  DecodeSound(nullptr);
  QueueSound(nullptr);
}

// The next frame in display order into `out`; false at the end of the video.
bool Video::State::DecodeVideoFrame(AVFrame* out) {
  for (;;) {
    const int r = Ff().avcodec_receive_frame(videoCodec.get(), out);
    if (r == 0) {
      if (UsableSide(out->width) && UsableSide(out->height)) return true;
      Ff().av_frame_unref(out);
      return false;
    }
    if (r != AVERROR(EAGAIN)) return false;  // drained, or a decoder failure that ends the video
    if (videoPackets.empty()) {
      if (ReadPacket()) continue;
      if (videoFlushed) return false;
      videoFlushed = true;
      Ff().avcodec_send_packet(videoCodec.get(), nullptr);
      continue;
    }
    Packet p = std::move(videoPackets.front());
    videoPackets.pop_front();
    // A packet the decoder refuses (damaged data) is skipped.
    Ff().avcodec_send_packet(videoCodec.get(), p.get());
  }
}

void Video::State::FeedSound() {
  if (audioStream < 0 || soundFailed) return;
  const int64_t ahead = static_cast<int64_t>(sound->Rate()) * kSoundAheadMs / 1000;
  while (!demuxEnded && sound->Queued() < ahead && videoPackets.size() < kMaxQueuedPackets) ReadPacket();
}

double Video::State::MediaMs() {
  const uint32_t now = Now();
  if (!clockStarted) {
    clockStarted = true;
    syncTick = now;
    syncMs = 0.0;
  }
  int64_t played = 0;
  if (audioStream >= 0 && sound->Queued() > 0 && sound->Played(&played) && sound->Rate() > 0) {
    syncTick = now;
    syncMs = static_cast<double>(played) * 1000.0 / sound->Rate();
    return syncMs;
  }
  return syncMs + static_cast<uint32_t>(now - syncTick);
}

// ---------------------------------------------------------------- Video

Video::Video(std::unique_ptr<State> state) : state_(std::move(state)) {}
Video::~Video() = default;

std::unique_ptr<Video> Video::Open(std::unique_ptr<VideoInput> input, VideoSoundSink* sound, VideoClock clock) {
  if (!input || !LoadFfmpeg()) return nullptr;
  static std::once_flag quiet;
  std::call_once(quiet, [] { Ff().av_log_set_level(AV_LOG_QUIET); });

  auto s = std::make_unique<State>();
  if (!s->packet || !s->current || !s->next || !s->audioFrame) return nullptr;
  s->input = std::move(input);
  s->clock = std::move(clock);
  auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return nullptr;
  s->io.reset(Ff().avio_alloc_context(buffer, kIoBufferBytes, 0, s->input.get(), ReadInput, nullptr, SeekInput));
  if (!s->io) {
    Ff().av_free(buffer);
    return nullptr;
  }
  AVFormatContext* ctx = Ff().avformat_alloc_context();
  if (ctx == nullptr) return nullptr;
  ctx->pb = s->io.get();
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  ctx->io_open = RefuseNestedOpen;
  ctx->probesize = 1 << 20;
  ctx->max_analyze_duration = AV_TIME_BASE;
  // No name: the content alone says what the file is.
  if (Ff().avformat_open_input(&ctx, "", nullptr, nullptr) < 0) return nullptr;  // frees ctx
  s->format.reset(ctx);
  if (Ff().avformat_find_stream_info(ctx, nullptr) < 0) return nullptr;

  const AVCodec* videoDecoder = nullptr;
  s->videoStream = Ff().av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);
  if (s->videoStream < 0 || videoDecoder == nullptr) return nullptr;
  AVStream* vs = ctx->streams[s->videoStream];
  s->videoCodec.reset(Ff().avcodec_alloc_context3(videoDecoder));
  if (!s->videoCodec || Ff().avcodec_parameters_to_context(s->videoCodec.get(), vs->codecpar) < 0) return nullptr;
  s->videoCodec->thread_count = 1;
  if (Ff().avcodec_open2(s->videoCodec.get(), videoDecoder, nullptr) < 0) return nullptr;

  if (sound != nullptr) {
    const AVCodec* audioDecoder = nullptr;
    const int a = Ff().av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, s->videoStream, &audioDecoder, 0);
    if (a >= 0 && audioDecoder != nullptr) {
      CodecContext c(Ff().avcodec_alloc_context3(audioDecoder));
      if (c && Ff().avcodec_parameters_to_context(c.get(), ctx->streams[a]->codecpar) >= 0) {
        c->thread_count = 1;
        if (Ff().avcodec_open2(c.get(), audioDecoder, nullptr) >= 0) {
          s->audioCodec = std::move(c);
          s->audioStream = a;
          s->sound = sound;
        }
      }
    }
  }
  // Only the streams played are read.
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    if (static_cast<int>(i) != s->videoStream && static_cast<int>(i) != s->audioStream) {
      ctx->streams[i]->discard = AVDISCARD_ALL;
    }
  }

  AVRational rate = vs->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = vs->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) s->frameRate = std::clamp(av_q2d(rate), 1.0, 240.0);
  if (vs->nb_frames > 0 && vs->nb_frames <= INT_MAX) {
    s->frameCount = static_cast<int>(vs->nb_frames);
  } else {
    double seconds = 0.0;
    if (vs->duration > 0 && vs->time_base.den > 0) {
      seconds = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    } else if (ctx->duration > 0) {
      seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    }
    const double frames = std::round(seconds * s->frameRate);
    if (frames >= 1.0 && frames <= INT_MAX) s->frameCount = static_cast<int>(frames);
  }

  // The first frame decides the size; a video without one cannot be played.
  if (!s->DecodeVideoFrame(s->next.get())) return nullptr;
  s->nextReady = true;
  s->width = s->next->width;
  s->height = s->next->height;
  return std::unique_ptr<Video>(new Video(std::move(s)));
}

int Video::Width() const { return state_->width; }
int Video::Height() const { return state_->height; }
int Video::FrameCount() const { return state_->frameCount; }
int Video::FrameNumber() const { return state_->frameNumber; }
double Video::FrameRate() const { return state_->frameRate; }
bool Video::HasSound() const { return state_->audioStream >= 0; }
bool Video::Ended() const { return state_->ended; }

bool Video::Wait() {
  State& s = *state_;
  s.FeedSound();
  if (s.ended) return false;
  const double due = static_cast<double>(s.shown) * 1000.0 / s.frameRate;
  return s.MediaMs() < due;
}

void Video::DoFrame() {
  State& s = *state_;
  if (s.currentDecoded || !s.nextReady) return;
  std::swap(s.current, s.next);
  Ff().av_frame_unref(s.next.get());
  s.nextReady = false;
  s.currentDecoded = true;
  s.haveCurrent = true;
  ++s.shown;
  s.nextReady = s.DecodeVideoFrame(s.next.get());
  s.FeedSound();
}

void Video::NextFrame() {
  State& s = *state_;
  if (s.ended) return;
  if (!s.currentDecoded) DoFrame();  // a frame not drawn is still used up
  if (s.nextReady) {
    ++s.frameNumber;
    s.currentDecoded = false;
  } else {
    s.frameNumber = 1;
    s.ended = true;
  }
}

bool Video::CopyToBuffer(uint8_t* memory, int pitch, int width, int height, int x, int y, SurfaceType type) {
  State& s = *state_;
  const int bytes = BytesPerPixel(type);
  if (!s.haveCurrent || memory == nullptr || width <= 0 || height <= 0) return false;
  if (pitch < static_cast<int64_t>(width) * bytes) return false;
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + s.width, width);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + s.height, height);
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it lies on the surface

  const AVFrame* f = s.current.get();
  SwsContext* c = Ff().sws_getCachedContext(s.sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                       s.width, s.height, PixelFormatOf(type), SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
  s.sws.reset(c);
  if (c == nullptr) return false;
  const bool whole = x0 == x && y0 == y && x1 - x0 == s.width && y1 - y0 == s.height;
  if (whole) {
    uint8_t* planes[4] = {memory + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes, nullptr, nullptr,
                          nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    return Ff().sws_scale(c, f->data, f->linesize, 0, f->height, planes, strides) > 0;
  }
  // Partly outside: the whole frame goes through a buffer and only what lies on the surface is
  // copied.
  const int rowBytes = s.width * bytes;
  s.convertBuffer.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(s.height));
  uint8_t* planes[4] = {s.convertBuffer.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {rowBytes, 0, 0, 0};
  if (Ff().sws_scale(c, f->data, f->linesize, 0, f->height, planes, strides) <= 0) return false;
  for (int64_t row = y0; row < y1; ++row) {
    std::memcpy(memory + row * pitch + x0 * bytes,
                s.convertBuffer.data() + (row - y) * rowBytes + (x0 - x) * bytes,
                static_cast<size_t>((x1 - x0) * bytes));
  }
  return true;
}

}  // namespace kvz::platform::video
