// Value types of the graphics device layer: result codes, the flag and state numbers the
// renderer passes (kept at the numeric values the game's data and logic use), pixel formats,
// surface and device descriptions, and the fixed-size records the renderer stores in its cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvz::platform::gfx {

// ---------------------------------------------------------------- results

// Every call answers a result in the manner of the device interfaces the game was written for:
// 0 on success, a negative code naming the failure otherwise. The codes lie far from the small
// negative step codes of the renderer's own functions so that the two never mix up.
using HResult = int32_t;

constexpr HResult MakeFailure(uint16_t code) {
  return static_cast<HResult>(0x88760000u | code);
}

constexpr HResult kOk = 0;
constexpr HResult kErrGeneric = MakeFailure(1);
constexpr HResult kErrInvalidParams = MakeFailure(2);
constexpr HResult kErrInvalidObject = MakeFailure(3);
constexpr HResult kErrOutOfMemory = MakeFailure(4);
constexpr HResult kErrOutOfVideoMemory = MakeFailure(5);
constexpr HResult kErrUnsupported = MakeFailure(6);
constexpr HResult kErrNotFound = MakeFailure(7);
constexpr HResult kErrSurfaceLost = MakeFailure(8);
constexpr HResult kErrSurfaceBusy = MakeFailure(9);
constexpr HResult kErrNotLocked = MakeFailure(10);
constexpr HResult kErrWrongMode = MakeFailure(11);
constexpr HResult kErrNoExclusiveMode = MakeFailure(12);
constexpr HResult kErrNoCooperativeLevel = MakeFailure(13);
constexpr HResult kErrPrimarySurfaceAlreadyExists = MakeFailure(14);
constexpr HResult kErrInvalidMode = MakeFailure(15);
constexpr HResult kErrNotFlippable = MakeFailure(16);
constexpr HResult kErrSurfaceAlreadyAttached = MakeFailure(17);
constexpr HResult kErrSurfaceNotAttached = MakeFailure(18);
constexpr HResult kErrCantCreateDC = MakeFailure(19);
constexpr HResult kErrDCAlreadyCreated = MakeFailure(20);
constexpr HResult kErrSceneInScene = MakeFailure(21);
constexpr HResult kErrSceneNotInScene = MakeFailure(22);
constexpr HResult kErrVertexBufferLocked = MakeFailure(23);
constexpr HResult kErrInvalidPixelFormat = MakeFailure(24);
constexpr HResult kErrNoDevice = MakeFailure(25);  // no back end, or it has no graphics context

inline bool Succeeded(HResult r) { return r >= 0; }
inline bool Failed(HResult r) { return r < 0; }
// "kOk", "kErrSurfaceLost", ... ("0x%08x" for an unknown code).
std::string ResultName(HResult r);

// ---------------------------------------------------------------- flags and numbers

// Surface capabilities (first word).
constexpr uint32_t kCapsAlpha = 0x00000002;
constexpr uint32_t kCapsBackBuffer = 0x00000004;
constexpr uint32_t kCapsComplex = 0x00000008;
constexpr uint32_t kCapsFlip = 0x00000010;
constexpr uint32_t kCapsFrontBuffer = 0x00000020;
constexpr uint32_t kCapsOffscreenPlain = 0x00000040;
constexpr uint32_t kCapsPrimarySurface = 0x00000200;
constexpr uint32_t kCapsSystemMemory = 0x00000800;
constexpr uint32_t kCapsTexture = 0x00001000;
constexpr uint32_t kCaps3DDevice = 0x00002000;
constexpr uint32_t kCapsVideoMemory = 0x00004000;
constexpr uint32_t kCapsVisible = 0x00008000;
constexpr uint32_t kCapsWriteOnly = 0x00010000;
constexpr uint32_t kCapsZBuffer = 0x00020000;
constexpr uint32_t kCapsMipMap = 0x00400000;
constexpr uint32_t kCapsLocalVidMem = 0x10000000;

