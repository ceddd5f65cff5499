// The graphics device layer on the recording back end: what it answers, the calls it records,
// the failures it injects, and the surface, state and drawing rules both back ends share.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx_fixture.h"

namespace kvz::platform::gfx {
namespace {

using test::Hex;
using test::MakeTexture;
using test::MakeWindowedDevice;
using test::ReadBack;
using test::TestDevice;
using test::TlVertex;

// Fixture that gives a test a fresh recording back end, installed as the current one before the
// body runs. The body's own devices and surfaces are locals, so they are gone before TearDown
// takes the back end away. The fixture keeps its own reference because failure injection, display
// loss and the call log are reached through it, not through the device interfaces.
class GfxRecording : public ::testing::Test {
 protected:
  void SetUp() override { Install(DefaultDeviceDescription()); }
  void TearDown() override { ResetCurrentBackend(); }
  // Replaces both the fixture's reference and the current back end, so the two stay the same
  // object. Tests with a description of their own call it again, before DirectDrawCreateEx, since
  // the objects made from then on have to answer from that description. The parameter is taken by
  // value and moved on, which leaves the caller's copy usable.
  void Install(DeviceDescription description) {
    backend_ = CreateRecordingBackend(std::move(description));
    SetCurrentBackend(backend_);
  }
  // The log belongs to whichever back end backend_ holds at the moment of the call. After another
  // Install this gives the new, separate log, so a reference kept from before would still look at
  // the old one.
  CallLog& calls() { return backend_->Calls(); }

  std::shared_ptr<Backend> backend_;
};

// ---------------------------------------------------------------- enumeration

struct DriverSeen {
  // Records only whether a guid came with the driver: the primary display driver is announced with
  // a null pointer, so there may be nothing to copy.
  bool hasGuid;
  std::string name, description;
};

// The version probe asks the installed back end (the program's is made for its window before
// the probe), and makes no context of its own to answer.
TEST_F(GfxRecording, TheVersionProbeAnswersFromTheInstalledBackEnd) {
  // The answer has to come without leaving a trace: the log is still empty afterwards, so tests
  // that compare whole call streams are not disturbed by a probe.
  EXPECT_EQ(DetectGraphicsVersion(), 0x700u);
  EXPECT_TRUE(backend_->Calls().calls().empty());
  // With nothing installed the probe answers 0 and does not fail. TearDown resets a second time
  // after this, so resetting with no current back end must be harmless.
  ResetCurrentBackend();
  EXPECT_EQ(DetectGraphicsVersion(), 0u);
}

TEST_F(GfxRecording, AnswersOnePrimaryDriverWithOneHardwareDevice) {
  std::vector<DriverSeen> drivers;
  ASSERT_EQ(DirectDrawEnumerateEx(
                [](const Guid* guid, const char* description, const char* name, void* ctx) {
                  // The callback receives the description before the name, while DriverSeen holds
                  // the name first, hence the swapped order here. The lambda captures nothing, so
                  // the vector travels through the context pointer.
                  static_cast<std::vector<DriverSeen>*>(ctx)->push_back(
                      {guid != nullptr, name, description});
                  return true;
                },
                &drivers, kEnumDriversNonDisplayDevices),
            kOk);
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_FALSE(drivers[0].hasGuid);
  EXPECT_EQ(drivers[0].name, "Display 1");
  EXPECT_EQ(drivers[0].description, "primary display");

  Ref<DirectDraw> dd;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
  Ref<Direct3D> d3d;
  ASSERT_EQ(dd->QueryDirect3D(&d3d), kOk);
  struct DeviceSeen {
    std::string name;
    DeviceDesc desc;
  };
  std::vector<DeviceSeen> devices;
  ASSERT_EQ(d3d->EnumDevices(
                [](const char*, const char* name, const DeviceDesc& desc, void* ctx) {
                  static_cast<std::vector<DeviceSeen>*>(ctx)->push_back({name, desc});
                  return true;
                },
                &devices),
            kOk);
  ASSERT_EQ(devices.size(), 1u);
  // A reference into the vector, valid because nothing is added to devices after this point.
  const DeviceDesc& d = devices[0].desc;
  EXPECT_EQ(devices[0].name, "OpenGL 3.3 core");
  EXPECT_TRUE(d.devCaps & kDevCapsHwRasterization);
  EXPECT_TRUE(d.devCaps & kDevCapsHwTransformAndLight);
  EXPECT_TRUE(d.triCaps.textureCaps & kTexCapsCubeMap);
  EXPECT_TRUE(d.textureOpCaps & kTexOpCapsBumpEnvMap);
  EXPECT_TRUE(d.textureOpCaps & kTexOpCapsBumpEnvMapLuminance);
  EXPECT_EQ(d.maxSimultaneousTextures, 8);
  EXPECT_EQ(d.maxTextureBlendStages, 8);
  // This default limit is what makes a texture 4096 wide fail in LocksGiveTheExactBitLayout;
  // change both together.
  EXPECT_EQ(d.maxTextureWidth, 2048u);
  EXPECT_EQ(d.maxTextureHeight, 2048u);

  std::vector<PixelFormat> z;
  ASSERT_EQ(d3d->EnumZBufferFormats(
                d.deviceGuid,
                [](const PixelFormat& pf, void* ctx) {
                  static_cast<std::vector<PixelFormat>*>(ctx)->push_back(pf);
                  return true;
                },
                &z),
            kOk);
  ASSERT_EQ(z.size(), 3u);
  // Pairs of depth bits and stencil bits in the order of enumeration: 16 without stencil, 24
  // without, and 24 with 8. The loop compares by position, so a reordered list fails too.
  const uint32_t expected[3][2] = {{16, 0}, {24, 0}, {24, 8}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(z[i].ZBufferDepth(), expected[i][0]);
    EXPECT_EQ(z[i].StencilDepth(), expected[i][1]);
  }
  // A default-made Guid matches no device. The enumeration must report that as an error, so that
  // it cannot be mistaken for a device with no z-buffer formats.
  Guid unknown;
  EXPECT_EQ(d3d->EnumZBufferFormats(unknown, [](const PixelFormat&, void*) { return true; },
                                    nullptr),
            kErrInvalidParams);
}

TEST_F(GfxRecording, ListsModesPerSizeDepthAndRefreshRate) {
  DeviceDescription description = DefaultDeviceDescription();
  // Each entry is width, height, the depths and the refresh rates. The second size has an empty
  // rate list on purpose: such a mode must still be listed, once per depth, with a rate of 0.
  description.drivers[0].modes = {{640, 480, {8, 16, 32}, {60, 75}}, {800, 600, {24}, {}}};
  Install(description);
  Ref<DirectDraw> dd;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
  std::vector<std::string> seen;
  auto collect = [](const SurfaceDesc& m, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(
        std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
        std::to_string(m.pixelFormat.bitCount) + "@" + std::to_string(m.refreshRate));
    return true;
  };
  ASSERT_EQ(dd->EnumDisplayModes(kEnumModesRefreshRates, nullptr, collect, &seen), kOk);
  // Depth is the outer loop and refresh rate the inner one. The first size gives 3 depths x 2
  // rates = 6 entries and the second gives 1 x 1, so 7 in all.
  EXPECT_EQ(seen, (std::vector<std::string>{"640x480x8@60", "640x480x8@75", "640x480x16@60",
                                            "640x480x16@75", "640x480x32@60", "640x480x32@75",
                                            "800x600x24@0"}));
  seen.clear();
  // Without the flag the rates fold together: 3 depths of 640x480 and 1 of 800x600 make 4. The
  // vector is cleared first because the callback only appends.
  ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, collect, &seen), kOk);
  EXPECT_EQ(seen.size(), 4u) << "without refresh rates each depth comes once";
}

