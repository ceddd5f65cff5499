// The 3D device of the graphics device layer: its states with their defaults, the scene
// bracket, clearing and the checks every draw passes before the back end draws it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/core.h"

namespace kvz::platform::gfx::detail {

namespace {

// Render states are stored as 32-bit integers, so a float state such as the fog end is kept as its
// bit pattern: 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// SetTransform and GetTransform use the type directly as an index into `transforms`, so this is
// the range check that keeps them inside the array.
bool ValidTransform(uint32_t type) {
  return (type >= kTransformWorld && type <= kTransformWorld3) ||
         (type >= kTransformTexture0 && type < kTransformTexture0 + 8);
}

// The fewest vertices, or indices for an indexed draw, that make one primitive. Submit has already
// refused types outside the known range, so the default case is left with the triangle types.
uint32_t MinimumVertices(uint32_t primitiveType) {
  switch (primitiveType) {
    case kPtPointList:
      return 1;
    case kPtLineList:
    case kPtLineStrip:
      return 2;
    default:
      return 3;
  }
}

// Whether every index names one of `vertexCount` vertices, eight at a time: every batch of
// every frame is checked, the terrain's alone hundreds of them.
bool IndicesWithin(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount) {
  // A 16-bit index reaches at most 65535, so with 65536 or more vertices none can be out of range.
  // `vertexCount` must not be 0: `last` would wrap to 65535 and let every index through. Submit
  // returns before the call in that case.
  if (vertexCount > 0xFFFFu) return true;
  const auto last = static_cast<uint16_t>(vertexCount - 1);
  uint32_t k = 0;
#if defined(__SSE2__)
  // An index past the last vertex leaves something after the saturating subtraction.
  const __m128i limit = _mm_set1_epi16(static_cast<short>(last));
  // Collects the excess of all groups, lane by lane. A bit once set stays set, so one test after
  // the loops is enough and the loops need no branch for a bad index.
  __m128i over = _mm_setzero_si128();
  // With 100 vertices the limit is 99: index 100 leaves 1, while 99 and 5 both leave 0. The load
  // is the unaligned one because the caller's array need not start on a 16-byte boundary.
  const auto excess = [&](uint32_t at) {
    return _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + at)), limit);
  };
  // Four groups a step: a model's batch has a few hundred indices.
  for (; k + 32 <= indexCount; k += 32) {
    over = _mm_or_si128(over, _mm_or_si128(_mm_or_si128(excess(k), excess(k + 8)),
                                           _mm_or_si128(excess(k + 16), excess(k + 24))));
  }
  // Takes the whole groups of eight that the wide step left. Of 45 indices, 32 go in the wide
  // step, 8 here and the last 5 in the scalar loop.
  for (; k + 8 <= indexCount; k += 8) over = _mm_or_si128(over, excess(k));
  // A lane still at zero compares equal and gives two set mask bits, so the mask is 0xFFFF only if
  // all eight lanes saw no excess.
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  // Finishes the up to seven indices left over, or does the whole check where SSE2 is not
  // available.
  for (; k < indexCount; ++k) {
    if (indices[k] > last) return false;
  }
  return true;
}

// The buffer as one of this layer's own, the only kind a device draws from (null for any other):
// their class is final, so its exact type answers what a dynamic_cast would, without the walk of
// the class tree that a cast costs on every draw.
VertexBufferImpl* OwnBuffer(VertexBuffer* buffer) {
  // The null test has to come first, since typeid of a dereferenced null pointer throws. Once the
  // exact type matches, the static_cast is valid.
  return buffer != nullptr && typeid(*buffer) == typeid(VertexBufferImpl) ? static_cast<VertexBufferImpl*>(buffer)
                                                                          : nullptr;
}

}  // namespace

