// The audio layer's capture: mono 16-bit blocks from the sound card (an SDL capture device) or
// from a source a test installed, handed to the input's function on a capture thread.
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"

namespace kvz::platform {

namespace {

// Cuts samples into blocks of the input's size and hands each full block on.
class BlockCutter {
 public:
  // Two bytes per sample: 1024 bytes make a block of 512 samples. The minimum of 1 keeps a slot
  // for Add to write to.
  BlockCutter(uint32_t blockBytes, std::function<void(const void*, int32_t)> callback)
      : block_(std::max<uint32_t>(blockBytes / 2, 1)), callback_(std::move(callback)) {}
  // A partly filled block carries over to the next call: with 512-sample blocks, 700 samples hand
  // on one block and leave 188 waiting. The function runs on the caller's thread and gets a
  // pointer into block_, which later samples overwrite, so it must copy what it keeps.
  void Add(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      block_[fill_++] = samples[i];
      if (fill_ == block_.size()) {
        callback_(block_.data(), static_cast<int32_t>(block_.size() * 2));
        fill_ = 0;
      }
    }
  }
  size_t BlockSamples() const { return block_.size(); }

 private:
  std::vector<int16_t> block_;
  // Samples waiting in block_; between calls it is below the block's size.
  size_t fill_ = 0;
  std::function<void(const void*, int32_t)> callback_;
};

class Input {
 public:
  virtual ~Input() = default;
  virtual void SetState(bool on) = 0;
};

// Reads a test's source on a thread of its own while the input is on.
class SourceInput : public Input {
 public:
  SourceInput(CaptureSource* source, const AudioInputSettings& settings)
      : source_(source), cutter_(settings.bufferSize, settings.callback) {}
  // The flags change under the mutex so that Run cannot miss them between its test and its wait.
  // The join lets a running Read or callback finish before the members they use go; an input never
  // switched on has no thread to join.
  ~SourceInput() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      on_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void SetState(bool on) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      on_ = on;
      // The first switch-on starts the thread. It then stays through every off, asleep on
      // changed_, and a later on only wakes it.
      if (on && !thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    std::vector<int16_t> buffer(cutter_.BlockSamples());
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (!on_) {
        changed_.wait(lock);
        continue;
      }
      // Read and the callback run unlocked, so SetState need not wait for them and the callback
      // may call it. Both flags are tested again once the lock is back.
      lock.unlock();
      const int32_t got = source_->Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (got > 0) {
        // The clamp keeps Add inside the buffer should a source report more than it was asked for.
        cutter_.Add(buffer.data(), static_cast<size_t>(std::min<int32_t>(got, static_cast<int32_t>(buffer.size()))));
      }
      lock.lock();
      // An empty source is asked again after about 5 ms rather than in a busy loop; a state change
      // ends the wait early.
      if (got <= 0) changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  CaptureSource* source_;
  BlockCutter cutter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool on_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// The sound card's default capture device; SDL calls on its own capture thread.
class DeviceInput : public Input {
 public:
  explicit DeviceInput(const AudioInputSettings& settings) : cutter_(settings.bufferSize, settings.callback) {}
  // The device closes first, which ends SDL's callbacks into cutter_. SDL counts subsystem starts,
  // so only a successful one is undone.
  ~DeviceInput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool Open(int32_t rate, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    // SDL's own buffer length, independent of the input's block size because the cutter regroups
    // the samples.
    want.samples = 512;
    want.callback = [](void* user, Uint8* stream, int bytes) {
      static_cast<DeviceInput*>(user)->cutter_.Add(reinterpret_cast<const int16_t*>(stream), static_cast<size_t>(bytes) / 2);
    };
    want.userdata = this;
    SDL_AudioSpec have{};
    // With no changes allowed (the last 0), SDL converts to the wanted format, so `have` needs no
    // check. The device opens paused and delivers nothing until SetState(true).
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }
  void SetState(bool on) override { SDL_PauseAudioDevice(device_, on ? 0 : 1); }

 private:
  BlockCutter cutter_;
  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
};

// The mutex guards the other fields. Handles count from 1, as 0 means none.
struct CaptureGlobals {
  std::mutex mutex;
  CaptureSource* source = nullptr;
  std::map<AudioInput, std::shared_ptr<Input>> inputs;
  AudioInput nextId = 1;
};

CaptureGlobals& Captures() {
  static auto* globals = new CaptureGlobals;
  return *globals;
}

// The returned share keeps the input alive after the lock is dropped, even if another thread
// closes it meanwhile.
std::shared_ptr<Input> FindInput(AudioInput input) {
  std::lock_guard<std::mutex> lock(Captures().mutex);
  auto it = Captures().inputs.find(input);
  return it == Captures().inputs.end() ? nullptr : it->second;
}

}  // namespace

void SetAudioCaptureSource(CaptureSource* source) {
  std::lock_guard<std::mutex> lock(Captures().mutex);
  Captures().source = source;
}

// An installed source is taken before the output mode is looked at, so capture works in manual
// mode too. The new input starts switched off.
AudioInput AudioOpenInput(const AudioInputSettings& settings) {
  if (!settings.callback || settings.format != kSampleMono16 || settings.rate <= 0 || settings.bufferSize < 2) {
    SetAudioLastErrorText("capture offers mono 16-bit blocks only");
    return 0;
  }
  CaptureSource* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(Captures().mutex);
    source = Captures().source;
  }
  std::shared_ptr<Input> input;
  if (source != nullptr) {
    input = std::make_shared<SourceInput>(source, settings);
  } else if (GetAudioOutputMode() == AudioOutputMode::kManual) {
    // Without an output device there is no sound card to record from either.
    SetAudioLastErrorText("no capture device without a sound device");
    return 0;
  } else {
    auto device = std::make_shared<DeviceInput>(settings);
    std::string error;
    if (!device->Open(settings.rate, error)) {
      SetAudioLastErrorText("no capture device: " + error);
      return 0;
    }
    input = std::move(device);
  }
  // Only an input that opened gets a handle, and the slow device opening happens outside this
  // lock.
  std::lock_guard<std::mutex> lock(Captures().mutex);
  const AudioInput id = Captures().nextId++;
  Captures().inputs[id] = std::move(input);
  return id;
}

void AudioSetInputState(AudioInput input, bool on) {
  if (auto found = FindInput(input)) found->SetState(on);
}

void AudioCloseInput(AudioInput input) {
  std::shared_ptr<Input> closing;
  {
    std::lock_guard<std::mutex> lock(Captures().mutex);
    auto it = Captures().inputs.find(input);
    if (it == Captures().inputs.end()) return;
    // Moved out so that the erase destroys nothing under the lock: the destructor waits for a
    // running callback, which may itself need this lock in AudioSetInputState.
    closing = std::move(it->second);
    Captures().inputs.erase(it);
  }
  // Destroyed here, outside the lock: its thread ends before the call returns.
}

}  // namespace kvz::platform
