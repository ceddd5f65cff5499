// The renderer core: free cr functions over the one CrContext. Device start-up and the driver
// list, the texture table and its loaders, immediate, sorted and buffered batches, matrix slots
// and the frame bracket, state caches and render-mode presets, the camera and screen
// primitives, particle quads, the built-in fonts and screenshots.
//
// Results follow one rule: 0 (or an index or handle) on success, a negative code naming the
// failing step otherwise; texture functions answer -1 for a bad index, a missing file or a
// refused creation. Every render-state and texture-stage change goes through the caches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gfx/backend.h"
#include "render/cr_context.h"
#include "render/math.h"

namespace kvz {

// ================================================================ device and driver list

constexpr const char* kCrCacheFile = "cr_cache.bin";
constexpr uint32_t kCrCacheVersion = 0x00010000u;

// Failure codes of crCreateDevice (the step that failed).
enum CrCreateDeviceResult : int {
  kCrNoZBufferFormat = -1,
  kCrNoDirectDraw = -2,  // the display object of the driver could not be made
  kCrNoDirect3D = -3,    // its 3D object could not be had
  kCrCooperativeLevel = -4,
  kCrWindowedPrimary = -5,
  kCrWindowedBackBuffer = -6,
  kCrClipperCreate = -7,
  kCrClipperWindow = -8,
  kCrClipperAttach = -9,
  kCrDisplayMode = -10,
  kCrFlipChain = -11,
  kCrFlipBackBuffer = -12,
  kCrZBufferSurface = -14,
  kCrZBufferAttach = -15,
  kCrDeviceCreate = -16,
};

// Start-up for the program's window (null in tests): clears the device objects, builds the
// driver list (crEnumerateDrivers), the font tables, the sine and square-root tables. The
// OpenGL back end is installed for a created window unless a back end is installed already. 0.
int crInit(platform::Window* window, int force);
// Frees the list; unless force is set, takes it from cr_cache.bin when the file is sound and
// still describes this machine; otherwise enumerates, drops drivers without a device and
// writes the cache (atomically; a cache that cannot be written is skipped). 0.
int crEnumerateDrivers(int force);
const CrDriverList& crGetDriverList();
void crFreeDriverList();
// Makes the pair current (pointers into crGetDriverList()), releases every texture and builds
// the texture-format table of the device. 0; -1 when either is not from the list.
int crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device);
// Sets the mode and makes the surfaces, depth buffer and 3D device: 0, or a CrCreateDeviceResult.
// A failed attempt releases what it made and gives the display back.
int crCreateDevice(int width, int height, int bitsPerPixel, uint32_t maxZBits, uint32_t maxStencilBits,
                   int refreshRate, int windowed);
int crShutdown();
int crIsWindowed();
platform::gfx::Surface* crGetPrimarySurface();
// The list enumeration builds on a device layer that reports this description: the same
// enumeration, run on a recording back end of its own, so that the back end in use and the
// renderer's list stay as they are (tests).
CrDriverList crDriverListOf(const platform::gfx::DeviceDescription& description);
// The capability cache file's contents for the current list (descriptions asked from the
// drivers now), and reading such contents into the list: true when accepted.
std::string crWriteDriverCache();
bool crReadDriverCache(std::string_view bytes);

// ================================================================ texture table

// The texture index of folder\name in one of the four search folders, loading it when it is
// not loaded yet; -1 when it cannot be had (logged). A name asked for with its extension finds
// the texture loaded before with or without it: both look up the name's key.
int crTGet(std::string_view folder, std::string_view name, uint32_t group);
int crTGetBumpmap(std::string_view folder, std::string_view name, uint32_t group, int mode, float heightScale);
// The lowest index whose texture was loaded from that folder under that name (both compared
// case-insensitively), else -1.
int crTFind(std::string_view folder, std::string_view name);
// The name a texture file is kept under in the table: the name without the extension of its
// last path component ("slider.tga" and "slider" are one texture).
std::string_view crTNameKey(std::string_view name);
// Removes each "component\..\" that has a backslash before it, in place: a\b\..\c -> a\c.
void crCollapsePath(std::string& path);
int crTLoad(std::string_view folder, std::string_view name, uint32_t group, int index);
// Records the file a texture came from, its folder and its name's key, and hands it to the device's preload while the preload flag is set: the last step of
// crTLoad and crTCreateBumpmap.
void crTRecordFile(int index, std::string_view folder, std::string_view name);
int crTCreate(int width, int height, int bitDepth, uint32_t group, uint32_t kind, uint32_t stageHint, int dynamic,
              int index);
