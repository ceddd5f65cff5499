// Speed of the graphics device layer: a frame of 10,000 textured triangles in batches, drawn
// through the recording back end (the cost of the layer itself) and through the OpenGL back
// end offscreen (state translation, streaming and Mesa's rasteriser).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"

namespace {

using namespace kvz::platform::gfx;

// Draws the same 10,000 small triangles every frame through a chosen back end and measures how the
// cost changes with batch size. Each benchmark hands a back end to Run, which has a Scene build
// the display objects, device, texture and vertex buffer once, untimed, and then times Frame
// repeatedly. The back end is installed as the process-wide current one for as long as the Scene
// lives, so only one Scene may exist at a time.
constexpr int kTriangles = 10000;
constexpr uint32_t kWidth = 640, kHeight = 480;

struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
// Must match Vertex field for field: position, diffuse colour, then one pair of texture
// coordinates. The device reads the raw bytes by this description.
constexpr uint32_t kFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;

// Small triangles spread over the view, in front of a camera at the origin looking along +z.
std::vector<Vertex> MakeTriangles() {
  std::vector<Vertex> v;
  v.reserve(kTriangles * 3);
  uint32_t seed = 12345;
  // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, which a float
  // holds exactly.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < kTriangles; ++i) {
    const float x = next() * 16.0f - 8.0f, y = next() * 12.0f - 6.0f, z = 10.0f + next() * 20.0f;
    // The colour reuses the seed left by the z draw, with alpha forced to opaque.
    const uint32_t c = 0xFF000000u | (seed & 0x00FFFFFFu);
    v.push_back({x, y, z, c, 0, 0});
    v.push_back({x + 0.4f, y, z, c, 1, 0});
    v.push_back({x, y - 0.4f, z, c, 0, 1});
  }
  return v;
}

// Owns everything a frame needs. The back end is declared first and is therefore released last,
// after the device and surfaces made on it.
struct Scene {
  std::shared_ptr<Backend> backend;
  Ref<DirectDraw> dd;
  Ref<Direct3D> d3d;
  Ref<Surface> primary, back, z, texture;
  Ref<Device> device;
  Ref<VertexBuffer> ring;
  std::vector<Vertex> vertices = MakeTriangles();
  std::string error;