// `target` must not be null: its depth surface and its size decide some of the defaults. The body
// reads `core_`, not `core`, because the parameter is empty after the move.
DeviceImpl::DeviceImpl(std::shared_ptr<Core> core, const DeviceSpec& spec, SurfaceImpl* target)
    : core_(std::move(core)), spec_(spec), target_(target) {
  objectId_ = core_->nextObjectId++;
  // Marks the current frame for SetTexture's count of textures. Stamps come from the core's
  // counter, so devices that share a core do not start with the same one.
  frameStamp_ = core_->nextFrameStamp++;
  // Takes a new value whenever a render state, a stage state or a bound texture really changes, so
  // an unchanged serial means unchanged states.
  stateSerial = core_->NextSerial();
  // The counterpart of `stateSerial` for the transforms, the viewport and the clip planes.
  transformSerial = core_->NextSerial();
  // The states every device starts with; the game relies on the ones it never sets.
  std::fill(std::begin(renderStates), std::end(renderStates), 0u);
  uint32_t* rs = renderStates;
  rs[kRsTexturePerspective] = 1;
  // Decided once from the depth surface the target has at this moment; nothing here revisits it if
  // that changes later.
  rs[kRsZEnable] = target->Depth() ? kZbTrue : kZbFalse;
  rs[kRsFillMode] = kFillSolid;
  rs[kRsShadeMode] = kShadeGouraud;
  rs[kRsZWriteEnable] = 1;
  rs[kRsLastPixel] = 1;
  rs[kRsSrcBlend] = kBlendOne;
  rs[kRsDestBlend] = kBlendZero;
  rs[kRsCullMode] = kCullCCW;
  rs[kRsZFunc] = kCmpLessEqual;
  rs[kRsAlphaFunc] = kCmpAlways;
  rs[kRsFogStart] = FloatBits(0.0f);
  rs[kRsFogEnd] = FloatBits(1.0f);
  rs[kRsFogDensity] = FloatBits(1.0f);
  rs[kRsStencilFail] = kStencilOpKeep;
  rs[kRsStencilZFail] = kStencilOpKeep;
  rs[kRsStencilPass] = kStencilOpKeep;
  rs[kRsStencilFunc] = kCmpAlways;
  rs[kRsStencilMask] = 0xFFFFFFFFu;
  rs[kRsStencilWriteMask] = 0xFFFFFFFFu;
  rs[kRsTextureFactor] = 0xFFFFFFFFu;
  rs[kRsClipping] = 1;
  rs[kRsLighting] = 1;
  rs[kRsColorVertex] = 1;
  rs[142] = 1;  // local viewer
  rs[145] = 1;  // diffuse material source: vertex colour 1
  rs[146] = 2;  // specular material source: vertex colour 2

  for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
    uint32_t* ts = stageStates[s];
    std::fill(ts, ts + kTextureStageStateCount, 0u);
    // Only stage 0 starts enabled, so a new device draws with a single texture until the caller
    // sets up further stages.
    ts[kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
    ts[kTssColorArg1] = kTaTexture;
    ts[kTssColorArg2] = kTaCurrent;
    ts[kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
    ts[kTssAlphaArg1] = kTaTexture;
    ts[kTssAlphaArg2] = kTaCurrent;
    // Each stage starts with the coordinate set of its own number: stage 1 reads set 1.
    ts[kTssTexCoordIndex] = s;
    // The combined address state and its two directions start out equal, which matches what
    // SetTextureStageState does when the combined one is set.
    ts[kTssAddress] = kTAddressWrap;
    ts[kTssAddressU] = kTAddressWrap;
    ts[kTssAddressV] = kTAddressWrap;
    ts[kTssMagFilter] = kTfgPoint;
    ts[kTssMinFilter] = kTfnPoint;
    ts[kTssMipFilter] = kTfpNone;
    ts[kTssMaxAnisotropy] = 1;
  }
  // Every slot becomes the identity matrix: elements 0, 5, 10 and 15 are the diagonal of a 4x4
  // matrix.
  for (auto& m : transforms) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  viewport = Viewport{0, 0, target->width(), target->height(), 0.0f, 1.0f};
  std::memset(clipPlanes, 0, sizeof clipPlanes);
}

DeviceImpl::~DeviceImpl() = default;

// Shows the pattern of the traced calls: a Trace is opened first, a non-zero result from
// Injected() is returned before any argument is checked or state touched, and the other results go
// out through Done().
HResult DeviceImpl::GetCaps(DeviceDesc* out) {
  Trace t(*core_, "GetCaps", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  *out = spec_.desc;
  return t.Done(kOk);
}

HResult DeviceImpl::EnumTextureFormats(PixelFormatCallback callback, void* context) {
  Trace t(*core_, "EnumTextureFormats", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!callback) return t.Done(kErrInvalidParams);
  // A callback that returns false ends the enumeration early, and that still counts as success.
  for (const PixelFormat& pf : spec_.textureFormats) {
    if (!callback(pf, context)) break;
  }
  return t.Done(kOk);
}

// Callers test the result as a truth value, which relies on kOk being zero.
HResult DeviceImpl::CheckTarget() const {
  return target_->lost() ? kErrSurfaceLost : kOk;
}

// Scenes do not nest: a second call before EndScene fails and leaves the open scene as it was.
HResult DeviceImpl::BeginScene() {
  Trace t(*core_, "BeginScene", objectId_);
  if (HResult f = t.Injected()) return f;
  if (HResult r = CheckTarget()) return t.Done(r);
  if (inScene_) return t.Done(kErrSceneInScene);
  inScene_ = true;
  return t.Done(kOk);
}

HResult DeviceImpl::EndScene() {
  Trace t(*core_, "EndScene", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!inScene_) return t.Done(kErrSceneNotInScene);
  inScene_ = false;
  // The statistics count one frame.
  core_->texturing = TexturingInfo{};
  // A new stamp makes the mark on every bound surface out of date at once, so no surface has to be
  // visited to start the next frame's count.
  frameStamp_ = core_->nextFrameStamp++;
  texturesUsed_ = 0;
  // Checked last on purpose: the scene is closed and the counters are reset even when the target
  // is lost. Returning earlier would leave `inScene_` set, and the next BeginScene on a restored
  // target would fail.
  if (HResult r = CheckTarget()) return t.Done(r);
  return t.Done(kOk);
}

HResult DeviceImpl::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb,
                          float z, uint32_t stencil) {
  Trace t(*core_, "Clear", objectId_);
  t.Arg(count);
  // A null `rects` with a non-zero count is refused further down, but the trace runs before that
  // check and so must not read through it.
  for (uint32_t i = 0; rects && i < count; ++i) t.RectArg(&rects[i]);
  t.Arg(flags).Arg(argb).Float(z).Arg(stencil);
  if (HResult f = t.Injected()) return f;
  if (HResult r = CheckTarget()) return t.Done(r);
  if (flags == 0 || (flags & ~(kClearTarget | kClearZBuffer | kClearStencil)) ||
      (count > 0 && !rects)) {
    return t.Done(kErrInvalidParams);
  }
  SurfaceImpl* depth = target_->Depth();
  if ((flags & kClearZBuffer) && !depth) return t.Done(kErrInvalidParams);
  // Clearing stencil needs a depth surface whose format really has stencil bits; a depth surface
  // alone is not enough.
  if ((flags & kClearStencil) && (!depth || depth->format().StencilDepth() == 0)) {
    return t.Done(kErrInvalidParams);
  }
  // The viewport as corner coordinates. It bounds every clear, including one without rectangles,
  // which covers exactly this area.
  const Rect vp{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                static_cast<int32_t>(viewport.x + viewport.width),
                static_cast<int32_t>(viewport.y + viewport.height)};
  std::vector<Rect> areas;
  if (count == 0) {
    areas.push_back(vp);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Intersects the rectangle with the viewport. In a 640x480 viewport at the origin, left -10,
      // top 400, right 100, bottom 500 becomes 0, 400, 100, 480.
      Rect r{std::max(rects[i].left, vp.left), std::max(rects[i].top, vp.top),
             std::min(rects[i].right, vp.right), std::min(rects[i].bottom, vp.bottom)};
      // A rectangle wholly outside the viewport comes out with a zero or negative size and is
      // dropped. If none remain, the clear touches nothing and still succeeds.
      if (r.Width() > 0 && r.Height() > 0) areas.push_back(r);
    }
  }
  Renderer& renderer = *core_->renderer;
  // A renderer that owns the targets clears colour, depth and stencil itself. Otherwise the colour
  // is written straight into the target's image in CPU memory.
  if (renderer.OwnsTargets()) {
    renderer.Clear(*this, areas, flags, argb, std::clamp(z, 0.0f, 1.0f), stencil);
  } else if (flags & kClearTarget) {
    const Image image = target_->CpuImage();
    // The colour is converted to the target's pixel format once and then reused for all areas.
    const uint32_t raw = PackArgb(image.format, argb);
    for (const Rect& r : areas) FillImage(image, r, raw);
  }
  return t.Done(kOk);
}