int crTRelease(int index);
int crTReleaseGroup(uint32_t mask);
int crTReload(int index, std::string_view folder, std::string_view name);
void crTInitFormats();
void crTShutdown();
// The shift that puts an 8-bit channel value on a mask (left when positive, right when
// negative): the bit position just above the mask's top bit, minus 8; 0 without a mask. Texture
// formats and the back-buffer read use it.
int32_t crChannelShift(uint32_t mask);
// The texture of an occupied slot, else null.
CrTexture* crTGetTexture(int index);
// Locks level 0 of a texture for writing (crTSetPixel, direct writes through lockedPixels and
// pitch) and unlocks it. 0; -1 bad or empty index; -2 already locked (lock) or not locked
// (unlock); -3 the surface refused.
int crTLock(int index);
int crTUnlock(int index);
// One texel of a locked texture: 0; -1 index outside 0..2047; -2 empty slot; -3 not locked;
// -4 outside the texture.
int crTSetPixel(int index, int x, int y, int r, int g, int b, int a);
// The same on a texture the caller looked up and locked once, for loops that paint many texels
// (the look-up by index is not repeated for each): as crTSetPixel's 0, -3 and -4.
int crTSetPixelOf(CrTexture& texture, int x, int y, int r, int g, int b, int a);
// The same for count ARGB texels of row y from x on (those beyond the texture's sides are left
// out): -3 when it is not locked, -4 for a row outside it.
int crTSetRowOf(CrTexture& texture, int x, int y, const uint32_t* argb, int count);

// ================================================================ texture files and upload

int crTCreateTga(std::string_view path, uint32_t group, int index);
int crTCreateFxt(std::string_view path, uint32_t group, int index);
int crTCreateEnvmap(std::string_view path, uint32_t group, int index);
// index, or -1 (file missing or mode other than 0), -2 (not a 24-bit picture), -3 (not created).
int crTCreateBumpmap(std::string_view folder, std::string_view name, uint32_t group, int mode, float heightScale,
                     int index);
// Fills every mip level from an ARGB image of the texture's size shifted up by
// crTextureScaleShift (cube maps: the six faces stacked, never reduced); with null rebuilds the
// levels below level 0 from level 0. 0; -1 bad index; for null: -2, -3 locks, -5, -6 unlocks;
// -7 no image of a usable size.
int crTUpload(int index, const uint32_t* argb);
// One level of one face: 0, -1 bad index, -2 level not present, -3 lock failed, -21 face not
// present. Face 0 for a plain texture, else 0x10000 + face 0..5.
int crTWriteLevel(int index, const uint32_t* argb, int level, uint32_t face);
// An ARGB colour in a texture format, the top bits of each channel kept.
uint32_t crPackTexel(const CrTextureFormat& format, uint32_t argb);
// The size-reduction shift a picture needs on this device (0 when it fits).
int crSizeReductionShift(uint32_t width, uint32_t height);

// ================================================================ vertices and batches

void crSetVertexFormat(uint32_t fvf);
const CrVertexLayout& crGetVertexLayout();
// Where the current vertex's fields go (null while no batch is open or the batch is full).
uint8_t* crGetWritePointer();

void crBegin(uint32_t primitiveType, uint32_t fvf);
void crBeginIndexed(uint32_t fvf, uint32_t primitiveType);
void crBeginSorted(uint32_t srcBlend, uint32_t destBlend, uint32_t primitiveType, uint32_t fvf, int textureIndex,
                   uint32_t cullMode);
