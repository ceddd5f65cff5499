// The display objects of the graphics device layer (display, 3D object, clipper, vertex
// buffers), the call trace with its failure rules, and the rules for creating surfaces.
#include "platform/gfx/core.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvz::platform::gfx::detail {

namespace {

// Implements the objects a program reaches through the display object, from clippers, vertex
// buffers and the 3D object to the surfaces it creates. They share one core, which holds the
// cooperative level, display mode, primary surface, failure rules and log, so a change made
// through one object is seen by the others. The public calls open a trace, record arguments, let
// an injected failure answer, then validate and act. A cooperative level has to be set before a
// display mode or a primary surface is accepted, and the renderer is told after the shared state
// has changed.
constexpr uint32_t kMaxSurfaceSide = 16384;
constexpr uint32_t kMaxVertexBufferVertices = 65535;

// Counts the mip levels down to 1x1 by halving the longer side. 256x64 goes 256, 128, 64, 32, 16,
// 8, 4, 2, 1 and gives 9 levels; 1x1 gives 1.
uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height);
  uint32_t levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace

// ---------------------------------------------------------------- core

uint32_t Core::DisplayWidth() const {
  // A stored mode counts only in full screen. A windowed program that has set 1024x768 still gets
  // the desktop's size here.
  return Exclusive() && modeSet ? modeWidth : Driver().desktopWidth;
}

uint32_t Core::DisplayHeight() const {
  return Exclusive() && modeSet ? modeHeight : Driver().desktopHeight;
}

PixelFormat Core::DisplayFormat() const {
  // Outside a full-screen mode the display counts as 32-bit, whatever depth was last set.
  return Exclusive() && modeSet ? FormatForDepth(modeBits) : FormatX8R8G8B8();
}

PixelFormat FormatForDepth(uint32_t bits) {
  switch (bits) {
    case 16:
      return FormatR5G6B5();
    case 24:
      return FormatR8G8B8();
    case 32:
      return FormatX8R8G8B8();
    default: {
      PixelFormat pf;
      pf.flags = 0x20;  // palette-indexed 8 bits: listed, never drawn
      pf.bitCount = bits;
      return pf;
    }
  }
}

// ---------------------------------------------------------------- trace

void Trace::Start(const char* method, uint32_t object) {
  // Builds the Call in place in the member's storage, which must hold no live Call at this point.
  // Finish destroys it by hand, so the two have to run in pairs.
  new (&call_) Call();
  call_.method = method;
  call_.object = object;
}

void Trace::Finish() {
  // Moving hands the strings and vectors to the log without copying. The emptied Call still needs
  // its destructor, which the next line runs in either case.
  if (core_.recording) core_.log.Append(std::move(call_));
  call_.~Call();
}

// Adds four arguments for a rectangle but a single 0 for a null one, so the positions of later
// arguments depend on it. Edges are widened through int64_t to keep their sign: -1 is stored with
// all 64 bits set, and ToString prints it as -1 again.
Trace& Trace::RectArg(const Rect* r) {
  if (!active_) return *this;
  if (r) {
    call_.args.insert(call_.args.end(),
                      {static_cast<uint64_t>(static_cast<int64_t>(r->left)),
                       static_cast<uint64_t>(static_cast<int64_t>(r->top)),
                       static_cast<uint64_t>(static_cast<int64_t>(r->right)),
                       static_cast<uint64_t>(static_cast<int64_t>(r->bottom))});
  } else {
    call_.args.push_back(0);
  }
  return *this;
}

// Copies the bytes, so the caller may reuse its buffer at once. A second call replaces what was
// kept before, and null or empty input leaves it as it was.
void Trace::KeepData(const void* data, size_t bytes) {
  if (data && bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    call_.data.assign(p, p + bytes);
  }
}

void Trace::KeepIndices(const uint16_t* indices, size_t count) {
  if (indices && count) call_.indices.assign(indices, indices + count);
}