TEST_F(GfxRecording, DefaultModesAndTextureFormats) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 64, 48, 16, 0));
  bool has640x480x16 = false, badDepth = false;
  // Bundles pointers to both flags, because the callback has a single context pointer and can
  // capture nothing.
  struct Seen {
    bool* has;
    bool* bad;
  } seen{&has640x480x16, &badDepth};
  ASSERT_EQ(t.dd->EnumDisplayModes(
                kEnumModesRefreshRates, nullptr,
                [](const SurfaceDesc& m, void* ctx) {
                  auto* s = static_cast<Seen*>(ctx);
                  if (m.width == 640 && m.height == 480 && m.pixelFormat.bitCount == 16 &&
                      m.refreshRate == 60) {
                    *s->has = true;
                  }
                  // Looks at every listed mode, whatever its size, so a single depth other than 16
                  // or 32 in the default list is enough to fail the test.
                  // FullScreenFlipChainAndItsRules relies on this when it expects a 24-bit mode to
                  // be refused.
                  if (m.pixelFormat.bitCount != 16 && m.pixelFormat.bitCount != 32) *s->bad = true;
                  return true;
                },
                &seen),
            kOk);
  EXPECT_TRUE(has640x480x16);
  EXPECT_FALSE(badDepth);

  std::vector<PixelFormat> formats;
  ASSERT_EQ(t.device->EnumTextureFormats(
                [](const PixelFormat& pf, void* ctx) {
                  static_cast<std::vector<PixelFormat>*>(ctx)->push_back(pf);
                  return true;
                },
                &formats),
            kOk);
  // The vectors are compared element by element, so the order in which the formats are offered is
  // fixed here as well as the set. Code that takes the first acceptable format would choose
  // differently if it changed.
  const std::vector<PixelFormat> expected = {
      FormatR5G6B5(),   FormatX1R5G5B5(), FormatA1R5G5B5(), FormatA4R4G4B4(), FormatR8G8B8(),
      FormatX8R8G8B8(), FormatA8R8G8B8(), FormatV8U8(),     FormatX8L8V8U8()};
  EXPECT_EQ(formats, expected);
}

// ---------------------------------------------------------------- call stream

TEST_F(GfxRecording, RecordsTheCallStreamOfDeviceCreationAndDrawing) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 64, 48, 24, 8));
  // The log has been filling since SetUp, so this is the complete sequence the fixture helper
  // makes. The third CreateSurface, followed by AddAttachedSurface, is the z-buffer asked for with
  // 24 depth and 8 stencil bits; it must be attached before CreateDevice.
  EXPECT_EQ(calls().Methods(),
            (std::vector<std::string>{"DirectDrawCreateEx", "QueryDirect3D",
                                      "SetCooperativeLevel", "CreateSurface", "CreateSurface",
                                      "CreateClipper", "SetHWnd", "SetClipper", "CreateSurface",
                                      "AddAttachedSurface", "CreateDevice"}));
  const Call* coop = calls().Last("SetCooperativeLevel");
  ASSERT_NE(coop, nullptr);
  // The null window is logged as 0, and the two flags combine to 0x808, which is the 2056 in the
  // text form below.
  EXPECT_EQ(coop->args, (std::vector<uint64_t>{0, kCoopNormal | kCoopFpuSetup}));
  EXPECT_EQ(coop->ToString(), "SetCooperativeLevel#1(0, 2056) = kOk");

  // Drops the creation calls, so that the method list and calls()[0] below count from the first
  // call made here.
  calls().Clear();
  Device& d = *t.device;
  EXPECT_EQ(d.SetRenderState(kRsZFunc, kCmpGreater), kOk);
  EXPECT_EQ(d.BeginScene(), kOk);
  const TlVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                            {10, 0, 0.5f, 1, 0xFFFF0000, 1, 0},
                            {10, 10, 0.5f, 1, 0xFFFF0000, 1, 1},
                            {0, 10, 0.5f, 1, 0xFFFF0000, 0, 1}};
  // Two triangles sharing the diagonal from vertex 0 to vertex 2, the same area the fan above
  // covers with its four vertices.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(d.DrawPrimitive(kPtTriangleFan, test::kFvfTl, quad, 4, 0), kOk);
  EXPECT_EQ(d.DrawIndexedPrimitive(kPtTriangleList, test::kFvfTl, quad, 4, indices, 6, 0), kOk);
  EXPECT_EQ(d.EndScene(), kOk);
  EXPECT_EQ(calls().Methods(),
            (std::vector<std::string>{"SetRenderState", "BeginScene", "DrawPrimitive",
                                      "DrawIndexedPrimitive", "EndScene"}));
  EXPECT_EQ(calls().calls()[0].args, (std::vector<uint64_t>{kRsZFunc, kCmpGreater}));
  const Call* draw = calls().Last("DrawPrimitive");
  // The arguments are the primitive type, the vertex format, the vertex count and the flags. The
  // vertices themselves are kept apart in data, and the indices of an indexed draw in indices.
  EXPECT_EQ(draw->args, (std::vector<uint64_t>{kPtTriangleFan, 0x144, 4, 0}));
  ASSERT_EQ(draw->data.size(), sizeof quad);
  // The vertices are logged byte for byte as they were passed in, with no conversion, so a test
  // can compare them with its own array.
  EXPECT_EQ(std::memcmp(draw->data.data(), quad, sizeof quad), 0);
  const Call* indexed = calls().Last("DrawIndexedPrimitive");
  EXPECT_EQ(indexed->indices, (std::vector<uint16_t>(indices, indices + 6)));
  uint32_t value = 0;
  // Reads the value back through the device, to show that the state was stored as well as logged.
  EXPECT_EQ(d.GetRenderState(kRsZFunc, &value), kOk);
  EXPECT_EQ(value, kCmpGreater);
}