  // Stops at the first step that fails, leaving its name in error. The one descriptor is carried
  // from step to step, so fields set earlier still hold unless overwritten.
  bool Make(std::shared_ptr<Backend> b) {
    backend = std::move(b);
    // Installed before the first display object is created, so that the objects below are made on
    // this back end.
    SetCurrentBackend(backend);
    SurfaceDesc d;
    if (Failed(DirectDrawCreateEx(nullptr, &dd)) || Failed(dd->QueryDirect3D(&d3d)) ||
        Failed(dd->SetCooperativeLevel(nullptr, kCoopNormal))) {
      return Fail("display");
    }
    d.flags = kSdCaps;
    d.caps.caps = kCapsPrimarySurface;
    if (Failed(dd->CreateSurface(d, &primary))) return Fail("primary");
    d.flags = kSdCaps | kSdWidth | kSdHeight;
    d.width = kWidth;
    d.height = kHeight;
    d.caps.caps = kCapsOffscreenPlain | kCaps3DDevice;
    if (Failed(dd->CreateSurface(d, &back))) return Fail("back buffer");
    // Width and height carry over from the back buffer, as a depth buffer must match its target in
    // size.
    d.flags |= kSdPixelFormat;
    d.caps.caps = kCapsZBuffer;
    d.pixelFormat = FormatZ(16, 0);
    if (Failed(dd->CreateSurface(d, &z)) || Failed(back->AddAttachedSurface(z.get()))) {
      return Fail("z-buffer");
    }
    if (Failed(d3d->CreateDevice(HardwareDeviceGuid(), back.get(), &device))) {
      return Fail("device");
    }
    d.width = d.height = 256;
    d.caps.caps = kCapsTexture | kCapsMipMap | kCapsComplex;
    d.caps.caps2 = kCaps2TextureManage;
    d.pixelFormat = FormatR5G6B5();
    d.flags |= kSdMipMapCount;
    // Eight levels run from 256 down to 2 pixels a side.
    d.mipMapCount = 8;
    if (Failed(dd->CreateSurface(d, &texture))) return Fail("texture");
    LockedRect lr;
    if (Succeeded(texture->Lock(nullptr, &lr, kLockWait))) {
      for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
          // Makes a checkerboard of 16-pixel squares: (0, 0) gives 0 and mid grey, (16, 0) gives
          // 16 and white, (16, 16) gives 0 and grey again.
          StorePixel(lr.Bits() + y * lr.pitch + x * 2, 2, ((x ^ y) & 16) ? 0xFFFF : 0x8410);
        }
      }
      texture->Unlock(nullptr);
    }
    // Room for 3000 vertices is 1000 triangles, the largest batch that may go through the buffer;
    // raising the benchmark's argument means raising this too.
    if (Failed(d3d->CreateVertexBuffer({kVbCapsWriteOnly, kFvf, 3000}, &ring, 0))) {
      return Fail("vertex buffer");
    }
    // Depth is (1.01 z - 1.01) / z, so z = 1 maps to 0 and z = 101 to 1; the triangles at 10 to 30
    // fall well inside. The 1.333 corrects for the 640 x 480 shape.
    const float projection[16] = {1, 0, 0, 0, 0, 1.333f, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0};
    device->SetTransform(kTransformProjection, projection);
    device->SetTextureStageState(0, kTssMinFilter, kTfnLinear);
    device->SetTextureStageState(0, kTssMagFilter, kTfgLinear);
    device->SetTextureStageState(0, kTssMipFilter, kTfpPoint);
    device->SetRenderState(kRsCullMode, kCullNone);
    // The vertices carry no normals, so their own diffuse colour is used instead of computed
    // lighting.
    device->SetRenderState(kRsLighting, 0);
    return true;
  }
  bool Fail(const char* step) {
    error = std::string("cannot make the ") + step;
    return false;
  }
  ~Scene() { ResetCurrentBackend(); }

  // One frame: clear, the triangles in batches from memory or through a vertex buffer ring,
  // and, for a back end that draws, a read of the frame so that the work is really done.
  void Frame(int trianglesPerBatch, bool throughBuffer) {
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF102030, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, texture.get());
    for (int first = 0; first < kTriangles; first += trianglesPerBatch) {
      // The last batch takes what is left: batches of 3000 would end with one of 1000.
      const auto count = static_cast<uint32_t>(std::min(trianglesPerBatch, kTriangles - first));
      const Vertex* v = &vertices[static_cast<size_t>(first) * 3];
      if (!throughBuffer) {
        device->DrawPrimitive(kPtTriangleList, kFvf, v, count * 3, 0);
        continue;
      }
      void* data = nullptr;
      // Discarding the old contents lets the driver supply fresh storage instead of waiting for
      // the previous draw, so every batch starts at vertex 0.
      ring->Lock(kLockWait | kLockDiscardContents | kLockWriteOnly, &data, nullptr);
      std::memcpy(data, v, count * 3 * sizeof(Vertex));
      ring->Unlock();
      device->DrawPrimitiveVB(kPtTriangleList, ring.get(), 0, count * 3, 0);
    }
    device->EndScene();
    if (backend->HasGraphicsContext()) {
      LockedRect lr;
      if (Succeeded(back->Lock(nullptr, &lr, kLockWait | kLockReadOnly))) {
        benchmark::DoNotOptimize(lr.Bits()[0]);
        back->Unlock(nullptr);
      }
    }
  }
};

// Takes a null back end as a sign that none could be made and skips the benchmark instead of
// failing the program.
void Run(benchmark::State& state, std::shared_ptr<Backend> backend, bool recording,
         bool throughBuffer) {
  if (!backend) {
    state.SkipWithError("no OpenGL 3.3 core context here");
    return;
  }
  Scene scene;
  if (!scene.Make(std::move(backend))) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  scene.backend->SetRecording(recording);
  const int perBatch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    scene.Frame(perBatch, throughBuffer);
    // Without this the call log would grow with every iteration. Clearing is inside the timed
    // loop, so it counts as part of the logged frame's cost.
    if (recording) scene.backend->Calls().Clear();
  }
  state.counters["triangles"] = benchmark::Counter(
      static_cast<double>(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["draws"] = benchmark::Counter(
      static_cast<double>((kTriangles + perBatch - 1) / perBatch),
      benchmark::Counter::kIsIterationInvariantRate);
}

// Returns null when no context can be created; the error text is dropped because Run reports its
// own.
std::shared_ptr<Backend> OpenGL() {
  std::string error;
  std::shared_ptr<Backend> backend = CreateOpenGLBackend(OpenGLOptions{nullptr, true}, &error);
  if (backend) backend->SetRetraceWait(false);  // frames as fast as they are drawn
  return backend;
}

// Differs from the quiet variant only in keeping the log, so the gap between the two is the price
// of recording.
void BM_FrameRecordingLogged(benchmark::State& state) {
  Run(state, CreateRecordingBackend(), true, false);
}
void BM_FrameRecordingQuiet(benchmark::State& state) {
  Run(state, CreateRecordingBackend(), false, false);
}
void BM_FrameOpenGL(benchmark::State& state) { Run(state, OpenGL(), false, false); }
void BM_FrameOpenGLVertexBuffer(benchmark::State& state) { Run(state, OpenGL(), false, true); }

BENCHMARK(BM_FrameRecordingLogged)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRecordingQuiet)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOpenGL)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOpenGLVertexBuffer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
