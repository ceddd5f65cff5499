// The sound manager's start-up, effect pool, positional laws, unit loop sounds and WAV reading;
// the ambience and the music live in sound_ambience.cpp and sound_music.cpp.
#include "sound/sound_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/service_seam.h"
#include "platform/audio/wave.h"
#include "platform/sys.h"
#include "sound/video_player.h"

namespace kvz {
namespace {

// Turns game sounds into sample playback on the sound device. Init opens the device and starts the
// music timer; the channel counts must be set before effects or unit loops can be heard. One-shot
// effects rotate through a fixed set of channels that own their sound data, while unit loops
// borrow samples from the device's pool and are matched again to the nearest registered emitters
// on each update. Both paths project the sound onto the listener and feed the result to the
// distance, height and pan laws, which work on a 0 to 127 scale.
constexpr const char* kEffectsFolder = "data\\sounds\\_effects";

std::string JoinPath(const char* folder, const char* name) { return std::string(folder) + "\\" + name; }

const std::chrono::steady_clock::time_point& ProgramStart() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}
// Taken at static initialisation, so "since the program started" holds from the first call on.
[[maybe_unused]] const auto& kProgramStartTaken = ProgramStart();

}  // namespace

double GetSeconds() {
  // The steady clock does not go back when the system time is changed, so differences between two
  // results are not negative.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - ProgramStart()).count();
}

SoundListener& CurrentSoundListener() {
  static SoundListener listener;
  return listener;
}

// Built on first use. Its constructor calls GetSoundDevice, so the device is complete before the
// manager is and is destroyed after it; the manager's destructor can still release samples.
SoundManager& TheSoundManager() {
  static SoundManager manager;
  return manager;
}

namespace {

using SoundSeam = ServiceSeam<SoundServices, &TheSoundManager>;

}  // namespace

// Callers come through the seam rather than TheSoundManager, which lets InstallSound put another
// SoundServices in its place.
SoundServices& Sound() { return SoundSeam::Get(); }

void InstallSound(SoundServices* sound) { SoundSeam::Install(sound); }

// ---------------------------------------------------------------- the laws

int32_t DistanceVolume(float d2) {
  // d2 is a squared distance, which saves a square root: 16384 is 128 squared and 197136 is 444
  // squared. Between them the volume falls linearly in d2, with 180752 as the width of the band.
  // At 256 units d2 is 65536, so the result is 131600 * 127 / 180752, cut to 92.
  if (d2 < 16384.0f) return 127;
  if (d2 > 197136.0f) return 0;
  return static_cast<int32_t>((197136.0f - d2) * 127.0f / 180752.0f);
}

int32_t RadiusVolume(float d2, float r1, float r2) {
  // r1 and r2 are compared with d2, so they must be squared radii too. The division is reached
  // only when r1 < d2 < r2, so equal radii cannot divide by zero. With r1 100, r2 300 and d2 200
  // the result is 63.
  if (d2 <= r1) return 127;
  if (d2 >= r2) return 0;
  return static_cast<int32_t>((r2 - d2) * 127.0f / (r2 - r1));
}

int32_t EmitterDistanceVolume(float d2) {
  // Unit loops carry less far than effects: full volume up to 128 units, silence from 256.
  // Halfway, at d2 40960, the volume is 24576 * 127 / 49152, cut to 63.
  if (d2 <= 16384.0f) return 127;
  if (d2 >= 65536.0f) return 0;
  return static_cast<int32_t>((65536.0f - d2) * 127.0f / 49152.0f);
}

int32_t CameraHeightFade(int32_t volume, float h) {
  // The fade runs over the 432 units between heights 32 and 464. At height 248 half is left, so
  // volume 100 becomes 50; a negative height leaves the volume unchanged.
  if (h <= 32.0f) return volume;
  if (h > 464.0f) return 0;
  return static_cast<int32_t>(static_cast<float>(volume) * (464.0f - h) / 432.0f);
}

