// The video layer the cut-scene player is written against: a video opened by its content
// (whatever its name says) through FFmpeg, frames decoded one at a time and paced at the
// video's frame rate against a clock (the sound's clock when the video has sound), converted
// into surface memory with clipping, and the video's sound handed on to a sound sink.
//
// Shape of use, one call each where the player expects it:
//   auto video = Video::Open(input, sink, clock);  // null when it cannot be played
//   while playing: if (!video->Wait()) { video->DoFrame(); video->CopyToBuffer(...);
//                  video->NextFrame(); }   // FrameNumber() goes back to 1 after the last frame
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/surface.h"

namespace kvz::platform::video {

// Where a video's bytes come from. Read returns the count read, 0 at the end, -1 on an error;
// Seek takes origin 0 start, 1 current, 2 end and returns the new position or -1.
class VideoInput {
 public:
  virtual ~VideoInput() = default;
  virtual int64_t Read(uint8_t* destination, int64_t length) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Size() = 0;  // -1 when unknown
};

// A file on disk at a host or game path (resolved case-insensitively); null when it does not
// open.
std::unique_ptr<VideoInput> OpenFileInput(const std::string& path);
// A copy of bytes in memory.
std::unique_ptr<VideoInput> MemoryInput(std::vector<uint8_t> bytes);

// Takes a video's sound as 16-bit stereo frames at the sink's rate and plays it.
class VideoSoundSink {
 public:
  virtual ~VideoSoundSink() = default;
  virtual int Rate() const = 0;
  // Interleaved left, right.
  virtual void Queue(const int16_t* frames, size_t count) = 0;
  // Frames handed over and not played yet.
  virtual int64_t Queued() const = 0;
  // Frames played since the start: false when no sound clock runs (no output device), and the
  // video is paced by the clock it was opened with alone.
  virtual bool Played(int64_t* frames) const = 0;
};

// Milliseconds of some monotonic clock (the tick counter; tests pass a fake one).
using VideoClock = std::function<uint32_t()>;

class Video {
 public:
  static constexpr int kMaxSide = 4096;

  // Opens the input, finds its video (and, with a sink, its sound) and decodes the first frame.
  // Null when the content is not a video FFmpeg can decode, its frames are larger than
  // kMaxSide or no frame decodes. Without a clock the tick counter paces it.
  static std::unique_ptr<Video> Open(std::unique_ptr<VideoInput> input, VideoSoundSink* sound,
                                     VideoClock clock = nullptr);
  ~Video();
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  int Width() const;
  int Height() const;
  // As the container states it, else estimated from its length; 0 when unknown.
  int FrameCount() const;
  // The current frame, counted from 1.
  int FrameNumber() const;
  double FrameRate() const;
  bool HasSound() const;

  // True while the current frame is not due yet. Keeps the sound fed meanwhile.
  bool Wait();
  // Decodes the current frame (once; later calls for the same frame do nothing).
  void DoFrame();
  // Converts the current frame into surface memory of `width` x `height` pixels, rows `pitch`
  // bytes apart, with its top left corner at (x, y): only the part on the surface is written.
  // False when nothing was decoded yet or the arguments are impossible.
  bool CopyToBuffer(uint8_t* memory, int pitch, int width, int height, int x, int y, SurfaceType type);
  // Moves to the next frame; after the last one the frame number goes back to 1 and Ended()
  // turns true.
  void NextFrame();
  bool Ended() const;

  struct State;

 private:
  explicit Video(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kvz::platform::video