HResult DeviceImpl::SetRenderState(uint32_t state, uint32_t value) {
  Trace t(*core_, "SetRenderState", objectId_);
  t.Arg(state).Arg(value);
  if (HResult f = t.Injected()) return f;
  // The state number is the array index, so this check must come before the comparison below. The
  // value itself is stored unchecked.
  if (state >= kRenderStateCount) return t.Done(kErrInvalidParams);
  // A state set to the value it has changes nothing the renderer draws with.
  if (renderStates[state] != value) {
    renderStates[state] = value;
    stateSerial = core_->NextSerial();
  }
  return t.Done(kOk);
}

// Reads the stored value without opening a Trace, so an injected failure does not reach it.
HResult DeviceImpl::GetRenderState(uint32_t state, uint32_t* value) {
  if (state >= kRenderStateCount || !value) return kErrInvalidParams;
  *value = renderStates[state];
  return kOk;
}

HResult DeviceImpl::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  Trace t(*core_, "SetTextureStageState", objectId_);
  t.Arg(stage).Arg(type).Arg(value);
  if (HResult f = t.Injected()) return f;
  if (stage >= kMaxTextureStages || type >= kTextureStageStateCount || type == 0) {
    return t.Done(kErrInvalidParams);
  }
  uint32_t* states = stageStates[stage];
  // The combined address state can hold the new value while a direction differs. After wrap for
  // both and then clamp for U alone, setting the combined state to wrap again changes U, so all
  // three are compared before the call counts as a repeat.
  const bool same = states[type] == value && (type != kTssAddress || (states[kTssAddressU] == value &&
                                                                      states[kTssAddressV] == value));
  states[type] = value;
  if (type == kTssAddress) {  // sets both directions
    states[kTssAddressU] = value;
    states[kTssAddressV] = value;
  }
  if (!same) stateSerial = core_->NextSerial();
  return t.Done(kOk);
}

