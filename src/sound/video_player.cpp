// The cut-scene player over the video layer, the sound device's mixer and the renderer; see
// video_player.h.
#include "sound/video_player.h"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/packed_file_system.h"
#include "game/game_state.h"
#include "platform/audio/audio.h"
#include "render/renderer.h"
#include "sound/sound_device.h"
#include "sound/sound_services.h"

namespace kvz {

namespace {

namespace video = platform::video;
namespace gfx = platform::gfx;

// ---------------------------------------------------------------- input and sound

// The output the video's sound goes to: the sound device's, null while it has none.
platform::AudioDriver* SoundOutput() { return GetSoundDevice().Driver(); }

// A video read through the packed file system, archived or loose.
class PackedVideoInput : public video::VideoInput {
 public:
  explicit PackedVideoInput(int32_t id) : id_(id) {}
  ~PackedVideoInput() override { FileSystem().Close(id_); }
  PackedVideoInput(const PackedVideoInput&) = delete;
  PackedVideoInput& operator=(const PackedVideoInput&) = delete;

  int64_t Read(uint8_t* destination, int64_t length) override {
    const auto n = FileSystem().Read(id_, destination, static_cast<uint32_t>(std::min<int64_t>(length, 1 << 30)));
    if (n == -2) return 0;  // the end of an archived file
    return n;
  }
  int64_t Seek(int64_t offset, int origin) override {
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return FileSystem().Seek(id_, static_cast<int32_t>(offset), origin);
  }
  int64_t Size() override { return FileSystem().GetSize(id_); }

 private:
  int32_t id_;
};

// The video's sound as a pushed stream of the sound device's mixer. Every call first checks that
// the output it was opened on is still the device's: once that output has closed, the sound is
// dropped and the video runs on its clock alone.
class MixerSoundSink : public video::VideoSoundSink {
 public:
  explicit MixerSoundSink(platform::AudioDriver* driver)
      : driver_(driver), rate_(static_cast<int>(driver->Format().samplesPerSec)),
        stream_(driver->OpenPcmStream(rate_, 2)) {}
  ~MixerSoundSink() override {
    if (platform::AudioDriver* d = Live()) d->CloseStream(stream_);
  }
  MixerSoundSink(const MixerSoundSink&) = delete;
  MixerSoundSink& operator=(const MixerSoundSink&) = delete;

  int Rate() const override { return rate_; }
  void Queue(const int16_t* frames, size_t count) override {
    if (platform::AudioDriver* d = Live()) d->QueuePcm(stream_, frames, static_cast<uint32_t>(count));
  }
  int64_t Queued() const override {
    platform::AudioDriver* d = Live();
    return d != nullptr ? static_cast<int64_t>(d->PcmQueuedFrames(stream_)) : 0;
  }
  bool Played(int64_t* frames) const override {
    platform::AudioDriver* d = Live();
    if (d == nullptr) return false;
    *frames = static_cast<int64_t>(d->PcmPlayedFrames(stream_));
    return true;
  }

 private:
  platform::AudioDriver* Live() const {
    return stream_ != 0 && SoundOutput() == driver_ ? driver_ : nullptr;
  }
  platform::AudioDriver* driver_;
  int rate_;
  platform::AudioStream stream_;
};

// ---------------------------------------------------------------- showing the primary surface

struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 32, "the screen vertex is the 0x1C4 layout of crDrawFan2D");

// Shows the primary surface: its pixels go into a texture of its size, drawn as one screen quad
// in a frame of its own that is then presented.
class ScreenPresenter {
 public:
  void Present(const video::VideoSurface& surface);
  void Release();

