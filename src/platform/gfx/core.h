// The inside of the graphics device layer, shared by both back ends: the objects with their
// state and CPU memory, the call log and failure injection, and the interface through which a
// back end draws (the OpenGL renderer, or nothing for the recording back end).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"

namespace kvz::platform::gfx::detail {

class SurfaceImpl;
class DeviceImpl;
class VertexBufferImpl;
struct Core;

// A rectangle of pixels in CPU memory, rows top first.
struct Image {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format;
};

// Fills a rectangle (already inside the image) with a raw pixel value.
void FillImage(const Image& image, const Rect& rect, uint32_t raw);
// Copies a rectangle into another with nearest-pixel stretching, converting through 0xAARRGGBB
// when the formats differ. Both rectangles lie inside their images.
void StretchImage(const Image& dest, const Rect& destRect, const Image& source,
                  const Rect& sourceRect);

// One draw handed to the renderer; vertices start at the first vertex to draw. A draw from a
// vertex buffer names it and where in it the vertices start, so that a renderer may keep the
// buffer on the graphics card instead of sending its vertices with every draw.
struct DrawPacket {
  uint32_t primitiveType = 0;
  VertexLayout layout;
  const uint8_t* vertices = nullptr;
  uint32_t vertexCount = 0;
  const uint16_t* indices = nullptr;  // null: not indexed
  uint32_t indexCount = 0;
  VertexBufferImpl* buffer = nullptr;  // null: vertices from the caller's memory
  uint32_t firstVertex = 0;            // in the buffer
};

// Per-surface data a renderer keeps (textures and framebuffers on the graphics card).
class GpuResource {
 public:
  virtual ~GpuResource() = default;
};

// What a back end does beyond the bookkeeping of the core. The defaults draw nothing: the
// recording back end keeps everything in CPU memory.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::string Name() const = 0;
  virtual bool HasContext() const { return false; }
  // True when render targets and depth buffers live on the graphics card, so that the core
  // must ask for their pixels instead of keeping them.
  virtual bool OwnsTargets() const { return false; }
  virtual bool SupportsTextureFormat(const PixelFormat&) const { return true; }
  virtual bool SupportsTargetFormat(const PixelFormat&) const { return true; }

  virtual void SurfaceCreated(SurfaceImpl&) {}
  virtual void DepthAttached(SurfaceImpl& /*target*/) {}
  virtual void DisplayChanged() {}
  // Fills the CPU memory of a render target with its pixels, top row first.
  virtual void ReadTarget(SurfaceImpl&) {}
  virtual void Clear(DeviceImpl&, const std::vector<Rect>& /*rects*/, uint32_t /*flags*/,
                     uint32_t /*argb*/, float /*z*/, uint32_t /*stencil*/) {}
  virtual void FillTarget(SurfaceImpl&, const Rect&, uint32_t /*raw*/) {}
  virtual void FillDepth(SurfaceImpl&, const Rect&, float /*z*/) {}
  virtual void Draw(DeviceImpl&, const DrawPacket&) {}
  // Shows a render target's rectangle at a rectangle of the primary surface.
  virtual void ShowTarget(SurfaceImpl& /*target*/, const Rect& /*source*/,
                          const Rect& /*dest*/) {}
  // Shows the primary surface's CPU memory.
  virtual void ShowPrimaryImage(SurfaceImpl&) {}
  // Shows the primary surface once its whole CPU memory holds one colour (`argb`): the same
  // picture as ShowPrimaryImage, which the default shows.
  virtual void ShowPrimaryFill(SurfaceImpl& primary, uint32_t /*argb*/) { ShowPrimaryImage(primary); }
  virtual void DrawImageToTarget(SurfaceImpl& /*target*/, const Image&, const Rect& /*source*/,
                                 const Rect& /*dest*/) {}
  virtual void PreLoad(SurfaceImpl&) {}
  virtual void Repaint() {}
  // Core::retraceWait changed (and once when the back end is made).
  virtual void RetraceWaitChanged() {}
};