int32_t EnvironmentRuleVolume(int32_t distanceVolume, int32_t environmentPercent, bool briefing, float cameraHeight) {
  // The steps work on whole numbers and each drops its fraction: distance volume 127 at 70 percent
  // gives 88, a briefing cuts that to 11, and the camera fade is applied to the 11.
  int32_t v = distanceVolume * environmentPercent / 100;
  if (briefing) v /= 8;
  return CameraHeightFade(v, cameraHeight);
}

int32_t PanFromLateral(float lateral, bool reverseStereo) {
  // 64 is the centre, and a positive lateral offset lowers the pan: 64 units give 32, -64 give 96.
  // Reversed stereo only flips the sign. The early return for -128 is needed because the formula
  // would give 128, one above the range.
  const float l = reverseStereo ? -lateral : lateral;
  if (l >= 128.0f) return 0;
  if (l <= -128.0f) return 127;
  return std::clamp(static_cast<int32_t>(64.0f - l * 64.0f / 128.0f), 0, 127);
}

void ProjectToListener(float x, float y, float listenerX, float listenerY, float directionX, float directionY,
                       float* forward, float* lateral, float* squaredDistance) {
  // Forward is the dot product of the offset and the direction, lateral the cross product. With
  // direction (1, 0) and an offset of (0, 10), forward is 0 and lateral is 10. The direction is
  // not normalised here, so it must have length 1 for the pan law's 128 units to hold. Null
  // outputs are skipped.
  const float dx = x - listenerX;
  const float dy = y - listenerY;
  if (forward) *forward = dx * directionX + dy * directionY;
  if (lateral) *lateral = dy * directionX - dx * directionY;
  if (squaredDistance) *squaredDistance = dx * dx + dy * dy;
}

int32_t AtmosphereSetIndex(const char* name) {
  static const char* const kNames[kAtmosphereSetCount] = {"Sunny", "Cloudy", "BeforeRain", "Rainy", "Snowy"};
  for (int i = 0; i < kAtmosphereSetCount; ++i) {
    if (name != nullptr && platform::EqualsI(name, kNames[i])) return i;
  }
  // A null or unknown name gives the same index as "Sunny", so the result does not tell the caller
  // that the name was not found.
  return 0;
}

// ---------------------------------------------------------------- start-up

SoundManager::SoundManager() : SoundManager(GetSoundDevice(), ProgramSoundWorld()) {}

// device_ refers to a device the manager does not own, so that device must outlive it: the
// destructor still stops and releases samples there.
SoundManager::SoundManager(SoundDevice& device, SoundWorld& world) : device_(device), world_(world), clock_(&GetSeconds) {
  randomIndex_.fill(-1);
}

SoundManager::~SoundManager() {
  // The timer first: after its release the music update never runs again.
  if (timer_ != 0) platform::AudioReleaseTimer(timer_);
  timer_ = 0;
  ReleaseEffectChannels();
  FreeEmitters();
  FreeEnvironmentSources();
  FreeRandomSources();
  {
    std::lock_guard<std::mutex> lock(musicMutex_);
    CloseMusicStream();
  }
  // Comes last, after the samples and the music stream have been released, and is skipped when
  // Init did not open the output.
  if (initialised_) platform::AudioShutdown();
}

// An empty function falls back to GetSeconds; calling it from Now would throw
// std::bad_function_call.
void SoundManager::SetClock(std::function<double()> clock) { clock_ = clock ? std::move(clock) : &GetSeconds; }

double SoundManager::Now() const { return clock_(); }

// A result of 1 means the output did not open. Sound that is disabled on purpose returns 0, just
// like success.
int SoundManager::Init(platform::Window* window, uint32_t device, const SoundDeviceParams& params, uint32_t disabled) {
  if (disabled != 0) {
    disabled_ = 1;
    return 0;
  }
  initialised_ = 0;
  if (device_.Open(window, device, params) == 0) return 1;
  initialised_ = 1;
  // A repeated Init reopens the device but keeps the existing timer, so UpdateMusic is not
  // registered twice.
  if (timer_ == 0) {
    timer_ = platform::AudioRegisterTimer([this] { UpdateMusic(); });
    platform::AudioSetTimerPeriod(timer_, 100000);
    platform::AudioStartTimer(timer_);
  }
  return 0;
}

