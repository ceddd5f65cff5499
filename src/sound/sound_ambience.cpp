// The mission's ambience: environment loops placed on the map, random one-shot sounds, isle
// atmospheres by day, night and weather, and the ocean loop.
#include <algorithm>
#include <cmath>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "sound/sound_manager.h"

namespace kvz {
namespace {

// Loading opens the environment and random lists, adds sources whose sound names are shared by
// number, and sorts the random ones with IndexRandomSoundSources after the last is added.
// UpdateAtmosphere then chooses the sets for daytime and weather and loads their waves; until it
// has run, no placed source is heard. UpdateEnvironment keeps a limited number of loops playing
// around the listener, reusing those already running, while UpdateRandomSounds and
// UpdateIsleRandomSounds start one-shots by chance. UpdateEnvironment does nothing for an
// unchanged listener, so code that changes volumes or frees samples calls InvalidateListener.
constexpr const char* kEnvironmentFolder = "data\\sounds\\_environment";
constexpr const char* kRandomFolder = "data\\sounds\\_random";
constexpr const char* kOceanSound = "water\\ocean_01.wav";
// One row per 16 world units of x: 8192 x 16 = 131072 units, the same span as the grid's 2048
// tiles of 64.
constexpr int kRandomIndexRows = 8192;

// A lone "-" stands for no sound, like a null or empty name.
bool NoSample(const char* name) { return name == nullptr || name[0] == '\0' || std::string_view(name) == "-"; }

// Environment and atmosphere sets for day or night and the weather type.
void ChooseSets(bool day, int32_t weather, int& environmentSet, int& atmosphereSet) {
  // By day with weather 1 the environment set is 2, by night with weather 0 it is 1. The set is
  // the index into a source's four samples.
  static const int kEnvironment[2][4] = {{1, 3, 3, 3}, {0, 2, 2, 2}};  // [day][weather]
  // The atmosphere depends on the weather alone; set 2 is not chosen by this table.
  static const int kAtmosphere[4] = {0, 1, 3, 4};
  if (weather < 0 || weather > 3) {
    environmentSet = 0;
    atmosphereSet = 0;
    return;
  }
  environmentSet = kEnvironment[day ? 1 : 0][weather];
  atmosphereSet = kAtmosphere[weather];
}

bool IsleInRange(int isle, int set, const char* what) {
  if (isle >= 0 && isle < kIsleCount && set >= 0 && set < kAtmosphereSetCount) return true;
  LogGeneral("SoundManager: %s for isle %d, atmosphere set %d ignored (isles 0..12, sets 0..4)\n", what, isle, set);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- sources

void SoundManager::InvalidateListener() {
  // UpdateEnvironment compares x, y, direction and height with this cache, and one difference is
  // enough for a new pass. These values lie far outside the map, so no real listener matches them.
  listenerCache_[0] = -1000000.0f;
  listenerCache_[1] = -1000000.0f;
  listenerCache_[4] = -1000000.0f;
}

// Opens the list for AddEnvironmentSource but does not empty it; that is the work of
// FreeEnvironmentSources. The ocean loop is forgotten here, so LoadOceanSound has to come later.
void SoundManager::BeginEnvironmentSources() {
  if (Off()) return;
  acceptingEnvironment_ = true;
  InvalidateListener();
  oceanSample_ = -1;
}

// Names are compared without regard to case, so one file gets one number and one wave however many
// sources use it. Only the name is stored; LoadEnvSample reads the wave when a set needs it.
// Numbers stay valid until FreeEnvironmentSources.
int32_t SoundManager::FindOrAddEnvSample(const char* name) {
  if (NoSample(name)) return -1;
  for (size_t i = 0; i < envSamples_.size(); ++i) {
    if (platform::EqualsI(envSamples_[i].name, name)) return static_cast<int32_t>(i);
  }
  envSamples_.push_back(EnvSample{name, nullptr});
  return static_cast<int32_t>(envSamples_.size() - 1);
}

// Position is in cells of 16 world units, the radii in world units. The four names belong to the
// environment sets 0..3, and bit 0 of the flags turns panning off. Returns the source's number,
// the one a cluster's sound sets refer to, or -1 when sounds are off or the list is not open.
int SoundManager::AddEnvironmentSource(const char* const names[4], int x, int y, int radius1, int radius2, int flags,
                                       bool registerWithGrid) {
  if (Off() || !acceptingEnvironment_) return -1;
  EnvSoundSource source;
  source.flags = flags;
  // Clamped before narrowing: a radius of 70000 becomes 65535 instead of wrapping round to 4464.
  source.radius1 = static_cast<uint16_t>(std::clamp(radius1, 0, 0xFFFF));
  source.radius2 = static_cast<uint16_t>(std::clamp(radius2, 0, 0xFFFF));
  source.x = static_cast<uint16_t>(std::clamp(x, 0, 0xFFFF));
  source.y = static_cast<uint16_t>(std::clamp(y, 0, 0xFFFF));
  for (int i = 0; i < 4; ++i) source.samples[i] = FindOrAddEnvSample(names ? names[i] : nullptr);
  envSources_.push_back(source);
  const int index = static_cast<int>(envSources_.size() - 1);
  // The source is already in the list, so GetEnvSource can answer for this number during the call.
  if (registerWithGrid) world_.RegisterSoundSource(index);
  return index;
}

// The pointer is good only until the next source is added, which may move the list.
const EnvSoundSource* SoundManager::GetEnvSource(int index) {
  if (index < 0 || index >= GetEnvSourceCount()) return nullptr;
  return &envSources_[static_cast<size_t>(index)];
}

void SoundManager::BeginRandomSources() {
  if (Off()) return;
  acceptingRandom_ = true;
  randomIndexed_ = false;
  randomLimitLogged_ = false;
}

// As FindOrAddEnvSample, but in a list of its own that holds names only; PlayEffect gets the name
// when the sound is due.
int32_t SoundManager::FindOrAddRandomName(const char* name) {
  if (NoSample(name)) return -1;
  for (size_t i = 0; i < randomNames_.size(); ++i) {
    if (platform::EqualsI(randomNames_[i], name)) return static_cast<int32_t>(i);
  }
  randomNames_.emplace_back(name);
  return static_cast<int32_t>(randomNames_.size() - 1);
}

int SoundManager::AddRandomSoundSource(const char* const names[4], int x, int y, int flags) {
  if (Off() || !acceptingRandom_) return -1;
  // The row index holds 16-bit source numbers.
  if (randomSources_.size() >= 0x7FFF) {
    if (!randomLimitLogged_) LogGeneral("SoundManager: more than %d random sound sources, the rest ignored\n", 0x7FFF);
    // Logged once per loading; BeginRandomSources allows the message again. The limit leaves
    // numbers 0..32766, with -1 free to mark an empty row.
    randomLimitLogged_ = true;
    return -1;
  }
  RandomSource source;
  for (int i = 0; i < 4; ++i) source.names[i] = FindOrAddRandomName(names ? names[i] : nullptr);
  source.x = static_cast<uint16_t>(std::clamp(x, 0, 0xFFFF));
  source.y = static_cast<uint16_t>(std::clamp(y, 0, 0xFFFF));
  source.flags = flags;
  randomSources_.push_back(source);
  // The new source sits unsorted at the end, so PickRandomSoundSource refuses to work until the
  // list is indexed again. That sort also renumbers the sources, so the number returned here holds
  // only until then.
  randomIndexed_ = false;
  return static_cast<int>(randomSources_.size() - 1);
}

void SoundManager::IndexRandomSoundSources() {
  // Sorted by row (x / 16), then column, as unsigned 16-bit values; equal ones keep their order.
  std::stable_sort(randomSources_.begin(), randomSources_.end(), [](const RandomSource& a, const RandomSource& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  randomIndex_.fill(-1);
  // Walking backwards leaves each row with its first source: for x of 5, 5 and 9, row 5 ends at 0
  // and row 9 at 2. Sources in rows past the table stay listed but are not found through it.
  for (size_t i = randomSources_.size(); i-- > 0;) {
    const uint16_t row = randomSources_[i].x;
    if (row < kRandomIndexRows) randomIndex_[row] = static_cast<int16_t>(i);
  }
  randomIndexed_ = true;
  // A negative time makes the next UpdateRandomSounds start its clocks from the current moment.
  randomTry_ = randomLast_ = -1.0;
}

// The sets hold numbers into envSamples_ and randomNames_, which lose their meaning once
// FreeEnvironmentSources and FreeRandomSources empty those lists.
void SoundManager::ClearIsleAtmospheres() {
  for (auto& isle : isles_) {
    for (IsleAtmosphere& set : isle) set = IsleAtmosphere{};
  }
  isleTry_ = isleLast_ = -1.0;
}

void SoundManager::SetIsleAtmosphereSound(int isle, int set, const char* name) {
  if (!IsleInRange(isle, set, "atmosphere loop")) return;
  // An empty name or "-" stores -1 and so removes the loop.
  isles_[isle][set].loop = FindOrAddEnvSample(name);
}

void SoundManager::AddIsleAtmosphereRandomSound(int isle, int set, const char* name) {
  if (!IsleInRange(isle, set, "atmosphere random sound")) return;
  const int32_t index = FindOrAddRandomName(name);
  if (index >= 0) isles_[isle][set].randoms.push_back(index);
}

void SoundManager::LoadOceanSound() { oceanSample_ = FindOrAddEnvSample(kOceanSound); }

void SoundManager::StopEnvironmentLoops() {
  for (EnvLoop& loop : envLoops_) device_.StopPoolSample(loop.sample);
  envLoops_.clear();
}

void SoundManager::FreeEnvironmentSources() {
  // The loops go first, while the waves they were loaded from still exist.
  StopEnvironmentLoops();
  envSamples_.clear();
  envSources_.clear();
  acceptingEnvironment_ = false;
  oceanSample_ = -1;
  // With -1 no source is searched or picked, and the next UpdateAtmosphere sees a change of set
  // and loads afresh.
  environmentSet_ = -1;
  InvalidateListener();
}

void SoundManager::FreeRandomSources() {
  randomSources_.clear();
  randomNames_.clear();
  randomIndex_.fill(-1);
  acceptingRandom_ = false;
  randomIndexed_ = false;
}

// ---------------------------------------------------------------- volumes

void SoundManager::SetEnvironmentVolume(int percent) {
  environmentVolume_ = percent;
  // The reference remembers the set volume, so that SetEnvironmentVolumeScale always starts from
  // it and repeated scaling does not add up.
  environmentReference_ = percent;
  InvalidateListener();
}

void SoundManager::SetEnvironmentVolumeScale(int percent) {
  // With a reference of 80, a scale of 50 gives 40, and a later scale of 100 gives 80 again.
  environmentVolume_ = percent * environmentReference_ / 100;
  InvalidateListener();
}

// ---------------------------------------------------------------- atmosphere

bool SoundManager::LoadEnvSample(int32_t index) {
  // Sources without a sound for the set hold -1 and end here quietly.
  if (index < 0 || index >= EnvironmentSampleCount()) return false;
  EnvSample& sample = envSamples_[static_cast<size_t>(index)];
  if (sample.wave) return true;
  // A wave that fails to load stays null, so a later call tries again.
  sample.wave = LoadWaveRetry(std::string(kEnvironmentFolder) + "\\" + sample.name);
  return sample.wave != nullptr;
}

void SoundManager::UpdateAtmosphere(bool force) {
  if (Off()) return;
  int environmentSet = 0;
  int atmosphereSet = 0;
  ChooseSets(world_.IsDay(), world_.WeatherType(), environmentSet, atmosphereSet);
  const bool setChanged = environmentSet != environmentSet_;
  bool samplesFreed = false;
  if (force || setChanged) {
    // Must precede the freeing of the waves below, which the running loops were loaded from.
    StopEnvironmentLoops();
    InvalidateListener();
    if (setChanged) {
      // Drops the waves of the old set, so the list does not gather the samples of every set over
      // a mission.
      for (EnvSample& sample : envSamples_) sample.wave.reset();
      samplesFreed = true;
    }
    for (const EnvSoundSource& source : envSources_) LoadEnvSample(source.samples[environmentSet]);
  }
  environmentSet_ = environmentSet;
  // The isles' loops live in the same sample list: after the samples were freed they are loaded
  // again, so an atmosphere loop plays on across a change between day and night.
  if (force || samplesFreed || atmosphereSet != atmosphereSet_) {
    // Loads the chosen set's loop for each isle; loops already in memory cost only a check.
    for (auto& isle : isles_) LoadEnvSample(isle[atmosphereSet].loop);
    atmosphereSet_ = atmosphereSet;
  }
  // Called on every update, since a change of set frees the ocean wave along with the others.
  LoadEnvSample(oceanSample_);
  // The manager's regular main-thread call during missions, where the play list runs.
  PrefetchMusic();
}

// ---------------------------------------------------------------- environment loops

int SoundManager::FindEnvironmentSources(float x, float y, float dx, float dy, std::vector<EnvCandidate>& out, int max) {
  // Fills `out` with at most `max` sources audible in the listener's cell, the nearest first. The
  // world's cluster map names a set for the cell and the set lists the sources, so the whole
  // source list is not searched.
  out.clear();
  if (Off() || envSources_.empty() || environmentSet_ < 0 || max <= 0) return 0;
  int32_t cx = 0;
  int32_t cy = 0;
  world_.CellOf(x, y, cx, cy);
  SoundCluster cluster;
  if (!world_.ClusterAt(cx, cy, cluster) || cluster.soundMap == nullptr || cluster.soundSets == nullptr) return 0;
  // A cluster has 32 x 32 cells: cell cx 35, cy 66 reads entry 2 x 32 + 3 = 67.
  const uint8_t set = cluster.soundMap[(cy % 32) * 32 + (cx % 32)];
  // 255 marks a cell without sources.
  if (set == 255 || set >= cluster.soundSetCount) return 0;
  // A set takes eight entries; a shorter one ends at 0xFFFF.
  const uint16_t* list = cluster.soundSets + static_cast<size_t>(set) * 8;
  for (int i = 0; i < 8 && list[i] != 0xFFFF; ++i) {
    // Numbers beyond the list, for instance when fewer sources were added than the map refers to,
    // are passed over.
    if (list[i] >= envSources_.size()) continue;
    const EnvSoundSource& s = envSources_[list[i]];
    const int32_t sample = s.samples[environmentSet_];
    if (sample < 0) continue;
    EnvCandidate c;
    c.sample = sample;
    c.x = s.x * 16.0f;
    c.y = s.y * 16.0f;
    const float ddx = c.x - x;
    const float ddy = c.y - y;
    c.squaredDistance = ddx * ddx + ddy * ddy;
    c.radius1Squared = static_cast<float>(s.radius1) * s.radius1;
    c.radius2Squared = static_cast<float>(s.radius2) * s.radius2;
    c.hasRadius = s.radius1 != 0 || s.radius2 != 0;
    c.noPan = (s.flags & 1) != 0;
    out.push_back(c);
  }
  // Whole squared distances are compared, so 100.2 and 100.9 count as equal and keep the order of
  // the set. Sorting has to come before the cut to `max`, which drops the farthest.
  std::stable_sort(out.begin(), out.end(), [](const EnvCandidate& a, const EnvCandidate& b) {
    return std::trunc(a.squaredDistance) < std::trunc(b.squaredDistance);
  });
  if (static_cast<int>(out.size()) > max) out.resize(static_cast<size_t>(max));
  // Only the sources that survived the cut need their sideways position for panning.
  for (EnvCandidate& c : out) {
    ProjectToListener(c.x, c.y, x, y, dx, dy, nullptr, &c.lateral, nullptr);
    if (c.noPan) c.lateral = 0.0f;
  }
  return static_cast<int>(out.size());
}

int32_t SoundManager::EnvLoopVolume(const EnvCandidate& c) const {
  // Sources with a radius fade by their two radii, the others by the general distance curve; the
  // environment volume is applied on top.
  const int32_t distance = c.hasRadius ? RadiusVolume(c.squaredDistance, c.radius1Squared, c.radius2Squared)
                                       : DistanceVolume(c.squaredDistance);
  return EnvironmentVolumeOf(distance);
}

void SoundManager::UpdateEnvironment(float x, float y, float dx, float dy) {
  if (Off()) return;
  const float h = world_.CameraHeight();
  const float now[5] = {x, y, dx, dy, h};
  // An exact comparison: a listener at rest costs nothing, and the loops keep their volume and
  // pan.
  if (std::equal(now, now + 5, listenerCache_)) return;
  std::copy(now, now + 5, listenerCache_);

  // Channels are given out in a fixed order: the atmosphere loop, the ocean, then the nearest
  // sources. With one channel and an atmosphere loop, nothing is left for the others.
  const int max = std::max(environmentLoopChannels_, 0);
  std::vector<EnvCandidate> candidates;
  if (max > 0) {
    const int32_t atmosphere = isles_[0][atmosphereSet_].loop;
    if (atmosphere >= 0) {
      EnvCandidate c;
      c.sample = atmosphere;
      candidates.push_back(c);
    }
  }
  if (oceanSample_ >= 0 && static_cast<int>(candidates.size()) < max) {
    int32_t cx = 0;
    int32_t cy = 0;
    world_.CellOf(x, y, cx, cy);
    SoundCluster cluster;
    // The ocean is heard where no cluster lies under the listener or the cluster has isle number
    // 99.
    if (!world_.ClusterAt(cx, cy, cluster) || cluster.isle == 99) {
      EnvCandidate c;
      c.sample = oceanSample_;
      candidates.push_back(c);
    }
  }
  std::vector<EnvCandidate> sources;
  FindEnvironmentSources(x, y, dx, dy, sources, max - static_cast<int>(candidates.size()));
  candidates.insert(candidates.end(), sources.begin(), sources.end());

  // Bit 0 marks an old loop as taken over in this pass; bit 1 marks a loop whose start was already
  // attempted and carries on to the next pass.
  for (EnvLoop& old : envLoops_) old.flags &= ~1u;
  std::vector<EnvLoop> next;
  next.reserve(candidates.size());
  for (const EnvCandidate& c : candidates) {
    EnvLoop loop;
    loop.where = c;
    for (EnvLoop& old : envLoops_) {
      // Matching goes by sample, not by source, so a sound plays on without a restart when another
      // source with the same sample takes over. Each old loop serves one candidate: two sources
      // sharing a sample need two loops.
      if ((old.flags & 1) || old.where.sample != c.sample) continue;
      old.flags |= 1;
      loop.sample = old.sample;
      loop.flags = old.flags & 2;
      SampleParams p;
      p.volume = EnvLoopVolume(c);
      p.pan = PanFromLateral(c.lateral, reverseStereo_ != 0);
      p.flags = kParamVolume | kParamPan;
      device_.ApplySampleParams(loop.sample, &p);
      break;
    }
    next.push_back(loop);
  }
  // Unclaimed loops are stopped before new ones start, so that their pool samples are free for
  // AcquirePoolSample.
  for (EnvLoop& old : envLoops_) {
    if (!(old.flags & 1)) device_.StopPoolSample(old.sample);
  }
  envLoops_ = std::move(next);
  for (EnvLoop& loop : envLoops_) {
    loop.flags &= ~1u;
    if (loop.flags & 2) continue;
    const EnvSample& sample = envSamples_[static_cast<size_t>(loop.where.sample)];
    // Bit 1 is still clear here, so a loop whose wave is not loaded gets another chance on the
    // next pass.
    if (!sample.wave) continue;
    loop.sample = device_.AcquirePoolSample();
    // Set before the result is checked: a loop that found no pool sample is not tried again while
    // it stays in the list.
    loop.flags |= 2;
    if (loop.sample == 0) continue;  // no pool sample free: it stays silent
    device_.LoadSampleMemory(loop.sample, sample.wave->Data(), sample.wave->dataBytes, sample.wave->format);
    SampleParams p;
    p.volume = EnvLoopVolume(loop.where);
    p.pan = PanFromLateral(loop.where.lateral, reverseStereo_ != 0);
    // The rate is given only at the start; later passes change just volume and pan.
    p.rate = static_cast<int32_t>(sample.wave->format.samplesPerSec);
    p.flags = kParamVolume | kParamPan | kParamRate;
    device_.StartSample(loop.sample, &p, 0);
  }
}

std::vector<SoundManager::LoopView> SoundManager::EnvironmentLoops() const {
  std::vector<LoopView> out;
  for (const EnvLoop& loop : envLoops_) out.push_back(LoopView{loop.where.sample, loop.sample});
  return out;
}

const std::string& SoundManager::EnvironmentSampleName(int index) const {
  // A lasting empty string, so that a reference can be returned for a bad number too.
  static const std::string none;
  return index >= 0 && index < EnvironmentSampleCount() ? envSamples_[static_cast<size_t>(index)].name : none;
}

int SoundManager::IsleAtmosphereLoop(int isle, int set) const {
  if (isle < 0 || isle >= kIsleCount || set < 0 || set >= kAtmosphereSetCount) return -1;
  return isles_[isle][set].loop;
}

std::vector<std::string> SoundManager::IsleAtmosphereRandoms(int isle, int set) const {
  std::vector<std::string> out;
  if (isle < 0 || isle >= kIsleCount || set < 0 || set >= kAtmosphereSetCount) return out;
  for (int32_t index : isles_[isle][set].randoms) out.push_back(RandomName(index));
  return out;
}

const std::string& SoundManager::RandomName(int index) const {
  static const std::string none;
  return index >= 0 && index < static_cast<int>(randomNames_.size()) ? randomNames_[static_cast<size_t>(index)] : none;
}

// ---------------------------------------------------------------- random sounds

bool SoundManager::PickRandomSoundSource(float x, float y, float dx, float dy, RandomPick& out) {
  (void)dx;
  (void)dy;
  // Needs the sorted list and a chosen environment set, thus IndexRandomSoundSources and
  // UpdateAtmosphere beforehand.
  if (Off() || randomSources_.empty() || environmentSet_ < 0 || !randomIndexed_) return false;
  int32_t cx = 0;
  int32_t cy = 0;
  world_.CellOf(x, y, cx, cy);
  // The search covers 16 cells, or 256 world units, to each side: cx 100 gives rows 84..116, cx 10
  // gives 0..26.
  const int32_t row0 = cx < 16 ? 0 : cx - 16;
  // Rows index the table and are held inside it; columns are only compared and need no upper
  // limit.
  const int32_t row1 = std::min(cx + 16, kRandomIndexRows - 1);
  const int32_t col0 = cy < 16 ? 0 : cy - 16;
  const int32_t col1 = cy + 16;
  // Where more than 100 sources lie in reach, the first 100 in row order take part in the draw.
  constexpr int kMostCollected = 100;
  int collected[kMostCollected];
  int count = 0;
  for (int32_t row = row0; row <= row1 && count < kMostCollected; ++row) {
    const int16_t first = randomIndex_[static_cast<size_t>(row)];
    if (first < 0) continue;
    // Sources of one row stand together after the sort, so the run ends at the first different x.
    for (size_t i = static_cast<size_t>(first); i < randomSources_.size() && randomSources_[i].x == row; ++i) {
      const int32_t col = randomSources_[i].y;
      if (col < col0 || col > col1) continue;
      collected[count++] = static_cast<int>(i);
      if (count == kMostCollected) break;
    }
  }
  if (count == 0) return false;
  const RandomSource& s = randomSources_[static_cast<size_t>(collected[platform::Rand() % count])];
  out.x = s.x * 16.0f;
  out.y = s.y * 16.0f;
  // May be -1 when the source has no sound for the current set; the pick still succeeds and the
  // caller has to check.
  out.nameIndex = s.names[environmentSet_];
  out.noPan = (s.flags & 1) != 0;
  const float ddx = out.x - x;
  const float ddy = out.y - y;
  out.squaredDistance = ddx * ddx + ddy * ddy;
  return true;
}

void SoundManager::UpdateRandomSounds(float x, float y, float dx, float dy) {
  if (Off()) return;
  const double t = Now();
  if (randomTry_ < 0.0) randomTry_ = randomLast_ = t;
  // Tries are at least 0.1 apart, and at least 2.8 must pass after a hit, so frequent calls do not
  // raise the chance.
  if (t - randomLast_ < 2.8 || t - randomTry_ < 0.1) return;
  randomTry_ = t;
  // Lets 0..10 through, 11 values of 1000, or about one try in 91.
  if (platform::Rand() % 1000 > 10) return;
  // The pause starts with the hit, even if no source is in reach or the chosen one is silent.
  randomLast_ = t;
  RandomPick pick;
  if (!PickRandomSoundSource(x, y, dx, dy, pick) || pick.nameIndex < 0) return;
  SoundPosition at;
  at.x = pick.x;
  at.y = pick.y;
  at.listenerX = x;
  at.listenerY = y;
  at.directionX = dx;
  at.directionY = dy;
  at.flags = static_cast<uint8_t>(kSoundEnvironment | (pick.noPan ? kSoundNoPan : 0));
  PlayEffect(randomNames_[static_cast<size_t>(pick.nameIndex)].c_str(), nullptr, kRandomFolder, &at);
}

void SoundManager::UpdateIsleRandomSounds(float x, float y) {
  if (Off()) return;
  const double t = Now();
  if (isleTry_ < 0.0) isleTry_ = isleLast_ = t;
  if (t - isleLast_ < 4.0 || t - isleTry_ < 0.1) return;
  isleTry_ = t;
  // Ten times rarer than the placed random sounds: 11 values of 10000.
  if (platform::Rand() % 10000 > 10) return;
  isleLast_ = t;
  int32_t cx = 0;
  int32_t cy = 0;
  world_.CellOf(x, y, cx, cy);
  SoundCluster cluster;
  // Only isles 0..10 have these sounds; the ocean's 99 and a place without a cluster stay silent.
  if (!world_.ClusterAt(cx, cy, cluster) || cluster.isle < 0 || cluster.isle > 10) return;
  const std::vector<int32_t>& list = isles_[cluster.isle][atmosphereSet_].randoms;
  if (list.empty()) return;
  const int32_t name = list[static_cast<size_t>(platform::Rand()) % list.size()];
  SampleParams p;
  // Percent to the 0..127 scale: 100 gives 127, 50 gives 63. The sound has no place on the map, so
  // volume and pan are fixed here and PlayEffect gets no position.
  p.volume = environmentVolume_ * 127 / 100;
  p.pan = 64;
  p.flags = kParamVolume | kParamPan;
  PlayEffect(RandomName(name).c_str(), &p, kRandomFolder, nullptr);
}

}  // namespace kvz