void crBeginBuffered(int ring, uint32_t count, uint32_t* firstVertex);
// Field writers for the current vertex (before its position is emitted).
void crTexCoord(float u, float v);
void crTexCoordSet(int set, float u, float v);
void crDiffuse(ArgbColor color);
void crSpecular(ArgbColor color);
// Emits the current vertex: a screen position (rhw 1, z the 2D depth) or a world position.
void crVertex2D(float x, float y);
void crVertex3D(float x, float y, float z);
// One lit, textured world vertex: the same as crDiffuse, crSpecular, crTexCoord and crVertex3D in
// that order, in one call for the passes that emit tens of thousands of them a frame.
void crVertex3DLit(float x, float y, float z, ArgbColor diffuse, ArgbColor specular, float u, float v);
// A lit, textured world vertex as crVertex3DLit takes it.
struct CrLitVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ArgbColor diffuse = 0, specular = 0;
  float u = 0.0f, v = 0.0f;
};
// A quad of the open buffered batch in one call: its four vertices, then its two triangles from
// `first`, the number of its first vertex (0-1-2 and 0-2-3 with `diagonal`, else 0-1-3 and
// 1-2-3), exactly as four crVertex3DLit and two crIndex calls write them. It writes nothing
// and returns false when the batch lacks room for all of it: the caller then takes the
// vertex-by-vertex path with its checks.
bool crQuadLit(const CrLitVertex (&vertices)[4], uint32_t first, bool diagonal);
// Up to 64 quads in one call, four vertices each in `vertices`, quad k split along its diagonal
// when bit k of `diagonals` is set, numbered from `first` on: the first ones that the open batch
// has room for, as crQuadLit writes each. Returns how many were written (0 when none fits).
uint32_t crQuadsLit(const CrLitVertex* vertices, uint32_t count, uint32_t first, uint64_t diagonals);
// The same written in place: the address in the open batch's storage where up to `count` (at
// most 64) quads go, with `room` set to how many of them crQuadsLit would take; null with room 0
// when it takes none or the batch's vertices are not laid out as CrLitVertex. The caller writes
// at most `room` quads there and hands them over with crQuadsLitWritten before anything else
// writes to the batch.
CrLitVertex* crQuadsLitRoom(uint32_t count, uint32_t& room);
// The first `count` quads written at crQuadsLitRoom's address, numbered and split as crQuadsLit
// numbers and splits them.
void crQuadsLitWritten(uint32_t count, uint32_t first, uint64_t diagonals);
// A run of lit vertices written in place, as `count` crVertex3DLit calls write them: the address
// in the open buffered batch's storage where they go, null when the batch's vertices are not laid
// out as CrLitVertex or it lacks room for all of them (the last vertex would make room first);
// the caller then takes the vertex-by-vertex path. The caller writes the vertices there and
// hands them over with crLitVerticesWritten before anything else writes to the batch.
CrLitVertex* crLitVerticesRoom(uint32_t count);
void crLitVerticesWritten(uint32_t count);
// Room for `count` indices of the open buffered batch's triangles, written in place as crIndex
// writes them: each is its vertex's number less `base`, the batch's first vertex. Null when the
// batch is not buffered or its index list lacks room for all of them: the caller then takes the
// crIndex path. The indices are handed over with crIndicesWritten.
uint16_t* crIndicesRoom(uint32_t count, uint32_t& base);
void crIndicesWritten(uint32_t count);
// A screen vertex as crDiffuse, crTexCoord and crVertex2D write it in a batch of format
// XYZRHW | DIFFUSE | TEX1: z is the 2D depth and rhw 1.
struct CrScreenVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
  ArgbColor diffuse = 0;
  float u = 0.0f, v = 0.0f;
};
// Quads of screen vertices written in place in the open indexed or buffered batch: the address
// where the four vertices of each of `count` quads go, null when the batch's vertices are not laid
// out as CrScreenVertex or it lacks room for all of them (their vertices with one to spare, as
// the last one would make room first, and their six indices each); the caller then takes the
// crVertex2D and crIndex path. The caller writes the vertices there and hands them over with
// crScreenQuadsWritten before anything else writes to the batch.
CrScreenVertex* crScreenQuadsRoom(uint32_t count);
// The `count` quads written at crScreenQuadsRoom's address, quad k's triangles 0-1-2 and 0-2-3
// of its vertices numbered from first + 4k on, as crIndex writes them.
void crScreenQuadsWritten(uint32_t count, uint32_t first);
void crSetDepth2D(float z);
void crIndex(uint32_t a, uint32_t b, uint32_t c);
void crEnd(int soft);

int crCreateBuffer(uint32_t fvf, uint32_t vertexCount, uint32_t primitiveType, uint32_t indexCount);
void crDestroyBuffer(int handle);
CrVertexBuffer* crGetBuffer(int handle);
void* crLockBuffer(int handle, uint32_t lockFlags);
void crUnlockBuffer(int handle);
void crDrawBuffer(int handle, uint32_t first, uint32_t count);
// The first `count` indices of an indexed buffer's list drawn over its first `vertices` vertices,
// where crDrawBuffer draws over all of them: a buffer filled in part sends only that part.
void crDrawBufferPart(int handle, uint32_t vertices, uint32_t count);
int crCreateBufferRing(int count, uint32_t fvf, uint32_t vertexCount, uint32_t primitiveType, uint32_t indexCount);
int crDestroyBufferRing(int ring);
CrBufferRing* crGetBufferRing(int ring);
// Screen vertices of format 0x1C4 as a triangle fan, outside any batch.
void crDrawFan2D(const void* vertices, int count);
void crSetSmoothOffset(float pixels);