TEST_F(GfxRecording, StartsInTheClassicDeviceDefaults) {
  TestDevice withZ, withoutZ;
  ASSERT_TRUE(MakeWindowedDevice(&withZ, 32, 32, 16, 0));
  // The second device gets a back end of its own. The first is still queried below, after its back
  // end has stopped being the current one and backend_ has moved on, so a device has to go on
  // answering from the back end it was made on.
  ResetCurrentBackend();
  Install(DefaultDeviceDescription());
  ASSERT_TRUE(MakeWindowedDevice(&withoutZ, 32, 32, 0, 0));
  struct Case {
    uint32_t state;
    uint32_t value;
  };
  // Games set only the states they want changed, so a wrong default here would show up as wrong
  // drawing with no call in the log to explain it.
  const Case cases[] = {
      {kRsZEnable, kZbTrue},          {kRsZWriteEnable, 1},         {kRsZFunc, kCmpLessEqual},
      {kRsCullMode, kCullCCW},        {kRsAlphaFunc, kCmpAlways},   {kRsAlphaRef, 0},
      {kRsSrcBlend, kBlendOne},       {kRsDestBlend, kBlendZero},   {kRsAlphaBlendEnable, 0},
      {kRsAlphaTestEnable, 0},        {kRsFogEnable, 0},            {kRsFogTableMode, kFogNone},
      {kRsFogVertexMode, kFogNone},   {kRsSpecularEnable, 0},       {kRsShadeMode, kShadeGouraud},
      {kRsFillMode, kFillSolid},      {kRsStencilEnable, 0},        {kRsStencilFunc, kCmpAlways},
      {kRsStencilMask, 0xFFFFFFFFu},  {kRsLighting, 1},             {kRsClipPlaneEnable, 0},
      {kRsTextureFactor, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    uint32_t v = 0;
    ASSERT_EQ(withZ.device->GetRenderState(c.state, &v), kOk);
    EXPECT_EQ(v, c.value) << "render state " << c.state;
  }
  // Starts at a value that is not a valid answer, so a getter that returned kOk without writing
  // anything would be caught.
  uint32_t z = 7;
  ASSERT_EQ(withoutZ.device->GetRenderState(kRsZEnable, &z), kOk);
  EXPECT_EQ(z, kZbFalse) << "no z-buffer, no depth test";

  struct StageCase {
    uint32_t stage, type, value;
  };
  // Stage 0 starts out modulating and stage 1 disabled, so a single texture works with no set-up.
  // The texture coordinate index defaults to the stage's own number, hence 2 for stage 2.
  const StageCase stages[] = {
      {0, kTssColorOp, kTopModulate},   {0, kTssAlphaOp, kTopSelectArg1},
      {1, kTssColorOp, kTopDisable},    {1, kTssAlphaOp, kTopDisable},
      {3, kTssColorArg1, kTaTexture},   {3, kTssColorArg2, kTaCurrent},
      {2, kTssTexCoordIndex, 2},        {5, kTssAddressU, kTAddressWrap},
      {0, kTssMagFilter, kTfgPoint},    {0, kTssMinFilter, kTfnPoint},
      {0, kTssMipFilter, kTfpNone},     {7, kTssTextureTransformFlags, kTtffDisable}};
  for (const StageCase& c : stages) {
    uint32_t v = 0;
    ASSERT_EQ(withZ.device->GetTextureStageState(c.stage, c.type, &v), kOk);
    EXPECT_EQ(v, c.value) << "stage " << c.stage << " state " << c.type;
  }
}

// ---------------------------------------------------------------- failure injection

TEST_F(GfxRecording, InjectsFailuresBySkipCountAndMatch) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 0, 0));
  // The fields are the method, the result to give, how many matching calls to let through first,
  // how many to fail after that, and an optional test of the call. Skip 1 and fail 2 gives the run
  // below: through, failed, failed, through.
  backend_->InjectFailure({"CreateSurface", kErrOutOfVideoMemory, 1, 2, nullptr});
  // The surface is released when the lambda returns, so the calls do not build on one another and
  // a refusal can only come from the rule.
  auto texture = [&](uint32_t size) {
    SurfaceDesc d;
    d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
    d.width = d.height = size;
    d.pixelFormat = FormatA8R8G8B8();
    d.caps.caps = kCapsTexture;
    Ref<Surface> s;
    return t.dd->CreateSurface(d, &s);
  };
  EXPECT_EQ(texture(8), kOk);                    // skipped
  EXPECT_EQ(texture(8), kErrOutOfVideoMemory);   // failed
  EXPECT_EQ(texture(8), kErrOutOfVideoMemory);   // failed
  EXPECT_EQ(texture(8), kOk);                    // rule used up
  // The log keeps the result with the call, so the last entry shows the success of the fourth
  // attempt and not the failures before it.
  EXPECT_EQ(calls().Last("CreateSurface")->result, kOk);

  backend_->ClearFailures();
  // Only z-buffer creation, every time.
  backend_->InjectFailure({"CreateSurface", kErrGeneric, 0, -1, [](const Call& c) {
                             return c.args.size() > 1 && (c.args[1] & kCapsZBuffer);
                           }});
  SurfaceDesc z;
  z.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  z.width = z.height = 32;
  z.caps.caps = kCapsZBuffer;
  z.pixelFormat = FormatZ(16, 0);
  Ref<Surface> zs;
  EXPECT_EQ(t.dd->CreateSurface(z, &zs), kErrGeneric);
  EXPECT_EQ(t.dd->CreateSurface(z, &zs), kErrGeneric);
  // A failed creation must leave the caller's reference empty, so that testing the pointer is as
  // good as testing the result.
  EXPECT_FALSE(zs);
  // The rule is still active and this is the same method, but the texture's capability bits do not
  // match the predicate, so the call goes through.
  EXPECT_EQ(texture(8), kOk);

  // Any method can fail, the free functions included.
  backend_->InjectFailure({"DirectDrawEnumerateEx", kErrGeneric, 0, 1, nullptr});
  EXPECT_EQ(DirectDrawEnumerateEx([](const Guid*, const char*, const char*, void*) { return true; },
                                  nullptr, 0),
            kErrGeneric);
  backend_->InjectFailure({"BeginScene", kErrSurfaceLost, 0, 1, nullptr});
  // The injected failure must not open a scene. If it did, the next call would answer
  // kErrSceneInScene instead of kOk.
  EXPECT_EQ(t.device->BeginScene(), kErrSurfaceLost);
  EXPECT_EQ(t.device->BeginScene(), kOk);
}

