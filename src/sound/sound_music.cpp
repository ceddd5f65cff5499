// Music: one stream at a time, the fade state machine that the 100 ms timer runs on its own
// thread, the random play list with its pauses, and ducking under briefings. Every music and
// ducking field and every stream call is made under musicMutex_, so neither thread can close or
// replace the stream while the other uses it.
#include <algorithm>

#include "base/packed_file_system.h"
#include "sound/sound_manager.h"

namespace kvz {
namespace {

constexpr const char* kMusicFolder = "data\\music";

// volume - truncate(volume x e / fade), within 0..volume.
int FadeDown(int volume, double e, double fade) {
  return std::clamp(volume - static_cast<int>(volume * e / fade), 0, std::max(volume, 0));
}
int FadeUp(int volume, double e, double fade) {
  return std::clamp(static_cast<int>(volume * e / fade), 0, std::max(volume, 0));
}

}  // namespace

int SoundManager::MusicRand() {
  // The timer thread draws from its own generator (the same 15-bit sequence the runtime's rand
  // gives), so it never races the main thread's.
  musicRandState_ = musicRandState_ * 214013u + 2531011u;
  return static_cast<int>((musicRandState_ >> 16) & 0x7FFF);
}

void SoundManager::ScanMusicFiles() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  playList_.clear();
  prefetched_ = PrefetchedTrack{};
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextFile(kMusicFolder, "music*", &find)) playList_.push_back(find->currentName);
  lastTrack_ = -1;
}

void SoundManager::CloseMusicStream() {
  device_.CloseStream(stream_);
  stream_ = 0;
}

void SoundManager::PlayMusic(const char* fileName, float fadeInSeconds, bool loop) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  randomMusic_ = false;
  prefetched_ = PrefetchedTrack{};
  PlayMusicLocked(fileName, fadeInSeconds, loop);
}

void SoundManager::PlayMusicLocked(const char* fileName, float fadeInSeconds, bool loop) {
  musicState_ = kMusicStopped;
  if (Off() || fileName == nullptr) return;
  CloseMusicStream();
  StartMusicLocked(device_.OpenStream((std::string(kMusicFolder) + "\\" + fileName).c_str()), fadeInSeconds, loop);
}

void SoundManager::StartMusicLocked(AudioStream stream, float fadeInSeconds, bool loop) {
  stream_ = stream;
  if (stream_ == 0) return;
  const double now = Now();
  timeToEnd_ = device_.GetStreamLength(stream_) - 4.0;
  loop_ = loop;
  lastTick_ = now;
  if (fadeInSeconds > 0.0f) {
    musicState_ = kMusicFadingIn;
    fadeTime_ = fadeInSeconds;
    fadeStart_ = now;
    device_.SetStreamVolume(stream_, 0);
  } else {
    // Without a fade the track starts at the user's music volume, ducked when a briefing speaks.
    musicState_ = kMusicPlaying;
    device_.SetStreamVolume(stream_, static_cast<int>(musicVolume_ * duckingFactor_));
  }
  device_.StartStream(stream_, loop ? 0 : 1);
}

int SoundManager::NextRandomTrack() {
  const int count = static_cast<int>(playList_.size());
  int index = MusicRand() % count;
  if (index == lastTrack_ && count >= 2) index = (index + 1) % count;
  return index;
}

void SoundManager::PlayRandomMusic() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (playList_.empty()) return;
  const int index = NextRandomTrack();
  lastTrack_ = index;
  const std::string name = playList_[static_cast<size_t>(index)];
  PlayMusicLocked(name.c_str(), 4.0f, false);
  randomMusic_ = true;
  prefetched_ = PrefetchedTrack{};
  PrefetchRandomTrackLocked();
}

void SoundManager::PrefetchRandomTrackLocked() {
  // The next random track is chosen and read here, on the main thread: the timer thread that
  // starts it after the pause must not use the packed file system, which the main thread uses
  // at the same time.
  if (!randomMusic_ || prefetched_.index >= 0 || playList_.empty() || Off()) return;
  const int index = NextRandomTrack();
  std::string bytes;
  const std::string path = std::string(kMusicFolder) + "\\" + playList_[static_cast<size_t>(index)];
  if (FileSystem().ReadWholeFile(path, bytes) != PackedFileSystem::WholeRead::kRead) bytes.clear();
  prefetched_.index = index;
  prefetched_.bytes.assign(bytes.begin(), bytes.end());
}

