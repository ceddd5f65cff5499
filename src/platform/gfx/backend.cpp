// The choice of back end, the recording back end, the device description both answer from,
// the call log and the free functions of the graphics device layer.
#include "platform/gfx/backend.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/gfx/core.h"

namespace kvz::platform::gfx {

namespace {

// The recording back end draws nothing; every pixel it keeps is in CPU memory.
class NullRenderer final : public detail::Renderer {
 public:
  // Holds the current back end and serves the free functions from it, describes one default
  // display driver with its device, and builds the back end that only records. Each Backend is a
  // thin handle on a shared core, which carries the description, renderer, call log, failure rules
  // and pacing clock. The enumeration and creation functions fetch the current back end first,
  // open a trace on its core, give injected failures the first say and only then check their
  // parameters. New display objects share the core, so they outlive a change of the current back
  // end.
  std::string Name() const override { return "recording"; }
};

class BackendImpl final : public Backend {
 public:
  explicit BackendImpl(std::shared_ptr<detail::Core> core) : Backend(std::move(core)) {}
  std::string Name() const override { return core_->name; }
};

// The static is built on first use, so the slot is ready however early it is asked for. It is
// handed out by reference because callers assign to it and move from it.
std::shared_ptr<Backend>& CurrentSlot() {
  static std::shared_ptr<Backend> current;
  return current;
}

// Text that does not fit is cut at size - 1 characters, and the result is still terminated.
void CopyText(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

PrimCaps StandardPrimCaps() {
  PrimCaps c;
  c.miscCaps = 0x02 | 0x10 | 0x20 | 0x40;            // z mask, cull none / cw / ccw
  c.rasterCaps = 0x01 | 0x10 | 0x80 | 0x100 | 0x2000 | 0x10000 | 0x100000 | 0x200000;
  c.zCmpCaps = 0xFF;
  c.srcBlendCaps = 0x1FFF;
  c.destBlendCaps = 0x1FFF;
  c.alphaCmpCaps = 0xFF;
  c.shadeCaps = 0x00000008 | 0x00000200 | 0x00004000 | 0x00080000;  // gouraud colour, specular,
                                                                     // alpha, fog
  c.textureCaps = kTexCapsPerspective | kTexCapsAlpha | kTexCapsProjected | kTexCapsCubeMap;
  c.textureFilterCaps = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x100 | 0x200 | 0x10000 |
                        0x20000 | 0x1000000 | 0x2000000;
  c.textureBlendCaps = 0x000000FF;
  c.textureAddressCaps = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;  // wrap, mirror, clamp, border,
                                                             // independent u and v
  return c;
}

}  // namespace

// ---------------------------------------------------------------- description

Guid HardwareDeviceGuid() {
  Guid g;
  g.data1 = 0x6B767A47;
  g.data2 = 0x4C33;
  g.data3 = 0x0007;
  const uint8_t tail[8] = {'H', 'A', 'L', '-', 'G', 'L', '3', '3'};
  std::memcpy(g.data4, tail, 8);
  return g;
}

DeviceDescription DefaultDeviceDescription() {
  DriverSpec driver;
  // Having no GUID makes this the driver that DirectDrawCreateEx picks for a null GUID.
  driver.hasGuid = false;
  driver.name = kDefaultDisplayName;
  driver.description = kPrimaryDisplayDescription;
  driver.caps.caps = 0x00000001 | 0x00000040 | 0x00000200;  // 3D, blt, stretching blt
  driver.caps.caps2 = 0;
  // 256u << 20 is 268435456 bytes, that is 256 MiB, which still fits in 32 bits.
  driver.caps.videoMemoryTotal = 256u << 20;
  driver.caps.videoMemoryFree = 256u << 20;
  driver.caps.surfaceCaps = kCapsBackBuffer | kCapsComplex | kCapsFlip | kCapsFrontBuffer |
                            kCapsOffscreenPlain | kCapsPrimarySurface | kCapsTexture |
                            kCaps3DDevice | kCapsVideoMemory | kCapsZBuffer | kCapsMipMap;
  CopyText(driver.identifier.driver, sizeof driver.identifier.driver, "opengl");
  CopyText(driver.identifier.description, sizeof driver.identifier.description,
           "OpenGL 3.3 core");
  driver.identifier.deviceIdentifier = HardwareDeviceGuid();

  static constexpr uint32_t kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},
                                           {1152, 864},  {1280, 720},  {1280, 960},
                                           {1280, 1024}, {1366, 768},  {1600, 900},
                                           {1600, 1200}, {1920, 1080}};
  for (const auto& size : kSizes) {
    // Each size carries two bit depths and one refresh rate, so the 11 sizes come out of an
    // unfiltered EnumDisplayModes as 22 modes.
    driver.modes.push_back(DisplayModeSpec{size[0], size[1], {16, 32}, {60}});
  }