// A count of zero or less returns 1 and leaves the present channels alone. A valid count cuts off
// all playing effects, because the old channels are released before new ones are made.
int SoundManager::SetEffectChannelCount(int count) {
  if (Off()) return 0;
  if (count <= 0) return 1;
  ReleaseEffectChannels();
  channels_.resize(static_cast<size_t>(count));
  for (SoundChannel& channel : channels_) channel.sample = device_.AllocateSample();
  nextChannel_ = 0;
  return 0;
}

void SoundManager::ReleaseEffectChannels() {
  for (SoundChannel& channel : channels_) {
    device_.StopSample(channel.sample);
    device_.ReleaseSample(channel.sample);
  }
  // The wave data dies with the channels, so this has to follow the loop that stops the samples
  // using it.
  channels_.clear();
}

void SoundManager::SetChannelCounts(int environmentLoops, int unitLoops) {
  environmentLoopChannels_ = environmentLoops;
  emitterChannelCount_ = unitLoops;
  // Both kinds of loop draw on one pool: 4 environment and 8 unit loops make 12 handles. The
  // device does not know the split; emitterChannelCount_ limits the units picked in
  // UpdateEmitterSounds.
  device_.AllocateSamplePool(environmentLoops + unitLoops);
}

AudioSample SoundManager::EffectChannelSample(int index) const {
  return index >= 0 && index < EffectChannelCount() ? channels_[static_cast<size_t>(index)].sample : 0;
}

// ---------------------------------------------------------------- effects

int SoundManager::ChooseEffectChannel() {
  const int n = EffectChannelCount();
  if (n == 0) return -1;
  if (nextChannel_ >= n) nextChannel_ = 0;
  if (!device_.IsSamplePlaying(channels_[static_cast<size_t>(nextChannel_)].sample)) return nextChannel_;
  // The search wraps round from the rotation index: with 4 channels and index 2 the order is 2, 3,
  // 0, 1.
  for (int k = 1; k < n; ++k) {
    const int j = (nextChannel_ + k) % n;
    if (!device_.IsSamplePlaying(channels_[static_cast<size_t>(j)].sample)) {
      nextChannel_ = j;
      return j;
    }
  }
  return nextChannel_;  // every channel plays: the one at the rotation index is cut off
}

// The sample must be stopped before this call, since it may still be playing from these buffers.
// shrink_to_fit is there because clear alone keeps the vector's memory.
void SoundManager::FreeChannelData(SoundChannel& channel) {
  channel.wave.reset();
  channel.fileImage.clear();
  channel.fileImage.shrink_to_fit();
}

// Tries the name as given, then with the extension added, so "horn" also finds "horn.wav". Null
// means that both attempts failed.
std::unique_ptr<WaveData> SoundManager::LoadWaveRetry(const std::string& path) {
  auto wave = std::make_unique<WaveData>();
  if (LoadWave(path.c_str(), *wave) == 1) return wave;
  if (LoadWave((path + ".wav").c_str(), *wave) == 1) return wave;
  return nullptr;
}

int32_t SoundManager::EnvironmentVolumeOf(int32_t distanceVolume) const {
  return EnvironmentRuleVolume(distanceVolume, environmentVolume_, world_.BriefingRunning(), world_.CameraHeight());
}

int32_t SoundManager::PositionalVolume(uint32_t channelFlags, float d2) const {
  const int32_t distance = DistanceVolume(d2);
  // Bit 2 marks an environment sound, which follows the environment volume and also fades with
  // briefings and camera height. Other sounds take just the effects volume: distance volume 92 at
  // 50 percent gives 46.
  if (channelFlags & 2) return EnvironmentVolumeOf(distance);
  return distance * effectsVolume_ / 100;
}