HResult DeviceImpl::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  if (stage >= kMaxTextureStages || type >= kTextureStageStateCount || !value) {
    return kErrInvalidParams;
  }
  *value = stageStates[stage][type];
  return kOk;
}

HResult DeviceImpl::SetTexture(uint32_t stage, Surface* texture) {
  Trace t(*core_, "SetTexture", objectId_);
  t.Arg(stage).Object(texture);
  if (HResult f = t.Injected()) return f;
  if (stage >= kMaxTextureStages) return t.Done(kErrInvalidParams);
  // A null texture also gives null here. It passes the check below and unbinds the stage.
  auto* s = dynamic_cast<SurfaceImpl*>(texture);
  // A texture must belong to this device's core and be the root of its surfaces; a sub-surface is
  // refused here, while PreLoad accepts one.
  if (texture && (!s || &s->core() != core_.get() || s->role() != SurfaceRole::kTexture ||
                  !s->IsRoot())) {
    return t.Done(kErrInvalidParams);
  }
  if (textures[stage].get() != s) {
    textures[stage] = Ref<SurfaceImpl>(s);
    stateSerial = core_->NextSerial();
  }
  // Counts every successful call, including one that binds the same texture again or unbinds the
  // stage.
  ++core_->texturing.numSet;
  // A texture bound three times to stage 0 and once to stage 1 within a frame adds one to
  // `texturesUsed_`.
  if (s && s->boundInFrame != frameStamp_) {  // counted once per frame however often bound
    s->boundInFrame = frameStamp_;
    ++texturesUsed_;
  }
  return t.Done(kOk);
}