  DeviceSpec device;
  device.name = kHardwareDeviceName;
  device.description = "OpenGL 3.3 hardware rasterisation";
  DeviceDesc& d = device.desc;
  d.devCaps = kDevCapsFloatTLVertex | kDevCapsTLVertexSystemMemory | kDevCapsTextureVideoMemory |
              kDevCapsDrawPrimTLVertex | kDevCapsCanRenderAfterFlip | kDevCapsDrawPrimitives2 |
              kDevCapsDrawPrimitives2Ex | kDevCapsHwTransformAndLight | kDevCapsHwRasterization;
  d.triCaps = StandardPrimCaps();
  d.lineCaps = StandardPrimCaps();
  d.deviceRenderBitDepth = 0x400 | 0x100;          // 16 and 32 bits
  d.deviceZBufferBitDepth = 0x400 | 0x200 | 0x100;  // 16, 24 and 32 bits
  d.minTextureWidth = 1;
  d.minTextureHeight = 1;
  // Rows of 2048 texels of 4 bytes are the most the renderer's upload row buffer holds.
  d.maxTextureWidth = 2048;
  d.maxTextureHeight = 2048;
  d.maxTextureRepeat = 8192;
  d.maxTextureAspectRatio = 2048;
  d.maxAnisotropy = 1;
  d.stencilCaps = 0xFF;
  d.fvfCaps = 8 | 0x80000;
  // Operation n sits at bit n - 1, so (1 << 24) - 1 = 0xFFFFFF sets bits 0 to 23.
  d.textureOpCaps = (1u << 24) - 1;  // every operation 1..24, both bump operations among them
  d.maxTextureBlendStages = 8;
  d.maxSimultaneousTextures = 8;
  d.maxActiveLights = 0;
  d.maxVertexW = 1.0e10f;
  // FindDevice compares against this value, so a caller has to pass the same GUID to create a
  // device or list its depth formats.
  d.deviceGuid = HardwareDeviceGuid();
  d.maxUserClipPlanes = 6;
  device.zBufferFormats = {FormatZ(16, 0), FormatZ(24, 0), FormatZ(24, 8)};
  device.textureFormats = {FormatR5G6B5(),   FormatX1R5G5B5(), FormatA1R5G5B5(),
                           FormatA4R4G4B4(), FormatR8G8B8(),   FormatX8R8G8B8(),
                           FormatA8R8G8B8(), FormatV8U8(),     FormatX8L8V8U8()};
  driver.devices.push_back(device);

  DeviceDescription description;
  description.drivers.push_back(driver);
  return description;
}

// ---------------------------------------------------------------- call log

std::string Call::ToString() const {
  std::string s = method;
  if (object) s += "#" + std::to_string(object);
  s += "(";
  bool first = true;
  char buffer[32];
  for (uint64_t a : args) {
    if (!first) s += ", ";
    first = false;
    // Arguments are stored unsigned but printed signed, so a rectangle edge of -1, kept
    // sign-extended by RectArg, reads as -1 and not as 18446744073709551615.
    std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(a));
    s += buffer;
  }
  // Floats follow all the integers, whatever their order in the call itself was.
  for (float f : floats) {
    if (!first) s += ", ";
    first = false;
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f));
    s += buffer;
  }
  s += ") = " + ResultName(result);
  return s;
}

