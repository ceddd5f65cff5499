// The sound manager's stand-in until sound and video are built: Init opens the output device
// in the requested format (or reports that it cannot), and nothing ever plays.
#pragma once

#include <cstdint>

#include "sound/sound_services.h"

namespace kvz {

class SoundStandIn : public SoundServices {
 public:
  SoundStandIn() = default;
  ~SoundStandIn() override;
  SoundStandIn(const SoundStandIn&) = delete;
  SoundStandIn& operator=(const SoundStandIn&) = delete;

  int Init(platform::Window* window, uint32_t device, const SoundDeviceParams& params, uint32_t disabled) override;
  void SetReverseStereo(uint32_t reverse) override { reverseStereo_ = reverse; }
  void SetEffectChannelCount(int count) override { effectChannels_ = count; }
  void SetChannelCounts(int environmentLoops, int unitLoops) override {
    environmentChannels_ = environmentLoops;
    unitChannels_ = unitLoops;
  }
  void SetMusicVolume(int volume) override { musicVolume_ = volume; }
  void ScanMusicFiles() override {}
  void PlayMusic(const char*, float, bool) override {}
  int PlayEffect(const char*, const void*, const char*, const SoundPosition*) override { return 0; }
  void SetEmitterState(int, Entity*) override {}
  void RemoveEmitter(Entity*) override {}
  void UpdateAtmosphere(bool) override {}

  bool DeviceOpen() const { return device_ != 0; }
  bool SoundOff() const { return soundOff_; }
  uint32_t OpenedRate() const { return rate_; }
  int MusicVolume() const { return musicVolume_; }
  // Closes the device and forgets every setting (tests).
  void Reset();

 private:
  uint32_t device_ = 0;  // SDL audio device id, 0 when none is open
  bool soundOff_ = false;
  uint32_t rate_ = 0;
  uint32_t reverseStereo_ = 0;
  int effectChannels_ = 0;
  int environmentChannels_ = 0;
  int unitChannels_ = 0;
  int musicVolume_ = 0;
};

SoundStandIn& StandInSound();

}  // namespace kvz
