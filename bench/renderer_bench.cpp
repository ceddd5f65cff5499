// Speed of the renderer core: a frame of 10,000 textured triangles in batches, through the
// recording back end with its log off (the renderer's own cost per batched triangle, target
// at most 100 ns) and through the OpenGL back end offscreen; and the state setters with most
// values repeated.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/math_tables.h"
#include "render/renderer.h"

namespace {

using namespace kvz;
using namespace kvz::platform::gfx;

constexpr int kTriangles = 10000;
constexpr int kTrianglesPerBatch = 100;
constexpr int kTextures = 8;

struct Tri {
  float x, y, z;
  uint32_t colour;
};

// Small triangles spread over the view of a camera at the origin looking along +z.
const std::vector<Tri>& Triangles() {
  static const std::vector<Tri> tris = [] {
    std::vector<Tri> v;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kTriangles; ++i) {
      v.push_back({next() * 16.0f - 8.0f, next() * 12.0f - 6.0f, 10.0f + next() * 20.0f,
                   0xFF000000u | (seed & 0x00FFFFFFu)});
    }
    return v;
  }();
  return tris;
}

// A renderer with a 640 x 480 device on a back end, started in a scratch folder of its own so
// that the capability cache lands there.
class BenchRenderer {
 public:
  bool Start(std::shared_ptr<Backend> backend) {
    if (!backend) return false;
    backend_ = std::move(backend);
    backend_->SetRetraceWait(false);  // frames as fast as they are drawn
    crResetContext();
    SetCurrentBackend(backend_);
    const std::string previous = platform::WorkingDirectory();
    folder_ = std::filesystem::temp_directory_path() / ("kvz_renderer_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    platform::SetWorkingDirectory(folder_.string());
    bool ok = crInit(nullptr, 1) == 0 && !crGetDriverList().empty();
    if (ok) {
      const CrDriverInfo& driver = crGetDriverList().front();
      ok = crSelectDevice(&driver, &driver.devices.front()) == 0 && crCreateDevice(640, 480, 32, 24, 8, 0, 1) == 0;
    }
    platform::SetWorkingDirectory(previous);
    if (!ok) return false;
    Cr().crTextureDepth = 32;
    for (int i = 0; i < kTextures; ++i) {
      textures_.push_back(crTCreate(64, 64, 32, 1, kCrKindRgba, 0, 0, -1));
      std::vector<uint32_t> texels(64 * 64, 0xFF808080u | static_cast<uint32_t>(i * 16));
      crTUpload(textures_.back(), texels.data());
    }
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.0f, -1.0f, 1.0f, 100.0f);
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crUpdateCamera();
    return true;
  }
  ~BenchRenderer() {
    crResetContext();
    ResetCurrentBackend();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  int Texture(int batch) const { return textures_[static_cast<size_t>(batch % kTextures)]; }

 private:
  std::shared_ptr<Backend> backend_;
  std::filesystem::path folder_;
  std::vector<int> textures_;
};

void Vertex(float x, float y, float z, uint32_t colour, float u, float v) {
  crDiffuse(colour);
  crTexCoord(u, v);
  crVertex3D(x, y, z);
}

// One frame: the triangles in immediate batches of 100, a texture per batch.
void ImmediateFrame(const BenchRenderer& r) {
  crBeginFrame();
  crSetRenderMode(CR_MODE_OPAQUE);
  const std::vector<Tri>& tris = Triangles();
  for (int b = 0; b < kTriangles / kTrianglesPerBatch; ++b) {
    crSetTexture(r.Texture(b), 0);
    crBegin(kPtTriangleList, kFvfXyz | kFvfDiffuse | kFvfTex1);
    for (int i = b * kTrianglesPerBatch; i < (b + 1) * kTrianglesPerBatch; ++i) {
      const Tri& t = tris[static_cast<size_t>(i)];
      Vertex(t.x, t.y, t.z, t.colour, 0, 0);
      Vertex(t.x + 0.4f, t.y, t.z, t.colour, 1, 0);
      Vertex(t.x, t.y - 0.4f, t.z, t.colour, 0, 1);
    }
    crEnd(0);
  }
  crEndFrame(1);
}

// The same triangles through a ring of vertex buffers, indexed.
void BufferedFrame(const BenchRenderer& r, int ring) {
  crBeginFrame();
  crSetRenderMode(CR_MODE_OPAQUE);
  const std::vector<Tri>& tris = Triangles();
  for (int b = 0; b < kTriangles / kTrianglesPerBatch; ++b) {
    crSetTexture(r.Texture(b), 0);
    uint32_t first = 0;
    crBeginBuffered(ring, kTrianglesPerBatch * 3, &first);
    for (int i = 0; i < kTrianglesPerBatch; ++i) {
      const Tri& t = tris[static_cast<size_t>(b * kTrianglesPerBatch + i)];
      Vertex(t.x, t.y, t.z, t.colour, 0, 0);
      Vertex(t.x + 0.4f, t.y, t.z, t.colour, 1, 0);
      Vertex(t.x, t.y - 0.4f, t.z, t.colour, 0, 1);
      const uint32_t v = first + static_cast<uint32_t>(i) * 3;
      crIndex(v, v + 1, v + 2);
    }
    crEnd(0);
  }
  crEndFrame(1);
}

void PerTriangle(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kTriangles);
  state.counters["per_triangle"] =
      benchmark::Counter(kTriangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::shared_ptr<Backend> Recording() {
  auto backend = CreateRecordingBackend();
  backend->SetRecording(false);
  return backend;
}

void BM_RendererRecordingImmediateFrame(benchmark::State& state) {
  BenchRenderer r;
  if (!r.Start(Recording())) {
    state.SkipWithError("no renderer");
    return;
  }
  for (auto _ : state) ImmediateFrame(r);
  PerTriangle(state);
}
BENCHMARK(BM_RendererRecordingImmediateFrame)->Unit(benchmark::kMicrosecond);

void BM_RendererRecordingBufferedFrame(benchmark::State& state) {
  BenchRenderer r;
  if (!r.Start(Recording())) {
    state.SkipWithError("no renderer");
    return;
  }
  const int ring = crCreateBufferRing(2, kFvfXyz | kFvfDiffuse | kFvfTex1, 6000, kPtTriangleList, 600);
  for (auto _ : state) BufferedFrame(r, ring);
  PerTriangle(state);
}
BENCHMARK(BM_RendererRecordingBufferedFrame)->Unit(benchmark::kMicrosecond);

// Transparent triangles: each batch filed, sorted and drawn far to near at the frame's end.
void BM_RendererRecordingSortedFrame(benchmark::State& state) {
  BenchRenderer r;
  if (!r.Start(Recording())) {
    state.SkipWithError("no renderer");
    return;
  }
  const std::vector<Tri>& tris = Triangles();
  for (auto _ : state) {
    crBeginFrame();
    for (int b = 0; b < kTriangles / kTrianglesPerBatch; ++b) {
      crBeginSorted(kBlendSrcAlpha, kBlendInvSrcAlpha, kPtTriangleList, kFvfXyz | kFvfDiffuse | kFvfTex1,
                    r.Texture(b), kCullCCW);
      for (int i = b * kTrianglesPerBatch; i < (b + 1) * kTrianglesPerBatch; ++i) {
        const Tri& t = tris[static_cast<size_t>(i)];
        Vertex(t.x, t.y, t.z, t.colour, 0, 0);
        Vertex(t.x + 0.4f, t.y, t.z, t.colour, 1, 0);
        Vertex(t.x, t.y - 0.4f, t.z, t.colour, 0, 1);
      }
      crEnd(0);
    }
    crEndFrame(1);
  }
  PerTriangle(state);
}
BENCHMARK(BM_RendererRecordingSortedFrame)->Unit(benchmark::kMicrosecond);

void BM_RendererOpenGLImmediateFrame(benchmark::State& state) {
  ::setenv("LP_NUM_THREADS", "0", 0);
  std::string error;
  BenchRenderer r;
  if (!r.Start(CreateOpenGLBackend(OpenGLOptions{nullptr, true}, &error))) {
    state.SkipWithError(("no OpenGL renderer: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    ImmediateFrame(r);
    // Reading one pixel waits for the frame, so the time includes the drawing.
    crLockBackBuffer();
    int red = 0;
    crReadPixel(0, 0, &red, nullptr, nullptr);
    crUnlockBackBuffer();
    benchmark::DoNotOptimize(red);
  }
  PerTriangle(state);
}
BENCHMARK(BM_RendererOpenGLImmediateFrame)->Unit(benchmark::kMillisecond);

// Texture look-up by folder and name as mission loading asks it, with 1,500 textures loaded from
// 100 unit folders and data\common: a name from the asked unit folder itself (arg 0), and one
// that only data\common holds, the last of the four search folders (arg 1). Both are among the
// last slots.
void BM_RendererTextureLookup(benchmark::State& state) {
  BenchRenderer r;
  if (!r.Start(Recording())) {
    state.SkipWithError("no renderer");
    return;
  }
  constexpr int kNamed = 1500;
  for (int i = 0; i < kNamed; ++i) {
    const int index = crTCreate(4, 4, 32, 1, kCrKindRgba, 0, 0, -1);
    CrTexture* t = crTGetTexture(index);
    if (!t) {
      state.SkipWithError("texture table full");
      return;
    }
    t->named = true;
    t->folder = i % 15 == 14 ? "data\\common" : "data\\units\\unit" + std::to_string(i % 100);
    t->name = "tex" + std::to_string(i);
  }
  const bool common = state.range(0) != 0;
  const std::string folder = "data\\units\\unit" + std::to_string(common ? 44 : (kNamed - 2) % 100);
  const std::string name = "tex" + std::to_string(common ? kNamed - 1 : kNamed - 2);
  for (auto _ : state) benchmark::DoNotOptimize(crTGet(folder, name, 1));
  if (crTGet(folder, name, 1) < 0) state.SkipWithError("not found");
}
BENCHMARK(BM_RendererTextureLookup)->Arg(0)->Arg(1);

// State setters as drawing code calls them: nine of ten values already set.
void BM_RendererCachedStateSetters(benchmark::State& state) {
  BenchRenderer r;
  if (!r.Start(Recording())) {
    state.SkipWithError("no renderer");
    return;
  }
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    const uint32_t value = (n % 10 == 0) ? n : 1;
    SetCachedRenderState(kRsZWriteEnable, value);
    SetCachedTextureStageState(0, kTssColorOp, value);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RendererCachedStateSetters);

}  // namespace
