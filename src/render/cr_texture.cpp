// The texture table: 2048 slots named by index, lookup by folder and name over four search
// folders, loading by file extension, creation of empty textures in the device format that
// suits their kind, release by group, reload and memory statistics.
#include <algorithm>
#include <array>
#include <bit>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The context's table owns the textures, and an index stays good only until its slot is released.
// A lookup builds the search folders, scans the table, and only then tries to load from each
// folder; crTLoad picks a creator by extension and crTRecordFile makes the result findable by
// name. crTCreate depends on the format list that crTInitFormats takes from the selected device,
// and it adds to the memory totals that Forget reduces. Pixels can be written only between crTLock
// and crTUnlock.
constexpr const char* kSearchSuffixes[4] = {nullptr, "common", "..\\common", "..\\..\\common"};

bool ValidIndex(int index) { return index >= 0 && index < kCrMaxTextures; }

int Bits(uint32_t mask) { return std::popcount(mask); }

bool EndsWithI(std::string_view s, std::string_view tail) {
  // The size test comes first, so the subtraction cannot wrap.
  return s.size() >= tail.size() && platform::EqualsI(s.substr(s.size() - tail.size()), tail);
}

bool HasCubeMaps(const CrContext& c) {
  return c.selectedDevice && (c.selectedDevice->desc.triCaps.textureCaps & gfx::kTexCapsCubeMap);
}

// The four search folders of a folder, in the order they are tried, each collapsed.
std::array<std::string, 4> SearchFolders(std::string_view folder) {
  std::array<std::string, 4> paths;
  // For data\cars\red this yields data\cars\red, data\cars\red\common, data\cars\common and
  // data\common.
  for (size_t i = 0; i < paths.size(); ++i) {
    paths[i] = folder;
    if (kSearchSuffixes[i]) {
      paths[i] += '\\';
      paths[i] += kSearchSuffixes[i];
    }
    crCollapsePath(paths[i]);
  }
  return paths;
}

// A texture loaded from one of the search folders under `name`: among those of the first
// search folder that holds one, the lowest index; -1 when none does. The same answer as
// crTFind on each search folder in turn, from one pass over the table, names compared first.
int FindInSearchFolders(const CrContext& c, const std::array<std::string, 4>& folders, std::string_view name) {
  int best = -1;
  size_t bestFolder = folders.size();
  for (int i = 0; i < kCrMaxTextures; ++i) {
    const CrTexture* t = c.textures[static_cast<size_t>(i)].get();
    if (!t || !t->named || !platform::EqualsI(t->name, name)) continue;
    // Only folders ahead of the best one so far are compared, so a tie keeps the lower index. With
    // slot 3 in the third folder and slots 9 and 12 in the second, slot 9 wins.
    for (size_t f = 0; f < bestFolder; ++f) {
      if (platform::EqualsI(t->folder, folders[f])) {
        best = i;
        bestFolder = f;
        break;
      }
    }
    if (bestFolder == 0) break;  // nothing can come before the lowest index of the first folder
  }
  return best;
}

// The format of the table that suits a kind at a depth, or null.
const CrTextureFormat* ChooseFormat(const CrContext& c, uint32_t kind, int depth) {
  const CrTextureFormat* chosen = nullptr;
  int bestR = 0, bestG = 0, bestB = 0, bestA = 0;
  for (const CrTextureFormat& f : c.textureFormats) {
    // Depth is in bits and acts as an upper limit: 16 admits formats of at most 2 bytes. The
    // negative test keeps the cast from turning it into a huge limit.
    if (depth < 0 || f.bytesPerTexel > static_cast<uint32_t>(depth) / 8) continue;
    const uint32_t flags = f.format.flags;
    const bool rgb = flags & gfx::kPfRgb, alpha = flags & gfx::kPfAlphaPixels;
    const int r = Bits(f.MaskR()), g = Bits(f.MaskG()), b = Bits(f.MaskB()), a = Bits(f.MaskA());
    switch (kind) {
      case kCrKindOpaque:
      case kCrKindRender:
        // An opaque texture refuses formats with alpha, while a render target takes RGB with or
        // without it.
        if (kind == kCrKindOpaque ? (!rgb || alpha) : !rgb) continue;
        // Either layout ends the search at once, so the order of the list decides: 5-6-5 listed
        // before 8-8-8 wins even at depth 32.
        if (kind == kCrKindOpaque && ((r == 8 && g == 8 && b == 8) || (r == 5 && g == 6 && b == 5))) return &f;
        // One wider channel is enough to replace the choice; equal widths keep the earlier format.
        if (r > bestR || g > bestG || b > bestB) {
          chosen = &f;
          bestR = r;
          bestG = g;
          bestB = b;
        }
        break;
      case kCrKindAlpha:
        if (!alpha) continue;
        // Only alpha bits count, so an 8-bit alpha format without colour ties with 8-8-8-8 and the
        // first listed stays.
        if (a > bestA) {
          chosen = &f;
          bestA = a;
        }
        break;
      case kCrKindRgba:
        if (!rgb || !alpha) continue;
        if ((r == 8 && g == 8 && b == 8 && a == 8) || (r == 4 && g == 4 && b == 4 && a == 4)) return &f;
        if (r > bestR || g > bestG || b > bestB || a > bestA) {
          chosen = &f;
          bestR = r;
          bestG = g;
          bestB = b;
          bestA = a;
        }
        break;
      case kCrKindBump:
        if (!(flags & gfx::kPfBumpDuDv)) continue;
        if (r > bestR || g > bestG) {
          chosen = &f;
          bestR = r;
          bestG = g;
        }
        break;
      default:
        return nullptr;
    }
  }
  return chosen;
}