int SoundManager::PlayEffect(const char* fileName, const SampleParams* parameters, const char* folder,
                             const SoundPosition* position) {
  if (Off() || fileName == nullptr) return 0;
  // Loading comes before the choice of a channel, so a missing file does not cut off a sound that
  // is playing. That failure is the one case that returns 1; sound switched off, a null name or no
  // channels return 0.
  std::unique_ptr<WaveData> wave = LoadWaveRetry(JoinPath(folder ? folder : kEffectsFolder, fileName));
  if (!wave) return 1;
  const int index = ChooseEffectChannel();
  if (index < 0) return 0;
  SoundChannel& channel = channels_[static_cast<size_t>(index)];
  // Stop first, then free: the old sample may still be reading the buffer that FreeChannelData
  // drops.
  device_.StopSample(channel.sample);
  FreeChannelData(channel);
  channel.wave = std::move(wave);
  // Clears the marks of the previous sound. Otherwise UpdatePositionalEffects would apply the old
  // position to a sound that has none.
  channel.flags = 0;
  device_.LoadSampleMemory(channel.sample, channel.wave->Data(), channel.wave->dataBytes, channel.wave->format);
  SampleParams start;
  if (position != nullptr) {
    channel.x = position->x;
    channel.y = position->y;
    channel.flags |= 1;
    if (position->flags & kSoundEnvironment) channel.flags |= 2;
    float lateral = 0.0f;
    float d2 = 0.0f;
    ProjectToListener(position->x, position->y, position->listenerX, position->listenerY, position->directionX,
                      position->directionY, nullptr, &lateral, &d2);
    if (position->flags & kSoundNoPan) lateral = 0.0f;
    start.volume = PositionalVolume(channel.flags, d2);
    start.pan = PanFromLateral(lateral, reverseStereo_ != 0);
    start.flags = kParamVolume | kParamPan;
  } else if (parameters != nullptr) {
    // The caller's values go through unchanged, so the effects volume is not applied to them. They
    // are ignored when a position is given.
    start = *parameters;
  } else {
    start.volume = effectsVolume_ * 127 / 100;
    start.pan = 64;
    start.flags = kParamVolume | kParamPan;
  }
  device_.StartSample(channel.sample, &start, 1);
  // The next search starts after this channel, so when all channels are busy the newest sound is
  // the last in turn to be cut off.
  nextChannel_ = (index + 1) % EffectChannelCount();
  return 0;
}

int SoundManager::PlaySampleFile(const char* fileName, const char* folder) {
  if (Off() || fileName == nullptr) return 0;
  const std::string path = JoinPath(folder ? folder : kEffectsFolder, fileName);
  std::string bytes;
  // Unlike PlayEffect, this makes no second attempt with ".wav" and hands over the whole file
  // image instead of parsed wave data. A missing file returns 1, but an empty or unreadable one
  // returns 0.
  const PackedFileSystem::WholeRead read = FileSystem().ReadWholeFile(path, bytes);
  if (read == PackedFileSystem::WholeRead::kMissing) return 1;
  if (read != PackedFileSystem::WholeRead::kRead || bytes.empty()) return 0;
  const int index = ChooseEffectChannel();
  if (index < 0) return 0;
  SoundChannel& channel = channels_[static_cast<size_t>(index)];
  device_.StopSample(channel.sample);
  FreeChannelData(channel);
  // The channel owns the image while it plays, and a non-empty image is also how StopSampleFiles
  // recognises these channels.
  channel.fileImage.assign(bytes.begin(), bytes.end());
  channel.flags = 0;
  device_.LoadSampleFile(channel.sample, path.c_str(), channel.fileImage.data(),
                         static_cast<uint32_t>(channel.fileImage.size()), 0);
  SampleParams start;
  start.volume = effectsVolume_ * 127 / 100;
  start.pan = 64;
  start.flags = kParamVolume | kParamPan;
  device_.StartSample(channel.sample, &start, 1);
  nextChannel_ = (index + 1) % EffectChannelCount();
  return 0;
}