TEST_F(GfxRecording, LosesAndRestoresTheDisplay) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 16, 0));
  Ref<Surface> managed = MakeTexture(t.dd.get(), 8, 8, FormatA8R8G8B8());
  // The dynamic hint makes this texture one that is lost with the display, while the plain one
  // above is managed and survives. The two are compared below.
  Ref<Surface> dynamic = MakeTexture(t.dd.get(), 8, 8, FormatA8R8G8B8(), 1, kCaps2HintDynamic);
  BltFx fx;
  const Rect client{0, 0, 32, 32};

  backend_->SetDeviceLost(true);
  EXPECT_EQ(t.device->Clear(0, nullptr, kClearTarget, 0, 1.0f, 0), kErrSurfaceLost);
  EXPECT_EQ(t.device->BeginScene(), kErrSurfaceLost);
  EXPECT_EQ(t.primary->Blt(&client, t.back.get(), nullptr, kBltWait, nullptr), kErrSurfaceLost);
  EXPECT_EQ(t.back->Blt(nullptr, nullptr, nullptr, kBltColorFill, &fx), kErrSurfaceLost);
  // In windowed mode a lost display is reported as a wrong mode; the full-screen test gets
  // kErrNoExclusiveMode at the same point. Restoring is refused for as long as the display is
  // away.
  EXPECT_EQ(t.dd->TestCooperativeLevel(), kErrWrongMode);
  EXPECT_EQ(t.dd->RestoreAllSurfaces(), kErrWrongMode);
  EXPECT_EQ(managed->IsLost(), kOk) << "managed textures survive";
  EXPECT_EQ(dynamic->IsLost(), kErrSurfaceLost);

  backend_->SetDeviceLost(false);
  EXPECT_EQ(t.dd->TestCooperativeLevel(), kOk);
  // Getting the display back does not bring the surfaces back. TestCooperativeLevel already
  // answers kOk while drawing still fails, so a caller must wait for that answer, then call
  // RestoreAllSurfaces, and only then draw.
  EXPECT_EQ(t.device->BeginScene(), kErrSurfaceLost) << "lost until restored";
  EXPECT_EQ(t.dd->RestoreAllSurfaces(), kOk);
  EXPECT_EQ(dynamic->IsLost(), kOk);
  EXPECT_EQ(t.device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1.0f, 0), kOk);
  EXPECT_EQ(t.device->BeginScene(), kOk);
  EXPECT_EQ(t.device->EndScene(), kOk);
  EXPECT_EQ(t.primary->Blt(&client, t.back.get(), nullptr, kBltWait, nullptr), kOk);
}

TEST_F(GfxRecording, FullScreenFlipChainAndItsRules) {
  Ref<DirectDraw> dd;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
  SurfaceDesc chain;
  // No size or format is given: the chain takes both from the display mode in force, which is why
  // the mode is set before the creation that succeeds.
  chain.flags = kSdCaps | kSdBackBufferCount;
  chain.backBufferCount = 1;
  chain.caps.caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice;
  Ref<Surface> primary;
  // The same request meets the checks in turn: first no cooperative level at all, then a normal
  // level without exclusive mode. A full-screen level without the exclusive flag is itself
  // refused.
  EXPECT_EQ(dd->CreateSurface(chain, &primary), kErrNoCooperativeLevel);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
  EXPECT_EQ(dd->CreateSurface(chain, &primary), kErrNoExclusiveMode);
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, kCoopFullscreen), kErrInvalidParams);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopFullscreen | kCoopExclusive), kOk);
  // Each of the three refused modes differs from the accepted one in a single value: the width,
  // the depth, then the refresh rate.
  EXPECT_EQ(dd->SetDisplayMode(641, 480, 16, 0, 0), kErrInvalidMode);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 24, 0, 0), kErrInvalidMode);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 85, 0), kErrInvalidMode);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 60, 0), kOk);
  ASSERT_EQ(dd->CreateSurface(chain, &primary), kOk);
  Ref<Surface> second;
  EXPECT_EQ(dd->CreateSurface(chain, &second), kErrPrimarySurfaceAlreadyExists);

  SurfaceDesc desc;
  ASSERT_EQ(primary->GetSurfaceDesc(&desc), kOk);
  EXPECT_EQ(desc.width, 640u);
  EXPECT_EQ(desc.height, 480u);
  EXPECT_EQ(desc.pixelFormat, FormatR5G6B5());
  Ref<Surface> back;
  ASSERT_EQ(primary->GetAttachedSurface({kCapsBackBuffer}, &back), kOk);
  ASSERT_EQ(back->GetSurfaceDesc(&desc), kOk);
  EXPECT_TRUE(desc.caps.caps & kCaps3DDevice);
  Ref<Direct3D> d3d;
  ASSERT_EQ(dd->QueryDirect3D(&d3d), kOk);
  Ref<Device> device;
  ASSERT_EQ(d3d->CreateDevice(HardwareDeviceGuid(), back.get(), &device), kOk);
  // The device may render to the back buffer only. The primary is refused although the chain was
  // created with the 3D capability.
  EXPECT_EQ(d3d->CreateDevice(HardwareDeviceGuid(), primary.get(), &device), kErrInvalidParams);

  // On the recording back end a flip shows the back buffer's memory on the front.
  ASSERT_EQ(device->Clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0), kOk);
  // A flip is asked of the front surface; the back buffer, though part of the same chain, refuses
  // it.
  EXPECT_EQ(back->Flip(nullptr, kFlipWait), kErrNotFlippable);
  ASSERT_EQ(primary->Flip(nullptr, kFlipWait), kOk);
  LockedRect lr;
  ASSERT_EQ(primary->Lock(nullptr, &lr, kLockWait | kLockReadOnly), kOk);
  // Reads pixel (33, 17) at 2 bytes a pixel. Full green in R5G6B5 is the six middle bits, 0x07E0,
  // and the alpha of the clear colour has no place in the format.
  EXPECT_EQ(LoadPixel(lr.Bits() + 17 * lr.pitch + 2 * 33, 2), 0x07E0u);
  ASSERT_EQ(primary->Unlock(nullptr), kOk);

  backend_->SetDeviceLost(true);
  EXPECT_EQ(dd->TestCooperativeLevel(), kErrNoExclusiveMode);
  EXPECT_EQ(primary->Flip(nullptr, kFlipWait), kErrSurfaceLost);
  backend_->SetDeviceLost(false);
  // Restoring the primary is enough for the whole chain: the flip on the next line works without a
  // separate call for the back buffer.
  ASSERT_EQ(primary->Restore(), kOk);
  EXPECT_EQ(primary->Flip(nullptr, kFlipWait), kOk);

  // Back to a window: the display mode goes with the exclusive mode.
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
  ASSERT_EQ(dd->GetDisplayMode(&desc), kOk);
  // The desktop width of the default description. The 640 x 480 mode is undone by the change of
  // level alone, without a call to restore it.
  EXPECT_EQ(desc.width, 1920u);
}

// ---------------------------------------------------------------- surfaces