size_t CallLog::Count(const std::string& method) const {
  size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const Call& c : calls_) n += c.method == method;
  return n;
}

// The pointers lead into the log's own vector, so a later Append may invalidate them and Clear
// does. Use them before making further recorded calls.
std::vector<const Call*> CallLog::Find(const std::string& method) const {
  std::vector<const Call*> out;
  for (const Call& c : calls_) {
    if (c.method == method) out.push_back(&c);
  }
  return out;
}

// Searches from the newest call backwards and answers null when there is no match. The pointer has
// the same short life as those from Find.
const Call* CallLog::Last(const std::string& method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->method == method) return &*it;
  }
  return nullptr;
}

std::vector<std::string> CallLog::Methods() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const Call& c : calls_) out.push_back(c.method);
  return out;
}

// ---------------------------------------------------------------- back ends

Backend::Backend(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
Backend::~Backend() = default;

bool Backend::HasGraphicsContext() const { return core_->renderer->HasContext(); }
const DeviceDescription& Backend::Description() const { return core_->description; }
CallLog& Backend::Calls() { return core_->log; }
void Backend::SetRecording(bool on) { core_->recording = on; }

void Backend::InjectFailure(FailureRule rule) {
  // Both counters of the rule start at zero, so calls made before the injection do not use up its
  // skip. Rules are appended, and MatchRules tries them in that order.
  core_->rules.push_back(detail::ActiveRule{std::move(rule), 0, 0});
}

void Backend::ClearFailures() { core_->rules.clear(); }

void Backend::SetDeviceLost(bool lost) {
  detail::Core& c = *core_;
  c.displayLost = lost;
  // Getting the display back clears only the flag. Surfaces marked lost stay so until they are
  // restored, as a program has to do after a real loss.
  if (!lost) return;
  for (detail::SurfaceImpl* s : c.surfaces) {
    const bool systemMemory = (s->desc().caps.caps & kCapsSystemMemory) != 0;
    if (!s->IsManaged() && !systemMemory) s->SetLost(true);
  }
}

void Backend::SetRetraceWait(bool on) {
  // The flag is stored before the renderer is told, so the new value is already in place when it
  // reacts.
  core_->retraceWait = on;
  core_->renderer->RetraceWaitChanged();
}
bool Backend::RetraceWait() const { return core_->retraceWait; }
void Backend::SetRetraceClock(RetraceClock clock) { core_->pacer.SetClock(std::move(clock)); }

detail::FramePacer::FramePacer() {
  using Steady = std::chrono::steady_clock;
  clock_.now = [] { return std::chrono::duration<double>(Steady::now().time_since_epoch()).count(); };
  clock_.sleepUntil = [](double t) {
    const auto since = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(t));
    std::this_thread::sleep_until(Steady::time_point(since));
  };
}

void detail::FramePacer::Wait() {
  const double now = clock_.now();
  // With a deadline of 10.000 s and a call at 9.990 s, this sleeps until 10.000 and sets the next
  // deadline to about 10.017. Stepping from the old deadline and not from the wake-up time keeps
  // small oversleeps from adding up. A call at 10.020 does not sleep and sets about 10.037.
  if (deadline_ && now < *deadline_) {
    clock_.sleepUntil(*deadline_);
    *deadline_ += 1.0 / kRate;
  } else {
    // The first present, or one that came late: no sleep, and the next frame gets its whole
    // 1/60 s from here.
    deadline_ = now + 1.0 / kRate;
  }
}

std::shared_ptr<Backend> detail::MakeBackend(std::shared_ptr<Core> core) {
  return std::make_shared<BackendImpl>(std::move(core));
}