// Surface capabilities (second word).
constexpr uint32_t kCaps2HintDynamic = 0x00000004;
constexpr uint32_t kCaps2HintStatic = 0x00000008;
constexpr uint32_t kCaps2TextureManage = 0x00000010;
constexpr uint32_t kCaps2CubeMap = 0x00000200;
constexpr uint32_t kCaps2CubeMapPositiveX = 0x00000400;
constexpr uint32_t kCaps2CubeMapNegativeX = 0x00000800;
constexpr uint32_t kCaps2CubeMapPositiveY = 0x00001000;
constexpr uint32_t kCaps2CubeMapNegativeY = 0x00002000;
constexpr uint32_t kCaps2CubeMapPositiveZ = 0x00004000;
constexpr uint32_t kCaps2CubeMapNegativeZ = 0x00008000;
constexpr uint32_t kCaps2CubeMapAllFaces = 0x0000FC00;
constexpr uint32_t kCaps2MipMapSubLevel = 0x00010000;
constexpr uint32_t kCaps2D3DTextureManage = 0x00020000;

// Which fields of a SurfaceDesc are valid.
constexpr uint32_t kSdCaps = 0x00000001;
constexpr uint32_t kSdHeight = 0x00000002;
constexpr uint32_t kSdWidth = 0x00000004;
constexpr uint32_t kSdPitch = 0x00000008;
constexpr uint32_t kSdBackBufferCount = 0x00000020;
constexpr uint32_t kSdPixelFormat = 0x00001000;
constexpr uint32_t kSdMipMapCount = 0x00020000;
constexpr uint32_t kSdRefreshRate = 0x00040000;
constexpr uint32_t kSdTextureStage = 0x00100000;

// Pixel format flags.
constexpr uint32_t kPfAlphaPixels = 0x00000001;
constexpr uint32_t kPfAlpha = 0x00000002;
constexpr uint32_t kPfFourCC = 0x00000004;
constexpr uint32_t kPfRgb = 0x00000040;
constexpr uint32_t kPfZBuffer = 0x00000400;
constexpr uint32_t kPfStencilBuffer = 0x00004000;
constexpr uint32_t kPfLuminance = 0x00020000;
constexpr uint32_t kPfBumpLuminance = 0x00040000;
constexpr uint32_t kPfBumpDuDv = 0x00080000;

// Lock flags (surfaces and vertex buffers).
constexpr uint32_t kLockWait = 0x00000001;
constexpr uint32_t kLockReadOnly = 0x00000010;
constexpr uint32_t kLockWriteOnly = 0x00000020;
constexpr uint32_t kLockNoSysLock = 0x00000800;
constexpr uint32_t kLockNoOverwrite = 0x00001000;
constexpr uint32_t kLockDiscardContents = 0x00002000;
constexpr uint32_t kLockDoNotWait = 0x00004000;

// Blt and Flip flags.
constexpr uint32_t kBltColorFill = 0x00000400;
constexpr uint32_t kBltDdFx = 0x00000800;
constexpr uint32_t kBltWait = 0x01000000;
constexpr uint32_t kBltDepthFill = 0x02000000;
constexpr uint32_t kBltDoNotWait = 0x08000000;
constexpr uint32_t kFlipWait = 0x00000001;
constexpr uint32_t kFlipNoVSync = 0x00000008;

// Cooperative levels.
constexpr uint32_t kCoopFullscreen = 0x00000001;
constexpr uint32_t kCoopNormal = 0x00000008;
constexpr uint32_t kCoopExclusive = 0x00000010;
constexpr uint32_t kCoopFpuSetup = 0x00000800;
constexpr uint32_t kCoopFpuPreserve = 0x00001000;

// Enumeration flags.
constexpr uint32_t kEnumModesRefreshRates = 0x00000001;
constexpr uint32_t kEnumDriversNonDisplayDevices = 0x00000004;

// Clear flags.
constexpr uint32_t kClearTarget = 0x00000001;
constexpr uint32_t kClearZBuffer = 0x00000002;
constexpr uint32_t kClearStencil = 0x00000004;