// Finds the first rule that wants this call to fail and answers its result, or kOk when none does.
// With skip 2 and count 1, the first two matching calls pass, the third fails and the fourth
// passes. Once a rule fires, the rules after it neither see nor count the call.
HResult Trace::MatchRules() {
  for (ActiveRule& r : core_.rules) {
    if (r.rule.method != call_.method) continue;
    // The predicate sees only what was recorded before Injected was called, so arguments must be
    // added to the trace ahead of that.
    if (r.rule.match && !r.rule.match(call_)) continue;
    // Counts only calls that passed the method and predicate tests. The counter lives in the
    // core's rule, hence the loop by reference.
    if (r.seen++ < r.rule.skip) continue;
    // A negative count never runs out. A used-up rule is passed over, and a later rule may still
    // fire.
    if (r.rule.count >= 0 && r.failed >= r.rule.count) continue;
    ++r.failed;
    call_.result = r.rule.result;
    return r.rule.result;
  }
  return kOk;
}

// ---------------------------------------------------------------- clipper

ClipperImpl::ClipperImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {
  // The object kinds here draw their ids from this one counter of the core, so a number after # in
  // the log names one object whatever its kind.
  objectId_ = core_->nextObjectId++;
}

HResult ClipperImpl::SetHWnd(uint32_t flags, SDL_Window* w) {
  Trace t(*core_, "SetHWnd", objectId_);
  // Only the presence of a window is logged, as 1 or 0, so logs of different runs can be compared.
  t.Arg(flags).Arg(w ? 1 : 0);
  if (HResult f = t.Injected()) return f;
  window = w;
  return t.Done(kOk);
}

// ---------------------------------------------------------------- vertex buffers

VertexBufferImpl::VertexBufferImpl(std::shared_ptr<Core> core, const VertexBufferDesc& desc,
                                   const VertexLayout& layout)
    : core_(std::move(core)), desc_(desc), layout_(layout) {
  objectId_ = core_->nextObjectId++;
  // The cast makes the product a size_t. A stride of 32 with 65535 vertices gives 2097120 zeroed
  // bytes.
  data_.assign(static_cast<size_t>(layout.stride) * desc.numVertices, 0);
}

HResult VertexBufferImpl::Lock(uint32_t flags, void** data, uint32_t* size) {
  Trace t(*core_, "LockVB", objectId_);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!data) return t.Done(kErrInvalidParams);
  // One lock at a time: a second Lock before Unlock is refused and leaves the counters alone.
  if (locked_) return t.Done(kErrSurfaceBusy);
  // The buffer is plain memory: discarding and not overwriting matter to the caller's
  // bookkeeping, and to a renderer's copy of the buffer (locks() and overwritingLocks()).
  locked_ = true;
  ++locks_;
  if (!(flags & kLockNoOverwrite)) ++overwritingLocks_;
  *data = data_.data();
  // The size is optional and covers the whole buffer in bytes, not in vertices.
  if (size) *size = static_cast<uint32_t>(data_.size());
  return t.Done(kOk);
}

HResult VertexBufferImpl::Unlock() {
  Trace t(*core_, "UnlockVB", objectId_);
  if (HResult f = t.Injected()) return f;
  // A second Unlock in a row answers kErrNotLocked, as does one without any Lock.
  if (!locked_) return t.Done(kErrNotLocked);
  locked_ = false;
  return t.Done(kOk);
}

// ---------------------------------------------------------------- 3D object

Direct3DImpl::Direct3DImpl(std::shared_ptr<Core> core, size_t driver)
    : core_(std::move(core)), driver_(driver) {
  objectId_ = core_->nextObjectId++;
}

// Looks only among the devices of the driver this object was made for. The pointer leads into the
// core's description and is null when no device has the GUID.
const DeviceSpec* Direct3DImpl::FindDevice(const Guid& guid) const {
  for (const DeviceSpec& d : core_->description.drivers[driver_].devices) {
    if (d.desc.deviceGuid == guid) return &d;
  }
  return nullptr;
}