// A stage with nothing bound gives a null reference and still succeeds.
HResult DeviceImpl::GetTexture(uint32_t stage, Ref<Surface>* out) {
  if (stage >= kMaxTextureStages || !out) return kErrInvalidParams;
  *out = Ref<Surface>(textures[stage].get());
  return kOk;
}

HResult DeviceImpl::SetTransform(uint32_t type, const float* matrix) {
  Trace t(*core_, "SetTransform", objectId_);
  t.Arg(type);
  // The sixteen values are passed on only while the trace is active, which spares that loop on
  // ordinary calls.
  if (matrix && t.active()) {
    for (int i = 0; i < 16; ++i) t.Float(matrix[i]);
  }
  if (HResult f = t.Injected()) return f;
  if (!ValidTransform(type) || !matrix) return t.Done(kErrInvalidParams);
  // The same matrix again changes nothing that is drawn, and the renderer may go on with what
  // it drew before (the transparent batches of a frame load their world matrix one by one, most
  // of them the same).
  if (std::memcmp(transforms[type], matrix, sizeof transforms[type]) != 0) {
    // The comparison above is by bytes, not by float value: 0.0 against -0.0 counts as a change,
    // which costs a new serial but never misses a real difference.
    std::memcpy(transforms[type], matrix, sizeof transforms[type]);
    transformSerial = core_->NextSerial();
  }
  return t.Done(kOk);
}

HResult DeviceImpl::GetTransform(uint32_t type, float* matrix) {
  if (!ValidTransform(type) || !matrix) return kErrInvalidParams;
  std::memcpy(matrix, transforms[type], sizeof transforms[type]);
  return kOk;
}

HResult DeviceImpl::SetViewport(const Viewport& v) {
  Trace t(*core_, "SetViewport", objectId_);
  t.Arg(v.x).Arg(v.y).Arg(v.width).Arg(v.height).Float(v.minZ).Float(v.maxZ);
  if (HResult f = t.Injected()) return f;
  // The sums are made in 64 bits so that a huge offset cannot wrap round and pass. The depth tests
  // are written as negated comparisons because any comparison with NaN is false, so a NaN depth is
  // refused.
  if (v.width == 0 || v.height == 0 ||
      static_cast<uint64_t>(v.x) + v.width > target_->width() ||
      static_cast<uint64_t>(v.y) + v.height > target_->height() || !(v.minZ >= 0.0f) ||
      !(v.maxZ <= 1.0f) || !(v.minZ <= v.maxZ)) {
    return t.Done(kErrInvalidParams);
  }
  viewport = v;
  transformSerial = core_->NextSerial();
  return t.Done(kOk);
}

HResult DeviceImpl::GetViewport(Viewport* out) {
  if (!out) return kErrInvalidParams;
  *out = viewport;
  return kOk;
}

HResult DeviceImpl::SetClipPlane(uint32_t index, const float* plane) {
  Trace t(*core_, "SetClipPlane", objectId_);
  t.Arg(index);
  if (plane) {
    for (int i = 0; i < 4; ++i) t.Float(plane[i]);
  }
  if (HResult f = t.Injected()) return f;
  if (index >= 6 || !plane) return t.Done(kErrInvalidParams);
  std::memcpy(clipPlanes[index], plane, sizeof clipPlanes[index]);
  // Unlike SetTransform, this takes a new serial on every successful call, even when the plane is
  // the same as before.
  transformSerial = core_->NextSerial();
  return t.Done(kOk);
}