// Device capabilities (DeviceDesc::devCaps).
constexpr uint32_t kDevCapsFloatTLVertex = 0x00000001;
constexpr uint32_t kDevCapsTLVertexSystemMemory = 0x00000040;
constexpr uint32_t kDevCapsTextureVideoMemory = 0x00000200;
constexpr uint32_t kDevCapsDrawPrimTLVertex = 0x00000400;
constexpr uint32_t kDevCapsCanRenderAfterFlip = 0x00000800;
constexpr uint32_t kDevCapsDrawPrimitives2 = 0x00002000;
constexpr uint32_t kDevCapsDrawPrimitives2Ex = 0x00008000;
constexpr uint32_t kDevCapsHwTransformAndLight = 0x00010000;
constexpr uint32_t kDevCapsHwRasterization = 0x00080000;

// Triangle texture capabilities (PrimCaps::textureCaps).
constexpr uint32_t kTexCapsPerspective = 0x00000001;
constexpr uint32_t kTexCapsPow2 = 0x00000002;
constexpr uint32_t kTexCapsAlpha = 0x00000004;
constexpr uint32_t kTexCapsProjected = 0x00000400;
constexpr uint32_t kTexCapsCubeMap = 0x00000800;

// Texture operation capabilities (DeviceDesc::textureOpCaps): bit (op - 1) for each operation.
constexpr uint32_t kTexOpCapsBumpEnvMap = 0x00200000;
constexpr uint32_t kTexOpCapsBumpEnvMapLuminance = 0x00400000;

// Primitive types.
constexpr uint32_t kPtPointList = 1;
constexpr uint32_t kPtLineList = 2;
constexpr uint32_t kPtLineStrip = 3;
constexpr uint32_t kPtTriangleList = 4;
constexpr uint32_t kPtTriangleStrip = 5;
constexpr uint32_t kPtTriangleFan = 6;

// Render states by number (the renderer's cache is indexed by these numbers).
constexpr uint32_t kRsTexturePerspective = 4;
constexpr uint32_t kRsZEnable = 7;
constexpr uint32_t kRsFillMode = 8;
constexpr uint32_t kRsShadeMode = 9;
constexpr uint32_t kRsZWriteEnable = 14;
constexpr uint32_t kRsAlphaTestEnable = 15;
constexpr uint32_t kRsLastPixel = 16;
constexpr uint32_t kRsSrcBlend = 19;
constexpr uint32_t kRsDestBlend = 20;
constexpr uint32_t kRsCullMode = 22;
constexpr uint32_t kRsZFunc = 23;
constexpr uint32_t kRsAlphaRef = 24;
constexpr uint32_t kRsAlphaFunc = 25;
constexpr uint32_t kRsDitherEnable = 26;
constexpr uint32_t kRsAlphaBlendEnable = 27;
constexpr uint32_t kRsFogEnable = 28;
constexpr uint32_t kRsSpecularEnable = 29;
constexpr uint32_t kRsFogColor = 34;
constexpr uint32_t kRsFogTableMode = 35;
constexpr uint32_t kRsFogStart = 36;    // float bits
constexpr uint32_t kRsFogEnd = 37;      // float bits
constexpr uint32_t kRsFogDensity = 38;  // float bits
constexpr uint32_t kRsRangeFogEnable = 48;
constexpr uint32_t kRsStencilEnable = 52;
constexpr uint32_t kRsStencilFail = 53;
constexpr uint32_t kRsStencilZFail = 54;
constexpr uint32_t kRsStencilPass = 55;
constexpr uint32_t kRsStencilFunc = 56;
constexpr uint32_t kRsStencilRef = 57;
constexpr uint32_t kRsStencilMask = 58;
constexpr uint32_t kRsStencilWriteMask = 59;
constexpr uint32_t kRsTextureFactor = 60;
constexpr uint32_t kRsClipping = 136;
constexpr uint32_t kRsLighting = 137;
constexpr uint32_t kRsAmbient = 139;
constexpr uint32_t kRsFogVertexMode = 140;
constexpr uint32_t kRsColorVertex = 141;
constexpr uint32_t kRsClipPlaneEnable = 152;
// Our own render states, at numbers Direct3D 7 leaves unused: waves that move world vertices up
// and down as they are drawn. While kRsWaveEnable is not 0, every vertex of a draw with world
// positions is raised by A0 S(k0 x + p0) S(k0 z + p0) + A1 S(k1 x + p1) S(k1 z + p1) of its own
// x and z (before the world transform), where S(a) is the sine of a taken at the start of its
// 1024th part of a turn, sin(2 pi n / 1024) with n = trunc(a x 1024 / 2 pi) mod 1024 (the
// renderer's sine table). A0, A1, k0, k1, p0 and p1 are floats given as their bits.
constexpr uint32_t kRsWaveEnable = 240;
constexpr uint32_t kRsWaveAmplitude0 = 241;
constexpr uint32_t kRsWaveAmplitude1 = 242;
constexpr uint32_t kRsWaveSpatial0 = 243;
constexpr uint32_t kRsWaveSpatial1 = 244;
constexpr uint32_t kRsWavePhase0 = 245;
constexpr uint32_t kRsWavePhase1 = 246;
constexpr uint32_t kRenderStateCount = 256;