// 256 and 300 both give 8; zero is caught because 31 minus 32 would wrap.
uint32_t FloorLog2(uint32_t v) { return v ? 31u - static_cast<uint32_t>(std::countl_zero(v)) : 0u; }

// The slot must be filled, as it is dereferenced unchecked. A locked surface is unlocked before it
// is let go, and the totals are reduced while the texture still exists.
void Forget(CrContext& c, int index) {
  CrTexture& t = *c.textures[static_cast<size_t>(index)];
  if (t.lockedPixels && t.surface) t.surface->Unlock(nullptr);
  // The min keeps the unsigned total from wrapping below zero.
  c.textureBytes -= std::min<uint64_t>(c.textureBytes, t.bytes);
  --c.textureCount;
  c.textures[static_cast<size_t>(index)].reset();
}

}  // namespace

// ---------------------------------------------------------------- lookup and loading

void crCollapsePath(std::string& path) {
  for (;;) {
    const size_t at = path.find("\\..\\");
    // A match at 0 has no folder before it, and at - 1 would wrap. A path such as a\..\b, with no
    // earlier backslash, is left as it is.
    if (at == std::string::npos || at == 0) return;
    const size_t slash = path.rfind('\\', at - 1);
    if (slash == std::string::npos) return;
    path.erase(slash + 1, at + 4 - (slash + 1));
  }
}

std::string_view crTNameKey(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t separator = name.find_last_of("\\/");
  // A dot counts only after the last separator: cars\red.tga becomes cars\red, but v1.2\red stays
  // whole.
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return name;
  return name.substr(0, dot);
}

// Compares the name as given, while crTRecordFile stores names with the extension cut, so callers
// should pass it through crTNameKey first.
int crTFind(std::string_view folder, std::string_view name) {
  const CrContext& c = Cr();
  for (int i = 0; i < kCrMaxTextures; ++i) {
    const CrTexture* t = c.textures[static_cast<size_t>(i)].get();
    if (t && t->named && platform::EqualsI(t->name, name) && platform::EqualsI(t->folder, folder)) return i;
  }
  return -1;
}

namespace {

// The look-up shared by crTGet and crTGetBumpmap: a texture already in the table under any of the
// search folders, else the first search folder `make` can create it from; logged under `who`.
template <class Make>
int GetTexture(const char* who, std::string_view folder, std::string_view name, Make make) {
  CrContext& c = Cr();
  if (!c.directDraw) return -1;
  const std::array<std::string, 4> folders = SearchFolders(folder);
  const int found = FindInSearchFolders(c, folders, crTNameKey(name));
  if (found >= 0) return found;
  const std::string f(folder), n(name);
  // A texture that could not be made is asked for again by every frame that draws it (five
  // lines a frame, enough to fill a disk in a long game): it is tried again each time, as the
  // file may have come since, but logged the first time only.
  const std::string key = f + "\\" + n;
  int made = -1;
  {
    // The silence lasts only for this block, so the messages after it are outside its scope.
    QuietGeneralLog quiet(c.failedTextures.Has(key));
    for (const std::string& searchFolder : folders) {
      made = make(searchFolder);
      if (made >= 0) break;
    }
  }
  if (made >= 0) {
    // Clearing the mark lets a later failure of the same texture be logged again.
    c.failedTextures.Forget(key);
    LogGeneral("%s: loaded %s\\%s, index is %4d\n", who, f.c_str(), n.c_str(), made);
    return made;
  }
  if (c.failedTextures.Note(key)) LogGeneral("%s: failed to create %s\\%s\n", who, f.c_str(), n.c_str());
  return -1;
}

}  // namespace