TEST_F(GfxRecording, MipChainsEndWhereTheyAreToldAndCubesHaveSixFaces) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 0, 0));
  // Six levels halve both sides five times, so the chain stops at 8x2, well short of 1x1. A layer
  // that completed the chain by itself would list further sizes.
  Ref<Surface> tex = MakeTexture(t.dd.get(), 256, 64, FormatR5G6B5(), 6);
  ASSERT_TRUE(tex);
  std::vector<std::string> sizes;
  Ref<Surface> level = tex;
  while (level) {
    SurfaceDesc d;
    ASSERT_EQ(level->GetSurfaceDesc(&d), kOk);
    sizes.push_back(std::to_string(d.width) + "x" + std::to_string(d.height));
    // Declared inside the loop so that it starts empty each time. When there is no further level
    // it stays empty, and assigning it to level ends the loop.
    Ref<Surface> next;
    const HResult r =
        level->GetAttachedSurface({kCapsTexture | kCapsMipMap, kCaps2MipMapSubLevel}, &next);
    if (Failed(r)) {
      EXPECT_EQ(r, kErrNotFound);
    }
    level = next;
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"256x64", "128x32", "64x16", "32x8", "16x4", "8x2"}));

  // Without a count the chain goes down to 1 x 1; a count beyond that is refused.
  SurfaceDesc cube;
  cube.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  cube.width = cube.height = 16;
  cube.pixelFormat = FormatA8R8G8B8();
  cube.caps.caps = kCapsTexture | kCapsMipMap | kCapsComplex;
  cube.caps.caps2 = kCaps2CubeMap | kCaps2CubeMapAllFaces;
  Ref<Surface> env;
  ASSERT_EQ(t.dd->CreateSurface(cube, &env), kOk);
  for (uint32_t f = 0; f < 6; ++f) {
    Ref<Surface> face;
    // The six face bits follow one another, so shifting the positive X bit by f selects face f.
    ASSERT_EQ(env->GetAttachedSurface({kCapsTexture, kCaps2CubeMapPositiveX << f}, &face), kOk);
    int levels = 1;
    for (Ref<Surface> l = face; l;) {
      Ref<Surface> next;
      l->GetAttachedSurface({kCapsMipMap, 0}, &next);
      l = next;
      // Counts after the move to the next level, so the empty reference at the end of the chain
      // adds nothing. A 16 x 16 face gives 16, 8, 4, 2 and 1, which is 5 levels.
      levels += next ? 1 : 0;
    }
    EXPECT_EQ(levels, 5) << "face " << f;
    SurfaceDesc d;
    ASSERT_EQ(face->GetSurfaceDesc(&d), kOk);
    if (f > 0) {
      EXPECT_EQ(d.caps.caps2 & kCaps2CubeMapAllFaces, kCaps2CubeMapPositiveX << f);
    }
  }
  cube.flags |= kSdMipMapCount;
  // One more than the 5 levels a 16 x 16 face can have.
  cube.mipMapCount = 6;
  EXPECT_EQ(t.dd->CreateSurface(cube, &env), kErrInvalidParams);
  cube.caps.caps2 = kCaps2CubeMap;
  cube.height = 8;
  cube.mipMapCount = 1;
  EXPECT_EQ(t.dd->CreateSurface(cube, &env), kErrInvalidParams) << "faces are square";
}

TEST_F(GfxRecording, LocksGiveTheExactBitLayout) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 0, 0));
  Ref<Surface> tex = MakeTexture(t.dd.get(), 5, 3, FormatR8G8B8());
  LockedRect lr;
  ASSERT_EQ(tex->Lock(nullptr, &lr, kLockWait), kOk);
  EXPECT_EQ(lr.pitch, 16) << "15 bytes of pixels rounded up to 4";
  // A surface can be locked once at a time. The refused call must also leave lr alone, because the
  // next line still writes through the pointer and pitch of the first lock.
  EXPECT_EQ(tex->Lock(nullptr, &lr, kLockWait), kErrSurfaceBusy);
  // Two rows of 16 bytes, four pixels of 3 bytes and 2 more make byte 46. Blue comes first in
  // memory, then green, then red.
  lr.Bits()[2 * 16 + 4 * 3 + 2] = 0x7F;  // red of pixel (4, 2)
  ASSERT_EQ(tex->Unlock(nullptr), kOk);
  EXPECT_EQ(tex->Unlock(nullptr), kErrNotLocked);

  // Right and bottom are exclusive, so this is the single pixel (4, 2). A partial lock points
  // Bits() at the rectangle's own first pixel, which is why the load below needs no offset.
  const Rect part{4, 2, 5, 3};
  ASSERT_EQ(tex->Lock(&part, &lr, kLockWait | kLockReadOnly), kOk);
  EXPECT_EQ(lr.width, 1u);
  EXPECT_EQ(lr.height, 1u);
  EXPECT_EQ(LoadPixel(lr.Bits(), 3), 0x7F0000u);
  ASSERT_EQ(tex->Unlock(nullptr), kOk);
  // One column past the width of 5. The surface is unlocked by now, so the refusal can only be
  // about the rectangle.
  const Rect outside{4, 2, 6, 3};
  EXPECT_EQ(tex->Lock(&outside, &lr, kLockWait), kErrInvalidParams);

  // Formats the device cannot sample and textures past the size limit are refused.
  SurfaceDesc d;
  d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  d.width = 4096;
  d.height = 16;
  d.pixelFormat = FormatA8R8G8B8();
  d.caps.caps = kCapsTexture;
  Ref<Surface> s;
  EXPECT_EQ(t.dd->CreateSurface(d, &s), kErrInvalidParams);
  // Puts the width back within the limit, so that the pixel format is the one thing wrong with the
  // next request.
  d.width = 16;
  d.pixelFormat.fourCC = 0x31545844;
  d.pixelFormat.flags |= kPfFourCC;
  EXPECT_EQ(t.dd->CreateSurface(d, &s), kErrInvalidPixelFormat);
}