 private:
  bool Upload(const video::VideoSurface& surface);
  int texture_ = -1;
  const CrTexture* made_ = nullptr;  // to notice the slot being freed and reused by others
};

bool ScreenPresenter::Upload(const video::VideoSurface& surface) {
  if (texture_ >= 0) {
    const CrTexture* t = crTGetTexture(texture_);
    if (t != made_ || t->width != static_cast<uint32_t>(surface.Width()) ||
        t->height != static_cast<uint32_t>(surface.Height())) {
      Release();
    }
  }
  if (texture_ < 0) {
    texture_ = crTCreate(surface.Width(), surface.Height(), 32, kCrGroupInterface, kCrKindOpaque, 0, 1, -1);
    if (texture_ < 0) return false;
    made_ = crTGetTexture(texture_);
  }
  if (crTLock(texture_) != 0) return false;
  CrTexture& t = *crTGetTexture(texture_);
  const CrTextureFormat& f = t.format;
  const bool sameLayout = f.bytesPerTexel == 4 && f.MaskR() == 0xFF0000u && f.MaskG() == 0xFF00u && f.MaskB() == 0xFFu;
  for (int y = 0; y < surface.Height(); ++y) {
    const uint8_t* from = surface.Pixels() + static_cast<size_t>(y) * surface.Pitch();
    uint8_t* to = t.lockedPixels + static_cast<size_t>(y) * t.pitch;
    if (sameLayout) {
      std::memcpy(to, from, static_cast<size_t>(surface.Width()) * 4);
      if (f.MaskA() != 0) {
        for (int x = 0; x < surface.Width(); ++x) to[4 * x + 3] = 0xFF;
      }
      continue;
    }
    for (int x = 0; x < surface.Width(); ++x) {
      const uint8_t* p = from + 4 * x;
      const uint32_t texel = crPackTexel(f, 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
      for (uint32_t b = 0; b < f.bytesPerTexel; ++b) to[x * f.bytesPerTexel + b] = static_cast<uint8_t>(texel >> (8 * b));
    }
  }
  crTUnlock(texture_);
  return true;
}

void ScreenPresenter::Present(const video::VideoSurface& surface) {
  if (!Cr().device || !Upload(surface)) return;
  if (crBeginFrame() != 0) return;
  crSetRenderMode(CR_MODE_OPAQUE);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsAlphaBlendEnable, 0);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfpPoint);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfpPoint);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpNone);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  crSetTexture(texture_, 0);
  // Pixel centres lie on integer coordinates: the quad's edges are half a pixel outside them.
  const float right = static_cast<float>(surface.Width()) - 0.5f;
  const float bottom = static_cast<float>(surface.Height()) - 0.5f;
  const ScreenVertex quad[4] = {
      {-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f},
      {right, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 0.0f},
      {right, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 1.0f},
      {-0.5f, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 1.0f},
  };
  crDrawFan2D(quad, 4);
  crSetTexture(-1, 0);
  crEndFrame(1);
}

void ScreenPresenter::Release() {
  if (texture_ >= 0 && crTGetTexture(texture_) == made_) crTRelease(texture_);
  texture_ = -1;
  made_ = nullptr;
}

// ---------------------------------------------------------------- the player's state

struct PlayerState {
  // The sound outlives the video that feeds it: declared first, it goes last.
  std::unique_ptr<MixerSoundSink> sound;
  std::unique_ptr<video::Video> video;
  bool firstFrame = false;
  std::optional<video::VideoSurface> primary;
  std::optional<video::VideoSurface> offscreen;
  int stretch = 0;
  video::VideoClock clock;
  ScreenPresenter presenter;
};

PlayerState& Player() {
  static PlayerState state;
  return state;
}

}  // namespace

void VideoInit() {
  PlayerState& p = Player();
  p.video.reset();
  p.sound.reset();
  p.primary.reset();
  p.offscreen.reset();
  p.presenter.Release();
  p.stretch = GetGameOptions().videoSize ? 1 : 0;
}

void VideoSetStretch(int on) { Player().stretch = on; }