// The common end of the four draw calls. It returns plain results, which the callers pass to
// Done() on the trace they opened. The order of the checks matters: the data is traced only after
// the pointer and the indices have been checked.
HResult DeviceImpl::Submit(Trace& t, uint32_t primitiveType, const VertexLayout& layout,
                           const uint8_t* vertices, uint32_t vertexCount, bool indexed,
                           const uint16_t* indices, uint32_t indexCount,
                           VertexBufferImpl* buffer, uint32_t firstVertex) {
  if (HResult r = CheckTarget()) return r;
  if (primitiveType < kPtPointList || primitiveType > kPtTriangleFan) return kErrInvalidParams;
  // An empty draw succeeds even with null pointers, so this comes before the null check. It also
  // guarantees IndicesWithin a vertex count above zero.
  if (vertexCount == 0 || (indexed && indexCount == 0)) return kOk;
  if (!vertices) return kErrInvalidParams;
  if (indexed) {
    // An index past the vertices would make the device read outside them.
    if (!IndicesWithin(indices, indexCount, vertexCount)) return kErrInvalidParams;
  }
  t.Data(vertices, static_cast<size_t>(layout.stride) * vertexCount);
  t.Indices(indices, indexCount);
  // Too few vertices for one primitive, such as a triangle list with two indices, is a success
  // that draws nothing. The call's data has been traced by then, but the renderer is not reached.
  if ((indexed ? indexCount : vertexCount) < MinimumVertices(primitiveType)) return kOk;
  // Made once with its fields, not defaulted first: every draw of a frame passes here.
  const DrawPacket packet{primitiveType, layout, vertices, vertexCount, indexed ? indices : nullptr,
                          indexed ? indexCount : 0, buffer, firstVertex};
  core_->renderer->Draw(*this, packet);
  return kOk;
}

HResult DeviceImpl::DrawPrimitive(uint32_t primitiveType, uint32_t fvf, const void* vertices,
                                  uint32_t vertexCount, uint32_t flags) {
  Trace t(*core_, "DrawPrimitive", objectId_);
  t.Arg(primitiveType).Arg(fvf).Arg(vertexCount).Arg(flags);
  if (HResult f = t.Injected()) return f;
  VertexLayout layout;
  // The layout decoded from the format code supplies the stride that Submit needs to know how many
  // bytes the vertices take.
  if (!DecodeVertexFormat(fvf, &layout)) return t.Done(kErrInvalidParams);
  return t.Done(Submit(t, primitiveType, layout, static_cast<const uint8_t*>(vertices),
                       vertexCount, false, nullptr, 0));
}

HResult DeviceImpl::DrawIndexedPrimitive(uint32_t primitiveType, uint32_t fvf,
                                         const void* vertices, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount,
                                         uint32_t flags) {
  Trace t(*core_, "DrawIndexedPrimitive", objectId_);
  t.Arg(primitiveType).Arg(fvf).Arg(vertexCount).Arg(indexCount).Arg(flags);
  if (HResult f = t.Injected()) return f;
  VertexLayout layout;
  // Null indices are accepted with a count of zero, which Submit then treats as an empty draw.
  if (!DecodeVertexFormat(fvf, &layout) || (indexCount > 0 && !indices)) {
    return t.Done(kErrInvalidParams);
  }
  return t.Done(Submit(t, primitiveType, layout, static_cast<const uint8_t*>(vertices),
                       vertexCount, true, indices, indexCount));
}

HResult DeviceImpl::DrawPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer,
                                    uint32_t startVertex, uint32_t vertexCount,
                                    uint32_t flags) {
  Trace t(*core_, "DrawPrimitiveVB", objectId_);
  t.Arg(primitiveType).Object(buffer).Arg(startVertex).Arg(vertexCount).Arg(flags);
  if (HResult f = t.Injected()) return f;
  VertexBufferImpl* vb = OwnBuffer(buffer);
  if (!vb || vb->corePtr() != core_.get()) return t.Done(kErrInvalidParams);
  // A locked buffer may be in the middle of being written by the caller, so it is not drawn from
  // until it is unlocked.
  if (vb->locked()) return t.Done(kErrVertexBufferLocked);
  // Added in 64 bits: a start of 0xFFFFFFFF with two vertices would wrap to 1 in 32 bits and pass
  // the check.
  if (static_cast<uint64_t>(startVertex) + vertexCount > vb->desc().numVertices) {
    return t.Done(kErrInvalidParams);
  }
  // Start vertex 10 with a stride of 32 bytes gives an offset of 320. Submit gets this pointer
  // along with the buffer and the start vertex, so the renderer can find the vertices either way.
  const uint8_t* first = vb->data() + static_cast<size_t>(startVertex) * vb->layout().stride;
  return t.Done(
      Submit(t, primitiveType, vb->layout(), first, vertexCount, false, nullptr, 0, vb, startVertex));
}