// The group applies only to a fresh load; a texture already in the table keeps its own.
int crTGet(std::string_view folder, std::string_view name, uint32_t group) {
  return GetTexture("crTGet", folder, name,
                    [&](const std::string& searchFolder) { return crTLoad(searchFolder, name, group, -1); });
}

// The table is searched by folder and name alone, so a texture already there is returned whatever
// mode or heightScale is asked for.
int crTGetBumpmap(std::string_view folder, std::string_view name, uint32_t group, int mode, float heightScale) {
  return GetTexture("crTGetBumpmap", folder, name, [&](const std::string& searchFolder) {
    return crTCreateBumpmap(searchFolder, name, group, mode, heightScale, -1);
  });
}

int crTLoad(std::string_view folder, std::string_view name, uint32_t group, int index) {
  CrContext& c = Cr();
  if (!c.directDraw) return -1;
  std::string path(folder);
  // With an empty name the folder is taken as the whole path.
  if (!name.empty()) {
    path += '\\';
    path += name;
  }
  const bool cube = HasCubeMaps(c);
  int result = -1;
  // Six characters means at least two before the extension.
  if (path.size() >= 6 && EndsWithI(path, ".tga")) {
    result = crTCreateTga(path, group, index);
  } else if (path.size() >= 6 && EndsWithI(path, ".fxt")) {
    result = crTCreateFxt(path, group, index);
  } else if (path.size() >= 6 && EndsWithI(path, ".env") && cube) {
    result = crTCreateEnvmap(path, group, index);
  } else {
    // With no known extension the first creator to succeed wins: .env, then .tga, then .fxt. A
    // .env path on a device without cube maps also lands here and gets a second extension
    // appended.
    if (cube) result = crTCreateEnvmap(path + ".env", group, index);
    if (result < 0) result = crTCreateTga(path + ".tga", group, index);
    if (result < 0) result = crTCreateFxt(path + ".fxt", group, index);
  }
  if (result < 0) return -1;
  crTRecordFile(result, folder, name);
  return result;
}

void crTRecordFile(int index, std::string_view folder, std::string_view name) {
  CrContext& c = Cr();
  CrTexture* t = crTGetTexture(index);
  if (!t) return;
  // Lookups skip textures without this flag, so one that is merely created cannot be found by
  // name.
  t->named = true;
  t->folder = std::string(folder);
  t->name = std::string(crTNameKey(name));
  if (c.texturePreload && c.device) c.device->PreLoad(t->surface.get());
}

// ---------------------------------------------------------------- creation and release