// The channels keep their sample handles and can be used again at once; just the sound data is
// dropped.
void SoundManager::StopAllEffects() {
  for (SoundChannel& channel : channels_) {
    device_.StopSample(channel.sample);
    FreeChannelData(channel);
  }
  nextChannel_ = 0;
}

void SoundManager::StopSampleFiles() {
  for (SoundChannel& channel : channels_) {
    // Effects started by PlayEffect hold a wave and no file image, so they play on.
    if (channel.fileImage.empty()) continue;
    device_.StopSample(channel.sample);
    FreeChannelData(channel);
  }
}

void SoundManager::UpdatePositionalEffects(float x, float y, float dx, float dy) {
  for (SoundChannel& channel : channels_) {
    // Finished sounds and those without a position are passed over. The position is the one stored
    // when the effect started, so what changes here is the listener.
    if (!(channel.flags & 1) || !device_.IsSamplePlaying(channel.sample)) continue;
    float lateral = 0.0f;
    float d2 = 0.0f;
    ProjectToListener(channel.x, channel.y, x, y, dx, dy, nullptr, &lateral, &d2);
    SampleParams p;
    p.volume = PositionalVolume(channel.flags, d2);
    p.pan = PanFromLateral(lateral, reverseStereo_ != 0);
    p.flags = kParamVolume | kParamPan;
    device_.ApplySampleParams(channel.sample, &p);
  }
}

// ---------------------------------------------------------------- emitters

bool SoundManager::EmitterHasSound(int state, const Entity* entity) {
  EmitterFacts facts;
  if (!world_.GetEmitterFacts(entity, facts) || facts.loopName == nullptr) return false;
  // An idle unit needs just a loop name, while a moving one also needs engine sound mode 1 or 2.
  // Any other state has no sound, which makes SetEmitterState remove the entry.
  if (state == kSoundEmitterIdle) return true;
  if (state == kSoundEmitterMoving) return facts.engineSoundMode == 1 || facts.engineSoundMode == 2;
  return false;
}

void SoundManager::SetEmitterState(int state, Entity* entity) {
  if (entity == nullptr) return;
  // The lookup keeps one entry per entity. A state without a sound removes the entry instead of
  // storing it, so the list holds emitters that had a loop when last set.
  auto it = std::find_if(emitters_.begin(), emitters_.end(), [&](const Emitter& e) { return e.entity == entity; });
  const bool has = EmitterHasSound(state, entity);
  if (it != emitters_.end()) {
    if (has) {
      it->state = state;
    } else {
      emitters_.erase(it);
    }
  } else if (has) {
    // New entries go to the front. FindNearEmitters walks the list from there and stops at 100
    // candidates, so the latest ones are considered first.
    emitters_.insert(emitters_.begin(), Emitter{entity, state});
  }
}

void SoundManager::AllocateEmitterSlots() {
  if (Off()) return;
  // The pool samples are stopped so that their busy bits are cleared. The registered emitters
  // stay, unlike in FreeEmitters, so the next update can start their loops again.
  for (EmitterChannel& channel : emitterChannels_) device_.StopPoolSample(channel.sample);
  emitterChannels_.clear();
  emitterChannels_.reserve(static_cast<size_t>(std::max(emitterChannelCount_, 0)));
  emitterSlotsAllocated_ = true;
}

void SoundManager::FreeEmitters() {
  emitters_.clear();
  for (EmitterChannel& channel : emitterChannels_) device_.StopPoolSample(channel.sample);
  emitterChannels_.clear();
  emitterSlotsAllocated_ = false;
}