HResult Direct3DImpl::EnumDevices(DeviceCallback callback, void* context) {
  Trace t(*core_, "EnumDevices", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!callback) return t.Done(kErrInvalidParams);
  for (const DeviceSpec& d : core_->description.drivers[driver_].devices) {
    // A callback that answers false stops the listing, and the call still succeeds.
    if (!callback(d.description.c_str(), d.name.c_str(), d.desc, context)) break;
  }
  return t.Done(kOk);
}

HResult Direct3DImpl::EnumZBufferFormats(const Guid& device, PixelFormatCallback callback,
                                         void* context) {
  Trace t(*core_, "EnumZBufferFormats", objectId_);
  if (HResult f = t.Injected()) return f;
  const DeviceSpec* spec = FindDevice(device);
  // An unknown device and a missing callback get the same answer. The device has to be found
  // first, since its format list is what the loop walks.
  if (!spec || !callback) return t.Done(kErrInvalidParams);
  for (const PixelFormat& pf : spec->zBufferFormats) {
    if (!callback(pf, context)) break;
  }
  return t.Done(kOk);
}

HResult Direct3DImpl::CreateDevice(const Guid& device, Surface* renderTarget, Ref<Device>* out) {
  Trace t(*core_, "CreateDevice", objectId_);
  t.Object(renderTarget);
  if (HResult f = t.Injected()) return f;
  const DeviceSpec* spec = FindDevice(device);
  // The cast gives null both for a null surface and for one of another implementation, so the test
  // on target below covers both and must come before target->core().
  auto* target = dynamic_cast<SurfaceImpl*>(renderTarget);
  // The surface has to come from the same core, because the device will use that core's renderer
  // and state.
  if (!spec || !out || !target || &target->core() != core_.get()) {
    return t.Done(kErrInvalidParams);
  }
  // Role and capability must both fit, so a primary, depth, texture or plain surface is refused as
  // a target.
  if (target->role() != SurfaceRole::kRenderTarget ||
      !(target->desc().caps.caps & kCaps3DDevice)) {
    return t.Done(kErrInvalidParams);
  }
  if (target->lost()) return t.Done(kErrSurfaceLost);
  *out = Ref<Device>::Adopt(new DeviceImpl(core_, *spec, target));
  t.Arg((*out)->ObjectId());
  return t.Done(kOk);
}

HResult Direct3DImpl::CreateVertexBuffer(const VertexBufferDesc& desc, Ref<VertexBuffer>* out,
                                         uint32_t flags) {
  Trace t(*core_, "CreateVertexBuffer", objectId_);
  t.Arg(desc.caps).Arg(desc.fvf).Arg(desc.numVertices).Arg(flags);
  if (HResult f = t.Injected()) return f;
  VertexLayout layout;
  // The order matters: the decoder fills the layout that sizes the buffer, and it runs only when
  // there is somewhere to put the result. From 1 to 65535 vertices are accepted.
  if (!out || !DecodeVertexFormat(desc.fvf, &layout) || desc.numVertices == 0 ||
      desc.numVertices > kMaxVertexBufferVertices) {
    return t.Done(kErrInvalidParams);
  }
  *out = Ref<VertexBuffer>::Adopt(new VertexBufferImpl(core_, desc, layout));
  t.Arg((*out)->ObjectId());
  return t.Done(kOk);
}

// ---------------------------------------------------------------- display object

DirectDrawImpl::DirectDrawImpl(std::shared_ptr<Core> core, size_t driver)
    : core_(std::move(core)), driver_(driver) {
  objectId_ = core_->nextObjectId++;
}

HResult DirectDrawImpl::QueryDirect3D(Ref<Direct3D>* out) {
  Trace t(*core_, "QueryDirect3D", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  *out = Ref<Direct3D>::Adopt(new Direct3DImpl(core_, driver_));
  return t.Done(kOk);
}

HResult DirectDrawImpl::GetCaps(DriverCaps* hardware, DriverCaps* emulation) {
  Trace t(*core_, "GetCaps", objectId_);
  if (HResult f = t.Injected()) return f;
  // Either pointer may be null, but not both. The emulation side always gets default capabilities.
  if (!hardware && !emulation) return t.Done(kErrInvalidParams);
  if (hardware) *hardware = driver().caps;
  if (emulation) *emulation = DriverCaps{};
  return t.Done(kOk);
}

HResult DirectDrawImpl::GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) {
  Trace t(*core_, "GetDeviceIdentifier", objectId_);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  *out = driver().identifier;
  return t.Done(kOk);
}

