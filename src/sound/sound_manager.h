// The sound manager: the one object through which the game plays sound. Effects by name and
// place with their distance, height and pan laws; looping unit sounds; the mission's
// environment loops, random and isle-atmosphere sounds; music with fades, pauses and ducking.
// Everything runs on the main thread but the music update, which the audio layer's 100 ms timer
// calls on its own thread; the music and ducking fields are shared under one lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/sound_device.h"
#include "sound/sound_services.h"
#include "sound/sound_world.h"

namespace kvz {

// Seconds since the program started, from a monotonic clock (the clock of every sound time
// test: random and isle sounds, music fades and pauses).
double GetSeconds();

// A WAV file read whole, with where its samples and format lie.
struct WaveData {
  std::vector<uint8_t> image;
  uint32_t dataOffset = 0;
  uint32_t dataBytes = 0;
  WaveFormat format;
  const uint8_t* Data() const { return image.data() + dataOffset; }
};

// ---------------------------------------------------------------- the laws

// Distance law of positional effects, random sounds and environment sounds without radii.
int32_t DistanceVolume(float squaredDistance);
// Volume of a source with radii: full inside radius 1, silent from radius 2.
int32_t RadiusVolume(float squaredDistance, float radius1Squared, float radius2Squared);
// Loop sounds of units: full up to a squared distance of 16384, silent from 65536.
int32_t EmitterDistanceVolume(float squaredDistance);
// The camera-height fade: full up to 32 units above the ground, silent above 464.
int32_t CameraHeightFade(int32_t volume, float cameraHeight);
// The environment rule: volume percent, an eighth during a briefing, then the height fade.
int32_t EnvironmentRuleVolume(int32_t distanceVolume, int32_t environmentPercent, bool briefing, float cameraHeight);
// Pan from the lateral offset (mirrored with reverse stereo).
int32_t PanFromLateral(float lateral, bool reverseStereo);
// The listener-relative position: forward and lateral offsets and the squared distance (each
// output may be null).
void ProjectToListener(float x, float y, float listenerX, float listenerY, float directionX, float directionY,
                       float* forward, float* lateral, float* squaredDistance);

// The atmosphere set of a mission sounds line's set name ("Sunny", "Cloudy", "BeforeRain",
// "Rainy", "Snowy", any case); an unknown name is "Sunny" (0).
int32_t AtmosphereSetIndex(const char* name);
constexpr int kIsleCount = 13;
constexpr int kAtmosphereSetCount = 5;

class SoundManager : public SoundServices {
 public:
  // The program's: the program's sound device, the live game and GetSeconds.
  SoundManager();
  // Tests: their own device and world.
  SoundManager(SoundDevice& device, SoundWorld& world);
  ~SoundManager() override;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // The clock of the time tests (tests install a fake one).
  void SetClock(std::function<double()> clock);

  // ------------------------------------------------------------ SoundServices
  int Init(platform::Window* window, uint32_t device, const SoundDeviceParams& params, uint32_t disabled) override;
  void SetReverseStereo(uint32_t reverse) override { reverseStereo_ = reverse; }
  int SetEffectChannelCount(int count) override;
  void SetChannelCounts(int environmentLoops, int unitLoops) override;
  void SetEffectsVolume(int percent) override { effectsVolume_ = percent; }
  void SetEnvironmentVolume(int percent) override;
  void SetEnvironmentVolumeScale(int percent) override;
  void SetMusicVolume(int volume) override;

  int PlayEffect(const char* fileName, const SampleParams* parameters, const char* folder,
                 const SoundPosition* position) override;
  int PlaySampleFile(const char* fileName, const char* folder) override;
  void StopAllEffects() override;
  void StopSampleFiles() override;

  void SetEmitterState(int state, Entity* entity) override;
  void RemoveEmitter(Entity* entity) override { SetEmitterState(9999, entity); }
  void AllocateEmitterSlots() override;
  void FreeEmitters() override;

  void BeginEnvironmentSources() override;
  int AddEnvironmentSource(const char* const names[4], int x, int y, int radius1, int radius2, int flags,
                           bool registerWithGrid) override;
  void BeginRandomSources() override;
  int AddRandomSoundSource(const char* const names[4], int x, int y, int flags) override;
  void IndexRandomSoundSources() override;
  void ClearIsleAtmospheres() override;
  void SetIsleAtmosphereSound(int isle, int set, const char* name) override;
  void AddIsleAtmosphereRandomSound(int isle, int set, const char* name) override;
  void LoadOceanSound() override;
  void UpdateAtmosphere(bool force) override;
  void FreeEnvironmentSources() override;
  void FreeRandomSources() override;
  const EnvSoundSource* GetEnvSource(int index) override;
  int GetEnvSourceCount() override { return static_cast<int>(envSources_.size()); }