// Texture-stage states by number.
constexpr uint32_t kTssColorOp = 1;
constexpr uint32_t kTssColorArg1 = 2;
constexpr uint32_t kTssColorArg2 = 3;
constexpr uint32_t kTssAlphaOp = 4;
constexpr uint32_t kTssAlphaArg1 = 5;
constexpr uint32_t kTssAlphaArg2 = 6;
constexpr uint32_t kTssBumpEnvMat00 = 7;  // float bits, as are 8..10
constexpr uint32_t kTssBumpEnvMat01 = 8;
constexpr uint32_t kTssBumpEnvMat10 = 9;
constexpr uint32_t kTssBumpEnvMat11 = 10;
constexpr uint32_t kTssTexCoordIndex = 11;
constexpr uint32_t kTssAddress = 12;
constexpr uint32_t kTssAddressU = 13;
constexpr uint32_t kTssAddressV = 14;
constexpr uint32_t kTssBorderColor = 15;
constexpr uint32_t kTssMagFilter = 16;
constexpr uint32_t kTssMinFilter = 17;
constexpr uint32_t kTssMipFilter = 18;
constexpr uint32_t kTssMipMapLodBias = 19;  // float bits
constexpr uint32_t kTssMaxMipLevel = 20;
constexpr uint32_t kTssMaxAnisotropy = 21;
constexpr uint32_t kTssBumpEnvLScale = 22;   // float bits
constexpr uint32_t kTssBumpEnvLOffset = 23;  // float bits
constexpr uint32_t kTssTextureTransformFlags = 24;
constexpr uint32_t kTextureStageStateCount = 32;
constexpr uint32_t kMaxTextureStages = 8;

// Texture operations.
constexpr uint32_t kTopDisable = 1;
constexpr uint32_t kTopSelectArg1 = 2;
constexpr uint32_t kTopSelectArg2 = 3;
constexpr uint32_t kTopModulate = 4;
constexpr uint32_t kTopModulate2x = 5;
constexpr uint32_t kTopModulate4x = 6;
constexpr uint32_t kTopAdd = 7;
constexpr uint32_t kTopAddSigned = 8;
constexpr uint32_t kTopAddSigned2x = 9;
constexpr uint32_t kTopSubtract = 10;
constexpr uint32_t kTopAddSmooth = 11;
constexpr uint32_t kTopBlendDiffuseAlpha = 12;
constexpr uint32_t kTopBlendTextureAlpha = 13;
constexpr uint32_t kTopBlendFactorAlpha = 14;
constexpr uint32_t kTopBlendTextureAlphaPm = 15;
constexpr uint32_t kTopBlendCurrentAlpha = 16;
constexpr uint32_t kTopPremodulate = 17;
constexpr uint32_t kTopModulateAlphaAddColor = 18;
constexpr uint32_t kTopModulateColorAddAlpha = 19;
constexpr uint32_t kTopModulateInvAlphaAddColor = 20;
constexpr uint32_t kTopModulateInvColorAddAlpha = 21;
constexpr uint32_t kTopBumpEnvMap = 22;
constexpr uint32_t kTopBumpEnvMapLuminance = 23;
constexpr uint32_t kTopDotProduct3 = 24;