TEST_F(GfxRecording, ClearsFillsAndStretchesInMemory) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 8, 8, 0, 0));
  ASSERT_EQ(t.device->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0), kOk);
  const Rect rects[2] = {{0, 0, 4, 4}, {6, 6, 20, 20}};  // the second is clipped to the viewport
  ASSERT_EQ(t.device->Clear(2, rects, kClearTarget, 0xFFFF0000, 1.0f, 0), kOk);
  std::vector<uint32_t> px = ReadBack(t.back.get());
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(Hex(px[0]), Hex(0xFFFF0000));
  // Pixel (3, 3) is the last one inside the first rectangle and (4, 3) the first one outside it,
  // which pins the exclusive right edge.
  EXPECT_EQ(Hex(px[3 * 8 + 3]), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(px[3 * 8 + 4]), Hex(0xFF0000FF));
  EXPECT_EQ(Hex(px[7 * 8 + 7]), Hex(0xFFFF0000));
  EXPECT_EQ(t.device->Clear(0, nullptr, kClearZBuffer, 0, 1.0f, 0), kErrInvalidParams)
      << "no z-buffer attached";

  // A 2 x 2 off-screen picture stretched over the back buffer, nearest pixels.
  SurfaceDesc plain;
  plain.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  plain.width = plain.height = 2;
  plain.pixelFormat = FormatX8R8G8B8();
  plain.caps.caps = kCapsOffscreenPlain;
  Ref<Surface> picture;
  ASSERT_EQ(t.dd->CreateSurface(plain, &picture), kOk);
  const uint32_t colours[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  test::FillSurface(picture.get(), [&](uint32_t x, uint32_t y) { return colours[y * 2 + x]; });
  // Null rectangles mean the whole of both surfaces. Each source pixel covers a 4 x 4 block, so
  // the colour changes between x = 3 and x = 4, and again at row 4.
  ASSERT_EQ(t.back->Blt(nullptr, picture.get(), nullptr, kBltWait, nullptr), kOk);
  px = ReadBack(t.back.get());
  EXPECT_EQ(Hex(px[0]), Hex(colours[0]));
  EXPECT_EQ(Hex(px[3]), Hex(colours[0]));
  EXPECT_EQ(Hex(px[4]), Hex(colours[1]));
  EXPECT_EQ(Hex(px[4 * 8]), Hex(colours[2]));
  EXPECT_EQ(Hex(px[63]), Hex(colours[3]));

  BltFx fx;
  fx.fillColor = 0x00123456;
  // Covers two pixels, (1, 1) and (2, 1), which are indices 9 and 10 of the 8-wide picture. Index
  // 11 must keep the stretched colour.
  const Rect fill{1, 1, 3, 2};
  ASSERT_EQ(t.back->Blt(&fill, nullptr, nullptr, kBltColorFill | kBltWait, &fx), kOk);
  px = ReadBack(t.back.get());
  EXPECT_EQ(Hex(px[9]), Hex(0xFF123456));
  EXPECT_EQ(Hex(px[10]), Hex(0xFF123456));
  EXPECT_EQ(Hex(px[11]), Hex(colours[0]));
  EXPECT_EQ(t.back->Blt(nullptr, nullptr, nullptr, kBltColorFill, nullptr), kErrInvalidParams);

  // The windowed present copies the back buffer onto the desktop-sized primary surface.
  const Rect client{100, 50, 108, 58};
  ASSERT_EQ(t.primary->Blt(&client, t.back.get(), nullptr, kBltWait, nullptr), kOk);
  LockedRect lr;
  ASSERT_EQ(t.primary->Lock(nullptr, &lr, kLockWait | kLockReadOnly), kOk);
  EXPECT_EQ(lr.width, 1920u);
  // Pixel (101, 51) of the desktop is pixel (1, 1) of the window placed at (100, 50), so it shows
  // the colour just filled. The top byte is forced on both sides because it carries no picture
  // here.
  EXPECT_EQ(Hex(LoadPixel(lr.Bits() + 51 * lr.pitch + 101 * 4, 4) | 0xFF000000u),
            Hex(0xFF123456));
  ASSERT_EQ(t.primary->Unlock(nullptr), kOk);
}

TEST_F(GfxRecording, StretchesDeviceIndependentBitmapsThroughADrawingContext) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 8, 8, 0, 0));
  // A 2 x 2 bottom-up 24-bit bitmap: the first row in memory is the bottom row.
  BitmapInfo info;
  // A positive height marks the rows as bottom-up. Three-byte pixels come as blue, green, red, and
  // the 6 bytes of a row are padded to 8.
  info.header.width = 2;
  info.header.height = 2;
  info.header.bitCount = 24;
  const uint8_t rows[2][8] = {{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0},   // bottom: red, green
                              {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0}};  // top: blue, white
  DeviceContext* dc = nullptr;
  ASSERT_EQ(t.back->GetDC(&dc), kOk);
  DeviceContext* again = nullptr;
  // One drawing context at a time, and while it is out the surface cannot be locked either. It
  // therefore has to be released before ReadBack looks at the pixels.
  EXPECT_EQ(t.back->GetDC(&again), kErrDCAlreadyCreated);
  LockedRect lr;
  EXPECT_EQ(t.back->Lock(nullptr, &lr, kLockWait), kErrSurfaceBusy);
  // The return value is the number of source rows used, 2, not the 8 rows drawn; 0 means refused.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, rows, &info, kDibRgbColors, kRopSrcCopy),
            2);
  ASSERT_EQ(t.back->ReleaseDC(dc), kOk);
  std::vector<uint32_t> px = ReadBack(t.back.get());
  EXPECT_EQ(Hex(px[0]), Hex(0xFF0000FF));          // top left: blue
  EXPECT_EQ(Hex(px[7]), Hex(0xFFFFFFFF));          // top right: white
  EXPECT_EQ(Hex(px[7 * 8]), Hex(0xFFFF0000));      // bottom left: red
  EXPECT_EQ(Hex(px[7 * 8 + 7]), Hex(0xFF00FF00));  // bottom right: green

  // A grey picture through its palette, top-down this time.
  BitmapInfo grey;
  grey.header.width = 1;
  // A negative height means top-down, so the first row in memory, 0x10, ends up at the top. Rows
  // of one byte are padded to 4.
  grey.header.height = -2;
  grey.header.bitCount = 8;
  for (int i = 0; i < 256; ++i) {
    grey.colors[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                             static_cast<uint8_t>(i), 0};
  }
  const uint8_t greyRows[2][4] = {{0x10, 0, 0, 0}, {0xE0, 0, 0, 0}};
  ASSERT_EQ(t.back->GetDC(&dc), kOk);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 1, 2, greyRows, &grey, kDibRgbColors,
                          kRopSrcCopy),
            2);
  // Refused: a source rectangle outside the bitmap, a compressed one, a wrong operation.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 1, 1, 2, greyRows, &grey, kDibRgbColors,
                          kRopSrcCopy),
            0);
  BitmapInfo packed = info;
  packed.header.compression = 1;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, rows, &packed, kDibRgbColors, kRopSrcCopy),
            0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, rows, &info, kDibRgbColors, 0), 0);
  ASSERT_EQ(t.back->ReleaseDC(dc), kOk);
  // The three refused calls aimed at the whole surface after the good one, so finding the grey
  // picture intact also shows that they drew nothing.
  px = ReadBack(t.back.get());
  EXPECT_EQ(Hex(px[0]), Hex(0xFF101010));
  EXPECT_EQ(Hex(px[7 * 8]), Hex(0xFFE0E0E0));
}

