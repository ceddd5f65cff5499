// The audio layer's output: the driver over the mixer, its lock, the SDL device that pulls the
// mix, the capture sink, and the layer's preferences and last error.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wave.h"
#include "platform/sys.h"

namespace kvz::platform {
namespace {

// State shared by the whole process, apart from any driver. The mutex covers the two preferences
// and the error text; it is separate from each driver's own mutex.
struct LayerGlobals {
  std::mutex mutex;
  // Read once by the AudioDriver constructor, so a change affects only drivers created afterwards.
  int32_t mixerChannels = 16;
  int32_t mixerBuffer = 0x40000;
  std::string lastError;
  // Atomic so that it can be read and set without the mutex.
  std::atomic<AudioOutputMode> mode{AudioOutputMode::kDevice};
};

// Never destroyed: the layer may be used from static destructors at exit.
LayerGlobals& AudioLayer() {
  static auto* globals = new LayerGlobals;
  return *globals;
}

// The SDL samples per device buffer for a rate: about 46 ms, a power of two.
Uint16 DeviceBufferFrames(uint32_t rate) { return rate > 32000 ? 2048 : 1024; }

}  // namespace

// The other parts of the layer (capture) report through it too.
void SetAudioLastErrorText(std::string text) {
  std::lock_guard<std::mutex> lock(AudioLayer().mutex);
  AudioLayer().lastError = std::move(text);
}

void AudioStartup() {}
void AudioShutdown() {}

// Returns the previous value, so a caller can restore it later; an unknown preference changes
// nothing and gives 0. Values are stored as given, and the voice count is brought into range only
// when a driver is made.
int32_t AudioSetPreference(int preference, int32_t value) {
  std::lock_guard<std::mutex> lock(AudioLayer().mutex);
  int32_t* slot = preference == kAudioPrefMixerChannels ? &AudioLayer().mixerChannels
                  : preference == kAudioPrefMixerBuffer ? &AudioLayer().mixerBuffer
                                                        : nullptr;
  if (slot == nullptr) return 0;
  const int32_t old = *slot;
  *slot = value;
  return old;
}

int32_t AudioGetPreference(int preference) {
  std::lock_guard<std::mutex> lock(AudioLayer().mutex);
  if (preference == kAudioPrefMixerChannels) return AudioLayer().mixerChannels;
  if (preference == kAudioPrefMixerBuffer) return AudioLayer().mixerBuffer;
  return 0;
}

// Returns a copy made under the lock, because another thread may replace the text at any moment.
std::string AudioLastError() {
  std::lock_guard<std::mutex> lock(AudioLayer().mutex);
  return AudioLayer().lastError;
}

void SetAudioOutputMode(AudioOutputMode mode) { AudioLayer().mode = mode; }
AudioOutputMode GetAudioOutputMode() { return AudioLayer().mode; }

// The bytes for 64 ms of sound, rounded up to a multiple of 4 and at least 4. At 22050 Hz that is
// 1411 frames: mono 8-bit needs 1411 bytes and gets 1412, while 16-bit stereo needs 5644, already
// a multiple.
uint32_t AudioMinimumSampleBufferSize(int32_t rate, int32_t sampleType) {
  // Any type other than these two counts as 2 bytes per frame.
  const uint32_t frameBytes = (sampleType == kSampleMono8) ? 1 : (sampleType == kSampleStereo16) ? 4 : 2;
  // Multiplied in 64 bits, since a large rate times 64 would overflow 32, and a rate of 0 or less
  // counts as 1.
  const uint64_t frames = static_cast<uint64_t>(std::max(rate, 1)) * 64 / 1000;
  const uint64_t bytes = std::max<uint64_t>(frames * frameBytes, 4);
  return static_cast<uint32_t>((bytes + 3) / 4 * 4);
}

// ---------------------------------------------------------------- driver

struct AudioDriver::State {
  State(uint32_t rate, int voices) : mixer(rate, voices) {}
  std::mutex mutex;  // every mixer access; the device thread renders under it
  Mixer mixer;
  // Total stereo frames handed out by Render since the driver was made; it is not reset.
  uint64_t rendered = 0;
  // While set, Render appends a copy of its output to kept, which grows without limit until
  // TakeMix empties it.
  bool keepMix = false;
  std::vector<int16_t> kept;
  // 0 means no device, as in manual mode; SDL does not use 0 as a valid id.
  SDL_AudioDeviceID device = 0;
  // Remembers that this driver started SDL's audio subsystem, so the destructor undoes exactly one
  // start.
  bool sdlAudioStarted = false;
};

namespace {

// Runs on SDL's audio thread whenever the device wants more sound. A frame is two 16-bit samples,
// 4 bytes, so a request for 8192 bytes renders 2048 frames.
void SdlCallback(void* user, Uint8* stream, int bytes) {
  static_cast<AudioDriver*>(user)->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4u);
}

}  // namespace