// Texture arguments and their modifiers.
constexpr uint32_t kTaDiffuse = 0;
constexpr uint32_t kTaCurrent = 1;
constexpr uint32_t kTaTexture = 2;
constexpr uint32_t kTaTFactor = 3;
constexpr uint32_t kTaSpecular = 4;
constexpr uint32_t kTaSelectMask = 0x0F;
constexpr uint32_t kTaComplement = 0x10;
constexpr uint32_t kTaAlphaReplicate = 0x20;

// Texture addressing and filters.
constexpr uint32_t kTAddressWrap = 1;
constexpr uint32_t kTAddressMirror = 2;
constexpr uint32_t kTAddressClamp = 3;
constexpr uint32_t kTAddressBorder = 4;
constexpr uint32_t kTfgPoint = 1;   // magnification
constexpr uint32_t kTfgLinear = 2;
constexpr uint32_t kTfnPoint = 1;   // minification
constexpr uint32_t kTfnLinear = 2;
constexpr uint32_t kTfnAnisotropic = 3;
constexpr uint32_t kTfpNone = 1;    // mip filter
constexpr uint32_t kTfpPoint = 2;
constexpr uint32_t kTfpLinear = 3;
constexpr uint32_t kTtffDisable = 0;  // texture transform flags: count 1..4, plus projected
constexpr uint32_t kTtffProjected = 256;

// Blend factors, comparisons, culling, stencil operations, fog, fill and shade modes.
constexpr uint32_t kBlendZero = 1;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSrcColor = 3;
constexpr uint32_t kBlendInvSrcColor = 4;
constexpr uint32_t kBlendSrcAlpha = 5;
constexpr uint32_t kBlendInvSrcAlpha = 6;
constexpr uint32_t kBlendDestAlpha = 7;
constexpr uint32_t kBlendInvDestAlpha = 8;
constexpr uint32_t kBlendDestColor = 9;
constexpr uint32_t kBlendInvDestColor = 10;
constexpr uint32_t kBlendSrcAlphaSat = 11;
constexpr uint32_t kBlendBothSrcAlpha = 12;
constexpr uint32_t kBlendBothInvSrcAlpha = 13;
constexpr uint32_t kCmpNever = 1;
constexpr uint32_t kCmpLess = 2;
constexpr uint32_t kCmpEqual = 3;
constexpr uint32_t kCmpLessEqual = 4;
constexpr uint32_t kCmpGreater = 5;
constexpr uint32_t kCmpNotEqual = 6;
constexpr uint32_t kCmpGreaterEqual = 7;
constexpr uint32_t kCmpAlways = 8;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kCullCW = 2;
constexpr uint32_t kCullCCW = 3;
constexpr uint32_t kStencilOpKeep = 1;
constexpr uint32_t kStencilOpZero = 2;
constexpr uint32_t kStencilOpReplace = 3;
constexpr uint32_t kStencilOpIncrSat = 4;
constexpr uint32_t kStencilOpDecrSat = 5;
constexpr uint32_t kStencilOpInvert = 6;
constexpr uint32_t kStencilOpIncr = 7;
constexpr uint32_t kStencilOpDecr = 8;
constexpr uint32_t kFogNone = 0;
constexpr uint32_t kFogExp = 1;
constexpr uint32_t kFogExp2 = 2;
constexpr uint32_t kFogLinear = 3;
constexpr uint32_t kFillPoint = 1;
constexpr uint32_t kFillWireframe = 2;
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kShadeFlat = 1;
constexpr uint32_t kShadeGouraud = 2;
constexpr uint32_t kZbFalse = 0;
constexpr uint32_t kZbTrue = 1;