TEST_F(GfxRecording, VideoPathThroughAnOffscreenSurfaceOfThePrimaryFormat) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 64, 48, 0, 0));
  SurfaceDesc pd;
  ASSERT_EQ(t.primary->GetSurfaceDesc(&pd), kOk);
  SurfaceDesc od;
  od.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;  // 0x1007
  EXPECT_EQ(od.flags, 0x1007u);
  od.width = 640;
  od.height = 480;
  od.pixelFormat = pd.pixelFormat;
  od.caps.caps = kCapsOffscreenPlain;  // 0x40
  Ref<Surface> offscreen;
  ASSERT_EQ(t.dd->CreateSurface(od, &offscreen), kOk);
  BltFx black;
  ASSERT_EQ(offscreen->Blt(nullptr, nullptr, nullptr, kBltColorFill | kBltWait, &black), kOk);
  LockedRect lr;
  ASSERT_EQ(offscreen->Lock(nullptr, &lr, kLockWait | kLockNoSysLock), kOk);  // 0x801
  // Fills only the top left quarter, the way a 320 x 240 film would sit in a larger surface. The 4
  // bytes a pixel follow from the format taken over from the primary.
  for (uint32_t y = 0; y < 240; ++y) {
    for (uint32_t x = 0; x < 320; ++x) StorePixel(lr.Bits() + y * lr.pitch + x * 4, 4, 0xC0FFEE);
  }
  ASSERT_EQ(offscreen->Unlock(nullptr), kOk);
  const Rect video{0, 0, 320, 240};
  const Rect window{0, 0, 640, 480};
  ASSERT_EQ(t.primary->Blt(&window, offscreen.get(), &video, kBltWait, nullptr), kOk);
  ASSERT_EQ(t.primary->Lock(nullptr, &lr, kLockWait | kLockReadOnly), kOk);
  // The picture is doubled in both directions, so the last window pixel (639, 479) comes from film
  // pixel (319, 239). Row 480 lies just below the window and must stay untouched.
  EXPECT_EQ(LoadPixel(lr.Bits() + 479 * lr.pitch + 639 * 4, 4), 0xC0FFEEu);
  EXPECT_EQ(LoadPixel(lr.Bits() + 480 * lr.pitch, 4), 0u);
  ASSERT_EQ(t.primary->Unlock(nullptr), kOk);
  // One column wider than the surface: a source rectangle is refused, not clipped as the
  // rectangles of a clear are.
  const Rect bad{0, 0, 641, 480};
  EXPECT_EQ(t.primary->Blt(&window, offscreen.get(), &bad, kBltWait, nullptr), kErrInvalidParams);
}

// ---------------------------------------------------------------- device rules

TEST_F(GfxRecording, RefusesDrawsThatWouldReadOutsideTheirVertices) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 0, 0));
  Device& d = *t.device;
  const TlVertex v[3] = {};
  // Index 3 is one past the three vertices passed in.
  const uint16_t bad[3] = {0, 1, 3};
  EXPECT_EQ(d.DrawIndexedPrimitive(kPtTriangleList, test::kFvfTl, v, 3, bad, 3, 0),
            kErrInvalidParams);
  // Longer lists, checked thirty-two, then eight at a time, then one by one: one index past the
  // vertices in any group of any of those steps is refused, the last vertex itself is not.
  for (const int at : {-1, 4, 10, 27, 31, 35, 44}) {
    uint16_t many[45];
    for (int k = 0; k < 45; ++k) many[k] = static_cast<uint16_t>((k * 7) % 3);
    many[38] = 2;
    if (at >= 0) many[at] = 3;
    EXPECT_EQ(d.DrawIndexedPrimitive(kPtTriangleList, test::kFvfTl, v, 3, many, 45, 0),
              at < 0 ? kOk : kErrInvalidParams)
        << at;
  }
  EXPECT_EQ(d.DrawPrimitive(kPtTriangleList, 0x6, v, 3, 0), kErrInvalidParams);
  EXPECT_EQ(d.DrawPrimitive(7, test::kFvfTl, v, 3, 0), kErrInvalidParams);
  EXPECT_EQ(d.DrawPrimitive(kPtTriangleList, test::kFvfTl, nullptr, 3, 0), kErrInvalidParams);
  // No vertices is a valid request that draws nothing, unlike a null pointer with a count.
  EXPECT_EQ(d.DrawPrimitive(kPtTriangleList, test::kFvfTl, v, 0, 0), kOk);

  Ref<VertexBuffer> vb;
  EXPECT_EQ(t.d3d->CreateVertexBuffer({kVbCapsWriteOnly, test::kFvfTl, 0}, &vb, 0),
            kErrInvalidParams);
  EXPECT_EQ(t.d3d->CreateVertexBuffer({kVbCapsWriteOnly, test::kFvfTl, 65536}, &vb, 0),
            kErrInvalidParams);
  ASSERT_EQ(t.d3d->CreateVertexBuffer({kVbCapsWriteOnly, test::kFvfTl, 16}, &vb, 0), kOk);
  void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(vb->Lock(kLockWait | kLockDiscardContents | kLockWriteOnly, &data, &size), kOk);
  EXPECT_EQ(size, 16u * sizeof(TlVertex));
  EXPECT_EQ(vb->Lock(kLockWait, &data, &size), kErrSurfaceBusy);
  // A locked buffer may be half written, so drawing from it is refused until Unlock.
  EXPECT_EQ(d.DrawPrimitiveVB(kPtTriangleList, vb.get(), 0, 3, 0), kErrVertexBufferLocked);
  ASSERT_EQ(vb->Unlock(), kOk);
  // Vertices 14 to 16 would be needed and the last one is 15. Starting at 13 ends exactly on it
  // and is accepted.
  EXPECT_EQ(d.DrawPrimitiveVB(kPtTriangleList, vb.get(), 14, 3, 0), kErrInvalidParams);
  EXPECT_EQ(d.DrawPrimitiveVB(kPtTriangleList, vb.get(), 13, 3, 0), kOk);
  const uint16_t local[3] = {0, 1, 2};
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), 4, 3, local, 3, 0), kOk);
  // Indices count from the start vertex and are checked against the range given, not the buffer:
  // index 2 is outside a range of 2, although vertex 6 exists.
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), 4, 2, local, 3, 0),
            kErrInvalidParams);
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(kPtTriangleList, vb.get(), 4, 3, local, 0, 0), kOk);
  // The call is logged even when there is nothing to draw, with no vertex data, so a test counting
  // draws must look at the data too.
  const Call* drawn = backend_->Calls().Last("DrawIndexedPrimitiveVB");
  EXPECT_TRUE(drawn->data.empty()) << "no indices, nothing drawn";
}

