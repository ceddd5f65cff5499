// FFmpeg's libraries are opened at their first use, not when the program starts: with their
// codecs' own libraries they are more than a hundred, and linking them at every start cost more
// than all of the game's other libraries together, in a program that needs them only for a
// music stream, a sample file or a cut-scene. Everything the engine calls of FFmpeg goes
// through the table below.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The functions of the table, each under its own name.
#define KVZ_FFMPEG_FUNCTIONS(X)                                                                  \
  X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_default)             \
  X(av_channel_layout_uninit) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free)           \
  X(av_frame_unref) X(av_free) X(av_freep) X(av_log_set_level) X(av_malloc) X(av_packet_alloc)    \
  X(av_packet_free) X(av_packet_move_ref) X(av_packet_unref) X(av_read_frame) X(av_rescale_q)     \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)                              \
  X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)               \
  X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info)                  \
  X(avformat_open_input) X(avio_alloc_context) X(avio_context_free) X(swr_alloc_set_opts2)        \
  X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(swr_set_matrix)                 \
  X(sws_freeContext) X(sws_getCachedContext) X(sws_scale)

namespace kvz::platform {

struct FfmpegFunctions {
#define KVZ_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  KVZ_FFMPEG_FUNCTIONS(KVZ_FFMPEG_POINTER)
#undef KVZ_FFMPEG_POINTER
};

// Opens the libraries once (the first call, from any thread); false, with the reason in
// `error` when it is given, when a library or one of its functions is missing. Whatever opens
// a decoder asks this first.
bool LoadFfmpeg(std::string* error = nullptr);

// Opens them on a thread of its own (the first call; later calls do nothing), for a caller that
// can go on without them meanwhile: a LoadFfmpeg during the opening waits for it. Without a
// thread to be had, the opening is done at once.
void StartLoadingFfmpeg();
// True once the opening has ended, whether it succeeded or not (LoadFfmpeg says which).
bool FfmpegLoadEnded();
// Waits for the opening that StartLoadingFfmpeg began, if any: the program's end does not leave
// it midway.
void FinishLoadingFfmpeg();

// The table; its entries are set once LoadFfmpeg succeeded (every FFmpeg object the engine holds
// was made after that).
const FfmpegFunctions& Ff();

}  // namespace kvz::platform