HResult DeviceImpl::DrawIndexedPrimitiveVB(uint32_t primitiveType, VertexBuffer* buffer,
                                           uint32_t startVertex, uint32_t vertexCount,
                                           const uint16_t* indices, uint32_t indexCount,
                                           uint32_t flags) {
  Trace t(*core_, "DrawIndexedPrimitiveVB", objectId_);
  t.Arg(primitiveType).Object(buffer).Arg(startVertex).Arg(vertexCount).Arg(indexCount);
  t.Arg(flags);
  if (HResult f = t.Injected()) return f;
  VertexBufferImpl* vb = OwnBuffer(buffer);
  if (!vb || vb->corePtr() != core_.get() || (indexCount > 0 && !indices)) {
    return t.Done(kErrInvalidParams);
  }
  if (vb->locked()) return t.Done(kErrVertexBufferLocked);
  if (static_cast<uint64_t>(startVertex) + vertexCount > vb->desc().numVertices) {
    return t.Done(kErrInvalidParams);
  }
  const uint8_t* first = vb->data() + static_cast<size_t>(startVertex) * vb->layout().stride;
  // Indices count from `startVertex`, not from the start of the buffer: with a start of 100, index
  // 5 means buffer vertex 105, and the range check runs against `vertexCount`.
  return t.Done(
      Submit(t, primitiveType, vb->layout(), first, vertexCount, true, indices, indexCount, vb, startVertex));
}

HResult DeviceImpl::PreLoad(Surface* texture) {
  Trace t(*core_, "PreLoad", objectId_);
  t.Object(texture);
  if (HResult f = t.Injected()) return f;
  auto* s = dynamic_cast<SurfaceImpl*>(texture);
  // Null is refused here, unlike in SetTexture, because there is nothing to load.
  if (!s || &s->core() != core_.get() || s->role() != SurfaceRole::kTexture) {
    return t.Done(kErrInvalidParams);
  }
  // Any surface of a texture may be passed, but the renderer always gets its root.
  core_->renderer->PreLoad(s->root());
  ++core_->texturing.numPreLoads;
  return t.Done(kOk);
}

// Fills one of two statistics structures chosen by `id`. The size must match the structure
// exactly; a larger buffer is refused as well.
HResult DeviceImpl::GetInfo(uint32_t id, void* info, uint32_t size) {
  Trace t(*core_, "GetInfo", objectId_);
  t.Arg(id).Arg(size);
  if (HResult f = t.Injected()) return f;
  if (!info) return t.Done(kErrInvalidParams);
  if (id == kInfoIdTextureManager) {
    if (size != sizeof(TextureManagerInfo)) return t.Done(kErrInvalidParams);
    TextureManagerInfo m;
    // Goes through the surfaces of the whole core, so the totals include textures this device
    // never bound, while `texturesUsed_` counts only this device's binds since its last EndScene.
    for (SurfaceImpl* s : core_->surfaces) {
      if (s->role() != SurfaceRole::kTexture) continue;
      ++m.workingSet;
      m.workingSetBytes += static_cast<uint32_t>(s->bytes);
      if (s->IsManaged()) {
        ++m.totalManaged;
        m.totalBytes += static_cast<uint32_t>(s->bytes);
      }
    }
    m.numTexturesUsed = texturesUsed_;
    m.numUsedTexInVid = m.numTexturesUsed;
    m.numVidCreates = core_->texturing.numCreates;
    std::memcpy(info, &m, sizeof m);
    return t.Done(kOk);
  }
  if (id == kInfoIdTexturing) {
    if (size != sizeof(TexturingInfo)) return t.Done(kErrInvalidParams);
    // These counters belong to the core and restart at each EndScene, so they have to be read
    // before the scene ends to describe that frame.
    std::memcpy(info, &core_->texturing, sizeof(TexturingInfo));
    return t.Done(kOk);
  }
  return t.Done(kErrUnsupported);
}

}  // namespace kvz::platform::gfx::detail