  void UpdateEnvironment(float x, float y, float directionX, float directionY) override;
  void UpdateRandomSounds(float x, float y, float directionX, float directionY) override;
  void UpdatePositionalEffects(float x, float y, float directionX, float directionY) override;
  void UpdateEmitterSounds(float x, float y, float directionX, float directionY) override;
  void UpdateIsleRandomSounds(float x, float y) override;

  void ScanMusicFiles() override;
  void PlayMusic(const char* fileName, float fadeInSeconds, bool loop) override;
  void PlayRandomMusic() override;
  void FadeOutMusic(float seconds) override;
  void SetDucking(bool down) override;
  float GetMusicLength() override;
  // The cut-scene player's (sound/video_player.h).
  void VideoInit() override;
  void VideoShutdown() override;
  void VideoSetStretch(int on) override;
  bool VideoOpen(const char* path) override;
  bool VideoUpdate() override;
  void VideoClose() override;

  // ------------------------------------------------------------ the rest of the manager
  // Reads a WAV file through the packed file system: 1 done, 0 missing, empty or not a WAV file
  // the mixer plays.
  int LoadWave(const char* path, WaveData& out);
  bool EmitterHasSound(int state, const Entity* entity);
  // The emitters near the listener that the local team perceives, nearest first, at most `max`.
  int FindNearEmitters(float x, float y, std::vector<Entity*>& out, int max);
  // The music timer's work, every 100 ms.
  void UpdateMusic();
  // Reads the next random track ahead (main thread; UpdateAtmosphere calls it during missions).
  void PrefetchMusic();

  // A source near the listener for a random sound, as chosen by PickRandomSoundSource.
  struct RandomPick {
    float x = 0.0f;
    float y = 0.0f;
    int32_t nameIndex = -1;
    bool noPan = false;
    float squaredDistance = 0.0f;
  };
  bool PickRandomSoundSource(float x, float y, float directionX, float directionY, RandomPick& out);

  // ------------------------------------------------------------ what tests and tools read
  SoundDevice& Device() { return device_; }
  bool Initialised() const { return initialised_ != 0; }
  bool Disabled() const { return disabled_ != 0; }
  int EffectChannelCount() const { return static_cast<int>(channels_.size()); }
  AudioSample EffectChannelSample(int index) const;
  int NextEffectChannel() const { return nextChannel_; }
  int EnvironmentVolume() const { return environmentVolume_; }
  int EnvironmentReference() const { return environmentReference_; }
  int EnvironmentSet() const { return environmentSet_; }
  int AtmosphereSet() const { return atmosphereSet_; }
  struct LoopView {
    int32_t sample;      // environment sample index
    AudioSample handle;  // 0 when no pool sample was free
  };
  std::vector<LoopView> EnvironmentLoops() const;
  const std::string& EnvironmentSampleName(int index) const;
  int EnvironmentSampleCount() const { return static_cast<int>(envSamples_.size()); }
  int IsleAtmosphereLoop(int isle, int set) const;
  std::vector<std::string> IsleAtmosphereRandoms(int isle, int set) const;
  const std::string& RandomName(int index) const;
  int RandomSourceCount() const { return static_cast<int>(randomSources_.size()); }
  struct EmitterView {
    Entity* entity;
    int32_t state;
    AudioSample sample;
  };
  std::vector<EmitterView> EmitterChannelsInUse() const;
  int EmitterCount() const { return static_cast<int>(emitters_.size()); }
  // Music (under the music lock).
  int MusicState();
  AudioStream MusicStream();
  float DuckingFactor();
  bool DuckingActive();
  int LastTrack();
  std::vector<std::string> PlayList();

  // Music states.
  static constexpr int kMusicFadingOut = 0;
  static constexpr int kMusicFadingIn = 1;
  static constexpr int kMusicPlaying = 2;
  static constexpr int kMusicPausing = 4;
  static constexpr int kMusicStopped = 5;

 private:
  struct SoundChannel {
    AudioSample sample = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t flags = 0;  // bit 0 positional, bit 1 environment or random sound
    std::unique_ptr<WaveData> wave;
    std::vector<uint8_t> fileImage;  // PlaySampleFile only
  };
  struct Emitter {
    Entity* entity = nullptr;
    int32_t state = 0;
  };
  struct EmitterChannel {
    Entity* entity = nullptr;
    int32_t state = 0;
    AudioSample sample = 0;
    uint32_t flags = 0;  // bit 0 playing or kept, bit 1 matched during an update
    std::unique_ptr<WaveData> wave;
  };
  struct EnvSample {
    std::string name;
    std::unique_ptr<WaveData> wave;  // null until loaded
  };
  struct EnvCandidate {
    int32_t sample = -1;
    float x = 0.0f;
    float y = 0.0f;
    float squaredDistance = 0.0f;
    float lateral = 0.0f;
    float radius1Squared = 0.0f;
    float radius2Squared = 0.0f;
    bool hasRadius = false;
    bool noPan = false;
  };
  struct EnvLoop {
    EnvCandidate where;
    AudioSample sample = 0;
    uint32_t flags = 0;  // bit 0 matched during the update, bit 1 playing
  };
  struct RandomSource {
    int32_t names[4] = {-1, -1, -1, -1};
    uint16_t x = 0;
    uint16_t y = 0;
    int32_t flags = 0;
  };
  struct IsleAtmosphere {
    int32_t loop = -1;
    std::vector<int32_t> randoms;
  };

