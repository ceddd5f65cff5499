// The back ends behind the graphics device layer and the choice between them: the OpenGL 3.3
// back end for the game, the recording back end for tests, the call log both can keep and the
// failures tests can inject into any call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace kvz::platform::gfx {

namespace detail {
struct Core;
}

// ---------------------------------------------------------------- what the devices answer

struct DisplayModeSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> bitDepths;     // each reported as its own mode
  std::vector<uint32_t> refreshRates;  // 0 = the driver's default
};

struct DeviceSpec {
  std::string name;
  std::string description;
  DeviceDesc desc;
  std::vector<PixelFormat> zBufferFormats;  // in the order they are reported
  std::vector<PixelFormat> textureFormats;
};

struct DriverSpec {
  bool hasGuid = false;  // false for the primary display driver
  Guid guid;
  std::string name;
  std::string description;
  DriverCaps caps;
  DeviceIdentifier identifier;
  std::vector<DisplayModeSpec> modes;
  std::vector<DeviceSpec> devices;
  // The desktop: the primary surface of a windowed program covers it.
  uint32_t desktopWidth = 1920;
  uint32_t desktopHeight = 1080;
};

struct DeviceDescription {
  std::vector<DriverSpec> drivers;
};

// The names this layer gives its one display driver and its one 3D device, as the setup sheet
// lists them and the Settings key stores them: the display (the OpenGL back end names it by the
// name the display system gives the first display, when it gives one) on the primary display,
// and the renderer this engine asks the driver for. The OpenGL back end describes the device by
// the renderer and version the driver reports.
inline constexpr const char* kDefaultDisplayName = "Display 1";
inline constexpr const char* kPrimaryDisplayDescription = "primary display";
inline constexpr const char* kHardwareDeviceName = "OpenGL 3.3 core";

// The answers of the OpenGL back end: one primary display driver with one hardware device
// kHardwareDeviceName, the standard mode list, the z-buffer formats (16,0), (24,0), (24,8) and the
// texture formats R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, R8G8B8, X8R8G8B8, A8R8G8B8, V8U8,
// X8L8V8U8 (in that order); the identifier names no particular hardware.
DeviceDescription DefaultDeviceDescription();
// The GUID of the hardware device of DefaultDeviceDescription.
Guid HardwareDeviceGuid();

// ---------------------------------------------------------------- call log

// One call into the layer: the method ("SetRenderState"), the object it was made on, its
// integer arguments in order (pointers to objects as their ids, absent ones as 0), its float
// arguments, the bytes it handed over (vertices of draws) and the result.
struct Call {
  std::string method;
  uint32_t object = 0;
  std::vector<uint64_t> args;
  std::vector<float> floats;
  std::vector<uint8_t> data;
  std::vector<uint16_t> indices;
  HResult result = kOk;
  // "SetRenderState#5(7, 1) = kOk".
  std::string ToString() const;
};

class CallLog {
 public:
  const std::vector<Call>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  size_t Count(const std::string& method) const;
  std::vector<const Call*> Find(const std::string& method) const;
  const Call* Last(const std::string& method) const;
  // The methods in order, for comparing call sequences.
  std::vector<std::string> Methods() const;

  // Used by the back ends.
  void Append(Call call) { calls_.push_back(std::move(call)); }

 private:
  std::vector<Call> calls_;
};

// Makes matching calls fail: after `skip` matching calls succeed, the next `count` ones
// (-1: all further ones) answer `result` without doing anything. `match`, when set, narrows the
// rule to calls it accepts (it sees the method, object and arguments).
struct FailureRule {
  std::string method;
  HResult result = kErrGeneric;
  uint32_t skip = 0;
  int32_t count = 1;
  std::function<bool(const Call&)> match;
};

// ---------------------------------------------------------------- back ends

// The clock the wait for the next retrace reads and sleeps on where nothing else waits: seconds
// on a steady clock, and a sleep that returns at or after the time it is given.
struct RetraceClock {
  std::function<double()> now;
  std::function<void(double)> sleepUntil;
};

class Backend {
 public:
  virtual ~Backend();

  // Which back end this is and, for OpenGL, how its context was made.
  virtual std::string Name() const = 0;
  bool HasGraphicsContext() const;
  const DeviceDescription& Description() const;