// Paces presents where the display itself does not wait: each present's deadline is the one
// before it plus 1/60 s, and a present sleeps only until its deadline. A present that comes
// after its deadline does not sleep, and the next deadline counts from it, so a frame that
// needs 20 ms shows at 50 frames a second (not at the 30 of a fixed 1/60 s grid) and one that
// needs 10 ms at 60.
class FramePacer {
 public:
  static constexpr double kRate = 60.0;
  FramePacer();
  void SetClock(RetraceClock clock) {
    clock_ = std::move(clock);
    deadline_.reset();
  }
  void Wait();

 private:
  RetraceClock clock_;
  std::optional<double> deadline_;  // none before the first present
};

struct ActiveRule {
  FailureRule rule;
  uint32_t seen = 0;
  int32_t failed = 0;
};

// The state one back end shares among its objects.
struct Core {
  std::string name;
  DeviceDescription description;
  std::unique_ptr<Renderer> renderer;
  CallLog log;
  bool recording = false;
  std::vector<ActiveRule> rules;
  uint32_t nextObjectId = 1;

  // The display.
  SDL_Window* window = nullptr;
  uint32_t cooperativeFlags = 0;
  bool modeSet = false;
  uint32_t modeWidth = 0;
  uint32_t modeHeight = 0;
  uint32_t modeBits = 0;
  uint32_t modeRefresh = 0;
  bool displayLost = false;
  SurfaceImpl* primary = nullptr;  // not owned
  std::vector<SurfaceImpl*> surfaces;  // every live root surface, not owned

  // Statistics of the frame (reset by EndScene).
  TexturingInfo texturing;
  // Hands out the frame stamps of the devices (DeviceImpl::frameStamp_).
  uint64_t nextFrameStamp = 1;
  // Hands out the devices' state and transform serials, unique among all devices of the back
  // end, so that a renderer remembering a serial never takes a new device's for an old one's.
  uint64_t nextSerial = 1;
  uint64_t NextSerial() { return ++nextSerial; }

  // Whether presenting waits for the next retrace (Backend::SetRetraceWait), and the sleeping
  // wait where the display does not wait.
  bool retraceWait = false;
  FramePacer pacer;

  bool Exclusive() const {
    return (cooperativeFlags & (kCoopFullscreen | kCoopExclusive)) ==
           (kCoopFullscreen | kCoopExclusive);
  }
  // The primary surface shows the whole display: the set mode in full screen, the desktop in
  // a window.
  uint32_t DisplayWidth() const;
  uint32_t DisplayHeight() const;
  PixelFormat DisplayFormat() const;
  const DriverSpec& Driver() const { return description.drivers.front(); }
};

// Records one call and applies the failure rules to it. With the call log off and no failure
// rule, a call is neither recorded nor matched: its record is then never made, and a device call
// pays for the trace no more than a test of one flag.
class Trace {
 public:
  Trace(Core& core, const char* method, uint32_t object)
      : core_(core), active_(core.recording || !core.rules.empty()) {
    if (active_) Start(method, object);
  }
  ~Trace() {
    if (active_) Finish();
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  Trace& Arg(uint64_t v) {
    if (active_) call_.args.push_back(v);
    return *this;
  }
  Trace& Float(float f) {
    if (active_) call_.floats.push_back(f);
    return *this;
  }
  Trace& Object(const gfx::Object* o) { return active_ ? Arg(o ? o->ObjectId() : 0) : *this; }
  Trace& RectArg(const Rect* r);
  // Whether the call is recorded or matched against the failure rules: what the arguments are
  // read for.
  bool active() const { return active_; }
  Trace& Data(const void* data, size_t bytes) {
    if (active_) KeepData(data, bytes);
    return *this;
  }
  Trace& Indices(const uint16_t* indices, size_t count) {
    if (active_) KeepIndices(indices, count);
    return *this;
  }
  // The failure a rule injects into this call, or kOk.
  HResult Injected() { return active_ && !core_.rules.empty() ? MatchRules() : kOk; }
  HResult Done(HResult result) {
    if (active_) call_.result = result;
    return result;
  }

 private:
  void Start(const char* method, uint32_t object);
  void KeepData(const void* data, size_t bytes);
  void KeepIndices(const uint16_t* indices, size_t count);
  // Appends the call to the log when recording, and ends its record.
  void Finish();
  HResult MatchRules();

  Core& core_;
  bool active_;
  // Made only for an active trace.
  union {
    Call call_;
  };
};

// ---------------------------------------------------------------- objects

template <class Interface>
class Counted : public Interface {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  uint32_t refs_ = 1;
};

class ClipperImpl final : public Counted<Clipper> {
 public:
  explicit ClipperImpl(std::shared_ptr<Core> core);
  HResult SetHWnd(uint32_t flags, SDL_Window* window) override;
  SDL_Window* window = nullptr;