AudioDriver::AudioDriver(const WaveFormat& format) : format_(format) {
  int voices = AudioGetPreference(kAudioPrefMixerChannels);
  // At least one voice and at most 256, whatever the preference holds.
  voices = std::clamp(voices, 1, 256);
  state_ = std::make_unique<State>(format.samplesPerSec, voices);
}

// The device must be closed first: its callback uses this object and state_, which are destroyed
// only after this body ends. In manual mode both steps are skipped.
AudioDriver::~AudioDriver() {
  if (state_->device != 0) SDL_CloseAudioDevice(state_->device);  // waits for the device thread
  if (state_->sdlAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Gives a device a number that can be stored and looked up again later by OutputDeviceName.
// Devices with the same name share one identity.
uint32_t AudioDeviceIdentity(std::string_view name) {
  // FNV-1a over the name: stable across runs, unlike the order or the handles of the devices.
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  // 0 is reserved for the default device, so a name that happens to hash to 0 gets 1.
  return hash != 0 ? hash : 1;
}

namespace {

std::string CurrentAudioDriverName() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr && driver[0] != '\0' ? driver : "unknown";
}

// The name of the playback device of an identity; empty for the default device, and for one no
// longer there (which the opens take for the default one).
std::string OutputDeviceName(uint32_t deviceIdentity) {
  std::string name;
  // SDL identifies devices by name when opening, so the list is searched for a name with this
  // hash. Identity 0 makes the count 0 and skips the search. The caller must have started the
  // audio subsystem.
  for (int i = 0, count = deviceIdentity != 0 ? SDL_GetNumAudioDevices(0) : 0; i < count; ++i) {
    const char* n = SDL_GetAudioDeviceName(i, 0);
    if (n != nullptr && AudioDeviceIdentity(n) == deviceIdentity) name = n;
  }
  return name;
}

}  // namespace

// Lists the default device first under identity 0, then each named one. An empty list means that
// SDL audio could not start.
std::vector<AudioDeviceEntry> AudioListOutputDevices() {
  std::vector<AudioDeviceEntry> devices;
  // SDL counts the starts of a subsystem, so the matching quit below does not stop the audio of a
  // driver that is open.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return devices;
  devices.push_back({0, "Default sound device (" + CurrentAudioDriverName() + ")"});
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name == nullptr || name[0] == '\0') continue;
    devices.push_back({AudioDeviceIdentity(name), name});
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return devices;
}

// Opens the device briefly to learn what it really offers. Either opened is set with its rate and
// channels, or error holds the reason.
AudioDeviceProbe AudioProbeOutput(uint32_t deviceIdentity, int32_t rate) {
  AudioDeviceProbe probe;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    probe.error = std::string("no audio: ") + SDL_GetError();
    return probe;
  }
  probe.driver = CurrentAudioDriverName();
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = DeviceBufferFrames(static_cast<uint32_t>(rate));
  SDL_AudioSpec have{};
  const std::string name = OutputDeviceName(deviceIdentity);
  // Opened paused and without a callback: nothing is played, only what the device offers is read.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have,
                                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device == 0) {
    // Copied before the subsystem is shut down, while the text still belongs to this failure.
    probe.error = SDL_GetError();
  } else {
    probe.opened = true;
    // The open allows changes of rate and channels, so these are the device's own values and may
    // differ from those asked for.
    probe.rate = have.freq;
    probe.channels = have.channels;
    SDL_CloseAudioDevice(device);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return probe;
}

