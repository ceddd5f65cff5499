// Sound services that do nothing, for tests of other parts (a cut-scene's stretch, opening,
// update and close go to the cut-scene player, as the program's do): their recording fakes
// derive from it and override what they watch.
#pragma once

#include "sound/sound_services.h"
#include "sound/video_player.h"

namespace kvz::test {

// Apart from the cut-scene calls at the end, nothing is played, loaded or remembered, so adding
// sources does not change their count.
class NullSound : public SoundServices {
 public:
  int Init(platform::Window*, uint32_t, const SoundDeviceParams&, uint32_t) override { return 0; }
  void SetReverseStereo(uint32_t) override {}
  // Answers 0 whatever number was asked for, so a caller that goes by the result works with no
  // effect channels.
  int SetEffectChannelCount(int) override { return 0; }
  void SetChannelCounts(int, int) override {}
  void SetEffectsVolume(int) override {}
  void SetEnvironmentVolume(int) override {}
  void SetEnvironmentVolumeScale(int) override {}
  void SetMusicVolume(int) override {}
  int PlayEffect(const char*, const SampleParams*, const char*, const SoundPosition*) override { return 0; }
  int PlaySampleFile(const char*, const char*) override { return 0; }
  void StopAllEffects() override {}
  void StopSampleFiles() override {}
  void SetEmitterState(int, Entity*) override {}
  void RemoveEmitter(Entity*) override {}
  void AllocateEmitterSlots() override {}
  void FreeEmitters() override {}
  void BeginEnvironmentSources() override {}
  // The answer is -1 and not 0, because 0 would read as the index of a first source, while
  // GetEnvSourceCount stays 0 and GetEnvSource gives null for any index.
  int AddEnvironmentSource(const char* const*, int, int, int, int, int, bool) override { return -1; }
  void BeginRandomSources() override {}
  int AddRandomSoundSource(const char* const*, int, int, int) override { return -1; }
  void IndexRandomSoundSources() override {}
  void ClearIsleAtmospheres() override {}
  void SetIsleAtmosphereSound(int, int, const char*) override {}
  void AddIsleAtmosphereRandomSound(int, int, const char*) override {}
  void LoadOceanSound() override {}
  void UpdateAtmosphere(bool) override {}
  void FreeEnvironmentSources() override {}
  void FreeRandomSources() override {}
  const EnvSoundSource* GetEnvSource(int) override { return nullptr; }
  int GetEnvSourceCount() override { return 0; }
  void UpdateEnvironment(float, float, float, float) override {}
  void UpdateRandomSounds(float, float, float, float) override {}
  void UpdatePositionalEffects(float, float, float, float) override {}
  void UpdateEmitterSounds(float, float, float, float) override {}
  void UpdateIsleRandomSounds(float, float) override {}
  void ScanMusicFiles() override {}
  void PlayMusic(const char*, float, bool) override {}
  void PlayRandomMusic() override {}
  void FadeOutMusic(float) override {}
  void SetDucking(bool) override {}
  float GetMusicLength() override { return 0.0f; }
  // VideoInit and VideoShutdown are not passed on, unlike the four calls below, so a test has to
  // do itself whatever setting up or shutting down of the player it wants.
  void VideoInit() override {}
  void VideoShutdown() override {}
  // The cut-scene player itself, as the program's sound manager forwards to it.
  void VideoSetStretch(int on) override { ::kvz::VideoSetStretch(on); }
  // The leading ::kvz:: is needed: inside the class the bare name finds this very method, which
  // would then call itself without end. The path goes on unchanged, and the result is the player's
  // own, so a test sees real failures to open.
  bool VideoOpen(const char* path) override { return ::kvz::VideoOpen(path); }
  bool VideoUpdate() override { return ::kvz::VideoUpdate(); }
  void VideoClose() override { ::kvz::VideoClose(); }
};

}  // namespace kvz::test