// Transform types.
constexpr uint32_t kTransformWorld = 1;
constexpr uint32_t kTransformView = 2;
constexpr uint32_t kTransformProjection = 3;
constexpr uint32_t kTransformWorld1 = 4;
constexpr uint32_t kTransformWorld2 = 5;
constexpr uint32_t kTransformWorld3 = 6;
constexpr uint32_t kTransformTexture0 = 16;  // .. kTransformTexture0 + 7
constexpr uint32_t kTransformSlotCount = 24;

// Flexible vertex formats.
constexpr uint32_t kFvfPositionMask = 0x0000000E;
constexpr uint32_t kFvfXyz = 0x00000002;
constexpr uint32_t kFvfXyzRhw = 0x00000004;
constexpr uint32_t kFvfNormal = 0x00000010;
constexpr uint32_t kFvfDiffuse = 0x00000040;
constexpr uint32_t kFvfSpecular = 0x00000080;
constexpr uint32_t kFvfTexCountMask = 0x00000F00;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfTex1 = 0x00000100;
constexpr uint32_t kFvfTex2 = 0x00000200;
// Texture set i has 3 floats when bit (16 + 2i) is set alone; the two bits give 2, 3, 4 or 1
// floats for the values 0, 1, 2, 3.
constexpr uint32_t FvfTexCoordSize3(uint32_t set) { return 1u << (16 + 2 * set); }

// Draw flags, vertex-buffer caps, device information ids.
constexpr uint32_t kDpWait = 0x00000001;
constexpr uint32_t kVbCapsSystemMemory = 0x00000800;
constexpr uint32_t kVbCapsWriteOnly = 0x00010000;
constexpr uint32_t kVbCapsDoNotClip = 0x00000001;
constexpr uint32_t kInfoIdTextureManager = 1;
constexpr uint32_t kInfoIdTexturing = 3;

// ---------------------------------------------------------------- records

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  friend bool operator==(const Guid& a, const Guid& b);
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// A pixel format. For RGB formats the four masks are R, G, B and A. For a bump format they are
// du, dv, luminance and 0. For a z-buffer format `bitCount` is the z depth, `rBitMask` holds
// the stencil depth, `gBitMask` the z mask and `bBitMask` the stencil mask.
struct PixelFormat {
  uint32_t size = 32;
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t rBitMask = 0;
  uint32_t gBitMask = 0;
  uint32_t bBitMask = 0;
  uint32_t aBitMask = 0;

  uint32_t ZBufferDepth() const { return bitCount; }
  uint32_t StencilDepth() const { return rBitMask; }
  uint32_t BytesPerPixel() const { return bitCount / 8; }
  friend bool operator==(const PixelFormat& a, const PixelFormat& b);
};

struct SurfaceCaps {
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t caps4 = 0;
};

// The description of a surface, of a surface to create, or of a display mode.
struct SurfaceDesc {
  uint32_t flags = 0;  // kSd...
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;
  uint32_t backBufferCount = 0;
  uint32_t mipMapCount = 0;
  uint32_t refreshRate = 0;
  uint32_t textureStage = 0;
  PixelFormat pixelFormat;
  SurfaceCaps caps;
};

struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

struct BltFx {
  uint32_t fillColor = 0;  // raw pixel value in the destination's format (kBltColorFill)
  uint32_t fillDepth = 0;  // raw depth value (kBltDepthFill)
};

struct VertexBufferDesc {
  uint32_t caps = 0;  // kVbCaps...
  uint32_t fvf = 0;
  uint32_t numVertices = 0;
};

// The result of a surface lock. `Bits()` gives the first byte of the locked rectangle. Reading
// back a render target costs a copy from the graphics card, so the back end makes it only when
// `Bits()` is first called: a lock that is never read costs nothing.
class LockedRect {
 public:
  uint8_t* Bits() const;
  int32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format;

  // Used by the back ends.
  void SetBits(uint8_t* bits) {
    bits_ = bits;
    resolver_ = nullptr;
  }
  void SetLazyBits(uint8_t* (*resolver)(void*), void* context) {
    bits_ = nullptr;
    resolver_ = resolver;
    context_ = context;
  }

 private:
  mutable uint8_t* bits_ = nullptr;
  uint8_t* (*resolver_)(void*) = nullptr;
  void* context_ = nullptr;
};

