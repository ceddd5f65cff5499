// Surfaces of the graphics device layer: CPU memory in the exact layout of their pixel format,
// mip chains, cube faces, flip chains, locks, fills, stretched copies and the bitmap blit of
// the slide show.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/gfx/core.h"

namespace kvz::platform::gfx {

namespace detail {

namespace {

// Faces 0 to 5 are consecutive bits starting at positive X. GetAttachedSurface goes the other way,
// from the bit index back to the face.
uint32_t FaceBit(uint32_t face) { return kCaps2CubeMapPositiveX << face; }

// Clips a destination rectangle to [0, width) x [0, height) and moves the source rectangle
// with it in proportion. False when nothing is left.
bool ClipStretch(Rect& dest, Rect& source, uint32_t width, uint32_t height) {
  // Rejecting empty rectangles here also keeps the divisions below from dividing by zero.
  if (dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0) {
    return false;
  }
  // Source pixels per destination pixel. For a destination of -10..90 and a source of 0..50 the
  // scale is 0.5; clipping the left edge to 0 moves the source's left edge to 5, and its right
  // edge stays at 50.
  const double sx = static_cast<double>(source.Width()) / dest.Width();
  const double sy = static_cast<double>(source.Height()) / dest.Height();
  Rect d = dest;
  d.left = std::max(d.left, 0);
  d.top = std::max(d.top, 0);
  d.right = std::min(d.right, static_cast<int32_t>(width));
  d.bottom = std::min(d.bottom, static_cast<int32_t>(height));
  if (d.Width() <= 0 || d.Height() <= 0) return false;
  Rect s;
  // Each edge is measured from the unclipped destination's origin, so left and right are rounded
  // independently and no error adds up.
  s.left = source.left + static_cast<int32_t>(std::lround((d.left - dest.left) * sx));
  s.top = source.top + static_cast<int32_t>(std::lround((d.top - dest.top) * sy));
  s.right = source.left + static_cast<int32_t>(std::lround((d.right - dest.left) * sx));
  s.bottom = source.top + static_cast<int32_t>(std::lround((d.bottom - dest.top) * sy));
  if (s.Width() <= 0 || s.Height() <= 0) return false;
  // The caller's rectangles change only on success; after false both are as they were passed in.
  dest = d;
  source = s;
  return true;
}

// An empty or inverted rectangle counts as outside, so callers that pass this test need no
// separate check for emptiness.
bool Inside(const Rect& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         r.right <= static_cast<int32_t>(width) && r.bottom <= static_cast<int32_t>(height);
}

Rect Whole(uint32_t width, uint32_t height) {
  return {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

// ---------------------------------------------------------------- images

void FillImage(const Image& image, const Rect& rect, uint32_t raw) {
  // The rectangle must be non-empty and lie inside the image: the first row is addressed and
  // copied from without any bounds check. The value is raw, already in the image's own pixel
  // format.
  const uint32_t bytes = image.format.BytesPerPixel();
  // The first row pixel by pixel, the others copied from it.
  uint8_t* first = image.bits + static_cast<ptrdiff_t>(rect.top) * image.pitch + rect.left * bytes;
  for (int32_t x = 0; x < rect.Width(); ++x) StorePixel(first + x * bytes, bytes, raw);
  const size_t rowBytes = static_cast<size_t>(rect.Width()) * bytes;
  for (int32_t y = rect.top + 1; y < rect.bottom; ++y) {
    std::memcpy(image.bits + static_cast<ptrdiff_t>(y) * image.pitch + rect.left * bytes, first,
                rowBytes);
  }
}

void StretchImage(const Image& dest, const Rect& destRect, const Image& source,
                  const Rect& sourceRect) {
  // Nearest-pixel scaling without filtering. Both rectangles must lie inside their images, since
  // nothing is clipped here, and the two images must not share memory, because rows may go through
  // memcpy.
  const uint32_t db = dest.format.BytesPerPixel();
  const uint32_t sb = source.format.BytesPerPixel();
  const bool same = dest.format == source.format;
  const int64_t dw = destRect.Width(), dh = destRect.Height();
  const int64_t sw = sourceRect.Width(), sh = sourceRect.Height();
  for (int64_t y = 0; y < dh; ++y) {
    // Samples at the centre of the destination pixel in integers. Shrinking 4 rows to 2 reads rows
    // 1 and 3; growing 2 rows to 4 reads 0, 0, 1, 1. The result stays below the source height,
    // even for the last row.
    const int64_t sy = sourceRect.top + (2 * y + 1) * sh / (2 * dh);
    const uint8_t* srow = source.bits + sy * source.pitch;
    uint8_t* drow = dest.bits + (destRect.top + y) * dest.pitch;
    // With equal formats and widths each column maps to itself, so a whole row is copied even when
    // the height is scaled.
    if (same && sw == dw) {
      std::memcpy(drow + destRect.left * db, srow + sourceRect.left * sb,
                  static_cast<size_t>(dw * db));
      continue;
    }
    for (int64_t x = 0; x < dw; ++x) {
      const int64_t sx = sourceRect.left + (2 * x + 1) * sw / (2 * dw);
      uint32_t v = LoadPixel(srow + sx * sb, sb);
      // Differing formats meet in ARGB; equal formats keep their raw bits and lose nothing to a
      // conversion.
      if (!same) v = PackArgb(dest.format, UnpackToArgb(source.format, v));
      StorePixel(drow + (destRect.left + x) * db, db, v);
    }
  }
}

// ---------------------------------------------------------------- surfaces

SurfaceImpl::SurfaceImpl(std::shared_ptr<Core> core, SurfaceRole role, const SurfaceDesc& desc)
    : core_(std::move(core)), corePtr_(core_.get()), root_(this), role_(role), desc_(desc) {
  // corePtr_ is initialised from core_, so core_ must be declared before it in the class.
  objectId_ = corePtr_->nextObjectId++;
  pitch_ = RowPitch(desc_.width, desc_.pixelFormat.BytesPerPixel());
  desc_.pitch = pitch_;
  // The root is its own face 0, level 0, which lets Level and BuildTextureChain treat it like the
  // other entries.
  chain_[0].push_back(this);
  // The core keeps a plain pointer, which the destructor has to take out again.
  corePtr_->surfaces.push_back(this);
}

// A sub-surface is owned by its root and reaches the core through a plain pointer. It neither
// shares ownership of the core nor enters the core's surface list, so it must not outlive the
// root.
SurfaceImpl::SurfaceImpl(SurfaceImpl* root, SurfaceRole role, const SurfaceDesc& desc,
                         uint32_t face, uint32_t level)
    : corePtr_(root->corePtr_), root_(root), role_(role), desc_(desc), face_(face),
      level_(level) {
  objectId_ = corePtr_->nextObjectId++;
  pitch_ = RowPitch(desc_.width, desc_.pixelFormat.BytesPerPixel());
  desc_.pitch = pitch_;
}

SurfaceImpl::~SurfaceImpl() {
  // Sub-surfaces were never registered with the core, so they have nothing to undo here.
  if (!IsRoot()) return;
  // Graphics resources go first, while the core (and with it the context) certainly lives.
  for (auto& sub : owned_) sub->gpu.reset();
  gpu.reset();
  Core& c = C();
  c.surfaces.erase(std::remove(c.surfaces.begin(), c.surfaces.end(), this), c.surfaces.end());
  if (role_ == SurfaceRole::kTexture) ++c.texturing.numDestroys;
  if (c.primary == this) {
    // Cleared before the renderer is told, so that the core no longer points at the dying surface
    // during the call.
    c.primary = nullptr;
    c.renderer->DisplayChanged();
  }
}

// The whole chain shares the root's count: a reference to one mip level, cube face or back buffer
// keeps the root and all its sub-surfaces alive.
uint32_t SurfaceImpl::AddRef() { return ++root_->refs_; }

uint32_t SurfaceImpl::Release() {
  SurfaceImpl* r = root_;
  // The count is copied out first, since the delete destroys the root and, when called on a
  // sub-surface, this object too.
  const uint32_t left = --r->refs_;
  if (left == 0) delete r;
  return left;
}

// Meant to run once on a fresh root, because levels are appended. Going upwards through the levels
// puts level l at index l of its face's chain; face 0, level 0 is the root, already in place.
void SurfaceImpl::BuildTextureChain(uint32_t levelCount, bool cube) {
  const uint32_t faces = cube ? 6 : 1;
  const uint32_t bpp = desc_.pixelFormat.BytesPerPixel();
  bytes = 0;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < levelCount; ++l) {
      SurfaceImpl* s = this;
      if (f != 0 || l != 0) {
        SurfaceDesc sd = desc_;
        // The shorter side stops at 1 while the longer goes on halving: a 64x16 texture has a 2x1
        // level 5 and a 1x1 level 6.
        sd.width = std::max(1u, desc_.width >> l);
        sd.height = std::max(1u, desc_.height >> l);
        // Counts the levels from this one down, so the last level has a count of 1 and loses the
        // mip map flag.
        sd.mipMapCount = levelCount - l;
        sd.flags = (sd.flags & ~kSdMipMapCount) | (sd.mipMapCount > 1 ? kSdMipMapCount : 0u);
        // The description is copied from the root, so the root's face and sub-level bits are
        // removed before this surface's own are set.
        sd.caps.caps2 &= ~(kCaps2CubeMapAllFaces | kCaps2MipMapSubLevel);
        if (cube) sd.caps.caps2 |= FaceBit(f);
        if (l > 0) sd.caps.caps2 |= kCaps2MipMapSubLevel;
        owned_.push_back(std::unique_ptr<SurfaceImpl>(
            new SurfaceImpl(this, SurfaceRole::kTexture, sd, f, l)));
        s = owned_.back().get();
        chain_[f].push_back(s);
      }
      s->EnsurePixels();
      s->dirty = true;
      // Adds up pixels without row padding. A 64x64 texture with 2 bytes per pixel and two levels
      // gives 8192 + 2048 = 10240.
      bytes += static_cast<uint64_t>(s->width()) * s->height() * bpp;
    }
  }
}

void SurfaceImpl::BuildFlipChain(const SurfaceDesc& backDesc) {
  owned_.push_back(std::unique_ptr<SurfaceImpl>(
      new SurfaceImpl(this, SurfaceRole::kRenderTarget, backDesc, 0, 0)));
  // A plain pointer to a surface that owned_ keeps alive. The back buffer is not part of chain_,
  // so Level does not find it.
  backBuffer_ = owned_.back().get();
}

// Looks in the root's chains, so it works from any sub-surface. Null past the last level is what
// ends a walk down the mip chain.
SurfaceImpl* SurfaceImpl::Level(uint32_t face, uint32_t level) const {
  const auto& chain = root_->chain_;
  if (face >= chain.size() || level >= chain[face].size()) return nullptr;
  return chain[face][level];
}

void SurfaceImpl::EnsurePixels() {
  // Memory is allocated zeroed on first need; later calls keep the contents. A target held by the
  // renderer thus takes no CPU memory until something reads it.
  if (pixels_.empty()) pixels_.assign(static_cast<size_t>(pitch_) * desc_.height, 0);
}

Image SurfaceImpl::CpuImage() {
  EnsurePixels();
  // The image borrows the surface's memory and is valid only while pixels_ lives and keeps its
  // size.
  return Image{pixels_.data(), pitch_, desc_.width, desc_.height, desc_.pixelFormat};
}

void SurfaceImpl::AfterCpuWrite() {
  // Textures are only marked, while a primary surface is shown at once. Other roles need nothing
  // here.
  if (role_ == SurfaceRole::kTexture) {
    dirty = true;
  } else if (role_ == SurfaceRole::kPrimary) {
    C().renderer->ShowPrimaryImage(*this);
  }
}

HResult SurfaceImpl::GetSurfaceDesc(SurfaceDesc* out) {
  Trace t(C(), "GetSurfaceDesc", objectId_);
  // The traced methods ask for an injected failure before they change any state, so a non-zero
  // result leaves the surface as it was. Other results go out through Done.
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  *out = desc_;
  return t.Done(kOk);
}

// The callback Lock hands out for render targets the renderer owns; self is the locked surface.
// The target is read back only when the bits are asked for, and once per lock. After Unlock it
// gives null.
uint8_t* SurfaceImpl::ResolveLockedBits(void* self) {
  auto* s = static_cast<SurfaceImpl*>(self);
  if (!s->locked_) return nullptr;
  s->EnsurePixels();
  if (!s->lockRead_) {
    s->C().renderer->ReadTarget(*s);
    s->lockRead_ = true;
  }
  const uint32_t bpp = s->desc_.pixelFormat.BytesPerPixel();
  return s->pixels_.data() + static_cast<ptrdiff_t>(s->lockRect_.top) * s->pitch_ +
         s->lockRect_.left * bpp;
}

HResult SurfaceImpl::Lock(const Rect* rect, LockedRect* out, uint32_t flags) {
  Trace t(C(), "Lock", objectId_);
  t.RectArg(rect).Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  if (lost()) return t.Done(kErrSurfaceLost);
  // A surface has at most one lock or device context at a time, and the two exclude each other.
  if (locked_ || dc_) return t.Done(kErrSurfaceBusy);
  const Rect r = rect ? *rect : Whole(desc_.width, desc_.height);
  // Unlike the destination of Blt, a lock rectangle is not clipped: one that reaches outside
  // fails.
  if (!Inside(r, desc_.width, desc_.height)) return t.Done(kErrInvalidParams);
  locked_ = true;
  lockFlags_ = flags;
  lockRect_ = r;
  // Forces a new read-back for this lock, as the target may have been drawn to since the last one.
  lockRead_ = false;
  out->pitch = pitch_;
  out->width = static_cast<uint32_t>(r.Width());
  out->height = static_cast<uint32_t>(r.Height());
  out->format = desc_.pixelFormat;
  if (role_ == SurfaceRole::kRenderTarget && C().renderer->OwnsTargets()) {
    out->SetLazyBits(&SurfaceImpl::ResolveLockedBits, this);
  } else {
    EnsurePixels();
    // The pointer is to the rectangle's first pixel, but the pitch is the whole surface's. With a
    // pitch of 256 and 4 bytes per pixel, left 3 and top 2 give an offset of 2 * 256 + 12 = 524.
    out->SetBits(pixels_.data() + static_cast<ptrdiff_t>(r.top) * pitch_ +
                 r.left * desc_.pixelFormat.BytesPerPixel());
  }
  if (role_ == SurfaceRole::kTexture) ++C().texturing.numLocks;
  return t.Done(kOk);
}

HResult SurfaceImpl::Unlock(const Rect* rect) {
  Trace t(C(), "Unlock", objectId_);
  t.RectArg(rect);
  if (HResult f = t.Injected()) return f;
  if (!locked_) return t.Done(kErrNotLocked);
  locked_ = false;
  // The rectangle passed in is only traced; the lock ends as a whole. A read-only lock skips the
  // step that marks or shows changed pixels.
  if (!(lockFlags_ & kLockReadOnly)) AfterCpuWrite();
  return t.Done(kOk);
}

HResult SurfaceImpl::GetAttachedSurface(const SurfaceCaps& caps, Ref<Surface>* out) {
  Trace t(C(), "GetAttachedSurface", objectId_);
  t.Arg(caps.caps).Arg(caps.caps2);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  SurfaceImpl* found = nullptr;
  const uint32_t faceBits = caps.caps2 & kCaps2CubeMapAllFaces;
  if (role_ == SurfaceRole::kTexture) {
    if (faceBits) {
      if (IsCube() && IsRoot()) {
        // The lowest face bit asked for decides, and bit 10 is face 0, so bit 12 gives face 2.
        // Faces are reached only from the root of a cube map.
        found = Level(static_cast<uint32_t>(std::countr_zero(faceBits)) - 10, 0);
      }
    } else if ((caps.caps & kCapsMipMap) || (caps.caps2 & kCaps2MipMapSubLevel)) {
      // The next smaller level of the same face. On the last level this is null and the caller
      // gets kErrNotFound.
      found = Level(face_, level_ + 1);
    }
  } else if (caps.caps & kCapsBackBuffer) {
    found = backBuffer_;
  } else if (caps.caps & kCapsZBuffer) {
    found = depth_.get();
  }
  if (!found) return t.Done(kErrNotFound);
  *out = Ref<Surface>(found);
  t.Arg(found->ObjectId());
  return t.Done(kOk);
}

HResult SurfaceImpl::AddAttachedSurface(Surface* surface) {
  Trace t(C(), "AddAttachedSurface", objectId_);
  t.Object(surface);
  if (HResult f = t.Injected()) return f;
  auto* z = dynamic_cast<SurfaceImpl*>(surface);
  // The cast gives null both for a null argument and for a foreign implementation, so one test
  // rejects them together with surfaces of another core.
  if (!z || &z->C() != &C() || z->role_ != SurfaceRole::kDepth ||
      role_ != SurfaceRole::kRenderTarget) {
    return t.Done(kErrInvalidParams);
  }
  if (depth_) return t.Done(kErrSurfaceAlreadyAttached);
  // The depth surface may be larger than the target but not smaller in either direction.
  if (z->width() < width() || z->height() < height()) return t.Done(kErrInvalidParams);
  depth_ = Ref<SurfaceImpl>(z);
  C().renderer->DepthAttached(*this);
  return t.Done(kOk);
}

HResult SurfaceImpl::SetClipper(Clipper* clipper) {
  Trace t(C(), "SetClipper", objectId_);
  t.Object(clipper);
  if (HResult f = t.Injected()) return f;
  auto* c = dynamic_cast<ClipperImpl*>(clipper);
  // A null clipper is allowed and detaches the current one; only a non-null object of another type
  // is refused.
  if (clipper && !c) return t.Done(kErrInvalidParams);
  clipper_ = Ref<ClipperImpl>(c);
  return t.Done(kOk);
}

HResult SurfaceImpl::Blt(const Rect* dest, Surface* source, const Rect* sourceRect,
                         uint32_t flags, const BltFx* fx) {
  Trace t(C(), "Blt", objectId_);
  t.RectArg(dest).Object(source).RectArg(sourceRect).Arg(flags).Arg(fx ? fx->fillColor : 0);
  if (HResult f = t.Injected()) return f;
  if (lost()) return t.Done(kErrSurfaceLost);
  if (locked_ || dc_) return t.Done(kErrSurfaceBusy);
  Rect d = dest ? *dest : Whole(desc_.width, desc_.height);
  if (flags & (kBltColorFill | kBltDepthFill)) {
    if (!fx) return t.Done(kErrInvalidParams);
    if (d.Width() <= 0 || d.Height() <= 0) return t.Done(kErrInvalidParams);
    // A fill has no source, so a copy of the destination stands in for it and the scale is 1.
    Rect unused = d;
    // A destination wholly off the surface succeeds and draws nothing.
    if (!ClipStretch(d, unused, desc_.width, desc_.height)) return t.Done(kOk);
    return t.Done(BltFill(d, flags, fx));
  }
  auto* src = dynamic_cast<SurfaceImpl*>(source);
  if (!src || &src->C() != &C()) return t.Done(kErrInvalidParams);
  if (src->lost()) return t.Done(kErrSurfaceLost);
  if (src->locked_ || src->dc_) return t.Done(kErrSurfaceBusy);
  if (src->role_ == SurfaceRole::kDepth || role_ == SurfaceRole::kDepth) {
    return t.Done(kErrUnsupported);
  }
  Rect s = sourceRect ? *sourceRect : Whole(src->width(), src->height());
  // The source must lie entirely inside its surface, whereas the destination is clipped and the
  // source reduced to match.
  if (!Inside(s, src->width(), src->height())) return t.Done(kErrInvalidParams);
  if (d.Width() <= 0 || d.Height() <= 0) return t.Done(kErrInvalidParams);
  if (!ClipStretch(d, s, desc_.width, desc_.height)) return t.Done(kOk);
  return t.Done(BltCopy(d, *src, s));
}

HResult SurfaceImpl::BltFill(const Rect& dest, uint32_t flags, const BltFx* fx) {
  Renderer& r = *C().renderer;
  const bool owned = r.OwnsTargets();
  if (flags & kBltDepthFill) {
    if (role_ != SurfaceRole::kDepth) return kErrInvalidParams;
    if (owned) {
      // The renderer takes depth as 0..1, so the raw value is divided by the largest the format
      // holds: 32768 in 16 bits becomes 32768 / 65535, about 0.50001. Larger values are capped at
      // 1.
      const uint32_t bits = desc_.pixelFormat.ZBufferDepth();
      const double max = bits >= 32 ? 4294967295.0 : static_cast<double>((1ull << bits) - 1);
      r.FillDepth(*this, dest, static_cast<float>(std::min(1.0, fx->fillDepth / max)));
    } else {
      FillImage(CpuImage(), dest, fx->fillDepth);
    }
    return kOk;
  }
  if (role_ == SurfaceRole::kDepth) return kErrInvalidParams;
  if (owned && role_ == SurfaceRole::kRenderTarget) {
    r.FillTarget(*this, dest, fx->fillColor);
    return kOk;
  }
  FillImage(CpuImage(), dest, fx->fillColor);
  // A fill of the entire primary passes the renderer just a colour; a partial one shows the whole
  // image through AfterCpuWrite. The CPU pixels are filled in both cases.
  if (role_ == SurfaceRole::kPrimary && dest == Whole(desc_.width, desc_.height)) {
    r.ShowPrimaryFill(*this, UnpackToArgb(desc_.pixelFormat, fx->fillColor));
  } else {
    AfterCpuWrite();
  }
  return kOk;
}

HResult SurfaceImpl::BltCopy(const Rect& dest, SurfaceImpl& src, const Rect& sourceRect) {
  Renderer& r = *C().renderer;
  const bool owned = r.OwnsTargets();
  // A target the renderer owns goes to the primary without passing through CPU memory. For other
  // destinations it is read back first, so that CpuImage below has its current contents.
  if (owned && src.role_ == SurfaceRole::kRenderTarget) {
    if (role_ == SurfaceRole::kPrimary) {
      r.ShowTarget(src, sourceRect, dest);
      return kOk;
    }
    src.EnsurePixels();
    r.ReadTarget(src);
  }
  Image from = src.CpuImage();
  // Declared outside the branch because the image's bits may point into it until the copy is
  // finished.
  std::vector<uint8_t> copy;
  if (&src == this) {  // overlapping copies read from a snapshot
    copy.assign(from.bits, from.bits + static_cast<size_t>(from.pitch) * from.height);
    from.bits = copy.data();
  }
  if (owned && role_ == SurfaceRole::kRenderTarget) {
    r.DrawImageToTarget(*this, from, sourceRect, dest);
    return kOk;
  }
  StretchImage(CpuImage(), dest, from, sourceRect);
  AfterCpuWrite();
  return kOk;
}

HResult SurfaceImpl::Flip(Surface* target, uint32_t flags) {
  Trace t(C(), "Flip", objectId_);
  t.Object(target).Arg(flags);
  if (HResult f = t.Injected()) return f;
  if (!IsRoot() || role_ != SurfaceRole::kPrimary || !backBuffer_) {
    return t.Done(kErrNotFlippable);
  }
  // Null means the one back buffer; naming it explicitly is the only other choice.
  if (target && target != backBuffer_) return t.Done(kErrInvalidParams);
  if (lost()) return t.Done(kErrSurfaceLost);
  if (locked_ || backBuffer_->locked_ || dc_ || backBuffer_->dc_) {
    return t.Done(kErrSurfaceBusy);
  }
  Renderer& r = *C().renderer;
  const Rect whole = Whole(desc_.width, desc_.height);
  // The back buffer is copied, not exchanged: both surface objects keep their identity and the
  // back buffer keeps its image. The primary's size is used for both, so the back buffer must be
  // at least as large.
  if (r.OwnsTargets()) {
    r.ShowTarget(*backBuffer_, whole, whole);
  } else {
    StretchImage(CpuImage(), whole, backBuffer_->CpuImage(), whole);
  }
  return t.Done(kOk);
}

HResult SurfaceImpl::GetDC(DeviceContext** out) {
  Trace t(C(), "GetDC", objectId_);
  if (HResult f = t.Injected()) return f;
  if (!out) return t.Done(kErrInvalidParams);
  if (lost()) return t.Done(kErrSurfaceLost);
  if (dc_) return t.Done(kErrDCAlreadyCreated);
  if (locked_) return t.Done(kErrSurfaceBusy);
  if (role_ == SurfaceRole::kDepth) return t.Done(kErrCantCreateDC);
  // The surface owns the context; the caller's pointer is valid until ReleaseDC. Until then Lock,
  // Blt and Flip report the surface as busy.
  dc_ = std::make_unique<DeviceContextImpl>(this);
  *out = dc_.get();
  ++C().texturing.numGetDCs;
  return t.Done(kOk);
}

HResult SurfaceImpl::ReleaseDC(DeviceContext* dc) {
  Trace t(C(), "ReleaseDC", objectId_);
  if (HResult f = t.Injected()) return f;
  // Only the context this surface handed out is accepted; another surface's leaves the current one
  // in place.
  if (!dc_ || dc != dc_.get()) return t.Done(kErrInvalidParams);
  dc_.reset();
  return t.Done(kOk);
}

HResult SurfaceImpl::IsLost() {
  Trace t(C(), "IsLost", objectId_);
  if (HResult f = t.Injected()) return f;
  return t.Done(lost() ? kErrSurfaceLost : kOk);
}

HResult SurfaceImpl::Restore() {
  Trace t(C(), "Restore", objectId_);
  if (HResult f = t.Injected()) return f;
  if (lost()) {
    // A lost surface cannot come back while the display itself is lost. One that is not lost
    // succeeds without any change.
    if (C().displayLost) return t.Done(kErrWrongMode);
    SetLost(false);
  }
  return t.Done(kOk);
}

// Converts the source rectangle of a bitmap into an X8R8G8B8 image, rows top first. False for
// a bitmap this layer cannot read.
bool DibToImage(const BitmapInfo& info, const uint8_t* bits, const Rect& source,
                std::vector<uint8_t>& storage, Image* out) {
  const BitmapInfoHeader& h = info.header;
  const int32_t width = h.width;
  // A negative height marks a bitmap stored top row first. Widening before the negation keeps the
  // smallest 32-bit value from overflowing.
  const int64_t height = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  const bool bottomUp = h.height > 0;
  const uint32_t bpp = h.bitCount;
  // Bitmap rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16
  // bytes.
  const int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
  const uint32_t w = static_cast<uint32_t>(source.Width());
  const uint32_t hgt = static_cast<uint32_t>(source.Height());
  Image image;
  image.format = FormatX8R8G8B8();
  image.width = w;
  image.height = hgt;
  image.pitch = RowPitch(w, 4);
  storage.assign(static_cast<size_t>(image.pitch) * hgt, 0);
  // The image handed back points into the caller's storage, which must stay alive and unresized
  // while the image is used.
  image.bits = storage.data();
  for (uint32_t r = 0; r < hgt; ++r) {
    // Source y counts from the bottom row of a bottom-up bitmap.
    const int64_t memoryRow = bottomUp ? source.top + (hgt - 1 - r) : source.top + r;
    if (memoryRow < 0 || memoryRow >= height) return false;
    const uint8_t* row = bits + memoryRow * stride;
    uint8_t* dst = image.bits + static_cast<size_t>(r) * image.pitch;
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t sx = source.left + x;
      uint32_t argb = 0;
      if (bpp == 8) {
        const RgbQuad& q = info.colors[row[sx]];
        argb = 0xFF000000u | (uint32_t{q.red} << 16) | (uint32_t{q.green} << 8) | q.blue;
      } else {
        // Pixels of 24 and 32 bits are stored blue, green, red. A fourth byte is ignored and alpha
        // is set to opaque.
        const uint8_t* p = row + sx * (bpp / 8);
        argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      StorePixel(dst + 4 * x, 4, argb);
    }
  }
  *out = image;
  return true;
}

}  // namespace detail

int StretchDIBits(DeviceContext* dc, int xDest, int yDest, int destWidth, int destHeight,
                  int xSrc, int ySrc, int srcWidth, int srcHeight, const void* bits,
                  const BitmapInfo* info, uint32_t usage, uint32_t rop) {
  using namespace detail;
  auto* impl = dynamic_cast<DeviceContextImpl*>(dc);
  if (!impl) return 0;
  SurfaceImpl& s = *impl->surface();
  Trace t(s.core(), "StretchDIBits", s.ObjectId());
  for (int v : {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight}) {
    // Widened with its sign first, so a negative coordinate is traced as its 64-bit two's
    // complement.
    t.Arg(static_cast<uint64_t>(static_cast<int64_t>(v)));
  }
  if (Failed(t.Injected())) return 0;
  if (!bits || !info || usage != kDibRgbColors || rop != kRopSrcCopy) {
    t.Done(kErrInvalidParams);
    return 0;
  }
  const BitmapInfoHeader& h = info->header;
  const int64_t imageHeight = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  // DibToImage relies on these checks for its pixel sizes and row arithmetic: any depth other than
  // 8 is read there as whole bytes per pixel.
  const bool readable = h.size >= 40 && h.planes == 1 && h.compression == 0 &&
                        (h.bitCount == 8 || h.bitCount == 24 || h.bitCount == 32) &&
                        h.width > 0 && h.width <= 16384 && imageHeight > 0 &&
                        imageHeight <= 16384;
  Rect source{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
  if (!readable || srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0 ||
      !Inside(source, static_cast<uint32_t>(h.width), static_cast<uint32_t>(imageHeight))) {
    t.Done(kErrInvalidParams);
    return 0;
  }
  std::vector<uint8_t> storage;
  Image image;
  if (!DibToImage(*info, static_cast<const uint8_t*>(bits), source, storage, &image)) {
    t.Done(kErrInvalidParams);
    return 0;
  }
  Rect d{xDest, yDest, xDest + destWidth, yDest + destHeight};
  // The converted image holds just the source part, so its rectangle starts at 0,0 rather than at
  // xSrc, ySrc.
  Rect sr{0, 0, srcWidth, srcHeight};
  if (ClipStretch(d, sr, s.width(), s.height())) {
    Renderer& r = *s.core().renderer;
    if (r.OwnsTargets() && s.role() == SurfaceRole::kRenderTarget) {
      r.DrawImageToTarget(s, image, sr, d);
    } else if (s.role() != SurfaceRole::kDepth) {
      StretchImage(s.CpuImage(), d, image, sr);
      // Done after each draw, because ReleaseDC does not mark or show the changed pixels.
      s.AfterCpuWrite();
    }
  }
  t.Done(kOk);
  // Success returns the number of source rows, even when clipping left nothing to draw; each
  // failure above returns 0.
  return srcHeight;
}

}  // namespace kvz::platform::gfx