TEST_F(GfxRecording, ChecksStateNumbersSceneBracketAndViewport) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 24, 0, 0));
  Device& d = *t.device;
  EXPECT_EQ(d.SetRenderState(256, 1), kErrInvalidParams);
  EXPECT_EQ(d.SetTextureStageState(8, kTssColorOp, 1), kErrInvalidParams);
  EXPECT_EQ(d.SetTextureStageState(0, 32, 1), kErrInvalidParams);
  EXPECT_EQ(d.SetTexture(8, nullptr), kErrInvalidParams);
  const float m[16] = {};
  EXPECT_EQ(d.SetTransform(7, m), kErrInvalidParams);
  // There is one texture matrix per stage, so the eighth is still accepted.
  EXPECT_EQ(d.SetTransform(kTransformTexture0 + 7, m), kOk);
  EXPECT_EQ(d.SetClipPlane(6, m), kErrInvalidParams);
  EXPECT_EQ(d.EndScene(), kErrSceneNotInScene);
  EXPECT_EQ(d.BeginScene(), kOk);
  EXPECT_EQ(d.BeginScene(), kErrSceneInScene);
  EXPECT_EQ(d.EndScene(), kOk);
  EXPECT_EQ(d.SetViewport({0, 0, 33, 24, 0, 1}), kErrInvalidParams);
  // The rectangle just fits, 1 + 31 = 32 and 1 + 23 = 24, so the refusal is for the depth range
  // running backwards. The next line passes the same rectangle with a proper range.
  EXPECT_EQ(d.SetViewport({1, 1, 31, 23, 0.5f, 0.25f}), kErrInvalidParams);
  EXPECT_EQ(d.SetViewport({1, 1, 31, 23, 0, 1}), kOk);
  Viewport v;
  ASSERT_EQ(d.GetViewport(&v), kOk);
  EXPECT_EQ(v.width, 31u);
  // One state that sets both directions: U and V are read back separately below.
  EXPECT_EQ(d.SetTextureStageState(2, kTssAddress, kTAddressClamp), kOk);
  uint32_t u = 0, w = 0;
  d.GetTextureStageState(2, kTssAddressU, &u);
  d.GetTextureStageState(2, kTssAddressV, &w);
  EXPECT_EQ(u, kTAddressClamp);
  EXPECT_EQ(w, kTAddressClamp);
  EXPECT_EQ(d.SetTexture(0, t.back.get()), kErrInvalidParams) << "only textures bind";
}

TEST_F(GfxRecording, BoundTexturesStayAliveAndCountInTheStatistics) {
  TestDevice t;
  ASSERT_TRUE(MakeWindowedDevice(&t, 32, 32, 0, 0));
  Device& d = *t.device;
  // The figures are compared with this starting point, so whatever the device set-up itself adds
  // to the totals does not matter.
  TextureManagerInfo before;
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &before, sizeof before), kOk);
  Ref<Surface> tex = MakeTexture(t.dd.get(), 16, 16, FormatA4R4G4B4(), 2);
  ASSERT_EQ(d.SetTexture(0, tex.get()), kOk);
  tex.Reset();  // the device keeps its own reference
  Ref<Surface> bound;
  ASSERT_EQ(d.GetTexture(0, &bound), kOk);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->IsLost(), kOk);
  TextureManagerInfo m;
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  EXPECT_EQ(m.workingSet, before.workingSet + 1);
  // Two levels of 16 x 16 and 8 x 8 pixels at 2 bytes each add 640 bytes.
  EXPECT_EQ(m.workingSetBytes, before.workingSetBytes + (16 * 16 + 8 * 8) * 2);
  EXPECT_EQ(m.numTexturesUsed, 1u);
  EXPECT_EQ(m.totalManaged, before.totalManaged + 1);
  TexturingInfo ti;
  ASSERT_EQ(d.GetInfo(kInfoIdTexturing, &ti, sizeof ti), kOk);
  EXPECT_EQ(ti.numSet, 1u);
  EXPECT_EQ(ti.numCreates, 1u);
  // The size must match the structure, so a caller built with a shorter one gets an error instead
  // of a partly filled result.
  EXPECT_EQ(d.GetInfo(kInfoIdTexturing, &ti, sizeof ti - 4), kErrInvalidParams);
  EXPECT_EQ(d.GetInfo(2, &ti, sizeof ti), kErrUnsupported);

  // A texture bound again in the same frame, on any stage, counts once; a new frame starts over.
  ASSERT_EQ(d.SetTexture(1, bound.get()), kOk);
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  EXPECT_EQ(m.numTexturesUsed, 1u);
  Ref<Surface> second = MakeTexture(t.dd.get(), 8, 8, FormatA4R4G4B4(), 1);
  ASSERT_EQ(d.SetTexture(2, second.get()), kOk);
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  EXPECT_EQ(m.numTexturesUsed, 2u);
  ASSERT_EQ(d.BeginScene(), kOk);
  ASSERT_EQ(d.EndScene(), kOk);
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  // The textures are still bound to stages 0, 1 and 2 here, so the figure counts SetTexture calls
  // within the frame, not bindings carried over. Setting the same texture again on the next line
  // brings it back to 1.
  EXPECT_EQ(m.numTexturesUsed, 0u);
  ASSERT_EQ(d.SetTexture(1, bound.get()), kOk);
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  EXPECT_EQ(m.numTexturesUsed, 1u);
  ASSERT_EQ(d.SetTexture(1, nullptr), kOk);
  ASSERT_EQ(d.SetTexture(2, nullptr), kOk);
  second.Reset();

  bound.Reset();
  // The last reference to the first texture: stage 1 and bound have already let go. Its place in
  // the working set is given up here, and the second texture left the same way before it.
  ASSERT_EQ(d.SetTexture(0, nullptr), kOk);
  ASSERT_EQ(d.GetInfo(kInfoIdTextureManager, &m, sizeof m), kOk);
  EXPECT_EQ(m.workingSet, before.workingSet) << "released with its last reference";
}

TEST_F(GfxRecording, AnswersFromAConfiguredDescription) {
  DeviceDescription description = DefaultDeviceDescription();
  // Starts as a copy of the first driver, so the guid, the names and the texture limits set below
  // are the only differences between the two.
  DriverSpec second = description.drivers[0];
  second.hasGuid = true;
  second.guid.data1 = 0x1234;
  second.name = "addon";
  second.description = "3D add-on card";
  std::snprintf(second.identifier.description, sizeof second.identifier.description, "card 2");
  second.devices[0].desc.maxTextureWidth = 256;
  second.devices[0].desc.maxTextureHeight = 256;
  description.drivers.push_back(second);
  Install(description);
  Ref<DirectDraw> dd;
  ASSERT_EQ(DirectDrawCreateEx(&second.guid, &dd), kOk);
  Guid other;
  Ref<DirectDraw> none;
  EXPECT_EQ(DirectDrawCreateEx(&other, &none), kErrInvalidParams);
  DeviceIdentifier id;
  ASSERT_EQ(dd->GetDeviceIdentifier(&id, 0), kOk);
  EXPECT_STREQ(id.description, "card 2");
  // Without a cooperative level CreateSurface would fail for that reason and never reach the size
  // check.
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
  SurfaceDesc d;
  d.flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  d.width = 512;
  d.height = 16;
  d.pixelFormat = FormatA8R8G8B8();
  d.caps.caps = kCapsTexture;
  Ref<Surface> s;
  // A width of 512 would pass the first driver's limit of 2048, so the refusal shows that the
  // limits come from the driver chosen by guid. The limit itself, 256, is still allowed.
  EXPECT_EQ(dd->CreateSurface(d, &s), kErrInvalidParams) << "this driver's limit is 256";
  d.width = 256;
  EXPECT_EQ(dd->CreateSurface(d, &s), kOk);
}

}  // namespace
}  // namespace kvz::platform::gfx