// Makes a driver and, unless the mode is manual, a device that pulls its mix. Null means failure,
// with the reason in AudioLastError.
std::unique_ptr<AudioDriver> AudioOpenOutput(const WaveFormat& format, uint32_t deviceIdentity) {
  // Only this layout fits the rest of the driver: SdlCallback and Render count a frame as two
  // 16-bit samples.
  if (format.formatTag != kWaveFormatPcm || format.bitsPerSample != 16 || format.channels != 2 ||
      format.samplesPerSec < 8000 || format.samplesPerSec > 192000) {
    SetAudioLastErrorText("the output must be 16-bit stereo PCM at 8000..192000 Hz");
    return nullptr;
  }
  // From here on an early return destroys the driver, and its destructor undoes whatever state_
  // has recorded so far.
  std::unique_ptr<AudioDriver> driver(new AudioDriver(format));
  // In manual mode SDL is not touched at all; the mix moves only when the caller runs Render.
  if (GetAudioOutputMode() == AudioOutputMode::kManual) return driver;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetAudioLastErrorText(std::string("no audio: ") + SDL_GetError());
    return nullptr;
  }
  // Recorded at once, so that a failed device open below still shuts the subsystem down through
  // the destructor.
  driver->state_->sdlAudioStarted = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.samplesPerSec);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = DeviceBufferFrames(format.samplesPerSec);
  want.callback = &SdlCallback;
  // The callback keeps this raw pointer. Returning the unique_ptr moves only the ownership and the
  // driver stays at the same address, so the pointer remains good.
  want.userdata = driver.get();
  SDL_AudioSpec have{};
  // The chosen device by its name; the default device when it is not there (any more).
  const std::string name = OutputDeviceName(deviceIdentity);
  // With no changes allowed, SDL converts to the device's real format itself. The callback
  // therefore gets exactly the layout asked for, and the mixer runs at format.samplesPerSec.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
  if (device == 0) {
    SetAudioLastErrorText(std::string("the sound device does not open: ") + SDL_GetError());
    return nullptr;
  }
  // Stored before playback starts, so the destructor can close it. SDL opens devices paused, and
  // the next call lets the callbacks begin.
  driver->state_->device = device;
  SDL_PauseAudioDevice(device, 0);
  return driver;
}

int AudioDriver::VoiceCount() const { return state_->mixer.VoiceCount(); }

// Declares lock and v in the calling method, so the mutex stays held until that method returns and
// v cannot be released in the meantime. A handle without a voice returns the given value, or
// nothing in void methods.
#define KVZ_VOICE_OR_RETURN(sample, ...)                  \
  std::lock_guard<std::mutex> lock(state_->mutex);        \
  MixVoice* v = state_->mixer.Voice(sample);              \
  if (v == nullptr) return __VA_ARGS__

AudioSample AudioDriver::AllocateSampleHandle() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->mixer.Allocate();
}

void AudioDriver::ReleaseSampleHandle(AudioSample sample) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->mixer.Release(sample);
}

void AudioDriver::InitSample(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample);
  state_->mixer.Init(*v);
}

// Stores the pointer without copying the data, so the caller must keep the buffer alive while the
// voice may play it. Null data forces the length to 0.
void AudioDriver::SetSampleAddress(AudioSample sample, const void* data, uint32_t bytes) {
  KVZ_VOICE_OR_RETURN(sample);
  v->address = static_cast<const uint8_t*>(data);
  v->bytes = data ? bytes : 0;
  // The voice no longer plays a loaded file, so SetSampleType takes effect again.
  v->sourceFromFile = false;
}

void AudioDriver::SetSampleType(AudioSample sample, int32_t type, uint32_t) {
  KVZ_VOICE_OR_RETURN(sample);
  // When the source came from a file, its type is kept and the caller's value is ignored.
  if (!v->sourceFromFile) v->type = type;
}

void AudioDriver::SetSampleAdpcmBlockSize(AudioSample sample, uint32_t blockSize) {
  KVZ_VOICE_OR_RETURN(sample);
  v->adpcmBlockSize = blockSize;
}