HResult DirectDrawImpl::SetCooperativeLevel(SDL_Window* window, uint32_t flags) {
  Trace t(*core_, "SetCooperativeLevel", objectId_);
  t.Arg(window ? 1 : 0).Arg(flags);
  if (HResult f = t.Injected()) return f;
  const bool normal = (flags & kCoopNormal) != 0;
  const bool fullscreen = (flags & kCoopFullscreen) != 0;
  const bool exclusive = (flags & kCoopExclusive) != 0;
  // Two combinations pass: normal alone, or full screen together with exclusive. Normal with
  // exclusive fails the second test, as does full screen alone; no flag at all, or all three,
  // fails the first.
  if (normal == fullscreen || fullscreen != exclusive) return t.Done(kErrInvalidParams);
  Core& c = *core_;
  // A null window keeps the one set earlier.
  if (window) c.window = window;
  // Read before the flags are replaced, because the comparison below needs the old state as well
  // as the new one.
  const bool wasExclusive = c.Exclusive();
  c.cooperativeFlags = flags;
  if (wasExclusive && !c.Exclusive()) c.modeSet = false;  // leaving full screen restores it
  c.renderer->DisplayChanged();
  return t.Done(kOk);
}

HResult DirectDrawImpl::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                       uint32_t refreshRate, uint32_t flags) {
  Trace t(*core_, "SetDisplayMode", objectId_);
  t.Arg(width).Arg(height).Arg(bitsPerPixel).Arg(refreshRate).Arg(flags);
  if (HResult f = t.Injected()) return f;
  Core& c = *core_;
  // A display mode needs a cooperative level first, though a windowed one will do. The mode is
  // then stored but shapes the display size only in full screen.
  if (c.cooperativeFlags == 0) return t.Done(kErrNoCooperativeLevel);
  bool found = false;
  // Size and depth must be listed exactly, and a refresh rate of 0 accepts any. With the default
  // description, 1024x768 at 32 bits passes with rate 0 or 60, while rate 75 or 24 bits answers
  // kErrInvalidMode.
  for (const DisplayModeSpec& m : driver().modes) {
    if (m.width != width || m.height != height) continue;
    if (std::find(m.bitDepths.begin(), m.bitDepths.end(), bitsPerPixel) == m.bitDepths.end()) {
      continue;
    }
    if (refreshRate != 0 && std::find(m.refreshRates.begin(), m.refreshRates.end(),
                                      refreshRate) == m.refreshRates.end()) {
      continue;
    }
    found = true;
  }
  if (!found) return t.Done(kErrInvalidMode);
  // Reached only after a match, so a refused mode leaves the previous one in force.
  c.modeSet = true;
  c.modeWidth = width;
  c.modeHeight = height;
  c.modeBits = bitsPerPixel;
  c.modeRefresh = refreshRate;
  c.renderer->DisplayChanged();
  return t.Done(kOk);
}

HResult DirectDrawImpl::RestoreDisplayMode() {
  Trace t(*core_, "RestoreDisplayMode", objectId_);
  if (HResult f = t.Injected()) return f;
  // Width, height and depth keep their old values, but they are ignored while this flag is off.
  core_->modeSet = false;
  core_->renderer->DisplayChanged();
  return t.Done(kOk);
}