uint32_t crAllocBatchData(uint32_t bytes);
void crFlushSorted();
void crResetSortedBatches();
void crFreeBatchMemory();

// ================================================================ matrices, view and frame

int crMatrixMode(int slot);
const Matrix4& crGetMatrix();
void crLoadMatrix(const Matrix4& m);
void crLoadIdentity();
void crMultMatrix(const Matrix4& m);
void crTranslate(const Vector3& v);
void crScale(const Vector3& v);
void crRotate(const Quaternion& q);
void crMultMatrixSlot(int slot);
void crApplyBaseMatrix();
void crMultViewportMatrix();
// 0; -1 (logged, nothing changes) when the stack is full or empty, or the slot is not 0..13.
int crPushMatrix();
int crPopMatrix();
// What crPushMatrix followed at once by crPopMatrix does, without copying the matrix: -1 (logged)
// where the push would be refused, else 0 with the current matrix as it was and marked for the
// device again.
int crPushPopMatrix();
void crInvertRotation();
void crInvertMatrix();
void crTransformPoint(const Vector3& p, Vector3& out);
void crTransformVector(const Vector3& v, Vector3& out);
void crTransformPointW(const Vector3& p, Vector3& out, float& w);
void crFlushMatrices();

void crSetViewport(int x, int y, int width, int height);
void crPerspective(float fov, float aspect, float zNear, float zFar);
int crLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
void crOffsetDepthRange(float offset, Matrix4* saved);

void crSetClearColor(ArgbColor color);
// 0; -1 surfaces not restored or no frame possible; -2 device still lost; -3 clear failed;
// -5 scene start failed.
int crBeginFrame();
// Counts a frame for the frame rate (`crGetFps`) as `crBeginFrame` does, without drawing one:
// for a frame a screen leaves out because the display would not have shown it. The rate feeds
// the rules (the idle animations' timers draw from it), so it must not depend on which of the
// frames a screen asks for are drawn.
void crCountFrame();
// `present`: 0 ends the scene only, 1 presents it (waiting for the display's next frame, as
// the main loop's frames do), kCrPresentUnpaced presents it at once: a loading screen shows its
// progress as it is made, and a wait after each loading step would only lengthen the load.
// 0 or the failing device result.
constexpr int kCrPresentUnpaced = 2;
int crEndFrame(int present);
// Copies the back buffer into the window's client area (in full screen: shows the last flipped
// picture again); 0 or the failing device result.
int crPresentWindowed();
int crGetFps();
void crShowStatistics(bool on);
const std::string& crGetStatisticsText();

// ================================================================ state caches and presets

void SetCachedRenderState(uint32_t state, uint32_t value);
void SetCachedTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
// Every cache entry back to "unknown" and no texture bound (device creation does this).
void crResetStateCaches();
void crSetColorOp(uint32_t operation, uint32_t arg1, uint32_t arg2, uint32_t stage);
void crSetAlphaOp(uint32_t operation, uint32_t arg1, uint32_t arg2, uint32_t stage);
void crSetTextureAddress(uint32_t u, uint32_t v, uint32_t stage);
void crSetBlend(uint32_t srcFactor, uint32_t destFactor);
void crSetAlphaTest(uint32_t function, uint32_t reference);
// 1 when the device binding changed, else 0.
int crSetTexture(int textureIndex, uint32_t stage);
void crSetRenderMode(int preset);

// ================================================================ camera and screen services

// Six planes whose normals point into the visible volume: near, far, left, right, top, bottom.
struct ViewFrustum {
  Plane planes[6];
  bool Contains(const Vector3& p) const {
    for (const Plane& plane : planes) {
      if (!plane.IsInFront(p)) return false;
    }
    return true;
  }
};

void crUpdateCamera();
void crGetCameraAxes(Vector3& up, Vector3& right, Vector3& forward);
void crGetNearPlane(Vector3& corner, Vector3& horizontal, Vector3& vertical);
void crGetMatrixRow(Vector3& out, int i);
void crGetViewFrustum(ViewFrustum& frustum);
// The distance fade's range: crFogEnd.
void crSetFogEnd(float fogEnd);
// The distance fade 0..255 of a point `distance` away from the eye: the fog table's entry at
// distance x 256 / fog end (the last entry at the end itself), 0 beyond the fog end (and when no
// fog end is set).
uint32_t crDistanceFade(float distance);
void crColorAddScaled(uint32_t out[3], const uint32_t base[3], const uint32_t add[3], float factor);
void crDrawFrame2D(float left, float right, float top, float bottom, ArgbColor color, float piece);
void crDrawBevel2D(float left, float right, float top, float bottom, float border, ArgbColor face,
                   ArgbColor rightBottom, ArgbColor topLeft);
