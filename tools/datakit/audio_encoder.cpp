// Compressed audio files through libavcodec: see audio_encoder.h.
#include "datakit/audio_encoder.h"

#include <algorithm>
#include <memory>

#include "platform/audio/ffmpeg_handles.h"

namespace kvz::datakit {
namespace {

// Runs on every exit from the encoder function once the context exists. avformat_free_context does
// not release `pb`, so a memory buffer still open after an early return is closed and freed here
// first. On the path that has already taken the buffer, `pb` is null and only the context is
// freed.
struct OutputContextDeleter {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr) {
      uint8_t* buffer = nullptr;
      avio_close_dyn_buf(context->pb, &buffer);
      av_free(buffer);
      context->pb = nullptr;
    }
    avformat_free_context(context);
  }
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// Returns false in every case, so a caller can set the message and leave in one expression; a null
// `error` just drops the message.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Sends one frame (null flushes) and writes every packet that comes out.
bool EncodeFrame(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVFrame* frame, AVPacket* packet) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  while (true) {
    const int r = avcodec_receive_packet(codec, packet);
    // EAGAIN means the encoder wants another frame and EOF means a flush is complete, so both end
    // the loop as success. Draining fully after each send keeps the encoder ready to accept the
    // next frame.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Packets come out timed in the codec's units of 1/rate, while the muxer may have chosen
    // another time base for the stream when the header was written.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The call takes over the packet's data and leaves the packet blank, which lets the loop reuse
    // the same one.
    if (av_interleaved_write_frame(output, packet) < 0) return false;
  }
}

}  // namespace

bool EncodeAudioFile(AudioFileKind kind, const std::vector<int16_t>& samples, int channels, uint32_t rate,
                     uint32_t bitRate, std::string& out, std::string* error) {
  // Cleared first and filled only after the trailer is written, so a failure leaves it empty.
  out.clear();
  if (channels < 1 || channels > 2 || rate == 0) return Fail(error, "mono or stereo at a rate above 0");
  const char* muxer = kind == AudioFileKind::kMp3 ? "mp3" : "mp2";
  const AVCodec* encoder = avcodec_find_encoder(kind == AudioFileKind::kMp3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_MP2);
  if (encoder == nullptr) return Fail(error, "no encoder for the format");
  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, muxer, nullptr) < 0 || rawOutput == nullptr) {
    return Fail(error, "no muxer for the format");
  }
  OutputContext output(rawOutput);
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  platform::AvCodecContextHandle codec(avcodec_alloc_context3(encoder));
  if (stream == nullptr || !codec) return Fail(error, "out of memory");
  codec->sample_rate = static_cast<int>(rate);
  av_channel_layout_default(&codec->ch_layout, channels);
  codec->bit_rate = bitRate;
  codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  codec->time_base = AVRational{1, static_cast<int>(rate)};
  // Must be set before avcodec_open2, which is where the encoder decides where its headers go.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return Fail(error, "the encoder refuses the format");
  if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return Fail(error, "bad codec parameters");
  stream->time_base = codec->time_base;
  if (avio_open_dyn_buf(&output->pb) < 0) return Fail(error, "out of memory");
  if (avformat_write_header(output.get(), nullptr) < 0) return Fail(error, "the header cannot be written");

  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  SwrContext* rawSwr = nullptr;
  // Layout and rate are equal on both sides, so only the sample format changes and each call
  // yields as many samples as it is given.
  swr_alloc_set_opts2(&rawSwr, &layout, codec->sample_fmt, codec->sample_rate, &layout, AV_SAMPLE_FMT_S16,
                      codec->sample_rate, 0, nullptr);
  platform::SwrHandle swr(rawSwr);
  if (!swr || swr_init(swr.get()) < 0) return Fail(error, "no sample conversion");

  platform::AvFrameHandle frame(av_frame_alloc());
  platform::AvPacketHandle packet(av_packet_alloc());
  if (!frame || !packet) return Fail(error, "out of memory");
  const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1152;
  // Counts samples per channel; an incomplete last group is dropped, so 5 stereo values give 2.
  const size_t total = samples.size() / static_cast<size_t>(channels);
  std::vector<int16_t> chunk(static_cast<size_t>(frameSize) * static_cast<size_t>(channels));
  // With 3000 samples and a frame size of 1152, the starts are 0, 1152 and 2304, and the last
  // round copies 696 and leaves 456 silent.
  for (size_t start = 0; start < total; start += static_cast<size_t>(frameSize)) {
    // Every frame is whole; the last one is padded with silence.
    const size_t n = std::min<size_t>(static_cast<size_t>(frameSize), total - start);
    std::fill(chunk.begin(), chunk.end(), 0);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start * static_cast<size_t>(channels)),
                n * static_cast<size_t>(channels), chunk.begin());
    // The encoder may still hold the previous buffer, so the frame lets go of it and gets a new
    // one each round; this also resets the fields set below.
    av_frame_unref(frame.get());
    frame->nb_samples = frameSize;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0) {
      return Fail(error, "out of memory");
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(chunk.data())};
    if (swr_convert(swr.get(), frame->data, frameSize, in, frameSize) < 0) return Fail(error, "conversion failed");
    // `start` counts samples per channel, which matches the codec's time base of 1/rate.
    frame->pts = static_cast<int64_t>(start);
    if (!EncodeFrame(codec.get(), output.get(), stream, frame.get(), packet.get())) return Fail(error, "encoding failed");
  }
  // The flush brings out packets the encoder still holds back, and must come before the trailer.
  if (!EncodeFrame(codec.get(), output.get(), stream, nullptr, packet.get())) return Fail(error, "encoding failed");
  if (av_write_trailer(output.get()) < 0) return Fail(error, "the trailer cannot be written");
  uint8_t* buffer = nullptr;
  const int size = avio_close_dyn_buf(output->pb, &buffer);
  // The buffer now belongs to this function; clearing `pb` keeps the deleter from closing it a
  // second time.
  output->pb = nullptr;
  if (buffer != nullptr && size > 0) out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  av_free(buffer);
  return !out.empty() || Fail(error, "nothing was written");
}

}  // namespace kvz::datakit
