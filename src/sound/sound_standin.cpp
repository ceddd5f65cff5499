// The sound stand-in: see sound_standin.h.
#include "sound/sound_standin.h"

#include <SDL.h>

namespace kvz {
namespace {

SoundServices*& Installed() {
  static SoundServices* installed = nullptr;
  return installed;
}

}  // namespace

SoundStandIn::~SoundStandIn() { Reset(); }

int SoundStandIn::Init(platform::Window*, uint32_t, const SoundDeviceParams& params, uint32_t disabled) {
  // Closes any earlier device, so Init can be repeated; a failure below leaves no device and rate
  // 0.
  Reset();
  if (disabled != 0) {
    soundOff_ = true;
    return 0;
  }
  if (params.format == nullptr || params.format->bitsPerSample != 16 || params.format->channels == 0) return 1;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(params.format->samplesPerSec);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(params.format->channels);
  want.samples = 1024;
  want.callback = nullptr;  // queued output: silence while nothing is queued
  SDL_AudioSpec have{};
  // With no format changes allowed, SDL converts where needed, so the requested rate holds for the
  // opened device.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return 1;
  device_ = id;
  rate_ = params.format->samplesPerSec;
  return 0;
}

void SoundStandIn::Reset() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  soundOff_ = false;
  rate_ = 0;
  reverseStereo_ = 0;
  effectChannels_ = 0;
  environmentChannels_ = 0;
  unitChannels_ = 0;
  musicVolume_ = 0;
  envSources_.clear();
}

const EnvSoundSource* SoundStandIn::GetEnvSource(int index) {
  if (index < 0 || index >= static_cast<int>(envSources_.size())) return nullptr;
  // Points into the vector: adding a source or calling Reset can invalidate it.
  return &envSources_[static_cast<size_t>(index)];
}

int SoundStandIn::AddEnvironmentSource(const EnvSoundSource& source) {
  envSources_.push_back(source);
  return static_cast<int>(envSources_.size()) - 1;
}

SoundStandIn& StandInSound() {
  static SoundStandIn standIn;
  return standIn;
}

SoundServices& Sound() {
  SoundServices* installed = Installed();
  return installed ? *installed : StandInSound();
}

void InstallSound(SoundServices* sound) { Installed() = sound; }

}  // namespace kvz