  bool Off() const { return disabled_ != 0 || initialised_ == 0; }
  double Now() const;
  int ChooseEffectChannel();
  void FreeChannelData(SoundChannel& channel);
  void ReleaseEffectChannels();
  std::unique_ptr<WaveData> LoadWaveRetry(const std::string& path);
  int32_t EnvironmentVolumeOf(int32_t distanceVolume) const;
  int32_t PositionalVolume(uint32_t channelFlags, float squaredDistance) const;
  void EmitterSettings(const EmitterFacts& facts, const WaveData* wave, float x, float y, float dx, float dy,
                       SampleParams& out);
  int32_t FindOrAddEnvSample(const char* name);
  bool LoadEnvSample(int32_t index);
  void StopEnvironmentLoops();
  int FindEnvironmentSources(float x, float y, float dx, float dy, std::vector<EnvCandidate>& out, int max);
  int32_t EnvLoopVolume(const EnvCandidate& c) const;
  int32_t FindOrAddRandomName(const char* name);
  void InvalidateListener();
  // Music, with the music lock held.
  void PlayMusicLocked(const char* fileName, float fadeInSeconds, bool loop);
  void StartMusicLocked(AudioStream stream, float fadeInSeconds, bool loop);
  int NextRandomTrack();
  void PrefetchRandomTrackLocked();
  void PlayPrefetchedTrackLocked();
  void CloseMusicStream();
  void UpdateDucking(double elapsed);
  int MusicRand();

  SoundDevice& device_;
  SoundWorld& world_;
  std::function<double()> clock_;
  platform::AudioTimer timer_ = 0;
  uint32_t reverseStereo_ = 0;
  // Read by the timer thread's music update as well.
  std::atomic<uint32_t> disabled_{0};
  std::atomic<uint32_t> initialised_{0};
  int effectsVolume_ = 100;
  // Effects.
  std::vector<SoundChannel> channels_;
  int nextChannel_ = 0;
  // Emitters.
  int emitterChannelCount_ = 4;
  std::vector<Emitter> emitters_;  // newest first
  std::vector<EmitterChannel> emitterChannels_;
  bool emitterSlotsAllocated_ = false;
  // Ambience.
  int environmentLoopChannels_ = 4;
  int environmentVolume_ = 100;
  int environmentReference_ = 100;
  int environmentSet_ = -1;
  int atmosphereSet_ = 0;
  int oceanSample_ = -1;
  bool acceptingEnvironment_ = false;
  bool acceptingRandom_ = false;
  bool randomIndexed_ = false;
  bool randomLimitLogged_ = false;
  float listenerCache_[5] = {-1000000.0f, -1000000.0f, 0.0f, 0.0f, -1000000.0f};
  std::vector<EnvSample> envSamples_;
  std::vector<EnvSoundSource> envSources_;
  std::vector<EnvLoop> envLoops_;
  std::vector<RandomSource> randomSources_;
  std::vector<std::string> randomNames_;
  std::array<int16_t, 8192> randomIndex_{};
  IsleAtmosphere isles_[kIsleCount][kAtmosphereSetCount];
  double randomTry_ = -1.0;
  double randomLast_ = -1.0;
  double isleTry_ = -1.0;
  double isleLast_ = -1.0;
  // Music: shared with the timer thread under musicMutex_.
  std::mutex musicMutex_;
  int musicVolume_ = 60;
  AudioStream stream_ = 0;
  int musicState_ = kMusicStopped;
  double fadeStart_ = 0.0;
  double fadeTime_ = 0.0;
  std::vector<std::string> playList_;
  int lastTrack_ = -1;
  bool loop_ = false;
  double pauseLeft_ = 0.0;
  double timeToEnd_ = 0.0;
  double lastTick_ = 0.0;
  float duckingFactor_ = 1.0f;
  bool duckingActive_ = false;
  bool duckingDown_ = false;
  uint32_t musicRandState_ = 1;  // the timer thread's own 15-bit generator
  bool randomMusic_ = false;       // the play list is being played
  struct PrefetchedTrack {
    int index = -1;
    std::vector<uint8_t> bytes;
  };
  PrefetchedTrack prefetched_;
};

// The program's one sound manager (what Sound() falls back to).
SoundManager& TheSoundManager();

}  // namespace kvz