void AudioDriver::SetSamplePlaybackRate(AudioSample sample, int32_t hz) {
  KVZ_VOICE_OR_RETURN(sample);
  // Limited to 1..1048576 Hz, so the voice's rate is never set to zero or below.
  v->rate = std::clamp(hz, 1, 1 << 20);
}

void AudioDriver::SetSampleVolume(AudioSample sample, int32_t volume) {
  KVZ_VOICE_OR_RETURN(sample);
  // Volume and pan both use the range 0..127, and values outside it are moved to the nearer end:
  // 200 becomes 127.
  v->volume = std::clamp(volume, 0, 127);
}

void AudioDriver::SetSamplePan(AudioSample sample, int32_t pan) {
  KVZ_VOICE_OR_RETURN(sample);
  v->pan = std::clamp(pan, 0, 127);
}

void AudioDriver::SetSampleLoopCount(AudioSample sample, int32_t count) {
  KVZ_VOICE_OR_RETURN(sample);
  // Negative counts are stored as 0.
  v->loopCount = std::max(count, 0);
}

// Accepted and ignored: this driver runs no processors on samples.
void AudioDriver::SetSampleProcessor(AudioSample, int32_t, uint32_t) {}

void AudioDriver::StartSample(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample);
  state_->mixer.Start(*v);
}

void AudioDriver::StopSample(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample);
  state_->mixer.Stop(*v);
}

// An unknown handle reads as kSampleFree, so callers need no separate check for it.
int32_t AudioDriver::SampleStatus(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, kSampleFree);
  return v->status;
}

// Sets the voice up from a whole file image in memory. The name and the last argument are not
// used. Returns 1 on success and 0 for an unknown handle, an empty image or one the mixer does not
// load.
int AudioDriver::SetNamedSampleFile(AudioSample sample, const char*, const void* image, uint32_t bytes, int32_t) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  if (image == nullptr || bytes == 0) return 0;
  return state_->mixer.LoadFile(*v, static_cast<const uint8_t*>(image), bytes) ? 1 : 0;
}

// The index comes from the mixer; -1 here means that the handle has no voice.
int32_t AudioDriver::SampleBufferReady(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, -1);
  return state_->mixer.BufferReady(*v);
}

void AudioDriver::LoadSampleBuffer(AudioSample sample, int32_t index, const void* data, uint32_t bytes) {
  KVZ_VOICE_OR_RETURN(sample);
  state_->mixer.LoadBuffer(*v, index, static_cast<const uint8_t*>(data), bytes);
}

int32_t AudioDriver::SampleVolume(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->volume;
}
int32_t AudioDriver::SamplePan(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->pan;
}
int32_t AudioDriver::SamplePlaybackRate(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->rate;
}
int32_t AudioDriver::SampleLoopCount(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->loopCount;
}
int32_t AudioDriver::SampleType(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->type;
}
uint32_t AudioDriver::SampleAdpcmBlockSize(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->adpcmBlockSize;
}
const void* AudioDriver::SampleAddress(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, nullptr);
  return v->address;
}
uint32_t AudioDriver::SampleBytes(AudioSample sample) {
  KVZ_VOICE_OR_RETURN(sample, 0);
  return v->bytes;
}

#undef KVZ_VOICE_OR_RETURN

// ---------------------------------------------------------------- streams

AudioStream AudioDriver::OpenStream(std::vector<uint8_t> fileImage) {
  // Opening probes and reads the file's headers: done outside the lock, the mixer goes on.
  auto decoder = std::make_unique<AudioFileDecoder>();
  // Asks for the output's own rate and two channels, so the decoder does the conversion and its
  // frames already match the mix.
  if (!decoder->Open(std::move(fileImage), static_cast<int32_t>(format_.samplesPerSec), 2)) {
    SetAudioLastErrorText("the stream does not open: " + decoder->Error());
    return 0;
  }
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The mixer takes over the decoder together with the stream; from now on it is used only under
  // the lock.
  return state_->mixer.OpenStream(std::move(decoder));
}

void AudioDriver::CloseStream(AudioStream stream) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->mixer.CloseStream(stream);
}