 private:
  std::shared_ptr<Core> core_;
};

enum class SurfaceRole { kPrimary, kRenderTarget, kDepth, kTexture, kPlain };

class DeviceContextImpl final : public DeviceContext {
 public:
  explicit DeviceContextImpl(SurfaceImpl* s) : surface_(s) {}
  ~DeviceContextImpl() override = default;
  SurfaceImpl* surface() const { return surface_; }

 private:
  SurfaceImpl* surface_;
};

class SurfaceImpl final : public Surface {
 public:
  // A new root surface with one reference.
  SurfaceImpl(std::shared_ptr<Core> core, SurfaceRole role, const SurfaceDesc& desc);
  ~SurfaceImpl() override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  HResult GetSurfaceDesc(SurfaceDesc* out) override;
  HResult Lock(const Rect* rect, LockedRect* out, uint32_t flags) override;
  HResult Unlock(const Rect* rect) override;
  HResult GetAttachedSurface(const SurfaceCaps& caps, Ref<Surface>* out) override;
  HResult AddAttachedSurface(Surface* surface) override;
  HResult SetClipper(Clipper* clipper) override;
  HResult Blt(const Rect* dest, Surface* source, const Rect* sourceRect, uint32_t flags,
              const BltFx* fx) override;
  HResult Flip(Surface* target, uint32_t flags) override;
  HResult GetDC(DeviceContext** out) override;
  HResult ReleaseDC(DeviceContext* dc) override;
  HResult IsLost() override;
  HResult Restore() override;

  // Makes the sub-surfaces of a complex root: mip levels and cube faces of a texture, or the
  // back buffer of a flip chain.
  void BuildTextureChain(uint32_t levelCount, bool cube);
  void BuildFlipChain(const SurfaceDesc& backDesc);

  Core& core() { return *corePtr_; }
  SurfaceImpl& root() { return *root_; }
  bool IsRoot() const { return root_ == this; }
  SurfaceRole role() const { return role_; }
  const SurfaceDesc& desc() const { return desc_; }
  uint32_t width() const { return desc_.width; }
  uint32_t height() const { return desc_.height; }
  const PixelFormat& format() const { return desc_.pixelFormat; }
  uint32_t level() const { return level_; }
  uint32_t face() const { return face_; }
  bool IsCube() const { return (root_->desc_.caps.caps2 & kCaps2CubeMap) != 0; }
  bool IsManaged() const {
    return (root_->desc_.caps.caps2 & (kCaps2TextureManage | kCaps2D3DTextureManage)) != 0;
  }
  uint32_t LevelCount() const { return static_cast<uint32_t>(root_->chain_[0].size()); }
  // Level `level` of face `face` (root only).
  SurfaceImpl* Level(uint32_t face, uint32_t level) const;
  SurfaceImpl* BackBuffer() const { return backBuffer_; }
  SurfaceImpl* Depth() const { return depth_.get(); }
  bool lost() const { return root_->lost_; }
  void SetLost(bool lost) { root_->lost_ = lost; }

  // CPU memory, made on first use (zeroed).
  Image CpuImage();
  bool HasPixels() const { return !pixels_.empty(); }
  uint8_t* Pixels() { return pixels_.data(); }
  int32_t pitch() const { return pitch_; }
  // After the CPU memory was written: a texture level is marked for upload, the primary
  // surface is shown.
  void AfterCpuWrite();
  bool dirty = false;      // a texture level changed since its last upload
  uint64_t bytes = 0;      // texture memory of the whole chain (root only)
  uint64_t boundInFrame = 0;  // the frame stamp of the device frame it was last bound in
  std::unique_ptr<GpuResource> gpu;  // root only