std::shared_ptr<Backend> CreateRecordingBackend(DeviceDescription description) {
  auto core = std::make_shared<detail::Core>();
  core->name = "recording";
  core->description = std::move(description);
  core->renderer = std::make_unique<NullRenderer>();
  // Recording is on before the back end is handed out, so the log includes the very first call.
  core->recording = true;
  return detail::MakeBackend(std::move(core));
}

// Drops the slot's hold on the previous back end. Objects made from that one keep working, since
// they share its core.
void SetCurrentBackend(std::shared_ptr<Backend> backend) { CurrentSlot() = std::move(backend); }
Backend* CurrentBackend() { return CurrentSlot().get(); }
void ResetCurrentBackend() { CurrentSlot().reset(); }

// Moving from the slot empties it before the new back end goes in. Nested scopes must end in
// reverse order, or the wrong back end is put back; a back end installed by hand inside the scope
// is replaced when it ends.
ScopedBackend::ScopedBackend(std::shared_ptr<Backend> backend) : previous_(std::move(CurrentSlot())) {
  CurrentSlot() = std::move(backend);
}
ScopedBackend::~ScopedBackend() { CurrentSlot() = std::move(previous_); }

HResult UseWindow(SDL_Window* window, std::string* error) {
  // An installed back end wins, and the window passed in is then ignored.
  if (CurrentBackend()) return kOk;
  std::shared_ptr<Backend> backend = CreateOpenGLBackend(OpenGLOptions{window}, error);
  // The slot stays empty on failure, so a later call can try again.
  if (!backend) return kErrNoDevice;
  SetCurrentBackend(std::move(backend));
  return kOk;
}

// ---------------------------------------------------------------- free functions

HResult DirectDrawEnumerateEx(DriverCallback callback, void* context, uint32_t flags) {
  Backend* backend = CurrentBackend();
  // Without a back end there is no core to log to, so this failure leaves no trace.
  if (!backend) return kErrNoDevice;
  detail::Core& c = backend->core();
  detail::Trace t(c, "DirectDrawEnumerateEx", 0);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!callback) return t.Done(kErrInvalidParams);
  for (const DriverSpec& d : c.description.drivers) {
    // A callback that answers false ends the listing early, which still counts as success. The
    // primary driver is reported with a null GUID.
    if (!callback(d.hasGuid ? &d.guid : nullptr, d.description.c_str(), d.name.c_str(),
                  context)) {
      break;
    }
  }
  return t.Done(kOk);
}

HResult DirectDrawCreateEx(const Guid* guid, Ref<DirectDraw>* out) {
  Backend* backend = CurrentBackend();
  if (!backend) return kErrNoDevice;
  const std::shared_ptr<detail::Core>& core = backend->SharedCore();
  detail::Trace t(*core, "DirectDrawCreateEx", 0);
  // Only the first 32 bits of the GUID are logged, and 0 stands for a null pointer.
  t.Arg(guid ? guid->data1 : 0);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  const auto& drivers = core->description.drivers;
  for (size_t i = 0; i < drivers.size(); ++i) {
    // A null GUID takes the first driver without one; any other GUID has to equal that of a driver
    // that has one.
    const bool match = guid ? drivers[i].hasGuid && drivers[i].guid == *guid
                            : !drivers[i].hasGuid;
    if (match) {
      *out = Ref<DirectDraw>::Adopt(new detail::DirectDrawImpl(core, i));
      // The new object's id joins the arguments only on success. If the object got id 1, a call
      // with a null GUID is logged as DirectDrawCreateEx(0, 1) = kOk. Failure rules have been
      // matched by then and do not see the id.
      t.Arg((*out)->ObjectId());
      return t.Done(kOk);
    }
  }
  return t.Done(kErrInvalidParams);
}

void RepaintWindow() {
  // Does nothing while no back end is installed.
  if (Backend* backend = CurrentBackend()) backend->core().renderer->Repaint();
}

// The answer depends only on whether a back end is installed, not on what its driver can do.
uint32_t DetectGraphicsVersion() { return CurrentBackend() != nullptr ? 0x700u : 0u; }

}  // namespace kvz::platform::gfx
