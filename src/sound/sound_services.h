// What the application shell, the game tick and the entity services ask of the sound manager
// and the cut-scene player. The sound code implements it; until then a stand-in opens the
// output device and plays nothing.
#pragma once

#include <cstdint>

namespace kvz {

namespace platform {
class Window;
}
class Entity;

// The output format the sound system opens.
struct WaveFormat {
  uint16_t formatTag = 1;  // PCM
  uint16_t channels = 2;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 22050 * 4;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

// The device parameter record of SoundManager::Init: {3, the wave format, channel count}.
struct SoundDeviceParams {
  int32_t kind = 3;
  const WaveFormat* format = nullptr;
  int32_t channelCount = 8;
};

// Where an effect plays: world x and z shifted by 65536 into 0..131072; flags 1 for an
// environment sound.
struct SoundPosition {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t flags = 0;
};

// Emitter states of SetEmitterState.
constexpr int kSoundEmitterMoving = 1;
constexpr int kSoundEmitterIdle = 2;

class SoundServices {
 public:
  virtual ~SoundServices() = default;

  // 0 ready, 1 when the output cannot be opened. With `disabled` set sound is off and the
  // result is 0.
  virtual int Init(platform::Window* window, uint32_t device, const SoundDeviceParams& params,
                   uint32_t disabled) = 0;
  virtual void SetReverseStereo(uint32_t reverse) = 0;
  virtual void SetEffectChannelCount(int count) = 0;
  virtual void SetChannelCounts(int environmentLoops, int unitLoops) = 0;
  virtual void SetMusicVolume(int volume) = 0;  // 0..100
  virtual void ScanMusicFiles() = 0;
  virtual void PlayMusic(const char* fileName, float fadeInSeconds, bool loop) = 0;
  // Plays an effect; parameters, folder and position may be null. The play result.
  virtual int PlayEffect(const char* fileName, const void* parameters, const char* folder,
                         const SoundPosition* position) = 0;
  virtual void SetEmitterState(int state, Entity* entity) = 0;
  virtual void RemoveEmitter(Entity* entity) = 0;
  virtual void UpdateAtmosphere(bool force) = 0;

  // The cut-scene player (sound/video_player.h); these forward to it. The scenario command that
  // plays a cut-scene passes the video-size option to VideoSetStretch and opens the video; the
  // cut-scene mode's frame calls VideoUpdate; a key press during it calls VideoClose.
  virtual void VideoInit();
  virtual void VideoShutdown();
  virtual void VideoSetStretch(int on);
  virtual bool VideoOpen(const char* path);
  virtual bool VideoUpdate();
  virtual void VideoClose();
};

SoundServices& Sound();
// Installs the sound manager (not owned); null puts the stand-in back.
void InstallSound(SoundServices* sound);

}  // namespace kvz