int crSetClipPlane(int index, float a, float b, float c, float d);
int crEnableClipPlanes(uint32_t mask);
int crLockBackBuffer();
// Reads one pixel of the locked back buffer: (255, 0, 0) without a lock, (0, 0, 0) outside it.
void crReadPixel(int x, int y, int* r, int* g, int* b);
// Row y of it from x = 0 on, count pixels as blue, green, red bytes: each pixel as crReadPixel
// reads it.
void crReadRowBgr(int y, int count, uint8_t* bgr);
int crUnlockBackBuffer();

// Particle quads, each one depth-sorted batch faded with distance.
void crDrawParticleSprite(const Vector3& position, float a, float b, int texture, ArgbColor color, float angle,
                          uint32_t srcBlend, uint32_t destBlend);
void crDrawParticleTrail(const Vector3& position, float a, float b, int texture, ArgbColor color,
                         const Vector3& direction, uint32_t srcBlend, uint32_t destBlend);
void crDrawParticleStreak(const Vector3& position, float a, float b, int texture, ArgbColor color,
                          const Vector3& direction, uint32_t srcBlend, uint32_t destBlend);
void crDrawParticleUpright(const Vector3& position, float a, float b, int texture, ArgbColor color,
                           uint32_t srcBlend, uint32_t destBlend);
void crDrawParticleDecal(const Vector3& position, float a, float b, int texture, ArgbColor color,
                         const Vector3& direction, uint32_t srcBlend, uint32_t destBlend);
// The particle pass names the same five quads by their shape.
inline void crDrawParticleFacing(const Vector3& p, float a, float b, int t, ArgbColor c, float angle, uint32_t s,
                                 uint32_t d) {
  crDrawParticleSprite(p, a, b, t, c, angle, s, d);
}
inline void crDrawParticleStretched(const Vector3& p, float a, float b, int t, ArgbColor c, const Vector3& dir,
                                    uint32_t s, uint32_t d) {
  crDrawParticleTrail(p, a, b, t, c, dir, s, d);
}
inline void crDrawParticleDirected(const Vector3& p, float a, float b, int t, ArgbColor c, const Vector3& dir,
                                   uint32_t s, uint32_t d) {
  crDrawParticleStreak(p, a, b, t, c, dir, s, d);
}
inline void crDrawParticleAtPoint(const Vector3& p, float a, float b, int t, ArgbColor c, uint32_t s, uint32_t d) {
  crDrawParticleUpright(p, a, b, t, c, s, d);
}
inline void crDrawParticleAligned(const Vector3& p, float a, float b, int t, ArgbColor c, const Vector3& dir,
                                  uint32_t s, uint32_t d) {
  crDrawParticleDecal(p, a, b, t, c, dir, s, d);
}

// ================================================================ built-in fonts

// 0; -1 for a font above 2; -2 when the texture cannot be loaded.
int crLoadFontTexture(int font, std::string_view folder);
void crInitFontTables();
int crSetFont(int font);
void crSetTextColor(ArgbColor color);
void crSetTextSize(float charWidth, float lineHeight, float spacing);
float crCharWidth(int c);
void crGetGlyph(int c, int* texture, float* uL, float* vT, float* uR, float* vB);
int crParseHexByte(const char* two);
// Length -1: the whole string.
void crDrawText(float x, float y, const char* text, int length);
float crTextHeight(const char* text);
float crTextWidthN(const char* text, int length);
float crTextWidth(const char* text);

// ================================================================ screenshots

// Saves the back buffer as sshotNNNN.tga (the first free number 0..999) in the working folder:
// 0; -1 all numbers taken; -10 the file cannot be created; -2 the header could not be written;
// -4 a row could not be written (the partial file is removed).
int SaveScreenshot();

// How screenshots reach the disk; tests replace it to fail a chosen write.
struct ScreenshotFileOps {
  std::function<bool(const std::string& hostPath)> open;
  std::function<bool(const uint8_t* data, size_t size)> write;
  std::function<bool()> close;  // false when the data did not reach the file
};
void SetScreenshotFileOps(ScreenshotFileOps ops);  // empty members: the default operations

}  // namespace kvz
