// The sound device layer: see sound_device.h.
#include "sound/sound_device.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "platform/audio/wave.h"

namespace kvz {

// Wraps the platform audio layer behind numeric handles. Open creates the output driver and then
// the voice input, and sample and stream calls are forwarded to that driver; with handle 0 or no
// open output they do nothing or return a neutral value. A sample is allocated, loaded, started,
// stopped and released in that order, while the pool adds a busy flag for handles that are reused
// by looping sounds. Captured voice blocks take a separate path through Capture to a callback
// guarded by a mutex.
SoundDevice::SoundDevice() = default;

SoundDevice::~SoundDevice() { Close(); }

// The pool goes first because its handles are given back through driver_; after driver_.reset()
// ReleaseSample would skip them. A second call finds an empty pool, a zero input_ and a null
// driver_, so it changes nothing.
void SoundDevice::Close() {
  ReleasePool();
  if (input_ != 0) platform::AudioCloseInput(input_);
  input_ = 0;
  driver_.reset();
}

// Reopening closes the old output first, so earlier sample handles and the pool are gone and must
// be allocated again. deviceId_ changes only once the new output is open.
int SoundDevice::Open(platform::Window*, uint32_t deviceId, const SoundDeviceParams& params) {
  Close();
  platform::AudioStartup();
  platform::AudioSetPreference(platform::kAudioPrefMixerBuffer, 0x40000);
  // The stored channel count is taken as it is; only its two extra voices must not overflow.
  const int32_t channels = params.channelCount < 0 ? 8 : params.channelCount;
  // A stored count of 16 requests 18 channels; a negative one becomes 8 and requests 10.
  platform::AudioSetPreference(platform::kAudioPrefMixerChannels,
                               channels > INT32_MAX - 2 ? INT32_MAX : channels + 2);
  if (params.format == nullptr) return 0;
  driver_ = platform::AudioOpenOutput(*params.format, deviceId);
  if (!driver_) return 0;

  deviceId_ = deviceId;
  platform::AudioInputSettings input;
  input.device = -1;
  input.format = platform::kSampleMono16;
  input.rate = 8000;
  input.bufferSize = 1024;
  // The callback holds a bare this pointer, so the input has to be closed before the object dies;
  // the destructor does that through Close.
  input.callback = [this](const void* data, int32_t bytes) { Capture(data, bytes); };
  VoiceInputAvailable() = true;
  input_ = platform::AudioOpenInput(input);
  if (input_ == 0) {
    LogNet("\nVC - Init Error: AIL_open_input failed !");
    LogNet("\nVC - Error number: %s", platform::AudioLastError().c_str());
    VoiceInputAvailable() = false;
  }
  // The layer offers no filters: the reverb slot stays empty and filter requests are ignored.
  filterProviders_[0] = 0;
  return 1;
}

AudioSample SoundDevice::AllocateSample() { return driver_ ? driver_->AllocateSampleHandle() : 0; }

void SoundDevice::ReleaseSample(AudioSample sample) {
  if (sample != 0 && driver_) driver_->ReleaseSampleHandle(sample);
}

void SoundDevice::ReleasePool() {
  for (const PoolEntry& entry : pool_) ReleaseSample(entry.sample);
  pool_.clear();
}

// Handles from the previous pool are released here, so callers must drop their copies. A negative
// count leaves an empty pool and returns 0.
int SoundDevice::AllocateSamplePool(int count) {
  ReleasePool();
  count = std::max(count, 0);
  pool_.resize(static_cast<size_t>(count));
  for (PoolEntry& entry : pool_) entry.sample = AllocateSample();
  return count;
}

// Takes the lowest free entry. The busy bit stays set even if the sample plays to its end, until
// StopPoolSample clears it or the pool is rebuilt.
AudioSample SoundDevice::AcquirePoolSample() {
  for (PoolEntry& entry : pool_) {
    if (entry.flags & 1) continue;
    entry.flags |= 1;
    return entry.sample;
  }
  return 0;
}

void SoundDevice::StopPoolSample(AudioSample sample) {
  if (sample == 0) return;
  for (PoolEntry& entry : pool_) {
    if (entry.sample != sample) continue;
    StopSample(sample);
    entry.flags &= static_cast<uint16_t>(~1u);
    return;
  }
}

bool SoundDevice::PoolSampleBusy(int index) const {
  // The range test comes before the cast, which would turn a negative index into a huge one.
  return index >= 0 && index < PoolCount() && (pool_[static_cast<size_t>(index)].flags & 1) != 0;
}

int SoundDevice::LoadSampleFile(AudioSample sample, const char* name, const void* image, uint32_t size, int32_t flags) {
  if (sample == 0 || !driver_) return 0;
  driver_->InitSample(sample);
  driver_->SetSampleProcessor(sample, 1, 0);
  return driver_->SetNamedSampleFile(sample, name, image, size, flags);
}

void SoundDevice::LoadSampleMemory(AudioSample sample, const void* data, uint32_t length, const WaveFormat& format) {
  if (sample == 0 || !driver_) return;
  driver_->InitSample(sample);
  const int32_t type = platform::SampleTypeOf(format);
  // ADPCM is decoded block by block, so the driver needs the block size from the format record;
  // other types go without it.
  if (type == platform::kSampleMonoAdpcm || type == platform::kSampleStereoAdpcm) {
    driver_->SetSampleAdpcmBlockSize(sample, format.blockAlign);
  }
  driver_->SetSampleAddress(sample, data, length);
  driver_->SetSampleType(sample, type, 0);
  driver_->SetSamplePlaybackRate(sample, static_cast<int32_t>(format.samplesPerSec));
  driver_->SetSampleProcessor(sample, 1, 0);
}

// The flags choose which fields are sent. A field whose bit is clear is not passed on, so callers
// can change volume and pan without touching the rate.
void SoundDevice::ApplySampleParams(AudioSample sample, const SampleParams* params) {
  if (sample == 0 || params == nullptr || !driver_) return;
  if (params->flags & kParamVolume) driver_->SetSampleVolume(sample, params->volume);
  if (params->flags & kParamPan) driver_->SetSamplePan(sample, params->pan);
  if (params->flags & kParamRate) driver_->SetSamplePlaybackRate(sample, params->rate);
  if (params->flags & kParamFilter) {
    // Row 0 is the only filter row; its slot is empty, so the request changes nothing.
    if (params->filter == 0 && filterProviders_[0] != 0) driver_->SetSampleProcessor(sample, 1, filterProviders_[0]);
  }
}

void SoundDevice::StartSample(AudioSample sample, const SampleParams* params, int32_t loopCount) {
  if (sample == 0 || !driver_) return;
  // Parameters go in before the start, so the first audible moment already has the right volume
  // and pan. Null parameters start the sample with the settings it has.
  ApplySampleParams(sample, params);
  driver_->SetSampleLoopCount(sample, loopCount);
  driver_->StartSample(sample);
}

void SoundDevice::StopSample(AudioSample sample) {
  if (sample != 0 && driver_) driver_->StopSample(sample);
}

// Handle 0 counts as not playing, so the manager's channel search sees a channel without a sample
// as free.
bool SoundDevice::IsSamplePlaying(AudioSample sample) {
  return sample != 0 && driver_ && driver_->SampleStatus(sample) == platform::kSamplePlaying;
}

int32_t SoundDevice::SampleBufferReady(AudioSample sample) {
  return sample != 0 && driver_ ? driver_->SampleBufferReady(sample) : -1;
}

void SoundDevice::LoadSampleBuffer(AudioSample sample, int32_t index, const void* data, uint32_t bytes) {
  if (sample != 0 && driver_) driver_->LoadSampleBuffer(sample, index, data, bytes);
}

AudioStream SoundDevice::OpenStream(const char* path) {
  if (!driver_ || path == nullptr) return 0;
  std::string bytes;
  if (FileSystem().ReadWholeFile(path, bytes) != PackedFileSystem::WholeRead::kRead || bytes.empty()) return 0;
  return OpenStreamImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The image is moved into the driver call, so the caller gives up its buffer.
AudioStream SoundDevice::OpenStreamImage(std::vector<uint8_t> image) {
  if (!driver_ || image.empty()) return 0;
  return driver_->OpenStream(std::move(image));
}

void SoundDevice::CloseStream(AudioStream stream) {
  if (stream != 0 && driver_) driver_->CloseStream(stream);
}

void SoundDevice::StartStream(AudioStream stream, int32_t loopCount) {
  if (stream == 0 || !driver_) return;
  driver_->SetStreamLoopCount(stream, loopCount);
  driver_->StartStream(stream);
}

void SoundDevice::SetStreamVolume(AudioStream stream, int32_t percent) {
  // Integer division drops the fraction: 50 gives 6350 / 100 = 63. Nothing is clamped here, so the
  // caller must keep the percentage in range.
  if (stream != 0 && driver_) driver_->SetStreamVolume(stream, percent * 127 / 100);
}

float SoundDevice::GetStreamLength(AudioStream stream) {
  if (stream == 0 || !driver_) return 0.0f;
  int32_t total = 0;
  driver_->StreamMsPosition(stream, &total, nullptr);
  // The driver reports milliseconds: 2500 becomes 2.5 seconds.
  return static_cast<float>(total) / 1000.0f;
}

uint32_t SoundDevice::GetMinimumBufferSize(int32_t rate, int32_t sampleType) {
  return platform::AudioMinimumSampleBufferSize(rate, sampleType);
}

bool SoundDevice::StartCapture() {
  if (input_ == 0) return false;
  platform::AudioSetInputState(input_, true);
  return true;
}

void SoundDevice::StopCapture() {
  if (input_ != 0) platform::AudioSetInputState(input_, false);
}

void SoundDevice::SetCaptureCallback(std::function<void(const void*, int32_t)> callback) {
  // Capture holds the same mutex while it runs the callback, so once this returns the old callback
  // is no longer running and will not be called again.
  std::lock_guard<std::mutex> lock(captureMutex_);
  captureCallback_ = std::move(callback);
}

void SoundDevice::Capture(const void* data, int32_t bytes) {
  // The lock is held during the call and is not recursive, so a callback must not call
  // SetCaptureCallback itself.
  std::lock_guard<std::mutex> lock(captureMutex_);
  if (captureCallback_) captureCallback_(data, bytes);
}

SoundDevice& GetSoundDevice() {
  static SoundDevice device;
  return device;
}

// Returned by reference so that Open can write it and others can read it; it is false until Open
// first sets it.
bool& VoiceInputAvailable() {
  static bool available = false;
  return available;
}

}  // namespace kvz