 private:
  SurfaceImpl(SurfaceImpl* root, SurfaceRole role, const SurfaceDesc& desc, uint32_t face,
              uint32_t level);
  void EnsurePixels();
  static uint8_t* ResolveLockedBits(void* self);
  HResult BltFill(const Rect& dest, uint32_t flags, const BltFx* fx);
  HResult BltCopy(const Rect& dest, SurfaceImpl& source, const Rect& sourceRect);

  std::shared_ptr<Core> core_;  // root only holds it
  Core* corePtr_;
  SurfaceImpl* root_;
  SurfaceRole role_;
  SurfaceDesc desc_;
  uint32_t face_ = 0;
  uint32_t level_ = 0;
  uint32_t refs_ = 1;  // root only
  bool lost_ = false;  // root only
  std::vector<uint8_t> pixels_;
  int32_t pitch_ = 0;
  bool locked_ = false;
  uint32_t lockFlags_ = 0;
  Rect lockRect_;
  bool lockRead_ = false;  // the lazy read of a render target happened for this lock
  std::unique_ptr<DeviceContextImpl> dc_;

  // Root only: the surfaces of the chain by face and level (face 0 level 0 is the root), and
  // the sub-surfaces it owns.
  std::array<std::vector<SurfaceImpl*>, 6> chain_;
  std::vector<std::unique_ptr<SurfaceImpl>> owned_;
  SurfaceImpl* backBuffer_ = nullptr;  // flip chain: the back buffer; back buffer: nullptr
  Ref<SurfaceImpl> depth_;
  Ref<ClipperImpl> clipper_;

  friend class DeviceImpl;
  Core& C() { return *corePtr_; }
};

class VertexBufferImpl final : public Counted<VertexBuffer> {
 public:
  VertexBufferImpl(std::shared_ptr<Core> core, const VertexBufferDesc& desc,
                   const VertexLayout& layout);
  HResult Lock(uint32_t flags, void** data, uint32_t* size) override;
  HResult Unlock() override;

  const VertexBufferDesc& desc() const { return desc_; }
  const VertexLayout& layout() const { return layout_; }
  const uint8_t* data() const { return data_.data(); }
  bool locked() const { return locked_; }
  Core* corePtr() const { return core_.get(); }
  // The locks so far, and those among them that did not promise to leave alone the vertices
  // earlier draws use (without kLockNoOverwrite): a renderer keeping a copy of the buffer on
  // the graphics card sends again what a lock may have changed, into fresh storage when draws
  // still reading the old may be under way.
  uint64_t locks() const { return locks_; }
  uint64_t overwritingLocks() const { return overwritingLocks_; }
  std::unique_ptr<GpuResource> gpu;  // the renderer's copy, made at its first draw

 private:
  std::shared_ptr<Core> core_;
  VertexBufferDesc desc_;
  VertexLayout layout_;
  std::vector<uint8_t> data_;
  bool locked_ = false;
  uint64_t locks_ = 0;
  uint64_t overwritingLocks_ = 0;
};

class DeviceImpl final : public Counted<Device> {
 public:
  DeviceImpl(std::shared_ptr<Core> core, const DeviceSpec& spec, SurfaceImpl* target);
  ~DeviceImpl() override;