void AudioDriver::SetStreamLoopCount(AudioStream stream, int32_t count) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (MixStream* s = state_->mixer.Stream(stream)) s->loopCount = std::max(count, 0);
}

// Starting is the same as resuming, so a paused stream goes on from where it was, and one already
// done stays done.
void AudioDriver::StartStream(AudioStream stream) { PauseStream(stream, false); }

void AudioDriver::PauseStream(AudioStream stream, bool paused) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  // A finished stream keeps its status; otherwise a late pause or resume would make it look alive
  // again.
  if (s == nullptr || s->status == kSampleDone) return;
  s->status = paused ? kSampleStopped : kSamplePlaying;
}

void AudioDriver::SetStreamVolume(AudioStream stream, int32_t volume) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (MixStream* s = state_->mixer.Stream(stream)) s->volume = std::clamp(volume, 0, 127);
}

int32_t AudioDriver::StreamVolume(AudioStream stream) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  return s ? s->volume : 0;
}

int32_t AudioDriver::StreamStatus(AudioStream stream) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  return s ? s->status : kSampleFree;
}

// Either pointer may be null when that value is not wanted. An unknown stream gives 0 for both.
void AudioDriver::StreamMsPosition(AudioStream stream, int32_t* total, int32_t* current) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  // PCM streams are counted at the rate they were opened with, file streams at the output rate
  // they are decoded to. So 66150 frames played at 44100 Hz come out as 1500 ms.
  const int64_t rate = s && s->pcm ? s->rate : static_cast<int64_t>(format_.samplesPerSec);
  // Lengths too large for 32 bits are held at INT32_MAX instead of wrapping to a negative number.
  if (total) *total = s ? static_cast<int32_t>(std::min<int64_t>(s->totalMs, INT32_MAX)) : 0;
  if (current) {
    *current = s ? static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s->framesPlayed) * 1000 / rate, INT32_MAX))
                 : 0;
  }
}

AudioStream AudioDriver::OpenPcmStream(int32_t rate, int32_t channels) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->mixer.OpenPcmStream(rate, channels);
}

void AudioDriver::QueuePcm(AudioStream stream, const int16_t* frames, uint32_t count) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  // Frames sent to an unknown stream or to one that plays a file are dropped without a report.
  if (s != nullptr && s->pcm) state_->mixer.QueuePcm(*s, frames, count);
}

// Counts in frames at the stream's own rate, not the output's; 0 for anything that is not a PCM
// stream.
uint64_t AudioDriver::PcmPlayedFrames(AudioStream stream) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  return s && s->pcm ? s->framesPlayed : 0;
}

uint64_t AudioDriver::PcmQueuedFrames(AudioStream stream) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  MixStream* s = state_->mixer.Stream(stream);
  return s && s->pcm ? state_->mixer.PcmQueued(*s) : 0;
}

// ---------------------------------------------------------------- mixing

void AudioDriver::Render(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->mixer.Render(out, frames);
  state_->rendered += frames;
  // Two samples per frame: rendering 1024 frames appends 2048 values.
  if (state_->keepMix) state_->kept.insert(state_->kept.end(), out, out + static_cast<size_t>(frames) * 2);
}

uint64_t AudioDriver::RenderedFrames() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->rendered;
}

// Turning it off only stops the recording; what was kept so far stays for TakeMix or WriteMixWav.
void AudioDriver::KeepMix(bool on) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->keepMix = on;
}

std::vector<int16_t> AudioDriver::TakeMix() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<int16_t> out;
  // The swap empties kept without copying, so the lock is held only for a moment and recording
  // goes on from nothing.
  out.swap(state_->kept);
  return out;
}

// Writes what was kept so far as a stereo WAV file and leaves it in place, so a later call writes
// it again with whatever was added.
bool AudioDriver::WriteMixWav(const std::string& hostPath) {
  std::string image;
  {
    // The lock covers only the building of the image. The disk write comes after it, so a slow
    // disk does not hold up the device thread in Render.
    std::lock_guard<std::mutex> lock(state_->mutex);
    image = BuildWavImage(state_->kept.data(), state_->kept.size(), 2, format_.samplesPerSec);
  }
  return WriteFileAtomic(hostPath, image);
}

}  // namespace kvz::platform