int crTCreate(int width, int height, int bitDepth, uint32_t group, uint32_t kind, uint32_t stageHint, int dynamic,
              int index) {
  CrContext& c = Cr();
  if (!c.directDraw) return -1;
  const bool cube = (kind & kCrKindCubeMap) != 0;
  // A cube map's height covers six faces: 128 by 768 means faces of 128 by 128. The zero test must
  // follow, since a height below 6 divides to 0.
  if (cube) height /= 6;
  if (width <= 0 || height <= 0) return -1;
  // A configured depth other than -1 overrides the caller's, except that a request for 24 stays 24
  // when 32 is configured.
  if (c.crTextureDepth != -1 && !(bitDepth == 24 && c.crTextureDepth == 32)) bitDepth = c.crTextureDepth;
  const uint32_t k = kind & 0xFFu;
  if (k > kCrKindRender) return -1;

  int slot = -1;
  // The index is only a wish: if it is out of range or taken, the lowest free slot is used, so
  // callers must use the returned index.
  if (ValidIndex(index) && !c.textures[static_cast<size_t>(index)]) {
    slot = index;
  } else {
    for (int i = 0; i < kCrMaxTextures; ++i) {
      if (!c.textures[static_cast<size_t>(i)]) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return -1;

  const CrTextureFormat* format = ChooseFormat(c, k, bitDepth);
  if (!format) return -1;

  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // The chain stops at 2 texels on the shorter side: 256 by 64 gets 6 levels, from 64 down to 2.
  // The configured limit can only shorten it, and 0 or -1 means no limit.
  uint32_t levels = std::max(1u, FloorLog2(std::min(w, h)));
  if (c.crMipLevels != 0 && c.crMipLevels != -1 && static_cast<uint32_t>(c.crMipLevels) < levels) {
    levels = static_cast<uint32_t>(std::max(1, c.crMipLevels));
  }

  gfx::SurfaceDesc desc;
  desc.flags = gfx::kSdCaps | gfx::kSdWidth | gfx::kSdHeight | gfx::kSdPixelFormat;
  desc.width = w;
  desc.height = h;
  desc.pixelFormat = format->format;
  if (cube) {
    desc.caps.caps = gfx::kCapsTexture | gfx::kCapsMipMap | gfx::kCapsComplex;
    desc.caps.caps2 = gfx::kCaps2CubeMap | gfx::kCaps2CubeMapAllFaces;
    // Replaces the limited count: a face of 128 has 8 levels, down to 1. The descriptor is not
    // given this number; it serves the record and the size sum.
    levels = FloorLog2(std::max(w, h)) + 1;  // the whole chain
  } else if (k == kCrKindRender) {
    desc.caps.caps = gfx::kCapsTexture | gfx::kCaps3DDevice;
    levels = 1;
  } else {
    desc.caps.caps = gfx::kCapsTexture | gfx::kCapsMipMap | gfx::kCapsComplex;
    desc.flags |= gfx::kSdMipMapCount | gfx::kSdTextureStage;
    desc.mipMapCount = levels;
    desc.textureStage = stageHint;
    desc.caps.caps2 = gfx::kCaps2TextureManage;
  }
  desc.caps.caps2 |= dynamic ? gfx::kCaps2HintDynamic : gfx::kCaps2HintStatic;

  auto t = std::make_unique<CrTexture>();
  // Nothing shared has changed yet, so a failure leaves the table and totals as they were.
  if (gfx::Failed(c.directDraw->CreateSurface(desc, &t->surface))) return -1;
  t->format = *format;
  t->width = w;
  t->height = h;
  t->kind = kind & (0xFFu | kCrKindCubeMap);
  t->group = group;
  t->stageHint = stageHint;
  t->mipLevels = levels;
  uint64_t bytes = 0;
  // An 8 by 4 texture of 2 bytes per texel has 2 levels, 64 plus 16, so 80 bytes.
  for (uint32_t l = 0; l < levels; ++l) {
    bytes += static_cast<uint64_t>(std::max(1u, w >> l)) * std::max(1u, h >> l) * format->bytesPerTexel;
  }
  if (cube) bytes *= 6;
  t->bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
  // Adds the capped figure stored in the texture, the same one Forget later subtracts.
  c.textureBytes += t->bytes;
  ++c.textureCount;
  c.peakTextureBytes = std::max(c.peakTextureBytes, c.textureBytes);
  c.peakTextureCount = std::max(c.peakTextureCount, c.textureCount);
  c.textures[static_cast<size_t>(slot)] = std::move(t);
  return slot;
}

int crTRelease(int index) {
  CrContext& c = Cr();
  if (!ValidIndex(index) || !c.textures[static_cast<size_t>(index)]) return -1;
  Forget(c, index);
  return 0;
}

int crTReleaseGroup(uint32_t mask) {
  CrContext& c = Cr();
  int released = 0;
  for (int i = 0; i < kCrMaxTextures; ++i) {
    const CrTexture* t = c.textures[static_cast<size_t>(i)].get();
    // One shared bit is enough to match; a texture of group 0 matches no mask, not even
    // kCrGroupAll.
    if (t && (t->group & mask)) {
      Forget(c, i);
      ++released;
    }
  }
  return released;
}

int crTReload(int index, std::string_view folder, std::string_view name) {
  CrContext& c = Cr();
  if (!ValidIndex(index) || !c.textures[static_cast<size_t>(index)]) return -1;
  const uint32_t group = c.textures[static_cast<size_t>(index)]->group;
  // The names may belong to the texture being released.
  const std::string f(folder), n(name);
  // Releasing first frees the slot so that the new texture can ask for the same index. If the load
  // then fails, the old texture is gone and the slot stays empty.
  crTRelease(index);
  return crTLoad(f, n, group, index);
}

void crTInitFormats() {
  CrContext& c = Cr();
  crTReleaseGroup(kCrGroupAll);
  c.textureFormats.clear();
  // With no device selected the list stays empty, and crTCreate then fails for want of a format.
  if (!c.selectedDevice) return;
  for (const CrPixelFormat& pf : c.selectedDevice->textureFormats) {
    CrTextureFormat f;
    f.format = pf.format;
    f.bytesPerTexel = pf.format.bitCount / 8;
    f.shiftR = crChannelShift(pf.format.rBitMask);
    f.shiftG = crChannelShift(pf.format.gBitMask);
    f.shiftB = crChannelShift(pf.format.bBitMask);
    f.shiftA = crChannelShift(pf.format.aBitMask);
    c.textureFormats.push_back(f);
  }
}

void crTShutdown() {
  CrContext& c = Cr();
  crTReleaseGroup(kCrGroupAll);
  c.textureFormats.clear();
  LogGeneral("------- CR Texture statistics --------\n");
  // The peaks survive the release above, which lowers only the live totals. Kilobytes are rounded
  // up, so 1025 bytes show as 2.
  LogGeneral("Max. texture memory used: %d kB\n", static_cast<int>((c.peakTextureBytes + 1023) / 1024));
  LogGeneral("Max. texture count used:  %d\n", c.peakTextureCount);
  LogGeneral("--------------------------------------\n");
}

int32_t crChannelShift(uint32_t mask) {
  if (mask == 0) return 0;
  // The shift that lines up the top bit of an 8-bit value with the top of the mask, negative
  // meaning to the right: 0xF800 gives 8, 0x07E0 gives 3 and 0x001F gives -3.
  return static_cast<int32_t>(32 - std::countl_zero(mask)) - 8;
}

CrTexture* crTGetTexture(int index) {
  CrContext& c = Cr();
  return ValidIndex(index) ? c.textures[static_cast<size_t>(index)].get() : nullptr;
}

// ---------------------------------------------------------------- painting by lock

int crTLock(int index) {
  CrTexture* t = crTGetTexture(index);
  if (!t) return -1;
  // A non-null lockedPixels is the mark of a held lock, so locks do not nest.
  if (t->lockedPixels) return -2;
  gfx::LockedRect lr;
  // The lock is write-only, so the memory must not be read back for the old texels.
  if (gfx::Failed(t->surface->Lock(nullptr, &lr, gfx::kLockWait | gfx::kLockWriteOnly | gfx::kLockNoSysLock))) {
    return -3;
  }
  t->lockedPixels = lr.Bits();
  t->pitch = lr.pitch;
  return 0;
}

int crTUnlock(int index) {
  CrTexture* t = crTGetTexture(index);
  if (!t) return -1;
  if (!t->lockedPixels) return -2;
  // Cleared before the call, so the texture counts as unlocked even when -3 is returned.
  t->lockedPixels = nullptr;
  t->pitch = 0;
  return gfx::Failed(t->surface->Unlock(nullptr)) ? -3 : 0;
}

// Returns -1 for an index out of range and -2 for an empty slot; -3 and -4 come from
// crTSetPixelOf.
int crTSetPixel(int index, int x, int y, int r, int g, int b, int a) {
  if (!ValidIndex(index)) return -1;
  CrTexture* t = crTGetTexture(index);
  if (!t) return -2;
  return crTSetPixelOf(*t, x, y, r, g, b, a);
}

int crTSetPixelOf(CrTexture& texture, int x, int y, int r, int g, int b, int a) {
  CrTexture* t = &texture;
  if (!t->lockedPixels) return -3;
  // The signs are tested before the casts, which would turn negatives into large numbers.
  if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= t->width || static_cast<uint32_t>(y) >= t->height) return -4;
  const uint32_t argb = MakeArgb(static_cast<uint32_t>(a), static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                 static_cast<uint32_t>(b));
  const uint32_t bytes = t->format.bytesPerTexel;
  // Rows are pitch bytes apart, which may exceed the width in bytes: x 3, y 2 with pitch 512 and 2
  // bytes per texel lands at offset 1030.
  gfx::StorePixel(t->lockedPixels + static_cast<size_t>(y) * static_cast<size_t>(t->pitch) + x * bytes, bytes,
                  crPackTexel(t->format, argb));
  return 0;
}

}  // namespace kvz
