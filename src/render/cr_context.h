// The renderer's one state record, CrContext, with the records it holds: textures and their
// pixel formats, vertex buffers and rings, depth-sorted batches, matrix slots, state caches,
// font tables and the camera of the frame. The cr functions (renderer.h) work on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "platform/gfx/device.h"
#include "platform/gfx/driver_list.h"
#include "render/math.h"

namespace kvz {

namespace platform {
class Window;
}

// ---------------------------------------------------------------- limits and numbers

constexpr int kCrMaxTextures = 2048;
constexpr int kCrMaxVertexBuffers = 8192;
constexpr int kCrMaxBufferRings = 256;
constexpr int kCrMatrixSlots = 14;
constexpr int kCrMatrixStackDepth = 64;
constexpr int kCrTextureStages = 8;
constexpr int kCrRenderStates = 256;
constexpr int kCrStageStates = 32;
constexpr uint32_t kCrUnknownState = 0xFEFEFEFEu;  // a cache entry the device was never sent

// Matrix slots: 0-3 working slots never sent to the device, then the device transforms.
constexpr int kCrSlotWorld = 4;
constexpr int kCrSlotView = 5;
constexpr int kCrSlotProjection = 6;

// Texture groups: what a mission loads (released together with mask 3 at mission unload), the
// interface and menus, everything.
constexpr uint32_t kCrGroupMissionA = 1;
constexpr uint32_t kCrGroupMissionB = 2;
constexpr uint32_t kCrGroupMission = 3;
constexpr uint32_t kCrGroupInterface = 0x80000000u;
constexpr uint32_t kCrGroupAll = 0xFFFFFFFFu;

// Texture kinds (low byte), plus kCrKindCubeMap.
constexpr uint32_t kCrKindOpaque = 0;
constexpr uint32_t kCrKindAlpha = 1;  // the format with the most alpha bits
constexpr uint32_t kCrKindRgba = 2;
constexpr uint32_t kCrKindBump = 3;
constexpr uint32_t kCrKindRender = 4;
constexpr uint32_t kCrKindCubeMap = 0x100;

// Render-mode presets.
enum CrRenderMode : int {
  CR_MODE_OPAQUE = 0,
  CR_MODE_ALPHA = 1,
  CR_MODE_MULTIPLY = 2,
  CR_MODE_OVERLAY = 3,
  CR_MODE_TWO_TEXTURES = 4,
};

// Batch modes.
constexpr int kCrBatchImmediate = 0;
constexpr int kCrBatchSorted = 1;
constexpr int kCrBatchIndexed = 4;
constexpr int kCrBatchBuffered = 5;

// Sizes of the immediate-mode scratch and of the sorted-batch arena.
constexpr size_t kCrVertexScratchBytes = 256 * 1024;
constexpr size_t kCrIndexScratchCount = 49152;
constexpr size_t kCrArenaStepBytes = 256 * 1024;
constexpr size_t kCrArenaMarginBytes = 64 * 1024;
// Immediate batches and the arena grow beyond their first size up to these limits; vertices and
// indices past them are refused.
constexpr size_t kCrMaxScratchBytes = 16u << 20;
constexpr size_t kCrMaxIndexScratchCount = 1u << 22;
constexpr size_t kCrMaxArenaBytes = 64u << 20;
// The largest vertex any format describes: position with rhw, normal, two colours, three sets.
constexpr uint32_t kCrMaxVertexStride = 64;

// ---------------------------------------------------------------- textures

// A texture format of the selected device, in the device's list order.
struct CrTextureFormat {
  uint32_t bytesPerTexel = 0;  // RGB bit count / 8
  // Per channel, the bit position just above the top bit of its mask, minus 8 (0 without a
  // mask): an 8-bit channel value moved left by this amount (right when negative) puts its top
  // bit on the mask's top bit.
  int32_t shiftR = 0;
  int32_t shiftG = 0;
  int32_t shiftB = 0;
  int32_t shiftA = 0;
  // Masks R, G, B, A (bump formats: du, dv, luminance).
  platform::gfx::PixelFormat format;

  uint32_t MaskR() const { return format.rBitMask; }
  uint32_t MaskG() const { return format.gBitMask; }
  uint32_t MaskB() const { return format.bBitMask; }
  uint32_t MaskA() const { return format.aBitMask; }
};

// One occupied slot of the texture table. Other subsystems read its fields.
struct CrTexture {
  CrTextureFormat format;
  bool named = false;  // loaded from a file: folder and name are set
  std::string folder;
  std::string name;  // the file name without the part from its last "."
  uint32_t width = 0;
  uint32_t height = 0;  // of one face for a cube map
  uint32_t kind = 0;    // kCrKind... plus kCrKindCubeMap
  uint32_t group = 0;
  uint32_t stageHint = 0;
  uint32_t bytes = 0;
  uint32_t mipLevels = 0;
  platform::gfx::Ref<platform::gfx::Surface> surface;
  // Set between crTLock and crTUnlock.
  uint8_t* lockedPixels = nullptr;
  int32_t pitch = 0;

