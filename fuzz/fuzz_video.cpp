// Fuzz target: the video layer's open and draw loop on arbitrary bytes, as the cut-scene player
// runs it (wait, decode, copy at a place partly off the surface, next frame), with a sound sink.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/video/video.h"

namespace {

namespace video = kvz::platform::video;

class CountingSink : public video::VideoSoundSink {
 public:
  int Rate() const override { return 22050; }
  void Queue(const int16_t* frames, size_t count) override {
    // Touch every sample, so a short buffer shows under the address sanitizer.
    for (size_t i = 0; i < 2 * count; ++i) sum_ += static_cast<uint32_t>(frames[i]);
    queued_ += static_cast<int64_t>(count);
  }
  int64_t Queued() const override { return queued_ - played_; }
  bool Played(int64_t* frames) const override {
    *frames = played_;
    return true;
  }
  void Play() { played_ = queued_; }

 private:
  int64_t queued_ = 0;
  int64_t played_ = 0;
  uint32_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountingSink sink;
  uint32_t now = 0;
  auto v = video::Video::Open(video::MemoryInput(std::vector<uint8_t>(data, data + size)), &sink,
                              [&now] { return now; });
  if (!v) return 0;
  if (v->Width() < 1 || v->Height() < 1 || v->Width() > video::Video::kMaxSide || v->Height() > video::Video::kMaxSide) {
    std::abort();
  }
  // A surface smaller than most videos, the copy placed so that it hangs over the corner.
  video::VideoSurface surface(96, 64, video::SurfaceType::kBgr888);
  for (int frame = 0; frame < 64 && !v->Ended(); ++frame) {
    now += 1000;
    sink.Play();
    if (v->Wait()) continue;
    v->DoFrame();
    int pitch = 0;
    uint8_t* bits = surface.Lock(&pitch);
    v->CopyToBuffer(bits, pitch, surface.Width(), surface.Height(), 48 - v->Width() / 2 + frame % 7 - 3,
                    32 - v->Height() / 2 - frame % 5, surface.Type());
    surface.Unlock();
    const int before = v->FrameNumber();
    v->NextFrame();
    if (v->FrameNumber() < before && !v->Ended()) std::abort();
  }
  return 0;
}
