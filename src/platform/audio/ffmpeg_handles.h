// Owners of the FFmpeg handles of the audio layer, so no path leaks a decoder.
#pragma once

#include <memory>

#include "platform/audio/ffmpeg_library.h"

namespace kvz::platform {

struct AvFormatInputDeleter {
  void operator()(AVFormatContext* context) const { Ff().avformat_close_input(&context); }
};
struct AvCodecContextDeleter {
  void operator()(AVCodecContext* context) const { Ff().avcodec_free_context(&context); }
};
struct AvFrameDeleter {
  void operator()(AVFrame* frame) const { Ff().av_frame_free(&frame); }
};
struct AvPacketDeleter {
  void operator()(AVPacket* packet) const { Ff().av_packet_free(&packet); }
};
struct SwrDeleter {
  void operator()(SwrContext* context) const { Ff().swr_free(&context); }
};
// The picture converter of the video layer and the video writer.
struct SwsDeleter {
  void operator()(SwsContext* context) const { Ff().sws_freeContext(context); }
};
// An I/O context made with avio_alloc_context: its buffer belongs to it.
struct AvIoContextDeleter {
  void operator()(AVIOContext* context) const {
    Ff().av_freep(&context->buffer);
    Ff().avio_context_free(&context);
  }
};

using AvFormatInput = std::unique_ptr<AVFormatContext, AvFormatInputDeleter>;
using AvCodecContextHandle = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFrameHandle = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketHandle = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwrHandle = std::unique_ptr<SwrContext, SwrDeleter>;
using AvIoContextHandle = std::unique_ptr<AVIOContext, AvIoContextDeleter>;
using SwsHandle = std::unique_ptr<SwsContext, SwsDeleter>;

}  // namespace kvz::platform