bool VideoOpen(const char* path) {
  PlayerState& p = Player();
  VideoClose();
  if (path == nullptr) return false;
  const int32_t id = FileSystem().Open(path, 0);
  if (id == -1) return false;
  auto input = std::make_unique<PackedVideoInput>(id);
  if (platform::AudioDriver* driver = SoundOutput()) p.sound = std::make_unique<MixerSoundSink>(driver);
  p.video = video::Video::Open(std::move(input), p.sound.get(), p.clock);
  if (!p.video) {
    p.sound.reset();
    return false;
  }
  if (!p.video->HasSound()) p.sound.reset();
  p.firstFrame = true;
  // The primary surface is the screen; without a display device there is none (the video still
  // plays, unseen), and then no off-screen surface either.
  const CrContext& c = Cr();
  if (c.device && c.screenWidth > 0 && c.screenHeight > 0) {
    if (!p.primary || p.primary->Width() != c.screenWidth || p.primary->Height() != c.screenHeight) {
      p.primary.emplace(c.screenWidth, c.screenHeight);
    }
    p.offscreen.emplace(kVideoOffscreenWidth, kVideoOffscreenHeight, p.primary->Type());
  } else {
    p.primary.reset();
  }
  return true;
}

bool VideoUpdate() {
  PlayerState& p = Player();
  if (!p.video) return false;
  if (p.video->Wait()) return true;
  return VideoDrawFrame();
}

bool VideoDrawFrame() {
  PlayerState& p = Player();
  if (!p.video) {
    VideoClose();
    return false;
  }
  video::Video& v = *p.video;
  v.DoFrame();
  // Stretching goes through the 640 x 480 surface; a video that does not fit it, or a missing
  // surface, is drawn centred at its own size instead (and clipped to the screen).
  const bool stretching = p.stretch != 0 && p.offscreen && v.Width() <= kVideoOffscreenWidth &&
                          v.Height() <= kVideoOffscreenHeight;
  video::VideoSurface* target = stretching ? &*p.offscreen : (p.primary ? &*p.primary : nullptr);
  if (target != nullptr) {
    // In a window the primary surface is the window's client area, so windowed and full screen
    // place the video alike: centred in the whole target.
    if (p.firstFrame && !stretching) target->Fill(nullptr, 0);
    const int x = stretching ? 0 : (target->Width() - v.Width()) / 2;
    const int y = stretching ? 0 : (target->Height() - v.Height()) / 2;
    int pitch = 0;
    if (uint8_t* bits = target->Lock(&pitch)) {
      v.CopyToBuffer(bits, pitch, target->Width(), target->Height(), x, y, target->Type());
      target->Unlock();
    }
    if (stretching && p.primary) {
      const video::VideoRect part{0, 0, v.Width(), v.Height()};
      p.primary->Blt(nullptr, *p.offscreen, &part);
    }
    if (p.primary) p.presenter.Present(*p.primary);
  }
  p.firstFrame = false;
  const int before = v.FrameNumber();
  v.NextFrame();
  // The frame number goes back after the last frame; a video of one frame ends all the same.
  if (v.FrameNumber() < before || v.Ended()) {
    VideoClose();
    return false;
  }
  return true;
}

void VideoClose() {
  PlayerState& p = Player();
  p.offscreen.reset();
  p.video.reset();
  p.sound.reset();
  p.presenter.Release();
}

void VideoShutdown() { VideoClose(); }

platform::video::Video* VideoCurrent() { return Player().video.get(); }

const platform::video::VideoSurface* VideoPrimarySurface() {
  PlayerState& p = Player();
  return p.primary ? &*p.primary : nullptr;
}

const platform::video::VideoSurface* VideoOffscreenSurface() {
  PlayerState& p = Player();
  return p.offscreen ? &*p.offscreen : nullptr;
}

void SetVideoClock(platform::video::VideoClock clock) { Player().clock = std::move(clock); }

// ---------------------------------------------------------------- the sound services' seam


}  // namespace kvz