// Capabilities of primitives (one record for triangles, one for lines).
struct PrimCaps {
  uint32_t size = 56;
  uint32_t miscCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t zCmpCaps = 0;
  uint32_t srcBlendCaps = 0;
  uint32_t destBlendCaps = 0;
  uint32_t alphaCmpCaps = 0;
  uint32_t shadeCaps = 0;
  uint32_t textureCaps = 0;
  uint32_t textureFilterCaps = 0;
  uint32_t textureBlendCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t stippleWidth = 0;
  uint32_t stippleHeight = 0;
};

// The description of a 3D device. Stored by the renderer as 236 bytes at byte 12 of its
// 768-byte device record (WriteDeviceDesc / ReadDeviceDesc): the device GUID at byte 196 of the
// description, 208 of the device record, and the clip-plane and blend-matrix counts, the
// vertex-processing capabilities and 16 reserved bytes after it.
struct DeviceDesc {
  uint32_t devCaps = 0;
  PrimCaps lineCaps;
  PrimCaps triCaps;
  uint32_t deviceRenderBitDepth = 0;
  uint32_t deviceZBufferBitDepth = 0;
  uint32_t minTextureWidth = 0;
  uint32_t minTextureHeight = 0;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  uint32_t maxTextureRepeat = 0;
  uint32_t maxTextureAspectRatio = 0;
  uint32_t maxAnisotropy = 0;
  float guardBandLeft = 0;
  float guardBandTop = 0;
  float guardBandRight = 0;
  float guardBandBottom = 0;
  float extentsAdjust = 0;
  uint32_t stencilCaps = 0;
  uint32_t fvfCaps = 0;  // low 16 bits: number of texture coordinate sets
  uint32_t textureOpCaps = 0;
  uint16_t maxTextureBlendStages = 0;
  uint16_t maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
  float maxVertexW = 0;
  Guid deviceGuid;
  uint16_t maxUserClipPlanes = 0;
  uint16_t maxVertexBlendMatrices = 0;
  uint32_t vertexProcessingCaps = 0;
};

// Capabilities of a display driver, stored by the renderer as a 380-byte record whose first
// word is its size.
struct DriverCaps {
  uint32_t size = 380;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t colorKeyCaps = 0;
  uint32_t fxCaps = 0;
  uint32_t paletteCaps = 0;
  uint32_t videoMemoryTotal = 0;
  uint32_t videoMemoryFree = 0;
  uint32_t maxVisibleOverlays = 0;
  uint32_t surfaceCaps = 0;  // kCaps... the driver can create
};

// A stable description of the display hardware and driver, stored as 1072 bytes and compared
// byte for byte by the renderer's capability cache.
struct DeviceIdentifier {
  char driver[512] = {};
  char description[512] = {};
  int64_t driverVersion = 0;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t subSysId = 0;
  uint32_t revision = 0;
  Guid deviceIdentifier;
  uint32_t whqlLevel = 0;
};

// Per-frame statistics of texture management (GetInfo kInfoIdTextureManager).
struct TextureManagerInfo {
  uint32_t thrashing = 0;
  uint32_t approxBytesDownloaded = 0;
  uint32_t numEvicts = 0;
  uint32_t numVidCreates = 0;
  uint32_t numTexturesUsed = 0;
  uint32_t numUsedTexInVid = 0;
  uint32_t workingSet = 0;
  uint32_t workingSetBytes = 0;
  uint32_t totalManaged = 0;
  uint32_t totalBytes = 0;
  uint32_t lastPriority = 0;
};

// Per-frame statistics of texturing (GetInfo kInfoIdTexturing).
struct TexturingInfo {
  uint32_t numLoads = 0;
  uint32_t approxBytesLoaded = 0;
  uint32_t numPreLoads = 0;
  uint32_t numSet = 0;
  uint32_t numCreates = 0;
  uint32_t numDestroys = 0;
  uint32_t numSetPriorities = 0;
  uint32_t numSetLods = 0;
  uint32_t numLocks = 0;
  uint32_t numGetDCs = 0;
};