void SoundManager::PrefetchMusic() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  PrefetchRandomTrackLocked();
}

void SoundManager::PlayPrefetchedTrackLocked() {
  musicState_ = kMusicStopped;
  lastTrack_ = prefetched_.index;
  std::vector<uint8_t> bytes = std::move(prefetched_.bytes);
  prefetched_ = PrefetchedTrack{};
  CloseMusicStream();
  StartMusicLocked(device_.OpenStreamImage(std::move(bytes)), 4.0f, false);
}

void SoundManager::FadeOutMusic(float seconds) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  if (stream_ == 0) return;
  if (seconds > 0.0f) {
    musicState_ = kMusicFadingOut;
    fadeTime_ = seconds;
    fadeStart_ = Now();
  } else {
    CloseMusicStream();
    musicState_ = kMusicStopped;
  }
}

void SoundManager::SetMusicVolume(int volume) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  musicVolume_ = volume;
  device_.SetStreamVolume(stream_, volume);
}

void SoundManager::SetDucking(bool down) {
  std::lock_guard<std::mutex> lock(musicMutex_);
  duckingActive_ = true;
  duckingDown_ = down;
}

float SoundManager::GetMusicLength() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return stream_ != 0 ? device_.GetStreamLength(stream_) : 0.0f;
}

void SoundManager::UpdateDucking(double elapsed) {
  if (!duckingActive_) return;
  const float step = static_cast<float>(0.24 * elapsed);
  if (duckingDown_) {
    duckingFactor_ = std::max(duckingFactor_ - step, 0.04f);
  } else {
    duckingFactor_ += step;
    if (duckingFactor_ > 1.0f) {
      duckingFactor_ = 1.0f;
      duckingActive_ = false;
    }
  }
}

void SoundManager::UpdateMusic() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  const double now = Now();
  const double elapsed = lastTick_ > 0.0 ? now - lastTick_ : 0.0;
  lastTick_ = now;
  UpdateDucking(elapsed);
  if (timeToEnd_ > 0.0) timeToEnd_ -= elapsed;

  const int volume = musicVolume_;
  auto ducked = [&](int v) { return duckingActive_ ? static_cast<int>(v * duckingFactor_) : v; };
  if (musicState_ == kMusicPausing) {
    if (stream_ != 0) {
      const double e = now - fadeStart_;
      if (e > fadeTime_) {
        CloseMusicStream();
      } else {
        device_.SetStreamVolume(stream_, FadeDown(volume, e, fadeTime_));
      }
    } else if (pauseLeft_ <= 0.0 && prefetched_.index >= 0) {
      // The next track was read on the main thread; until it has been, the pause goes on.
      PlayPrefetchedTrackLocked();
    }
    pauseLeft_ -= elapsed;
  }
  if (stream_ == 0) return;
  const double e = now - fadeStart_;
  switch (musicState_) {
    case kMusicFadingOut:
      if (e > fadeTime_) {
        CloseMusicStream();
        musicState_ = kMusicStopped;
      } else {
        device_.SetStreamVolume(stream_, ducked(FadeDown(volume, e, fadeTime_)));
      }
      break;
    case kMusicFadingIn:
      if (e > fadeTime_) {
        musicState_ = kMusicPlaying;
        device_.SetStreamVolume(stream_, volume);
      } else {
        device_.SetStreamVolume(stream_, ducked(FadeUp(volume, e, fadeTime_)));
      }
      break;
    case kMusicPlaying:
      if (!loop_ && timeToEnd_ <= 0.0) {
        musicState_ = kMusicPausing;
        fadeStart_ = now;
        fadeTime_ = 4.0;
        pauseLeft_ = 22 + MusicRand() % 44;
      }
      if (duckingActive_) device_.SetStreamVolume(stream_, static_cast<int>(volume * duckingFactor_));
      break;
    default: break;
  }
}

int SoundManager::MusicState() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return musicState_;
}
AudioStream SoundManager::MusicStream() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return stream_;
}
float SoundManager::DuckingFactor() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return duckingFactor_;
}
bool SoundManager::DuckingActive() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return duckingActive_;
}
int SoundManager::LastTrack() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return lastTrack_;
}
std::vector<std::string> SoundManager::PlayList() {
  std::lock_guard<std::mutex> lock(musicMutex_);
  return playList_;
}

}  // namespace kvz