HResult DirectDrawImpl::GetDisplayMode(SurfaceDesc* out) {
  Trace t(*core_, "GetDisplayMode", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  SurfaceDesc d;
  d.flags = kSdWidth | kSdHeight | kSdPitch | kSdPixelFormat | kSdRefreshRate;
  d.width = core_->DisplayWidth();
  d.height = core_->DisplayHeight();
  d.pixelFormat = core_->DisplayFormat();
  d.pitch = RowPitch(d.width, d.pixelFormat.BytesPerPixel());
  d.refreshRate = core_->modeSet ? core_->modeRefresh : 0;
  *out = d;
  return t.Done(kOk);
}

HResult DirectDrawImpl::EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter,
                                         DisplayModeCallback callback, void* context) {
  Trace t(*core_, "EnumDisplayModes", objectId_);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!callback) return t.Done(kErrInvalidParams);
  for (const DisplayModeSpec& m : driver().modes) {
    // A filter field counts only when its flag is set, so a filter without flags lets every mode
    // through.
    if (filter && (filter->flags & kSdWidth) && filter->width != m.width) continue;
    if (filter && (filter->flags & kSdHeight) && filter->height != m.height) continue;
    for (uint32_t bits : m.bitDepths) {
      if (filter && (filter->flags & kSdPixelFormat) &&
          filter->pixelFormat.bitCount != bits) {
        continue;
      }
      // Without the refresh-rate flag a mode is reported once per depth with rate 0. With it,
      // there is one report for each listed rate.
      std::vector<uint32_t> rates = {0};
      if ((flags & kEnumModesRefreshRates) && !m.refreshRates.empty()) rates = m.refreshRates;
      for (uint32_t rate : rates) {
        SurfaceDesc d;
        d.flags = kSdWidth | kSdHeight | kSdPitch | kSdPixelFormat | kSdRefreshRate;
        d.width = m.width;
        d.height = m.height;
        d.pixelFormat = FormatForDepth(bits);
        // 16 bits give 2 bytes per pixel and 32 give 4. The lower bound of 1 keeps depths below 8
        // bits from yielding a pitch of zero.
        d.pitch = RowPitch(m.width, std::max(1u, bits / 8));
        d.refreshRate = rate;
        // Returning here leaves all three loops at once, and stopping early is a success.
        if (!callback(d, context)) return t.Done(kOk);
      }
    }
  }
  return t.Done(kOk);
}

HResult DirectDrawImpl::CreateClipper(uint32_t flags, Ref<Clipper>* out) {
  Trace t(*core_, "CreateClipper", objectId_);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  *out = Ref<Clipper>::Adopt(new ClipperImpl(core_));
  t.Arg((*out)->ObjectId());
  return t.Done(kOk);
}

HResult DirectDrawImpl::TestCooperativeLevel() {
  Trace t(*core_, "TestCooperativeLevel", objectId_);
  if (HResult f = t.Injected()) return f;
  // The loss is reported differently in full screen and in a window, so the answer depends on the
  // level in force now.
  if (core_->displayLost) {
    return t.Done(core_->Exclusive() ? kErrNoExclusiveMode : kErrWrongMode);
  }
  return t.Done(kOk);
}

HResult DirectDrawImpl::RestoreAllSurfaces() {
  Trace t(*core_, "RestoreAllSurfaces", objectId_);
  if (HResult f = t.Injected()) return f;
  // Surfaces cannot come back before the display does, so nothing is touched until the loss has
  // ended.
  if (core_->displayLost) return t.Done(kErrWrongMode);
  for (SurfaceImpl* s : core_->surfaces) s->SetLost(false);
  return t.Done(kOk);
}

HResult DirectDrawImpl::CreateSurface(const SurfaceDesc& desc, Ref<Surface>* out) {
  Trace t(*core_, "CreateSurface", objectId_);
  t.Arg(desc.flags).Arg(desc.caps.caps).Arg(desc.caps.caps2).Arg(desc.width).Arg(desc.height);
  t.Arg(desc.pixelFormat.flags).Arg(desc.pixelFormat.bitCount).Arg(desc.mipMapCount);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  // The work sits in a function of its own so that its many early exits all end in the one Done
  // below and are logged.
  const HResult r = MakeSurface(desc, out);
  // The id is read only on success, since a failed request stores nothing in *out.
  if (Succeeded(r)) t.Arg((*out)->ObjectId());
  return t.Done(r);
}