  bool IsCube() const { return (kind & kCrKindCubeMap) != 0; }
  uint32_t Kind() const { return kind & 0xFFu; }
};

// ---------------------------------------------------------------- vertices and batches

// Field offsets of a vertex format, in this order; 0 for absent fields.
enum CrVertexField : int {
  kCrFieldPosition = 0,
  kCrFieldRhw,
  kCrFieldNormal,
  kCrFieldDiffuse,
  kCrFieldSpecular,
  kCrFieldTex0,
  kCrFieldTex1,
  kCrFieldTex2,
  kCrFieldCount,
};

struct CrVertexLayout {
  uint32_t fvf = 0;
  uint32_t stride = 0;
  uint32_t offsets[kCrFieldCount] = {};
};

// A vertex buffer of the device behind a handle 0..8191.
struct CrVertexBuffer {
  uint32_t fvf = 0;
  uint32_t stride = 0;
  uint32_t capacity = 0;  // vertices, at most 65535
  uint32_t fill = 0;      // vertices used since the buffer was last discarded
  uint32_t primitiveType = 0;
  uint32_t indexCapacity = 0;
  uint32_t indexCount = 0;
  std::vector<uint16_t> indices;  // indexCapacity entries
  platform::gfx::Ref<platform::gfx::VertexBuffer> buffer;
};

// A ring of vertex buffers behind a handle 0..255.
struct CrBufferRing {
  std::vector<int32_t> buffers;
  int32_t position = 0;
};

// A transparent batch filed for drawing far to near at the end of the frame.
struct CrSortedBatch {
  uint32_t dataOffset = 0;  // of its vertices in the arena
  Matrix4 world;
  uint32_t primitiveType = 0;
  uint32_t fvf = 0;
  uint32_t vertexCount = 0;
  float distance = 0.0f;  // squared distance from the eye to its reference point
  int32_t texture = -1;
  int32_t buffer = -1;  // -1: vertices in the arena
  uint32_t srcBlend = 0;
  uint32_t destBlend = 0;
  uint32_t cullMode = 0;
};

// ---------------------------------------------------------------- fonts

constexpr int kCrFontCount = 3;

struct CrFontTables {
  int32_t texture[kCrFontCount] = {-1, -1, -1};
  int current = 0;
  ArgbColor color = 0xFFFFFFFFu;
  float charWidth = 8.0f;
  float lineHeight = 12.0f;
  float spacing = 0.0f;
  uint8_t font0Cell[256] = {};
  // Fonts 1 and 2: glyph width in texels and the glyph's top-left texture coordinates.
  uint8_t glyphTexels[2][256] = {};
  float glyphU[2][256] = {};
  float glyphV[2][256] = {};
};

// ---------------------------------------------------------------- the context

struct CrContext {
  CrContext();
  ~CrContext();
  CrContext(const CrContext&) = delete;
  CrContext& operator=(const CrContext&) = delete;

  // Device objects.
  platform::gfx::Ref<platform::gfx::DirectDraw> directDraw;
  platform::gfx::Ref<platform::gfx::Direct3D> direct3D;
  platform::gfx::Ref<platform::gfx::Device> device;
  platform::gfx::Ref<platform::gfx::Surface> primarySurface;
  platform::gfx::Ref<platform::gfx::Surface> backBuffer;
  platform::gfx::Ref<platform::gfx::Surface> zBuffer;
  platform::Window* window = nullptr;

  CrDriverList drivers;
  CrDriverInfo* selectedDriver = nullptr;
  CrDeviceInfo* selectedDevice = nullptr;
  CrPixelFormat zBufferFormat;
  uint32_t stencilDepth = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  bool windowed = true;
  bool deviceLost = false;  // a draw, clear, flip or present failed; the next frame restores
  bool frameOk = false;     // frames may be drawn
  bool sceneOpen = false;   // BeginScene succeeded and EndScene is still due

  // Frame.
  ArgbColor clearColor = 0;  // its alpha part 0: frame start clears the colour buffer too
  uint32_t frameCounter = 0;
  uint32_t lastFpsTime = 0;
  float fps = 0.0f;
  int32_t fpsRounded = 0;
  uint32_t lastStatisticsLog = 0;
  bool showStatistics = false;
  std::string statisticsText;
  uint64_t presents = 0;            // frames presented with this context
  std::string shownPrecacheFrame;   // what the precaching frame presented last showed, or the one left out after it
  uint64_t shownPrecachePresent = 0;  // `presents` right after that frame