// A device-independent bitmap as the slide show hands it to StretchDIBits: a 40-byte header
// and, for 8-bit pictures, a palette. Rows are padded to 4 bytes; a positive height means the
// rows are stored bottom-up.
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;  // 8 (palette), 24 (B, G, R) or 32 (B, G, R, x)
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
struct BitmapInfo {
  BitmapInfoHeader header;
  RgbQuad colors[256];
};
constexpr uint32_t kDibRgbColors = 0;
constexpr uint32_t kRopSrcCopy = 0x00CC0020;

// ---------------------------------------------------------------- record layouts

// Fixed sizes of the records as the renderer stores them, little-endian, field by field.
constexpr size_t kPixelFormatRecordSize = 32;
constexpr size_t kDeviceDescRecordSize = 236;
constexpr size_t kDeviceDescGuidOffset = 196;
constexpr size_t kDriverCapsRecordSize = 380;
constexpr size_t kDeviceIdentifierRecordSize = 1072;
constexpr size_t kGuidRecordSize = 16;

void WriteGuid(const Guid& g, uint8_t* out);
Guid ReadGuid(const uint8_t* in);
void WritePixelFormat(const PixelFormat& pf, uint8_t* out);
PixelFormat ReadPixelFormat(const uint8_t* in);
void WriteDeviceDesc(const DeviceDesc& d, uint8_t* out);
DeviceDesc ReadDeviceDesc(const uint8_t* in);
void WriteDriverCaps(const DriverCaps& c, uint8_t* out);
DriverCaps ReadDriverCaps(const uint8_t* in);
void WriteDeviceIdentifier(const DeviceIdentifier& id, uint8_t* out);
DeviceIdentifier ReadDeviceIdentifier(const uint8_t* in);

// ---------------------------------------------------------------- vertex formats

// Byte offsets and sizes of the fields of a flexible vertex format; -1 for absent fields.
struct VertexLayout {
  uint32_t fvf = 0;
  uint32_t stride = 0;
  bool rhw = false;
  int32_t position = -1;
  int32_t normal = -1;
  int32_t diffuse = -1;
  int32_t specular = -1;
  uint32_t texSetCount = 0;
  int32_t texOffset[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t texSize[8] = {};  // floats per set
};
// False for a format without a position, with blend weights or with reserved bits.
bool DecodeVertexFormat(uint32_t fvf, VertexLayout* out);

// ---------------------------------------------------------------- pixel formats

// The formats this layer offers.
PixelFormat FormatA8R8G8B8();
PixelFormat FormatX8R8G8B8();
PixelFormat FormatR8G8B8();
PixelFormat FormatR5G6B5();
PixelFormat FormatX1R5G5B5();
PixelFormat FormatA1R5G5B5();
PixelFormat FormatA4R4G4B4();
PixelFormat FormatV8U8();
PixelFormat FormatX8L8V8U8();
PixelFormat FormatZ(uint32_t zBits, uint32_t stencilBits);

// Packs an 0xAARRGGBB colour into a raw pixel of an RGB format (the top bits of each channel
// are kept), and unpacks a raw pixel into 0xAARRGGBB (channels widened by repeating their
// bits; a format without alpha gives alpha 0xFF).
uint32_t PackArgb(const PixelFormat& pf, uint32_t argb);
uint32_t UnpackToArgb(const PixelFormat& pf, uint32_t raw);
// Reads and writes one raw pixel of 1 to 4 bytes, little-endian.
// Inline, so that a loop over pixels of a size it knows reads or writes each as one load or
// store.
inline uint32_t LoadPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
inline void StorePixel(uint8_t* p, uint32_t bytes, uint32_t value) {
  for (uint32_t i = 0; i < bytes && i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The pitch this layer gives a surface row: whole pixels rounded up to 4 bytes.
inline int32_t RowPitch(uint32_t width, uint32_t bytesPerPixel) {
  return static_cast<int32_t>((width * bytesPerPixel + 3u) & ~3u);
}

}  // namespace kvz::platform::gfx