int SoundManager::FindNearEmitters(float x, float y, std::vector<Entity*>& out, int max) {
  out.clear();
  constexpr size_t kMostKept = 100;
  // A square of 384 units to each side, cut to the map range 0 to 131071: x 100 searches from 0 to
  // 484. It reaches past the 256 units at which a loop falls silent, so a chosen emitter can hold
  // a channel at volume 0.
  const float x0 = std::max(x - 384.0f, 0.0f);
  const float x1 = std::min(x + 384.0f, 131071.0f);
  const float y0 = std::max(y - 384.0f, 0.0f);
  const float y1 = std::min(y + 384.0f, 131071.0f);
  struct Near {
    Entity* entity;
    float d2;
  };
  Near found[kMostKept];
  size_t count = 0;
  for (const Emitter& e : emitters_) {
    // The limit protects the fixed array. It applies before sorting, so beyond 100 matches the
    // list order decides who is considered, not the distance.
    if (count == kMostKept) break;
    EmitterFacts facts;
    if (!world_.GetEmitterFacts(e.entity, facts) || !facts.visible) continue;
    if (facts.x < x0 || facts.x > x1 || facts.y < y0 || facts.y > y1) continue;
    const float dx = facts.x - x;
    const float dy = facts.y - y;
    found[count++] = Near{e.entity, dx * dx + dy * dy};
  }
  // A stable sort keeps list order for equal distances, so ties do not swap channels from one
  // update to the next while the list is unchanged.
  std::stable_sort(found, found + count, [](const Near& a, const Near& b) { return a.d2 < b.d2; });
  for (size_t i = 0; i < count && static_cast<int>(i) < max; ++i) out.push_back(found[i].entity);
  return static_cast<int>(out.size());
}

void SoundManager::EmitterSettings(const EmitterFacts& facts, const WaveData* wave, float x, float y, float dx,
                                   float dy, SampleParams& out) {
  float lateral = 0.0f;
  float d2 = 0.0f;
  ProjectToListener(facts.x, facts.y, x, y, dx, dy, nullptr, &lateral, &d2);
  // At close range with effects at 80 percent this is 127 * 80 / 100 = 101; a briefing then leaves
  // 12.
  int32_t volume = EmitterDistanceVolume(d2) * effectsVolume_ / 100;
  if (world_.BriefingRunning()) volume /= 8;
  const float camera = world_.CameraHeight();
  // For an air unit the fade uses the height difference to the camera: camera 400 and flying
  // height 300 count as 100.
  volume = CameraHeightFade(volume, facts.air ? std::fabs(camera - facts.flyingHeight) : camera);
  int32_t rate = wave ? static_cast<int32_t>(wave->format.samplesPerSec) : 22050;
  // With orderBlocked set and ownerFullSpeed clear, the volume stays whole and modes 1 and 2 raise
  // the rate by a fifth, so 22050 becomes 26460. In all other cases the rate stays and the volume
  // drops to 40 percent, so 100 becomes 40.
  if (facts.orderBlocked && !facts.ownerFullSpeed) {
    if (facts.engineSoundMode == 1 || facts.engineSoundMode == 2) rate = static_cast<int32_t>(rate * 1.2);
  } else {
    volume = static_cast<int32_t>(volume * 0.4);
  }
  out.volume = volume;
  out.pan = PanFromLateral(lateral, reverseStereo_ != 0);
  out.rate = rate;
  out.flags = kParamVolume | kParamPan | kParamRate;
}