  // Matrices.
  Matrix4 matrices[kCrMatrixSlots];
  int32_t currentSlot = kCrSlotWorld;
  uint32_t dirtyMask = 0;
  Matrix4 stack[kCrMatrixStackDepth];
  int32_t stackDepth = 0;
  Matrix4 baseMatrix;
  int32_t viewportX = 0;
  int32_t viewportY = 0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;

  // Textures.
  std::array<std::unique_ptr<CrTexture>, kCrMaxTextures> textures;
  std::vector<CrTextureFormat> textureFormats;
  bool texturePreload = false;  // hand each texture loaded to the device's preload
  uint64_t textureBytes = 0;
  uint64_t peakTextureBytes = 0;
  int32_t textureCount = 0;
  int32_t peakTextureCount = 0;
  int32_t crMipLevels = -1;          // limit on mip levels of new textures; -1 and 0: none
  int32_t crTextureDepth = -1;       // forced bit depth of new textures; -1: as requested
  int32_t crTextureScaleShift = -1;  // sides of file textures divided by 2 to this; -1: none
  // Textures (folder\name as asked for) whose failed look-up has been logged: asked for again
  // by every frame, they are tried again quietly.
  FailedNames failedTextures;

  // Batches.
  int32_t batchMode = kCrBatchImmediate;
  uint32_t primitiveType = 0;
  uint32_t vertexCount = 0;
  uint32_t vertexLimit = 0;  // vertices the current storage takes
  uint8_t* writePointer = nullptr;  // null while no batch is open
  uint8_t* batchBase = nullptr;     // the open batch's first vertex
  bool vertexOverflowLogged = false;
  CrVertexLayout layout;
  uint32_t indexCount = 0;
  bool indexOverflowLogged = false;
  int32_t currentBuffer = -1;  // mode 5
  uint32_t bufferFirstVertex = 0;
  uint32_t sortedSrcBlend = 0;
  uint32_t sortedDestBlend = 0;
  int32_t sortedTexture = -1;
  uint32_t sortedCull = 0;
  float depth2D = 0.5f;
  float smoothOffsetX = 0.0f;
  float smoothOffsetY = 0.0f;
  std::vector<uint8_t> vertexScratch;
  std::vector<uint16_t> indexScratch;
  alignas(16) uint8_t vertexSink[kCrMaxVertexStride] = {};  // takes refused vertices

  std::vector<std::unique_ptr<CrVertexBuffer>> vertexBuffers;  // kCrMaxVertexBuffers handles
  std::vector<std::unique_ptr<CrBufferRing>> bufferRings;      // kCrMaxBufferRings handles

  std::vector<uint8_t> arena;  // sorted-batch vertices; empty until the first sorted batch
  size_t arenaUsed = 0;
  std::vector<CrSortedBatch> sortedBatches;
  std::vector<uint32_t> sortedOrder;

  // State caches and bound textures.
  uint32_t renderStates[kCrRenderStates];
  uint32_t stageStates[kCrTextureStages][kCrStageStates];
  int32_t boundTexture[kCrTextureStages];
  platform::gfx::Ref<platform::gfx::Surface> boundSurface[kCrTextureStages];

  CrFontTables font;

  // Camera of the frame (crUpdateCamera).
  Vector3 cameraRight{1.0f, 0.0f, 0.0f};
  Vector3 cameraUp{0.0f, 1.0f, 0.0f};
  Vector3 cameraForward{0.0f, 0.0f, 1.0f};
  Vector3 eye;
  int32_t eyeFixed[3] = {};  // eye x 32, truncated
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float nearHalfWidth = 0.0f;
  float nearHalfHeight = 0.0f;
  // The field of view of the last perspective projection made (crPerspective): the sky draws
  // its own projection with the frame's.
  float fieldOfView = 1.5707964f;
  Vector3 nearCorner;
  Vector3 nearHorizontal;
  Vector3 nearVertical;
  // Distance fade: the fog end, set each frame by the game tick; the fog table spans 0..fog end.
  float crFogEnd = 0.0f;

  // Back-buffer read.
  bool backBufferLocked = false;
  platform::gfx::LockedRect backBufferLock;
  uint32_t backBufferBytes = 0;
  uint32_t backMask[3] = {};
  int32_t backShift[3] = {};
};

// The one context. Tests start over with crResetContext, which rebuilds it at the same address.
// Defined here so that it inlines: every vertex and state the renderer writes asks for it.
inline CrContext& Cr() {
  static CrContext context;
  return context;
}
// Releases every object the context holds and returns it to its state before crInit.
void crResetContext();

}  // namespace kvz