  HResult GetCaps(DeviceDesc* out) override;
  HResult EnumTextureFormats(PixelFormatCallback callback, void* context) override;
  HResult BeginScene() override;
  HResult EndScene() override;
  HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb, float z,
                uint32_t stencil) override;
  HResult SetRenderState(uint32_t state, uint32_t value) override;
  HResult GetRenderState(uint32_t state, uint32_t* value) override;
  HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  HResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
  HResult SetTexture(uint32_t stage, Surface* texture) override;
  HResult GetTexture(uint32_t stage, Ref<Surface>* out) override;
  HResult SetTransform(uint32_t type, const float* matrix) override;
  HResult GetTransform(uint32_t type, float* matrix) override;
  HResult SetViewport(const Viewport& viewport) override;
  HResult GetViewport(Viewport* out) override;
  HResult SetClipPlane(uint32_t index, const float* plane) override;
  HResult DrawPrimitive(uint32_t primitiveType, uint32_t fvf, const void* vertices,
                        uint32_t vertexCount, uint32_t flags) override;
  HResult DrawIndexedPrimitive(uint32_t primitiveType, uint32_t fvf, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, uint32_t flags) override;
  HResult DrawPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer, uint32_t startVertex,
                          uint32_t vertexCount, uint32_t flags) override;
  HResult DrawIndexedPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer,
                                 uint32_t startVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount,
                                 uint32_t flags) override;
  HResult PreLoad(Surface* texture) override;
  HResult GetInfo(uint32_t id, void* info, uint32_t size) override;

  // The state the renderer draws with.
  uint32_t renderStates[kRenderStateCount];
  uint32_t stageStates[kMaxTextureStages][kTextureStageStateCount];
  Ref<SurfaceImpl> textures[kMaxTextureStages];
  float transforms[kTransformSlotCount][16];
  Viewport viewport;
  float clipPlanes[6][4];
  // Changed on every change (to a value no other device of the back end had), so that a
  // renderer can skip unchanged state.
  uint64_t stateSerial = 0;
  uint64_t transformSerial = 0;
  SurfaceImpl* target() const { return target_.get(); }

 private:
  HResult CheckTarget() const;
  HResult Submit(Trace& trace, uint32_t primitiveType, const VertexLayout& layout,
                 const uint8_t* vertices, uint32_t vertexCount, bool indexed,
                 const uint16_t* indices, uint32_t indexCount,
                 VertexBufferImpl* buffer = nullptr, uint32_t firstVertex = 0);

  std::shared_ptr<Core> core_;
  DeviceSpec spec_;
  Ref<SurfaceImpl> target_;
  bool inScene_ = false;
  // This device's current frame, unique in the core, and the textures bound in it so far.
  uint64_t frameStamp_ = 0;
  uint32_t texturesUsed_ = 0;
};

class Direct3DImpl final : public Counted<Direct3D> {
 public:
  Direct3DImpl(std::shared_ptr<Core> core, size_t driver);
  HResult EnumDevices(DeviceCallback callback, void* context) override;
  HResult EnumZBufferFormats(const Guid& device, PixelFormatCallback callback,
                             void* context) override;
  HResult CreateDevice(const Guid& device, Surface* renderTarget, Ref<Device>* out) override;
  HResult CreateVertexBuffer(const VertexBufferDesc& desc, Ref<VertexBuffer>* out,
                             uint32_t flags) override;

 private:
  const DeviceSpec* FindDevice(const Guid& guid) const;
  std::shared_ptr<Core> core_;
  size_t driver_;
};

class DirectDrawImpl final : public Counted<DirectDraw> {
 public:
  DirectDrawImpl(std::shared_ptr<Core> core, size_t driver);
  HResult QueryDirect3D(Ref<Direct3D>* out) override;
  HResult GetCaps(DriverCaps* hardware, DriverCaps* emulation) override;
  HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) override;
  HResult SetCooperativeLevel(SDL_Window* window, uint32_t flags) override;
  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                         uint32_t refreshRate, uint32_t flags) override;
  HResult RestoreDisplayMode() override;
  HResult GetDisplayMode(SurfaceDesc* out) override;
  HResult EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter,
                           DisplayModeCallback callback, void* context) override;
  HResult CreateSurface(const SurfaceDesc& desc, Ref<Surface>* out) override;
  HResult CreateClipper(uint32_t flags, Ref<Clipper>* out) override;
  HResult TestCooperativeLevel() override;
  HResult RestoreAllSurfaces() override;

 private:
  HResult MakeSurface(const SurfaceDesc& desc, Ref<Surface>* out);
  const DriverSpec& driver() const { return core_->description.drivers[driver_]; }
  std::shared_ptr<Core> core_;
  size_t driver_;
};

// Mode descriptions as the enumeration reports them.
PixelFormat FormatForDepth(uint32_t bits);

// Creates a back end object over a core (backend.cpp).
std::shared_ptr<Backend> MakeBackend(std::shared_ptr<Core> core);

}  // namespace kvz::platform::gfx::detail
