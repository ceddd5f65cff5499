// What the rest of the program asks of the sound manager and the cut-scene player: start-up and
// volumes, effects and positional sounds, unit loop sounds, the mission's ambience, music, and
// the listener of the last mission frame. The program's one SoundManager (sound_manager.h)
// serves it; tests of other parts install recording fakes with InstallSound.
#pragma once

#include <cstdint>

#include "platform/audio/audio.h"

namespace kvz {

namespace platform {
class Window;
}
class Entity;

// The output format the sound system opens.
using WaveFormat = platform::WaveFormat;

// The device parameter record of SoundManager::Init: {3, the wave format, channel count}.
struct SoundDeviceParams {
  int32_t kind = 3;
  const WaveFormat* format = nullptr;
  int32_t channelCount = 8;
};

// SoundPosition flags.
constexpr uint8_t kSoundEnvironment = 1;  // environment volume, briefing damping, camera-height fade
constexpr uint8_t kSoundNoPan = 2;        // centred

// Where an effect plays and who hears it, in sound coordinates (world x and z shifted by 65536
// into 0..131072); the listener direction is the normalised horizontal view direction.
struct SoundPosition {
  float x = 0.0f;
  float y = 0.0f;
  float listenerX = 0.0f;
  float listenerY = 0.0f;
  float directionX = 0.0f;
  float directionY = 0.0f;
  uint8_t flags = 0;
};

// SampleParams flags.
constexpr uint32_t kParamVolume = 1;
constexpr uint32_t kParamPan = 2;
constexpr uint32_t kParamRate = 4;
constexpr uint32_t kParamFilter = 8;

// What to set on a sample: volume 0..127, pan 0..127 (64 centre), playback rate, filter row,
// each applied when its flag is set.
struct SampleParams {
  int32_t volume = 127;
  int32_t pan = 64;
  int32_t rate = 0;
  int32_t filter = 0;
  uint32_t flags = 0;
};

// One env_sound line: flags (bit 0 no pan), the two radii, the environment sample of each of the
// four environment sets (-1 none) and the position in sound coordinates / 16.
struct EnvSoundSource {
  int32_t flags = 0;
  uint16_t radius1 = 0;
  uint16_t radius2 = 0;
  int32_t samples[4] = {-1, -1, -1, -1};
  uint16_t x = 0;
  uint16_t y = 0;
};

// The listener of the last mission frame; the mission frame's listener update stores it and the
// entity sound operations pass it with every positional sound.
struct SoundListener {
  float x = 0.0f;
  float y = 0.0f;
  float directionX = 0.0f;
  float directionY = 1.0f;
};
SoundListener& CurrentSoundListener();

// Emitter states of SetEmitterState.
constexpr int kSoundEmitterMoving = 1;
constexpr int kSoundEmitterIdle = 2;

class SoundServices {
 public:
  virtual ~SoundServices() = default;

  // ------------------------------------------------------------ start-up and volumes
  // 0 ready, 1 when the output cannot be opened. With `disabled` set sound is off and the
  // result is 0.
  virtual int Init(platform::Window* window, uint32_t device, const SoundDeviceParams& params, uint32_t disabled) = 0;
  virtual void SetReverseStereo(uint32_t reverse) = 0;
  virtual int SetEffectChannelCount(int count) = 0;
  virtual void SetChannelCounts(int environmentLoops, int unitLoops) = 0;
  virtual void SetEffectsVolume(int percent) = 0;
  virtual void SetEnvironmentVolume(int percent) = 0;
  virtual void SetEnvironmentVolumeScale(int percent) = 0;
  virtual void SetMusicVolume(int volume) = 0;  // 0..100

  // ------------------------------------------------------------ effects
  // Plays an effect; parameters, folder and position may be null. 1 when the file cannot be
  // loaded, else 0.
  virtual int PlayEffect(const char* fileName, const SampleParams* parameters, const char* folder,
                         const SoundPosition* position) = 0;
  // A whole sound file (briefing speech, mission actions). 1 when it is missing, else 0.
  virtual int PlaySampleFile(const char* fileName, const char* folder) = 0;
  virtual void StopAllEffects() = 0;
  virtual void StopSampleFiles() = 0;

  // ------------------------------------------------------------ unit loop sounds
  virtual void SetEmitterState(int state, Entity* entity) = 0;
  virtual void RemoveEmitter(Entity* entity) = 0;
  virtual void AllocateEmitterSlots() = 0;
  virtual void FreeEmitters() = 0;

  // ------------------------------------------------------------ the mission's ambience
  virtual void BeginEnvironmentSources() = 0;
  // Names of the four environment sets ("-" or null none); position / 16. Index or -1.
  virtual int AddEnvironmentSource(const char* const names[4], int x, int y, int radius1, int radius2, int flags,
                                   bool registerWithGrid) = 0;
  virtual void BeginRandomSources() = 0;
  virtual int AddRandomSoundSource(const char* const names[4], int x, int y, int flags) = 0;
  virtual void IndexRandomSoundSources() = 0;
  virtual void ClearIsleAtmospheres() = 0;
  virtual void SetIsleAtmosphereSound(int isle, int set, const char* name) = 0;
  virtual void AddIsleAtmosphereRandomSound(int isle, int set, const char* name) = 0;
  virtual void LoadOceanSound() = 0;
  virtual void UpdateAtmosphere(bool force) = 0;
  virtual void FreeEnvironmentSources() = 0;
  virtual void FreeRandomSources() = 0;
  // The environment-source table the world grid reads.
  virtual const EnvSoundSource* GetEnvSource(int index) = 0;
  virtual int GetEnvSourceCount() = 0;

  // ------------------------------------------------------------ per mission frame
  // Listener position in sound coordinates, direction normalised.
  virtual void UpdateEnvironment(float x, float y, float directionX, float directionY) = 0;
  virtual void UpdateRandomSounds(float x, float y, float directionX, float directionY) = 0;
  virtual void UpdatePositionalEffects(float x, float y, float directionX, float directionY) = 0;
  virtual void UpdateEmitterSounds(float x, float y, float directionX, float directionY) = 0;
  virtual void UpdateIsleRandomSounds(float x, float y) = 0;

  // ------------------------------------------------------------ music
  virtual void ScanMusicFiles() = 0;
  virtual void PlayMusic(const char* fileName, float fadeInSeconds, bool loop) = 0;
  virtual void PlayRandomMusic() = 0;
  virtual void FadeOutMusic(float seconds) = 0;
  virtual void SetDucking(bool down) = 0;
  virtual float GetMusicLength() = 0;

  // ------------------------------------------------------------ the cut-scene player
  // These forward to the player (sound/video_player.h). The scenario command that
  // plays a cut-scene passes the video-size option to VideoSetStretch and opens the video; the
  // cut-scene mode's frame calls VideoUpdate; a key press during it calls VideoClose.
  virtual void VideoInit() = 0;
  virtual void VideoShutdown() = 0;
  virtual void VideoSetStretch(int on) = 0;
  virtual bool VideoOpen(const char* path) = 0;
  virtual bool VideoUpdate() = 0;
  virtual void VideoClose() = 0;
};

// The folder of the advisor's spoken messages.
inline constexpr const char* kVoiceFolder = "data\\sounds\\voice";

// The installed sound services, or the program's one SoundManager when none is installed.
SoundServices& Sound();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallSound(SoundServices* sound);

}  // namespace kvz