HResult DirectDrawImpl::MakeSurface(const SurfaceDesc& in, Ref<Surface>* out) {
  Core& c = *core_;
  Renderer& r = *c.renderer;
  // The capabilities choose the kind of surface, tested in the order primary, depth, texture,
  // off-screen. Each branch finishes its checks before it allocates, so a refused request creates
  // nothing.
  if (!(in.flags & kSdCaps)) return kErrInvalidParams;
  const uint32_t caps = in.caps.caps;
  const bool sized = (in.flags & kSdWidth) && (in.flags & kSdHeight);
  // Applies to every kind, even a primary surface that gives a size. Sides from 1 to 16384 pass.
  if (sized && (in.width == 0 || in.height == 0 || in.width > kMaxSurfaceSide ||
                in.height > kMaxSurfaceSide)) {
    return kErrInvalidParams;
  }
  SurfaceDesc d;
  // The description is built afresh, so a field of the request reaches the surface only where it
  // is copied explicitly. The pitch is flagged here for every kind.
  d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPitch | kSdPixelFormat;
  d.caps = in.caps;

  if (caps & kCapsPrimarySurface) {
    if (c.primary) return kErrPrimarySurfaceAlreadyExists;
    if (c.cooperativeFlags == 0) return kErrNoCooperativeLevel;
    // The primary surface takes its size and format from the display and ignores those requested.
    d.width = c.DisplayWidth();
    d.height = c.DisplayHeight();
    d.pixelFormat = c.DisplayFormat();
    // The factor is 1 or 0, so the front-buffer bit is added only when a flip chain is asked for.
    d.caps.caps |= kCapsVisible | kCapsFrontBuffer * ((caps & kCapsFlip) ? 1u : 0u);
    if (caps & kCapsFlip) {
      if (!c.Exclusive()) return kErrNoExclusiveMode;
      // A flip chain has exactly one back buffer and must be asked for as a complex surface.
      if (!(in.flags & kSdBackBufferCount) || in.backBufferCount != 1 ||
          !(caps & kCapsComplex)) {
        return kErrInvalidParams;
      }
      d.flags |= kSdBackBufferCount;
      d.backBufferCount = 1;
    }
    if (!r.SupportsTargetFormat(d.pixelFormat)) return kErrInvalidPixelFormat;
    auto* s = new SurfaceImpl(core_, SurfaceRole::kPrimary, d);
    if (caps & kCapsFlip) {
      SurfaceDesc back = d;
      back.flags &= ~kSdBackBufferCount;
      back.backBufferCount = 0;
      // Starts from the caller's bits, strips those that belong to the front surface, and adds the
      // 3D bit so that the back buffer can serve as a render target.
      back.caps.caps = (caps & ~(kCapsPrimarySurface | kCapsFrontBuffer | kCapsVisible)) |
                       kCapsBackBuffer | kCaps3DDevice;
      s->BuildFlipChain(back);
    }
    // Remembered in the core so that the check above refuses a second primary surface.
    c.primary = s;
    r.SurfaceCreated(*s);
    r.DisplayChanged();
    *out = Ref<Surface>::Adopt(s);
    return kOk;
  }

  // The remaining kinds have no display size to fall back on, so both sides must be given.
  if (!sized) return kErrInvalidParams;
  d.width = in.width;
  d.height = in.height;

  if (caps & kCapsZBuffer) {
    if (!(in.flags & kSdPixelFormat) || !(in.pixelFormat.flags & kPfZBuffer)) {
      return kErrInvalidPixelFormat;
    }
    const uint32_t z = in.pixelFormat.ZBufferDepth();
    const uint32_t stencil = in.pixelFormat.StencilDepth();
    if ((z != 16 && z != 24 && z != 32) || stencil > 8) return kErrInvalidPixelFormat;
    d.pixelFormat = in.pixelFormat;
    // The stored bit count covers depth alone: 24 depth bits with 8 stencil bits give 24.
    d.pixelFormat.bitCount = z;
    auto* s = new SurfaceImpl(core_, SurfaceRole::kDepth, d);
    r.SurfaceCreated(*s);
    *out = Ref<Surface>::Adopt(s);
    return kOk;
  }

  if (caps & kCapsTexture) {
    if (!(in.flags & kSdPixelFormat)) return kErrInvalidPixelFormat;
    d.pixelFormat = in.pixelFormat;
    const PixelFormat& pf = d.pixelFormat;
    const uint32_t bytes = pf.BytesPerPixel();
    // Textures need 1 to 4 whole bytes per pixel and no four-character code, and the renderer has
    // the last word on the format.
    if (bytes < 1 || bytes > 4 || (pf.flags & kPfFourCC) || !r.SupportsTextureFormat(pf)) {
      return kErrInvalidPixelFormat;
    }
    // The first device sets the limits, 2048 a side in the default description. Without a device,
    // or with a limit of 0, the general 16384 applies.
    const DeviceSpec* device = driver().devices.empty() ? nullptr : &driver().devices.front();
    const uint32_t maxW = device && device->desc.maxTextureWidth ? device->desc.maxTextureWidth
                                                                 : kMaxSurfaceSide;
    const uint32_t maxH = device && device->desc.maxTextureHeight
                              ? device->desc.maxTextureHeight
                              : kMaxSurfaceSide;
    if (d.width > maxW || d.height > maxH) return kErrInvalidParams;
    const bool cube = (in.caps.caps2 & kCaps2CubeMap) != 0;
    if (cube && d.width != d.height) return kErrInvalidParams;
    uint32_t levels = 1;
    // Both bits are needed for a chain; otherwise there is one level, whatever count was given.
    if ((caps & kCapsMipMap) && (caps & kCapsComplex)) {
      const uint32_t full = FullChainLength(d.width, d.height);
      // A count that is missing or 0 means the full chain. For 256x64 that is 9 levels, so a
      // request for 4 gets 4 and one for 10 is refused.
      levels = (in.flags & kSdMipMapCount) && in.mipMapCount ? in.mipMapCount : full;
      if (levels > full) return kErrInvalidParams;
    }
    // A cube map is described with all its faces, even if the caller named only some.
    if (cube) d.caps.caps2 |= kCaps2CubeMapAllFaces;
    // A single-level texture carries no mip count in its description.
    if (levels > 1) {
      d.flags |= kSdMipMapCount;
      d.mipMapCount = levels;
    }
    if (in.flags & kSdTextureStage) {
      d.flags |= kSdTextureStage;
      d.textureStage = in.textureStage;
    }
    auto* s = new SurfaceImpl(core_, SurfaceRole::kTexture, d);
    s->BuildTextureChain(levels, cube);
    ++c.texturing.numCreates;
    r.SurfaceCreated(*s);
    *out = Ref<Surface>::Adopt(s);
    return kOk;
  }

  // Off-screen surfaces: render targets when they serve a 3D device, plain memory otherwise.
  d.pixelFormat = (in.flags & kSdPixelFormat) ? in.pixelFormat : c.DisplayFormat();
  const uint32_t bytes = d.pixelFormat.BytesPerPixel();
  // Depth formats and others without the RGB flag are refused here, also when the format came from
  // the display.
  if (bytes < 1 || bytes > 4 || !(d.pixelFormat.flags & kPfRgb)) return kErrInvalidPixelFormat;
  const bool target = (caps & kCaps3DDevice) != 0;
  if (target && !r.SupportsTargetFormat(d.pixelFormat)) return kErrInvalidPixelFormat;
  // A surface that names neither use is marked as plain, so its description always tells which of
  // the two it is.
  if (!(caps & kCapsOffscreenPlain) && !target) d.caps.caps |= kCapsOffscreenPlain;
  auto* s = new SurfaceImpl(core_, target ? SurfaceRole::kRenderTarget : SurfaceRole::kPlain, d);
  r.SurfaceCreated(*s);
  *out = Ref<Surface>::Adopt(s);
  return kOk;
}

}  // namespace kvz::platform::gfx::detail