void SoundManager::UpdateEmitterSounds(float x, float y, float dx, float dy) {
  // Works in three steps: carry over channels that still match, stop the rest, then start the new
  // ones. Stopping has to come before starting, because the new loops need the pool samples that
  // the old ones give back.
  if (Off()) return;
  std::vector<Entity*> nearest;
  FindNearEmitters(x, y, nearest, emitterChannelCount_);
  std::vector<EmitterChannel> next;
  next.reserve(nearest.size());
  for (Entity* entity : nearest) {
    const auto it = std::find_if(emitters_.begin(), emitters_.end(), [&](const Emitter& e) { return e.entity == entity; });
    EmitterChannel channel;
    channel.entity = entity;
    channel.state = it != emitters_.end() ? it->state : 0;
    for (EmitterChannel& old : emitterChannels_) {
      // A match needs the same entity and the same state, so a unit that changes from idle to
      // moving gets a new loop. Bit 2 marks an old channel as taken over, which keeps the next
      // loop from stopping its sample.
      if ((old.flags & 2) || old.entity != entity || old.state != channel.state) continue;
      old.flags |= 2;
      channel.sample = old.sample;
      // The wave moves along with the sample, so the buffer in use stays alive when the old list
      // is replaced.
      channel.wave = std::move(old.wave);
      channel.flags = 1;
      EmitterFacts facts;
      world_.GetEmitterFacts(entity, facts);
      SampleParams p;
      EmitterSettings(facts, channel.wave.get(), x, y, dx, dy, p);
      device_.ApplySampleParams(channel.sample, &p);
      break;
    }
    next.push_back(std::move(channel));
  }
  for (EmitterChannel& old : emitterChannels_) {
    if (!(old.flags & 2)) device_.StopPoolSample(old.sample);
  }
  emitterChannels_ = std::move(next);
  for (EmitterChannel& channel : emitterChannels_) {
    if (channel.flags & 1) continue;
    // Set before the steps that can fail. A channel left without a wave or sample is carried over
    // as already started, so its file is not read again on every update.
    channel.flags |= 1;
    EmitterFacts facts;
    if (!world_.GetEmitterFacts(channel.entity, facts) || facts.loopName == nullptr) continue;
    channel.wave = LoadWaveRetry(JoinPath(facts.loopFolder ? facts.loopFolder : "", facts.loopName));
    if (!channel.wave) continue;
    channel.sample = device_.AcquirePoolSample();
    if (channel.sample == 0) continue;  // no pool sample free: it stays silent
    device_.LoadSampleMemory(channel.sample, channel.wave->Data(), channel.wave->dataBytes, channel.wave->format);
    SampleParams p;
    EmitterSettings(facts, channel.wave.get(), x, y, dx, dy, p);
    if (!facts.visible) p.volume = 0;
    // The loop count is finite but long: a one-second loop lasts about 2.8 hours. Normally the
    // sound ends when its channel is not carried over.
    device_.StartSample(channel.sample, &p, 10000);
  }
}

std::vector<SoundManager::EmitterView> SoundManager::EmitterChannelsInUse() const {
  std::vector<EmitterView> out;
  for (const EmitterChannel& c : emitterChannels_) out.push_back(EmitterView{c.entity, c.state, c.sample});
  return out;
}

// ---------------------------------------------------------------- WAV files

int SoundManager::LoadWave(const char* path, WaveData& out) {
  // Resetting first means that a failed load leaves an empty record, not data from an earlier
  // file.
  out = WaveData{};
  if (path == nullptr) return 0;
  std::string bytes;
  if (FileSystem().ReadWholeFile(path, bytes) != PackedFileSystem::WholeRead::kRead || bytes.empty()) return 0;
  platform::WaveInfo info;
  if (!platform::ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info)) return 0;
  out.image.assign(bytes.begin(), bytes.end());
  // The position is an offset, not a pointer into bytes, so it still holds for the copy in
  // out.image.
  out.dataOffset = info.dataOffset;
  out.dataBytes = info.dataBytes;
  out.format = info.format;
  return 1;
}

// The ::kvz:: prefix is needed in these six forwards: without it the name would find the member
// function itself and call it without end.
void SoundManager::VideoInit() { ::kvz::VideoInit(); }
void SoundManager::VideoShutdown() { ::kvz::VideoShutdown(); }
void SoundManager::VideoSetStretch(int on) { ::kvz::VideoSetStretch(on); }
bool SoundManager::VideoOpen(const char* path) { return ::kvz::VideoOpen(path); }
bool SoundManager::VideoUpdate() { return ::kvz::VideoUpdate(); }
void SoundManager::VideoClose() { ::kvz::VideoClose(); }

}  // namespace kvz