  // The call log. The recording back end records from the start; the OpenGL one on request.
  CallLog& Calls();
  void SetRecording(bool on);

  void InjectFailure(FailureRule rule);
  void ClearFailures();

  // Simulates losing the display to another program (true) and getting it back (false):
  // while lost, TestCooperativeLevel answers kErrNoExclusiveMode in full screen and
  // kErrWrongMode in a window, RestoreAllSurfaces and Restore answer kErrWrongMode, and every
  // video-memory surface is lost (clearing, the scene bracket, drawing, flipping, blits and
  // locks answer kErrSurfaceLost) until restored after the display came back. Managed
  // textures and system-memory surfaces stay.
  void SetDeviceLost(bool lost);

  // Presenting (a flip, or a blit of a render target to the primary surface) waits for the next
  // vertical retrace as a full-screen flip does, so that a program that draws frame after frame
  // runs at the display's rate instead of keeping processors busy: on a desktop the buffer swap
  // of the program's window waits for it (swap interval 1); where nothing waits (no desktop, a
  // window of the layer's own, a context without a window) the present sleeps until its
  // deadline, 1/60 s after the one before (a late present does not sleep, and the next deadline
  // counts from it). The OpenGL back end starts with the wait on, the recording one with it
  // off. Tests and benchmarks turn it off, and loading screens present without it.
  void SetRetraceWait(bool on);
  bool RetraceWait() const;
  // The clock of the sleeping wait (tests); the steady clock until set.
  void SetRetraceClock(RetraceClock clock);

  detail::Core& core() { return *core_; }
  const std::shared_ptr<detail::Core>& SharedCore() const { return core_; }

 protected:
  explicit Backend(std::shared_ptr<detail::Core> core);
  std::shared_ptr<detail::Core> core_;
};

// A back end that draws nothing: it answers from the description, keeps CPU memory for every
// surface (clears and fills reach the back buffer's memory) and records every call.
std::shared_ptr<Backend> CreateRecordingBackend(
    DeviceDescription description = DefaultDeviceDescription());

struct OpenGLOptions {
  // The program's window, created with SDL_WINDOW_OPENGL. Null: the back end makes its own
  // hidden window, or, where SDL can make none, an offscreen context without a window.
  SDL_Window* window = nullptr;
  // Skips SDL and makes a context without any window (EGL on Mesa): nothing is shown, every
  // surface still works. For tests and benchmarks.
  bool windowless = false;
};
// Null when no OpenGL 3.3 core context can be made; *error then says why.
std::shared_ptr<Backend> CreateOpenGLBackend(const OpenGLOptions& options, std::string* error);

// The back end the free functions and new objects use. Objects made earlier keep theirs.
void SetCurrentBackend(std::shared_ptr<Backend> backend);
Backend* CurrentBackend();
void ResetCurrentBackend();

// Makes a back end the current one for the object's lifetime, then puts back the one that was
// current before.
class ScopedBackend {
 public:
  explicit ScopedBackend(std::shared_ptr<Backend> backend);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  std::shared_ptr<Backend> previous_;
};

// Installs the OpenGL back end for the program's window unless a back end is installed
// already (as tests do). kErrNoDevice when no context can be made; *error then says why.
HResult UseWindow(SDL_Window* window, std::string* error = nullptr);

// Starts loading, on a thread of its own, the OpenGL libraries that the first context on the
// display the window layer will choose loads: the vendor library of EGL or GLX and, where only
// the software driver can serve (no render node, or software asked for), Mesa's driver with its
// compiler. Their mapping, relocation and constructors then run beside the program's own start
// work instead of inside the window's context creation, which finds them loaded. Does nothing
// after its first call; a library it cannot find or open is left to its usual loader.
void StartLoadingGlDriver();
// StartLoadingGlDriver, then waits until what it opens is open. Those libraries stay loaded until
// the process ends, whatever SDL opens and closes: a program that opens and closes windows (a
// test program does, many times) then loads Mesa's driver once, as the game does, instead of
// once per window, and the memory the driver keeps from its start stays reachable instead of
// lost at each unload.
void WaitForGlDriver();

}  // namespace kvz::platform::gfx
