// The OpenGL 3.3 back end: render targets as framebuffers stored top row first, textures
// uploaded from their CPU copies in the matching GL layouts, the fixed-function states turned
// into cached GLSL programs and GL state, vertices streamed from memory, and presentation to
// the SDL window.
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/core.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_shaders.h"
#include "platform/window/display.h"

namespace kvz::platform::gfx {

namespace detail {

namespace {

constexpr GLuint kUploadUnit = 15;  // texture unit for uploads, never used by a stage

float BitsToFloat(uint32_t v) { return std::bit_cast<float>(v); }

void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// out = a x b for row-major 4 x 4 matrices.
void Multiply(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      out[4 * i + j] = s;
    }
  }
}

GLenum CompareFunc(uint32_t cmp) {
  switch (cmp) {
    case kCmpNever:
      return GL_NEVER;
    case kCmpLess:
      return GL_LESS;
    case kCmpEqual:
      return GL_EQUAL;
    case kCmpLessEqual:
      return GL_LEQUAL;
    case kCmpGreater:
      return GL_GREATER;
    case kCmpNotEqual:
      return GL_NOTEQUAL;
    case kCmpGreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    case kBlendInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum StencilOperation(uint32_t op) {
  switch (op) {
    case kStencilOpZero:
      return GL_ZERO;
    case kStencilOpReplace:
      return GL_REPLACE;
    case kStencilOpIncrSat:
      return GL_INCR;
    case kStencilOpDecrSat:
      return GL_DECR;
    case kStencilOpInvert:
      return GL_INVERT;
    case kStencilOpIncr:
      return GL_INCR_WRAP;
    case kStencilOpDecr:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case kPtPointList:
      return GL_POINTS;
    case kPtLineList:
      return GL_LINES;
    case kPtLineStrip:
      return GL_LINE_STRIP;
    case kPtTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case kPtTriangleFan:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// The most vertices a batch of draws holds: its lists' indices are 16 bits.
constexpr uint32_t kBatchVertices = 65536;

// Draws that can be gathered into one list: triangle lists and fans, and line lists.
bool Batchable(uint32_t type) {
  return type == kPtTriangleList || type == kPtTriangleFan || type == kPtLineList;
}

// Appends a draw's primitives to a list of triangles (or lines), its vertex numbers raised by
// base. A fan's triangle i is vertices i + 1, i + 2 and 0: the order in which GL takes it from
// the fan with the first vertex as the provoking one, so the winding and a flat triangle's
// colour stay. Vertices after the last whole primitive are left out, as the draw leaves them.
void AppendAsList(uint32_t type, const uint16_t* indices, uint32_t count, uint32_t base,
                  std::vector<uint16_t>& out) {
  auto at = [&](uint32_t i) { return static_cast<uint16_t>(base + (indices ? indices[i] : i)); };
  if (type == kPtTriangleFan) {
    for (uint32_t i = 0; i + 2 < count; ++i) {
      out.push_back(at(i + 1));
      out.push_back(at(i + 2));
      out.push_back(at(0));
    }
    return;
  }
  const uint32_t per = type == kPtLineList ? 2 : 3;
  for (uint32_t i = 0; i < count - count % per; ++i) out.push_back(at(i));
}

// Draws from a vertex buffer that can be gathered: indexed triangle lists from a buffer whose
// vertices 16-bit indices reach.
bool BufferBatchable(const DrawPacket& packet) {
  return packet.indices != nullptr && packet.primitiveType == kPtTriangleList &&
         packet.buffer->desc().numVertices <= kBatchVertices;
}

// Whether a texture has a level written since it was last sent.
bool AnyLevelDirty(const SurfaceImpl& root) {
  const uint32_t faces = root.IsCube() ? 6 : 1;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < root.LevelCount(); ++l) {
      const SurfaceImpl* level = root.Level(f, l);
      if (level && level->dirty) return true;
    }
  }
  return false;
}

GLint AddressMode(uint32_t mode) {
  switch (mode) {
    case kTAddressMirror:
      return GL_MIRRORED_REPEAT;
    case kTAddressClamp:
      return GL_CLAMP_TO_EDGE;
    case kTAddressBorder:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

// How a texture format reaches GL.
struct TexFormat {
  enum Conversion { kRaw, kToArgb, kBumpToFloat };
  GLenum internal = GL_RGBA8;
  GLenum format = GL_BGRA;
  GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;
  Conversion conversion = kToArgb;
};

bool Masks(const PixelFormat& pf, uint32_t bits, uint32_t r, uint32_t g, uint32_t b,
           uint32_t a) {
  return pf.bitCount == bits && pf.rBitMask == r && pf.gBitMask == g && pf.bBitMask == b &&
         pf.aBitMask == a;
}

TexFormat ChooseTexFormat(const PixelFormat& pf) {
  TexFormat f;
  if (pf.flags & kPfBumpDuDv) {
    if (Masks(pf, 16, 0x00FF, 0xFF00, 0, 0)) return {GL_RG8_SNORM, GL_RG, GL_BYTE, TexFormat::kRaw};
    return {GL_RGBA32F, GL_RGBA, GL_FLOAT, TexFormat::kBumpToFloat};
  }
  const bool alpha = (pf.flags & kPfAlphaPixels) && pf.aBitMask;
  if (Masks(pf, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) {
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, TexFormat::kRaw};
  }
  if (Masks(pf, 32, 0xFF0000, 0xFF00, 0xFF, 0)) {
    return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, TexFormat::kRaw};
  }
  if (Masks(pf, 24, 0xFF0000, 0xFF00, 0xFF, 0)) {
    return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, TexFormat::kRaw};
  }
  if (Masks(pf, 16, 0xF800, 0x07E0, 0x001F, 0)) {
    return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, TexFormat::kRaw};
  }
  if (Masks(pf, 16, 0x7C00, 0x03E0, 0x001F, 0x8000) || Masks(pf, 16, 0x7C00, 0x03E0, 0x001F, 0)) {
    return {alpha ? GLenum{GL_RGBA8} : GLenum{GL_RGB8}, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
            TexFormat::kRaw};
  }
  if (Masks(pf, 16, 0x0F00, 0x00F0, 0x000F, 0xF000) || Masks(pf, 16, 0x0F00, 0x00F0, 0x000F, 0)) {
    return {alpha ? GLenum{GL_RGBA8} : GLenum{GL_RGB8}, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
            TexFormat::kRaw};
  }
  f.internal = alpha ? GL_RGBA8 : GL_RGB8;
  return f;
}

// A signed channel of a bump format, -1..1.
float SignedChannel(uint32_t raw, uint32_t mask) {
  if (!mask) return 0.0f;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  int32_t v = static_cast<int32_t>((raw & mask) >> shift);
  if (v >= (1 << (bits - 1))) v -= 1 << bits;
  const float max = static_cast<float>((1 << (bits - 1)) - 1);
  return std::max(static_cast<float>(v) / max, -1.0f);
}

float UnsignedChannel(uint32_t raw, uint32_t mask) {
  if (!mask) return 1.0f;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return static_cast<float>((raw & mask) >> shift) / static_cast<float>((1u << bits) - 1u);
}

// Compiles and links a program of a vertex and a fragment source; 0 (said on stderr) when either
// does not compile or they do not link.
GLuint LinkProgram(const GlApi& gl, const char* vertex, const char* fragment) {
  const char* const sources[2] = {vertex, fragment};
  const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint shaders[2] = {0, 0};
  bool compiled = true;
  for (int i = 0; i < 2; ++i) {
    shaders[i] = gl.CreateShader(types[i]);
    gl.ShaderSource(shaders[i], 1, &sources[i], nullptr);
    gl.CompileShader(shaders[i]);
    GLint ok = 0;
    gl.GetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      gl.GetShaderInfoLog(shaders[i], sizeof log, nullptr, log);
      std::fprintf(stderr, "gfx: shader does not compile: %s\n%s\n", log, sources[i]);
      compiled = false;
    }
  }
  GLuint program = 0;
  if (compiled) {
    program = gl.CreateProgram();
    gl.AttachShader(program, shaders[0]);
    gl.AttachShader(program, shaders[1]);
    gl.LinkProgram(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
      std::fprintf(stderr, "gfx: program does not link: %s\n", log);
      gl.DeleteProgram(program);
      program = 0;
    }
  }
  for (GLuint s : shaders) {
    if (s) gl.DeleteShader(s);
  }
  return program;
}

class GlRenderer;

// The frames' times for a benchmark, written where KVZ_FRAME_TIMES names a file: a line for each
// present of a render target with the wall-clock time of the present (seconds since the epoch,
// as a script's own clock reads it) and the milliseconds the frame took up to it since the
// previous present's wait for the retrace ended. The mean of many frames hides the few that
// miss their retrace: a frame that takes more than 1/60 s does.
class FrameTimeLog {
 public:
  FrameTimeLog() {
    const char* path = std::getenv("KVZ_FRAME_TIMES");
    if (path != nullptr && *path != '\0') file_ = std::fopen(path, "w");
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOLBF, 0);
  }
  ~FrameTimeLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FrameTimeLog(const FrameTimeLog&) = delete;
  FrameTimeLog& operator=(const FrameTimeLog&) = delete;
  void Presented() {
    if (file_ == nullptr || !waited_) return;
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(file_, "%.6f %.3f\n", wall, std::chrono::duration<double, std::milli>(now - since_).count());
  }
  void Waited() {
    if (file_ == nullptr) return;
    since_ = std::chrono::steady_clock::now();
    waited_ = true;
  }

 private:
  std::FILE* file_ = nullptr;
  bool waited_ = false;
  std::chrono::steady_clock::time_point since_;
};

// Where a frame's drawing time goes, for finding what to make cheaper under a software driver,
// written where KVZ_DRAW_PROFILE names a file: every draw is drawn at once and waited for, its
// main-thread CPU time, its fragment shader invocations (where the driver counts them) and the
// pixels that passed the depth test counted, and the draws summed by the state that shapes their
// cost (programme, blending, depth, culling, the first stage's texture size, primitive). The
// software driver counts its invocations by the 4 x 4 block, a whole block for every block a
// triangle touches, so that many small triangles count far more than they cover: two probes
// of each draw tell what it costs and covers. Drawn again with colour and depth writes off and
// the depth test passing everything, it counts the pixels it covers (those its alpha test
// keeps, wherever they lie: covered less passed is what the depth test hid of it); drawn once
// more with the depth test passing nothing, its time is what the draw costs without shading a
// pixel (vertices, triangles, rasterization and the depth test: the driver tests depth before
// it shades), the rest of its time is the shading. Every 200 frames the groups go out by time,
// per frame, with the time between draws (the game's own work) and the present. The waits and
// flushes make the frame slower and its draws unbatched: the figures compare draws with one
// another, not with a normal frame.
class DrawProfile {
 public:
  static constexpr uint64_t kFrames = 200;
  DrawProfile() {
    const char* path = std::getenv("KVZ_DRAW_PROFILE");
    if (path != nullptr && *path != '\0') file_ = std::fopen(path, "w");
    last_ = Now();
  }
  ~DrawProfile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  DrawProfile(const DrawProfile&) = delete;
  DrawProfile& operator=(const DrawProfile&) = delete;
  bool on() const { return file_ != nullptr; }
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
  }
  // A draw begins: the time since the last ended was the game's.
  double Begin() {
    const double now = Now();
    between_ += now - last_;
    return now;
  }
  // A draw that began at `began` and was drawn by `drawn`, with what its probes found after.
  void Drew(const std::string& group, double began, double drawn, uint32_t passed, uint32_t shaded,
            uint32_t covered, double unshadedMs, const DrawPacket& packet) {
    last_ = Now();
    Group& g = groups_[group];
    if (g.draws == 0) g.first = draw_;
    ++draw_;
    g.ms += drawn - began;
    g.unshadedMs += unshadedMs;
    g.passed += passed;
    g.shaded += shaded;
    g.covered += covered;
    ++g.draws;
    g.vertices += packet.vertexCount;
    g.indices += packet.indexCount;
  }
  // A present begins and ends.
  double PresentBegins() { return Begin(); }
  void Presented(double began) {
    last_ = Now();
    present_ += last_ - began;
    draw_ = 0;
    if (++frames_ % kFrames != 0) return;
    std::vector<std::pair<const std::string*, const Group*>> order;
    double drawn = 0.0;
    for (const auto& [name, g] : groups_) {
      order.emplace_back(&name, &g);
      drawn += g.ms;
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second->ms > b.second->ms; });
    const double n = static_cast<double>(kFrames);
    std::fprintf(file_, "frames %llu-%llu, per frame: draws %.3f ms, between draws %.3f ms, present %.3f ms\n",
                 static_cast<unsigned long long>(frames_ - kFrames + 1), static_cast<unsigned long long>(frames_),
                 drawn / n, between_ / n, present_ / n);
    std::fprintf(file_, "%9s %9s %9s %9s %9s %7s %9s %9s %5s  state\n", "ms", "unshaded", "shaded", "covered", "passed",
                 "draws", "vertices", "indices", "first");
    for (const auto& [name, g] : order) {
      std::fprintf(file_, "%9.3f %9.3f %9.0f %9.0f %9.0f %7.1f %9.0f %9.0f %5u  %s\n", g->ms / n, g->unshadedMs / n,
                   static_cast<double>(g->shaded) / n, static_cast<double>(g->covered) / n,
                   static_cast<double>(g->passed) / n, static_cast<double>(g->draws) / n,
                   static_cast<double>(g->vertices) / n, static_cast<double>(g->indices) / n, g->first, name->c_str());
    }
    std::fflush(file_);
    groups_.clear();
    between_ = present_ = 0.0;
  }

 private:
  struct Group {
    double ms = 0.0;
    double unshadedMs = 0.0;  // the draws' time with every pixel rejected before shading
    uint64_t passed = 0, shaded = 0, covered = 0, draws = 0, vertices = 0, indices = 0;
    uint32_t first = 0;  // the draw of the frame that first had this state
  };
  std::FILE* file_ = nullptr;
  std::map<std::string, Group> groups_;
  double last_ = 0.0, between_ = 0.0, present_ = 0.0;
  uint64_t frames_ = 0;
  uint32_t draw_ = 0;
};

struct GlTarget final : GpuResource {
  GlRenderer* renderer = nullptr;
  GLuint fbo = 0;
  GLuint color = 0;
  ~GlTarget() override;
};

struct GlDepth final : GpuResource {
  GlRenderer* renderer = nullptr;
  GLuint buffer = 0;
  GLenum attachment = GL_DEPTH_ATTACHMENT;
  ~GlDepth() override;
};

struct GlTexture final : GpuResource {
  GlRenderer* renderer = nullptr;
  GLuint name = 0;  // 0 until the texture is first drawn or preloaded
  GLenum target = GL_TEXTURE_2D;
  TexFormat format;
  ~GlTexture() override;
};

// A vertex buffer's copy on the graphics card: storage as large as the buffer, and which of its
// vertices hold what the buffer held at its last lock (a bit a vertex); a draw sends the vertices
// it uses that are not.
struct GlVertexBuffer final : GpuResource {
  GlRenderer* renderer = nullptr;
  GLuint name = 0;
  bool stored = false;  // the storage is made
  uint64_t locks = 0;
  uint64_t overwritingLocks = 0;
  std::vector<uint64_t> sent;
  ~GlVertexBuffer() override;
};

struct Program {
  GLuint id = 0;
  bool ok = false;
  GLint worldViewProj = -1, worldView = -1, world = -1, screen = -1, texMatrix = -1,
        clipPlane = -1, fog = -1, tfactor = -1, bumpMat = -1, bumpLum = -1, fogColor = -1,
        alphaRef = -1, waves = -1, wavePhases = -1;
  // What the uniforms were last given, by group: the transforms and viewport (their serial)
  // with the target's size, the render states of fog, texture factor and alpha reference, and
  // every stage's bump matrix.
  uint64_t transformSerial = 0;
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  bool statesKnown = false;
  uint32_t states[6] = {};
  bool wavesKnown = false;
  uint32_t waveStates[6] = {};
  bool bumpKnown = false;
  uint32_t bump[kMaxTextureStages][6] = {};
};

// A stream of vertex or index data through a ring of buffers, one buffer a frame: a frame writes
// after what it wrote before, and a buffer is taken again only once the draws of the frame that
// last wrote it are done (its fence), so nothing is ever written over data a draw may still
// read, and no store is thrown away and made anew. A frame that needs more than its buffer
// holds makes it larger once.
struct StreamRing {
  static constexpr int kBuffers = 3;
  GLenum binding = GL_ARRAY_BUFFER;
  GLuint names[kBuffers] = {};
  size_t sizes[kBuffers] = {};
  GLsync fences[kBuffers] = {};
  int current = 0;
  size_t offset = 0;
  uint64_t frame = 0;  // the frame whose data the current buffer holds
};

struct SamplerState {
  uint32_t u = 0, v = 0, mag = 0, min = 0, mip = 0, border = 0, bias = 0, maxLevel = 0;
  bool valid = false;
  friend bool operator==(const SamplerState& a, const SamplerState& b) {
    return a.valid == b.valid && a.u == b.u && a.v == b.v && a.mag == b.mag && a.min == b.min &&
           a.mip == b.mip && a.border == b.border && a.bias == b.bias &&
           a.maxLevel == b.maxLevel;
  }
};

class GlRenderer final : public Renderer {
 public:
  GlRenderer(Core* core, std::unique_ptr<GlContext> context);
  ~GlRenderer() override;

  std::string Name() const override { return "opengl (" + ctx_->kind() + ")"; }
  bool HasContext() const override { return true; }
  bool OwnsTargets() const override { return true; }
  bool SupportsTextureFormat(const PixelFormat& pf) const override {
    if (pf.flags & kPfBumpDuDv) return pf.bitCount == 16 || pf.bitCount == 32;
    return (pf.flags & kPfRgb) && pf.bitCount >= 16 && pf.bitCount <= 32;
  }
  bool SupportsTargetFormat(const PixelFormat& pf) const override {
    return (pf.flags & kPfRgb) && pf.bitCount >= 16 && pf.bitCount <= 32;
  }

  void SurfaceCreated(SurfaceImpl& root) override;
  void DepthAttached(SurfaceImpl& target) override;
  void DisplayChanged() override;
  void ReadTarget(SurfaceImpl& target) override;
  void Clear(DeviceImpl& device, const std::vector<Rect>& rects, uint32_t flags, uint32_t argb,
             float z, uint32_t stencil) override;
  void FillTarget(SurfaceImpl& target, const Rect& rect, uint32_t raw) override;
  void FillDepth(SurfaceImpl& depth, const Rect& rect, float z) override;
  void Draw(DeviceImpl& device, const DrawPacket& packet) override;
  // A draw measured on its own for the draw profile.
  void DrawProfiled(DeviceImpl& device, const DrawPacket& packet);
  // The state of the last draw that shapes its cost, as the profile names its group.
  std::string ProfileGroup(const DeviceImpl& d, const DrawPacket& packet) const;
  void ShowTarget(SurfaceImpl& target, const Rect& source, const Rect& dest) override;
  void ShowPrimaryImage(SurfaceImpl& primary) override;
  void ShowPrimaryFill(SurfaceImpl& primary, uint32_t argb) override;
  void DrawImageToTarget(SurfaceImpl& target, const Image& image, const Rect& source,
                         const Rect& dest) override;
  void PreLoad(SurfaceImpl& texture) override;
  void Repaint() override { Present(); }
  void RetraceWaitChanged() override {
    Activate();
    ctx_->SetSwapWait(core_->retraceWait);
  }

  // Called by the resources when their surface or buffer goes.
  void Destroy(GlTarget& t);
  void Destroy(GlDepth& d);
  void Destroy(GlTexture& t);
  void Destroy(GlVertexBuffer& b);

 private:
  // Deletes a texture and forgets where it was bound.
  void DeleteTexture(GLuint texture);
  // The texture bound to the upload unit is read by the present: filtered linearly where the
  // picture is scaled, clamped at its edges.
  void SetPresentFilter();
  void Activate();
  void InvalidateState();
  void CreateTarget(SurfaceImpl& s);
  void CreateDepth(SurfaceImpl& s);
  void CreateTexture(SurfaceImpl& s);
  // Makes the GL texture of a texture surface with the pixels of every level.
  void MakeTexture(GlTexture& t, SurfaceImpl& root);
  // Brings the GL texture up to date: made at its first use, then the levels written since.
  void UploadDirty(SurfaceImpl& root);
  // Sends one level's pixels; `allocate` gives the level its storage with them.
  void UploadLevel(GlTexture& t, SurfaceImpl& level, bool allocate);
  ShaderKey BuildKey(const DeviceImpl& d, const VertexLayout& layout) const;
  Program* GetProgram(const ShaderKey& key);
  void ApplyState(const DeviceImpl& d, SurfaceImpl& target, bool rhw, uint8_t clipMask);
  void BindTextures(DeviceImpl& d, const ShaderKey& key);
  void ApplySampler(uint32_t unit, const uint32_t* ts);
  void UploadUniforms(Program& p, const DeviceImpl& d, const SurfaceImpl& target);
  void UploadTransforms(Program& p, const DeviceImpl& d, const SurfaceImpl& target);
  void SetLayout(const VertexLayout& layout);
  // Appends data to a stream and leaves its buffer bound; returns the byte offset written.
  size_t Stream(StreamRing& ring, const void* data, size_t bytes, size_t align);
  // Brings a vertex buffer's copy up to date for the vertices first..first + count - 1 and leaves
  // it bound.
  void SendVertices(VertexBufferImpl& buffer, uint32_t first, uint32_t count);
  // Binds an array buffer (the stream's or a vertex buffer's copy): the vertex attributes point
  // into the buffer bound when they were set.
  void BindArrayBuffer(GLuint name);
  // The end of a frame: the batch is drawn, and the buffers written during the frame get their
  // fences.
  void EndStreamFrame();
  // Whether a draw can join the batch gathered so far.
  bool JoinsBatch(const DeviceImpl& d, const DrawPacket& packet) const;
  // Adds a draw's vertices and primitives to the batch.
  void AddToBatch(const DrawPacket& packet);
  // Draws the batch gathered so far, with the GL state its first draw set.
  void FlushBatch();
  void UploadImage(GLuint texture, const Image& image, const Rect& source);
  // Shows what the window shows; true when the buffers were swapped.
  bool Present();
  // Draws the source rectangle of the texture (of the shown surface's size, top row first) at
  // dest in the window bound for drawing (dw x dh, its bottom row first): pixel for pixel, or
  // scaled with linear filtering; false when the present's program cannot be made.
  bool PresentByDraw(GLuint texture, const Rect& source, const Rect& dest, int dw, int dh, bool scaled);
  // Makes the window's framebuffer the one drawn on, with its drawable size; false (nothing
  // bound) when there is no window or it has no size.
  bool DrawOnWindow(int* dw, int* dh);
  Rect MapToDrawable(const Rect& r, int dw, int dh) const;

  // Cached GL state.
  void Enable(GLenum cap, int slot, bool on);
  void BindDrawFramebuffer(GLuint fbo);
  void BindReadFramebuffer(GLuint fbo);
  void SetViewport(GLint x, GLint y, GLint w, GLint h);
  void SetScissor(GLint x, GLint y, GLint w, GLint h);
  void SetDepthMask(bool on);
  void SetStencilWriteMask(GLuint mask);
  void BindTexture(GLuint unit, GLenum target, GLuint name);
  void UseProgram(GLuint id);

  Core* core_;
  std::unique_ptr<GlContext> ctx_;
  const GlApi& gl;

  // Draws that share all their state (the device's state and transforms, the target, the
  // vertex format) gathered into one GL draw: the software driver pays for every draw call, and
  // the interface, text, particles, screen quads and the terrain's buffer rings come as many
  // small draws in a row with the same state. The first draw sets the GL state and the ones that
  // join it only add their vertices; anything else that reaches GL draws the batch first
  // (Activate), so the draws keep their order. A draw from memory no other joins is drawn as it
  // came; joined ones as one list of triangles (or lines), each primitive's vertices in the
  // order GL takes them from a fan or list, so that the same triangles are drawn with the same
  // first vertex. Indexed triangle lists from one vertex buffer join while the buffer is not
  // locked to be written over (a lock that promises to leave the vertices of earlier draws
  // alone may come between): their indices count from the buffer's first vertex.
  struct Batch {
    uint32_t draws = 0;
    const VertexBufferImpl* buffer = nullptr;  // compared only: null for draws from memory
    GLuint bufferName = 0;
    uint64_t overwritingLocks = 0;
    const DeviceImpl* device = nullptr;
    const SurfaceImpl* target = nullptr;
    uint64_t stateSerial = 0, transformSerial = 0;
    VertexLayout layout;
    bool lines = false;
    uint32_t firstType = 0;      // the first draw's primitive type
    bool firstIndexed = false;   // and whether it came with indices
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;  // the first draw's own, then (draws > 1) the list's
  } batch_;

  GLuint vao_ = 0;
  StreamRing vertices_, indices_;
  // Counts the presents; the streams start a buffer afresh with each frame.
  uint64_t frame_ = 1;
  uint32_t layoutFvf_ = 0xFFFFFFFFu;
  GLuint arrayBuffer_ = 0;  // bound to GL_ARRAY_BUFFER
  // The shader key and program of the last draw, kept while the device's state (its serial) and
  // the vertex format stay the same: building the key reads every stage's state.
  uint64_t keySerial_ = 0;
  uint32_t keyFvf_ = 0xFFFFFFFFu;
  ShaderKey key_;
  Program* keyProgram_ = nullptr;
  GLuint samplers_[kMaxTextureStages] = {};
  SamplerState samplerState_[kMaxTextureStages];
  GLuint white_ = 0;
  GLuint readFbo_ = 0, drawFbo_ = 0, scratchTexture_ = 0, primaryTexture_ = 0;
  // The present's programs, unscaled and scaled, and their empty vertex array (PresentByDraw);
  // each made at its first present.
  struct PresentProgram {
    GLuint id = 0;
    GLint dest = -1, source = -1, offset = -1;
    bool tried = false;
  } presentPrograms_[2];
  GLuint presentVao_ = 0;
  std::unordered_map<ShaderKey, Program, ShaderKeyHash> programs_;

  // What the window shows, for presenting again.
  enum class Shown { kNothing, kTarget, kPrimary } shown_ = Shown::kNothing;
  GlTarget* shownTarget_ = nullptr;
  FrameTimeLog frameTimes_;
  DrawProfile profile_;
  bool profiling_ = false;  // within a profiled draw
  // A profiled draw's probe under way: the depth test passing all or none, no writes.
  enum class Probe { kNone, kCover, kReject } probe_ = Probe::kNone;
  // The profile's queries: pixels that passed, and fragment shader invocations (0 where the
  // driver lacks the statistics query).
  GLuint profileQueries_[2] = {0, 0};
  SurfaceImpl* shownSurface_ = nullptr;  // the primary surface
  Rect shownSource_, shownDest_;
  int32_t shownWidth_ = 0, shownHeight_ = 0;  // the size of the surface shown

  // The GL state as last set; -1 / max values mean unknown.
  int enabled_[12];
  GLuint drawFramebuffer_ = 0, readFramebuffer_ = 0, program_ = 0;
  GLint viewport_[4], scissor_[4];
  float depthRange_[2];
  int depthMask_ = -1;
  GLenum depthFunc_ = 0;
  GLuint stencilWriteMask_ = 0;
  bool stencilWriteMaskKnown_ = false;
  uint32_t stencilKey_[6];
  GLenum blendSrc_ = 0, blendDst_ = 0, cullFace_ = 0, polygonMode_ = 0;
  GLuint activeUnit_ = 0xFFFFFFFFu;
  GLuint boundTexture_[16][2];
  GLuint boundSampler_[kMaxTextureStages];
};

GlTarget::~GlTarget() { renderer->Destroy(*this); }
GlVertexBuffer::~GlVertexBuffer() { renderer->Destroy(*this); }
GlDepth::~GlDepth() { renderer->Destroy(*this); }
GlTexture::~GlTexture() { renderer->Destroy(*this); }

// Slots of enabled_: the switchable capabilities.
enum CapSlot { kSlotDepth, kSlotStencil, kSlotBlend, kSlotCull, kSlotScissor, kSlotClip0 };

GlRenderer::GlRenderer(Core* core, std::unique_ptr<GlContext> context)
    : core_(core), ctx_(std::move(context)), gl(ctx_->gl()) {
  ctx_->MakeCurrent();
  InvalidateState();
  gl.GenVertexArrays(1, &vao_);
  gl.BindVertexArray(vao_);
  // The index buffer's binding is part of the vertex array's state.
  vertices_.binding = GL_ARRAY_BUFFER;
  indices_.binding = GL_ELEMENT_ARRAY_BUFFER;
  // The buffers get their stores when a frame first streams into them: a software driver
  // clears every byte of a store it makes, and a start spent its time clearing stores for
  // frames that had not been drawn yet.
  for (StreamRing* ring : {&vertices_, &indices_}) {
    gl.GenBuffers(StreamRing::kBuffers, ring->names);
    ring->current = 0;
    ring->frame = frame_;
    gl.BindBuffer(ring->binding, ring->names[0]);
  }
  gl.GenSamplers(kMaxTextureStages, samplers_);
  gl.GenFramebuffers(1, &readFbo_);
  gl.GenFramebuffers(1, &drawFbo_);
  gl.GenTextures(1, &scratchTexture_);
  gl.GenTextures(1, &primaryTexture_);
  BindTexture(kUploadUnit, GL_TEXTURE_2D, primaryTexture_);
  SetPresentFilter();
  // A stage without a texture reads opaque white.
  gl.GenTextures(1, &white_);
  BindTexture(kUploadUnit, GL_TEXTURE_2D, white_);
  const uint32_t white = 0xFFFFFFFFu;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

GlRenderer::~GlRenderer() {
  ctx_->MakeCurrent();
  for (auto& [key, p] : programs_) {
    if (p.id) gl.DeleteProgram(p.id);
  }
  for (const GLuint query : profileQueries_) {
    if (query) gl.DeleteQueries(1, &query);
  }
  gl.DeleteSamplers(kMaxTextureStages, samplers_);
  gl.DeleteFramebuffers(1, &readFbo_);
  gl.DeleteFramebuffers(1, &drawFbo_);
  const GLuint textures[3] = {scratchTexture_, primaryTexture_, white_};
  gl.DeleteTextures(3, textures);
  for (const PresentProgram& p : presentPrograms_) {
    if (p.id) gl.DeleteProgram(p.id);
  }
  if (presentVao_) gl.DeleteVertexArrays(1, &presentVao_);
  for (StreamRing* ring : {&vertices_, &indices_}) {
    for (GLsync& fence : ring->fences) {
      if (fence) gl.DeleteSync(fence);
      fence = nullptr;
    }
    gl.DeleteBuffers(StreamRing::kBuffers, ring->names);
  }
  gl.DeleteVertexArrays(1, &vao_);
}

void GlRenderer::Activate() {
  if (ctx_->MakeCurrent()) InvalidateState();
  FlushBatch();
}

void GlRenderer::InvalidateState() {
  std::fill(std::begin(enabled_), std::end(enabled_), -1);
  drawFramebuffer_ = readFramebuffer_ = program_ = 0xFFFFFFFFu;
  std::fill(std::begin(viewport_), std::end(viewport_), -1);
  std::fill(std::begin(scissor_), std::end(scissor_), -1);
  depthRange_[0] = depthRange_[1] = -1.0f;
  depthMask_ = -1;
  depthFunc_ = 0;
  stencilWriteMaskKnown_ = false;
  std::fill(std::begin(stencilKey_), std::end(stencilKey_), 0xFFFFFFFFu);
  blendSrc_ = blendDst_ = cullFace_ = polygonMode_ = 0;
  activeUnit_ = 0xFFFFFFFFu;
  for (auto& unit : boundTexture_) unit[0] = unit[1] = 0xFFFFFFFFu;
  std::fill(std::begin(boundSampler_), std::end(boundSampler_), 0xFFFFFFFFu);
  layoutFvf_ = 0xFFFFFFFFu;
  // Fixed for the whole life of the context.
  gl.FrontFace(GL_CCW);
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (vao_) {
    gl.BindVertexArray(vao_);
    arrayBuffer_ = vertices_.names[vertices_.current];
    gl.BindBuffer(GL_ARRAY_BUFFER, arrayBuffer_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.names[indices_.current]);
  }
}

// ---------------------------------------------------------------- cached state

void GlRenderer::Enable(GLenum cap, int slot, bool on) {
  if (enabled_[slot] == static_cast<int>(on)) return;
  enabled_[slot] = on;
  if (on) {
    gl.Enable(cap);
  } else {
    gl.Disable(cap);
  }
}

void GlRenderer::BindDrawFramebuffer(GLuint fbo) {
  if (drawFramebuffer_ == fbo) return;
  drawFramebuffer_ = fbo;
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
}

void GlRenderer::BindReadFramebuffer(GLuint fbo) {
  if (readFramebuffer_ == fbo) return;
  readFramebuffer_ = fbo;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
}

void GlRenderer::SetViewport(GLint x, GLint y, GLint w, GLint h) {
  if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) return;
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = w;
  viewport_[3] = h;
  gl.Viewport(x, y, w, h);
}

void GlRenderer::SetScissor(GLint x, GLint y, GLint w, GLint h) {
  if (scissor_[0] == x && scissor_[1] == y && scissor_[2] == w && scissor_[3] == h) return;
  scissor_[0] = x;
  scissor_[1] = y;
  scissor_[2] = w;
  scissor_[3] = h;
  gl.Scissor(x, y, w, h);
}

void GlRenderer::SetDepthMask(bool on) {
  if (depthMask_ == static_cast<int>(on)) return;
  depthMask_ = on;
  gl.DepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlRenderer::SetStencilWriteMask(GLuint mask) {
  if (stencilWriteMaskKnown_ && stencilWriteMask_ == mask) return;
  stencilWriteMaskKnown_ = true;
  stencilWriteMask_ = mask;
  gl.StencilMask(mask);
}

void GlRenderer::BindTexture(GLuint unit, GLenum target, GLuint name) {
  // The unit becomes the active one even when the texture is bound there already: the uploads
  // that follow a bind to the upload unit write to the active unit's texture.
  if (activeUnit_ != unit) {
    activeUnit_ = unit;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
  }
  const int slot = target == GL_TEXTURE_CUBE_MAP ? 1 : 0;
  if (boundTexture_[unit][slot] == name) return;
  boundTexture_[unit][slot] = name;
  gl.BindTexture(target, name);
}

void GlRenderer::UseProgram(GLuint id) {
  if (program_ == id) return;
  program_ = id;
  gl.UseProgram(id);
}

// ---------------------------------------------------------------- resources

void GlRenderer::SurfaceCreated(SurfaceImpl& root) {
  Activate();
  switch (root.role()) {
    case SurfaceRole::kRenderTarget:
      CreateTarget(root);
      break;
    case SurfaceRole::kPrimary:
      if (root.BackBuffer()) CreateTarget(*root.BackBuffer());
      break;
    case SurfaceRole::kDepth:
      CreateDepth(root);
      break;
    case SurfaceRole::kTexture:
      CreateTexture(root);
      break;
    default:
      break;
  }
}

void GlRenderer::CreateTarget(SurfaceImpl& s) {
  auto t = std::make_unique<GlTarget>();
  t->renderer = this;
  // A texture of one level, so that the present can read it in a draw (PresentByDraw).
  gl.GenTextures(1, &t->color);
  BindTexture(kUploadUnit, GL_TEXTURE_2D, t->color);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  SetPresentFilter();
  // No alpha channel: the back buffer formats have none, so destination alpha reads 1.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(s.width()),
                static_cast<GLsizei>(s.height()), 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  gl.GenFramebuffers(1, &t->fbo);
  BindDrawFramebuffer(t->fbo);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
  Enable(GL_SCISSOR_TEST, kSlotScissor, false);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  s.gpu = std::move(t);
  if (s.Depth()) DepthAttached(s);
}

void GlRenderer::CreateDepth(SurfaceImpl& s) {
  auto d = std::make_unique<GlDepth>();
  d->renderer = this;
  const uint32_t z = s.format().ZBufferDepth();
  const bool stencil = s.format().StencilDepth() > 0;
  const GLenum internal =
      stencil ? GL_DEPTH24_STENCIL8 : (z <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24);
  d->attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  gl.GenRenderbuffers(1, &d->buffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, d->buffer);
  gl.RenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(s.width()),
                         static_cast<GLsizei>(s.height()));
  s.gpu = std::move(d);
}

void GlRenderer::DepthAttached(SurfaceImpl& target) {
  auto* t = static_cast<GlTarget*>(target.gpu.get());
  if (!t) return;
  Activate();
  BindDrawFramebuffer(t->fbo);
  gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                             0);
  SurfaceImpl* depth = target.Depth();
  if (!depth) return;
  auto* d = static_cast<GlDepth*>(depth->gpu.get());
  if (!d) return;
  gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, d->attachment, GL_RENDERBUFFER, d->buffer);
  // A fresh depth buffer starts cleared, as a newly made one does on the card.
  Enable(GL_SCISSOR_TEST, kSlotScissor, false);
  SetDepthMask(true);
  SetStencilWriteMask(0xFFu);
  gl.ClearDepth(1.0);
  gl.ClearStencil(0);
  gl.Clear(GL_DEPTH_BUFFER_BIT | (d->attachment == GL_DEPTH_STENCIL_ATTACHMENT
                                      ? GLbitfield{GL_STENCIL_BUFFER_BIT}
                                      : GLbitfield{0}));
}

// The GL texture is made with its pixels at the first draw or preload that needs it (MakeTexture):
// a texture made ahead without them had its storage allocated and cleared by the driver only to
// be written over, and the start loads many textures its first frames never draw.
void GlRenderer::CreateTexture(SurfaceImpl& s) {
  auto t = std::make_unique<GlTexture>();
  t->renderer = this;
  t->format = ChooseTexFormat(s.format());
  t->target = s.IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  s.gpu = std::move(t);
}

void GlRenderer::MakeTexture(GlTexture& t, SurfaceImpl& root) {
  gl.GenTextures(1, &t.name);
  BindTexture(kUploadUnit, t.target, t.name);
  const uint32_t levels = root.LevelCount();
  // Chains may stop before 1 x 1; GL must know where, or it takes the texture as incomplete.
  gl.TexParameteri(t.target, GL_TEXTURE_BASE_LEVEL, 0);
  gl.TexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
  const uint32_t faces = root.IsCube() ? 6 : 1;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < levels; ++l) {
      SurfaceImpl* level = root.Level(f, l);
      UploadLevel(t, *level, true);
      level->dirty = false;
    }
  }
}

void GlRenderer::Destroy(GlTarget& t) {
  Activate();
  if (shown_ == Shown::kTarget && shownTarget_ == &t) {
    shown_ = Shown::kNothing;
    shownTarget_ = nullptr;
  }
  if (drawFramebuffer_ == t.fbo) drawFramebuffer_ = 0xFFFFFFFFu;
  if (readFramebuffer_ == t.fbo) readFramebuffer_ = 0xFFFFFFFFu;
  gl.DeleteFramebuffers(1, &t.fbo);
  DeleteTexture(t.color);
}

void GlRenderer::Destroy(GlVertexBuffer& b) {
  Activate();
  if (arrayBuffer_ == b.name) {
    // The attributes pointed into it: they are set again with the next draw's buffer.
    arrayBuffer_ = 0;
    layoutFvf_ = 0xFFFFFFFFu;
  }
  gl.DeleteBuffers(1, &b.name);
}

void GlRenderer::Destroy(GlDepth& d) {
  Activate();
  gl.DeleteRenderbuffers(1, &d.buffer);
}

void GlRenderer::Destroy(GlTexture& t) {
  if (t.name == 0) return;  // never drawn: GL has nothing of it
  Activate();
  DeleteTexture(t.name);
}

void GlRenderer::SetPresentFilter() {
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlRenderer::DeleteTexture(GLuint texture) {
  // GL unbinds it wherever it is bound; a later texture may get its name.
  for (auto& unit : boundTexture_) {
    for (GLuint& name : unit) {
      if (name == texture) name = 0xFFFFFFFFu;
    }
  }
  gl.DeleteTextures(1, &texture);
}

void GlRenderer::UploadLevel(GlTexture& t, SurfaceImpl& level, bool allocate) {
  const GLenum target =
      t.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + level.face() : t.target;
  const uint32_t w = level.width(), h = level.height();
  const uint32_t bytes = level.format().BytesPerPixel();
  const uint8_t* data = level.Pixels();
  std::vector<uint32_t> argb;
  std::vector<float> floats;
  if (t.format.conversion == TexFormat::kToArgb) {
    argb.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = data + static_cast<size_t>(y) * level.pitch();
      for (uint32_t x = 0; x < w; ++x) {
        argb[static_cast<size_t>(y) * w + x] =
            UnpackToArgb(level.format(), LoadPixel(row + x * bytes, bytes));
      }
    }
    data = reinterpret_cast<const uint8_t*>(argb.data());
  } else if (t.format.conversion == TexFormat::kBumpToFloat) {
    const PixelFormat& pf = level.format();
    floats.resize(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = data + static_cast<size_t>(y) * level.pitch();
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t raw = LoadPixel(row + x * bytes, bytes);
        float* out = &floats[(static_cast<size_t>(y) * w + x) * 4];
        out[0] = SignedChannel(raw, pf.rBitMask);
        out[1] = SignedChannel(raw, pf.gBitMask);
        out[2] = UnsignedChannel(raw, pf.bBitMask);
        out[3] = 1.0f;
      }
    }
    data = reinterpret_cast<const uint8_t*>(floats.data());
  }
  BindTexture(kUploadUnit, t.target, t.name);
  if (allocate) {
    gl.TexImage2D(target, static_cast<GLint>(level.level()), static_cast<GLint>(t.format.internal),
                  static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, t.format.format, t.format.type,
                  data);
  } else {
    gl.TexSubImage2D(target, static_cast<GLint>(level.level()), 0, 0, static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), t.format.format, t.format.type, data);
  }
  ++core_->texturing.numLoads;
  core_->texturing.approxBytesLoaded += w * h * bytes;
}

void GlRenderer::UploadDirty(SurfaceImpl& root) {
  auto* t = static_cast<GlTexture*>(root.gpu.get());
  if (!t) return;
  if (t->name == 0) {
    MakeTexture(*t, root);
    return;
  }
  const uint32_t faces = root.IsCube() ? 6 : 1;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < root.LevelCount(); ++l) {
      SurfaceImpl* level = root.Level(f, l);
      if (level && level->dirty) {
        UploadLevel(*t, *level, false);
        level->dirty = false;
      }
    }
  }
}

void GlRenderer::PreLoad(SurfaceImpl& texture) {
  Activate();
  UploadDirty(texture);
}

// ---------------------------------------------------------------- targets

void GlRenderer::ReadTarget(SurfaceImpl& s) {
  auto* t = static_cast<GlTarget*>(s.gpu.get());
  if (!t || !s.HasPixels()) return;
  Activate();
  BindReadFramebuffer(t->fbo);
  const PixelFormat& pf = s.format();
  const auto w = static_cast<GLsizei>(s.width()), h = static_cast<GLsizei>(s.height());
  // The framebuffer holds the top row first, so rows come back in the surface's order.
  if (Masks(pf, 16, 0xF800, 0x07E0, 0x001F, 0)) {
    // Read as 8-bit RGBA, which the driver copies straight out of the renderbuffer, and packed
    // here: asked for 5-6-5, the software driver converted pixel by pixel (about 5 ms at
    // 640 x 480, in the screenshot right after the first menu frame). Each channel rounds as
    // OpenGL packs a normalized value, round(v * max / 255), so the bits are the same. A band of
    // rows at a time keeps the buffer small.
    static const auto kTo5 = [] {
      std::array<uint16_t, 256> t{};
      for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint16_t>((v * 31 + 127) / 255);
      return t;
    }();
    static const auto kTo6 = [] {
      std::array<uint16_t, 256> t{};
      for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint16_t>((v * 63 + 127) / 255);
      return t;
    }();
    const GLsizei band = std::max<GLsizei>(1, std::min<GLsizei>(h, 65536 / std::max<GLsizei>(1, w * 4)));
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(band) * 4);
    for (GLsizei y0 = 0; y0 < h; y0 += band) {
      const GLsizei rows = std::min(band, h - y0);
      gl.ReadPixels(0, y0, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      for (GLsizei y = 0; y < rows; ++y) {
        const uint8_t* in = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        uint8_t* out = s.Pixels() + static_cast<size_t>(y0 + y) * s.pitch();
        for (GLsizei x = 0; x < w; ++x, in += 4, out += 2) {
          const uint16_t v = static_cast<uint16_t>(kTo5[in[0]] << 11 | kTo6[in[1]] << 5 | kTo5[in[2]]);
          std::memcpy(out, &v, sizeof v);
        }
      }
    }
  } else if (pf.bitCount == 32 && pf.rBitMask == 0xFF0000 && pf.gBitMask == 0xFF00 &&
             pf.bBitMask == 0xFF) {
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, s.Pixels());
  } else {
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    const uint32_t bytes = pf.BytesPerPixel();
    for (GLsizei y = 0; y < h; ++y) {
      uint8_t* row = s.Pixels() + static_cast<size_t>(y) * s.pitch();
      for (GLsizei x = 0; x < w; ++x) {
        StorePixel(row + x * bytes, bytes, PackArgb(pf, argb[static_cast<size_t>(y) * w + x]));
      }
    }
  }
}

void GlRenderer::Clear(DeviceImpl& device, const std::vector<Rect>& rects, uint32_t flags,
                       uint32_t argb, float z, uint32_t stencil) {
  auto* t = static_cast<GlTarget*>(device.target()->gpu.get());
  if (!t) return;
  Activate();
  BindDrawFramebuffer(t->fbo);
  GLbitfield bits = 0;
  if (flags & kClearTarget) {
    float c[4];
    ArgbToFloats(argb, c);
    gl.ClearColor(c[0], c[1], c[2], c[3]);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearZBuffer) {
    SetDepthMask(true);
    gl.ClearDepth(z);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    SetStencilWriteMask(0xFFu);
    gl.ClearStencil(static_cast<GLint>(stencil & 0xFF));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  Enable(GL_SCISSOR_TEST, kSlotScissor, true);
  for (const Rect& r : rects) {
    SetScissor(r.left, r.top, r.Width(), r.Height());
    gl.Clear(bits);
  }
}

void GlRenderer::FillTarget(SurfaceImpl& target, const Rect& rect, uint32_t raw) {
  auto* t = static_cast<GlTarget*>(target.gpu.get());
  if (!t) return;
  Activate();
  BindDrawFramebuffer(t->fbo);
  float c[4];
  ArgbToFloats(UnpackToArgb(target.format(), raw), c);
  gl.ClearColor(c[0], c[1], c[2], c[3]);
  Enable(GL_SCISSOR_TEST, kSlotScissor, true);
  SetScissor(rect.left, rect.top, rect.Width(), rect.Height());
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::FillDepth(SurfaceImpl& depth, const Rect& rect, float z) {
  auto* d = static_cast<GlDepth*>(depth.gpu.get());
  if (!d) return;
  Activate();
  BindDrawFramebuffer(drawFbo_);
  gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, d->attachment, GL_RENDERBUFFER, d->buffer);
  gl.DrawBuffer(GL_NONE);
  SetDepthMask(true);
  gl.ClearDepth(z);
  Enable(GL_SCISSOR_TEST, kSlotScissor, true);
  SetScissor(rect.left, rect.top, rect.Width(), rect.Height());
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, d->attachment, GL_RENDERBUFFER, 0);
  gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
}

void GlRenderer::UploadImage(GLuint texture, const Image& image, const Rect& source) {
  const uint32_t w = static_cast<uint32_t>(source.Width());
  const uint32_t h = static_cast<uint32_t>(source.Height());
  const uint32_t bytes = image.format.BytesPerPixel();
  const bool bgra = image.format.bitCount == 32 && image.format.rBitMask == 0xFF0000 &&
                    image.format.gBitMask == 0xFF00 && image.format.bBitMask == 0xFF;
  BindTexture(kUploadUnit, GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (bgra && image.pitch % 4 == 0) {
    // Rows the texture takes as they are: read in place, the rows a pitch apart (a windowed
    // primary surface is as large as the desktop, and copying it first cost a start dearly).
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.pitch / 4));
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV,
                  image.bits + static_cast<size_t>(source.top) * image.pitch + static_cast<size_t>(source.left) * 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row =
        image.bits + static_cast<size_t>(source.top + y) * image.pitch + source.left * bytes;
    uint32_t* out = &argb[static_cast<size_t>(y) * w];
    if (bgra) {
      std::memcpy(out, row, static_cast<size_t>(w) * 4);
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        out[x] = UnpackToArgb(image.format, LoadPixel(row + x * bytes, bytes));
      }
    }
  }
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
}

void GlRenderer::DrawImageToTarget(SurfaceImpl& target, const Image& image, const Rect& source,
                                   const Rect& dest) {
  auto* t = static_cast<GlTarget*>(target.gpu.get());
  if (!t) return;
  Activate();
  UploadImage(scratchTexture_, image, source);
  BindReadFramebuffer(readFbo_);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                          scratchTexture_, 0);
  BindDrawFramebuffer(t->fbo);
  Enable(GL_SCISSOR_TEST, kSlotScissor, false);
  // Both hold their top row first: no flip. Nearest pixels, as the copy in memory does.
  gl.BlitFramebuffer(0, 0, source.Width(), source.Height(), dest.left, dest.top, dest.right,
                     dest.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// ---------------------------------------------------------------- presentation

void GlRenderer::DisplayChanged() {
  const bool fullscreen = core_->Exclusive() && core_->primary && core_->primary->BackBuffer();
  ctx_->SetFullscreen(fullscreen);
  if (shown_ == Shown::kPrimary && shownSurface_ != core_->primary) {
    shown_ = Shown::kNothing;
    shownSurface_ = nullptr;
  }
}

Rect GlRenderer::MapToDrawable(const Rect& r, int dw, int dh) const {
  double sx = 1.0, sy = 1.0;
  int ox = 0, oy = 0;
  const bool fullscreen = core_->Exclusive() && core_->primary && core_->primary->BackBuffer();
  if (fullscreen) {
    // The window covers the desktop: the display's picture as large as it fits, keeping its
    // aspect, centred between black bars.
    const int pw = static_cast<int>(std::max(1u, core_->DisplayWidth()));
    const int ph = static_cast<int>(std::max(1u, core_->DisplayHeight()));
    const platform::PictureRect fit = platform::FitPicture(pw, ph, dw, dh);
    sx = static_cast<double>(fit.width) / pw;
    sy = static_cast<double>(fit.height) / ph;
    Rect out;
    out.left = fit.x + static_cast<int32_t>(r.left * sx + 0.5);
    out.top = fit.y + static_cast<int32_t>(r.top * sy + 0.5);
    out.right = fit.x + static_cast<int32_t>(r.right * sx + 0.5);
    out.bottom = fit.y + static_cast<int32_t>(r.bottom * sy + 0.5);
    return out;
  } else {
    // In a window the primary surface is the desktop; the window shows the part under it.
    int ww = 0, wh = 0;
    ctx_->WindowPosition(&ox, &oy);
    ctx_->WindowSize(&ww, &wh);
    if (ww > 0 && wh > 0) {
      sx = static_cast<double>(dw) / ww;
      sy = static_cast<double>(dh) / wh;
    }
  }
  Rect out;
  out.left = static_cast<int32_t>((r.left - ox) * sx + 0.5);
  out.top = static_cast<int32_t>((r.top - oy) * sy + 0.5);
  out.right = static_cast<int32_t>((r.right - ox) * sx + 0.5);
  out.bottom = static_cast<int32_t>((r.bottom - oy) * sy + 0.5);
  return out;
}

void GlRenderer::ShowTarget(SurfaceImpl& target, const Rect& source, const Rect& dest) {
  double profiled = 0.0;
  if (profile_.on()) {
    FlushBatch();
    gl.Finish();
    profiled = profile_.PresentBegins();
  }
  EndStreamFrame();
  shownTarget_ = static_cast<GlTarget*>(target.gpu.get());
  bool swapped = false;
  if (shownTarget_) {
    shown_ = Shown::kTarget;
    shownSource_ = source;
    shownDest_ = dest;
    shownWidth_ = static_cast<int32_t>(target.width());
    shownHeight_ = static_cast<int32_t>(target.height());
    swapped = Present();
  }
  if (profile_.on()) {
    gl.Finish();
    profile_.Presented(profiled);
  }
  // This is the device's present: it waits for the next retrace, through the swap where the
  // display waits, else on the clock.
  frameTimes_.Presented();
  if (core_->retraceWait && !(swapped && ctx_->SwapWaits())) core_->pacer.Wait();
  frameTimes_.Waited();
}

void GlRenderer::ShowPrimaryImage(SurfaceImpl& primary) {
  EndStreamFrame();
  shown_ = Shown::kPrimary;
  shownSurface_ = &primary;
  Present();
}

// The device's first picture is its full-screen primary filled black: the window cleared to
// black is that picture (its bars are black too), without uploading the primary's memory and
// without the driver compiling a blit between its format and the window's for this one copy.
void GlRenderer::ShowPrimaryFill(SurfaceImpl& primary, uint32_t argb) {
  const bool fullscreen = core_->Exclusive() && primary.BackBuffer();
  if (!fullscreen || (argb & 0x00FFFFFFu) != 0) {
    ShowPrimaryImage(primary);
    return;
  }
  EndStreamFrame();
  shown_ = Shown::kPrimary;
  shownSurface_ = &primary;
  int dw = 0, dh = 0;
  if (!DrawOnWindow(&dw, &dh)) return;
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  ctx_->Swap();
}

bool GlRenderer::DrawOnWindow(int* dw, int* dh) {
  if (!ctx_->HasWindow()) return false;
  Activate();
  ctx_->DrawableSize(dw, dh);
  if (*dw <= 0 || *dh <= 0) return false;
  BindDrawFramebuffer(0);
  Enable(GL_SCISSOR_TEST, kSlotScissor, false);
  return true;
}

bool GlRenderer::Present() {
  if (shown_ == Shown::kNothing) return false;
  int dw = 0, dh = 0;
  if (!DrawOnWindow(&dw, &dh)) return false;
  Rect source = shownSource_;
  Rect dest = shownDest_;
  GLuint texture = 0;
  if (shown_ == Shown::kTarget) {
    BindReadFramebuffer(shownTarget_->fbo);
    texture = shownTarget_->color;
  } else {
    // The part of the primary surface the window covers.
    SurfaceImpl& p = *shownSurface_;
    Rect whole{0, 0, static_cast<int32_t>(p.width()), static_cast<int32_t>(p.height())};
    source = whole;
    const bool fullscreen = core_->Exclusive() && p.BackBuffer();
    if (!fullscreen) {
      int x = 0, y = 0, w = 0, h = 0;
      ctx_->WindowPosition(&x, &y);
      ctx_->WindowSize(&w, &h);
      source = Rect{std::max(0, x), std::max(0, y), std::min(whole.right, x + w),
                    std::min(whole.bottom, y + h)};
      if (source.Width() <= 0 || source.Height() <= 0) return false;
    }
    dest = source;
    UploadImage(primaryTexture_, p.CpuImage(), source);
    shownWidth_ = source.Width();
    shownHeight_ = source.Height();
    BindReadFramebuffer(readFbo_);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            primaryTexture_, 0);
    texture = primaryTexture_;
    source = Rect{0, 0, source.Width(), source.Height()};
  }
  const Rect d = MapToDrawable(dest, dw, dh);
  const bool scaled = d.Width() != source.Width() || d.Height() != source.Height();
  // The bars around a picture that does not cover the window are black; a picture that covers
  // it (the usual present) is copied once, without clearing the window under it first.
  const bool covers = d.left <= 0 && d.top <= 0 && d.right >= dw && d.bottom >= dh &&
                      source.left >= 0 && source.top >= 0 && source.right <= shownWidth_ &&
                      source.bottom <= shownHeight_;
  if (!covers) {
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  // The picture is drawn: the software driver serves a flipped blit with programs of its own,
  // which its shader cache does not keep, and compiled them anew at every start's first present
  // (30-50 ms at load).
  if (PresentByDraw(texture, source, d, dw, dh, scaled)) {
    ctx_->Swap();
    return true;
  }
  // Our framebuffers hold the top row first, the window the bottom row: flip on the way.
  gl.BlitFramebuffer(source.left, source.top, source.right, source.bottom, d.left, dh - d.top,
                     d.right, dh - d.bottom, GL_COLOR_BUFFER_BIT,
                     scaled ? GL_LINEAR : GL_NEAREST);
  ctx_->Swap();
  return true;
}

bool GlRenderer::PresentByDraw(GLuint texture, const Rect& source, const Rect& dest, int dw, int dh,
                               bool scaled) {
  PresentProgram& p = presentPrograms_[scaled ? 1 : 0];
  if (!p.tried) {
    p.tried = true;
    // The picture as a quad over its place in the window: its corners take the source's
    // corners, and a pixel reads its texel (the rows turned over: the window's first row is its
    // bottom one) or, scaled, the source filtered at its place.
    static const char* const kVertex =
        "#version 330 core\n"
        "uniform vec4 uDest;\n"
        "uniform vec4 uSource;\n"
        "out vec2 vCoord;\n"
        "void main() {\n"
        "  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));\n"
        "  gl_Position = vec4(mix(uDest.xy, uDest.zw, corner), 0.0, 1.0);\n"
        "  vCoord = mix(uSource.xy, uSource.zw, corner);\n"
        "}\n";
    static const char* const kTexel =
        "#version 330 core\n"
        "uniform sampler2D uShown;\n"
        "uniform ivec2 uOffset;\n"
        "in vec2 vCoord;\n"
        "out vec4 oColor;\n"
        "void main() {\n"
        "  ivec2 at = ivec2(gl_FragCoord.xy);\n"
        "  oColor = vec4(texelFetch(uShown, ivec2(at.x + uOffset.x, uOffset.y - at.y), 0).rgb, 1.0);\n"
        "}\n";
    static const char* const kFiltered =
        "#version 330 core\n"
        "uniform sampler2D uShown;\n"
        "in vec2 vCoord;\n"
        "out vec4 oColor;\n"
        "void main() {\n"
        "  oColor = vec4(texture(uShown, vCoord).rgb, 1.0);\n"
        "}\n";
    p.id = LinkProgram(gl, kVertex, scaled ? kFiltered : kTexel);
    if (!p.id) return false;
    p.dest = gl.GetUniformLocation(p.id, "uDest");
    p.source = gl.GetUniformLocation(p.id, "uSource");
    p.offset = gl.GetUniformLocation(p.id, "uOffset");
    UseProgram(p.id);
    gl.Uniform1i(gl.GetUniformLocation(p.id, "uShown"), static_cast<GLint>(kUploadUnit));
    if (!presentVao_) gl.GenVertexArrays(1, &presentVao_);
  }
  if (!p.id) return false;
  UseProgram(p.id);
  // The place in the window (its bottom row first) in device coordinates, the source's corners
  // in texture coordinates, top row first.
  auto ndc = [](int32_t v, int size) { return static_cast<float>(v) / static_cast<float>(size) * 2.0f - 1.0f; };
  gl.Uniform4f(p.dest, ndc(dest.left, dw), ndc(dh - dest.top, dh), ndc(dest.right, dw), ndc(dh - dest.bottom, dh));
  const float tw = static_cast<float>(shownWidth_), th = static_cast<float>(shownHeight_);
  gl.Uniform4f(p.source, static_cast<float>(source.left) / tw, static_cast<float>(source.top) / th,
               static_cast<float>(source.right) / tw, static_cast<float>(source.bottom) / th);
  // Unscaled, window pixel (x, y), counted from the bottom, shows texel
  // (source.left + x - dest.left, source.top + dh - 1 - y - dest.top).
  if (p.offset >= 0) gl.Uniform2i(p.offset, source.left - dest.left, source.top + dh - 1 - dest.top);
  BindTexture(kUploadUnit, GL_TEXTURE_2D, texture);
  SetViewport(0, 0, dw, dh);
  Enable(GL_DEPTH_TEST, kSlotDepth, false);
  Enable(GL_STENCIL_TEST, kSlotStencil, false);
  Enable(GL_BLEND, kSlotBlend, false);
  Enable(GL_CULL_FACE, kSlotCull, false);
  for (int i = 0; i < 6; ++i) Enable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i), kSlotClip0 + i, false);
  if (polygonMode_ != GL_FILL) {
    polygonMode_ = GL_FILL;
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  gl.BindVertexArray(presentVao_);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The draws' vertex array, with its index buffer.
  gl.BindVertexArray(vao_);
  return true;
}

// ---------------------------------------------------------------- drawing

ShaderKey GlRenderer::BuildKey(const DeviceImpl& d, const VertexLayout& layout) const {
  ShaderKey key;
  const uint32_t* rs = d.renderStates;
  key.rhw = layout.rhw;
  key.hasDiffuse = layout.diffuse >= 0;
  key.hasSpecular = layout.specular >= 0;
  key.flat = rs[kRsShadeMode] == kShadeFlat;
  for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
    const uint32_t* ts = d.stageStates[i];
    const uint32_t colorOp = ts[kTssColorOp];
    if (colorOp == kTopDisable || colorOp == 0 || colorOp > kTopDotProduct3) break;
    StageKey& st = key.stages[i];
    st.colorOp = static_cast<uint8_t>(colorOp);
    st.colorArg1 = static_cast<uint8_t>(ts[kTssColorArg1] & 0x3F);
    st.colorArg2 = static_cast<uint8_t>(ts[kTssColorArg2] & 0x3F);
    const uint32_t alphaOp = ts[kTssAlphaOp];
    st.alphaOp = static_cast<uint8_t>(alphaOp <= kTopDotProduct3 ? alphaOp : kTopDisable);
    st.alphaArg1 = static_cast<uint8_t>(ts[kTssAlphaArg1] & 0x3F);
    st.alphaArg2 = static_cast<uint8_t>(ts[kTssAlphaArg2] & 0x3F);
    auto usesTexture = [](uint32_t op, uint32_t a1, uint32_t a2) {
      if (op == kTopDisable || op == 0) return false;
      if (op == kTopBlendTextureAlpha || op == kTopBlendTextureAlphaPm) return true;
      if (op == kTopBumpEnvMap || op == kTopBumpEnvMapLuminance) return true;
      const bool one = (a1 & kTaSelectMask) == kTaTexture;
      const bool two = (a2 & kTaSelectMask) == kTaTexture;
      return (op == kTopSelectArg1) ? one : (op == kTopSelectArg2) ? two : (one || two);
    };
    st.samples = usesTexture(colorOp, ts[kTssColorArg1], ts[kTssColorArg2]) ||
                 usesTexture(alphaOp, ts[kTssAlphaArg1], ts[kTssAlphaArg2]);
    const uint32_t set = ts[kTssTexCoordIndex] & 0xFFFF;
    if (set < layout.texSetCount) {
      st.texCoordSet = static_cast<uint8_t>(set);
      st.texCoordSize = static_cast<uint8_t>(layout.texSize[set]);
    } else {
      st.texCoordSet = 0xFF;
    }
    const uint32_t flags = ts[kTssTextureTransformFlags];
    const uint32_t count = flags & 0xFF;
    st.transformCount = static_cast<uint8_t>(count <= 4 ? count : 0);
    st.projected = (flags & kTtffProjected) && st.transformCount >= 2;
    const SurfaceImpl* tex = d.textures[i].get();
    // A stage without a texture reads white, exactly 1.0 in every channel (but the border colour
    // outside the texture where an address mode is the border): the shader takes that constant
    // instead of sampling the white texture. The colours come out the same, and under a software
    // driver each pixel of the sky, the skirt and the plain interface fills is spared a texture
    // fetch and the interpolation of its coordinates.
    if (!tex && ts[kTssAddressU] != kTAddressBorder && ts[kTssAddressV] != kTAddressBorder) st.samples = false;
    if (st.samples && tex) {
      st.cube = tex->IsCube();
      st.bumpLuminance = (tex->format().flags & kPfBumpLuminance) != 0;
    }
    key.stageCount = static_cast<uint8_t>(i + 1);
  }
  key.alphaFunc = rs[kRsAlphaTestEnable]
                      ? static_cast<uint8_t>(std::min<uint32_t>(rs[kRsAlphaFunc], kCmpAlways))
                      : 0;
  if (rs[kRsFogEnable]) {
    const uint32_t table = rs[kRsFogTableMode];
    const uint32_t vertex = rs[kRsFogVertexMode];
    auto mode = [](uint32_t m, uint8_t exp, uint8_t exp2, uint8_t linear) {
      return m == kFogExp ? exp : m == kFogExp2 ? exp2 : linear;
    };
    if (table >= kFogExp && table <= kFogLinear) {
      key.fog = mode(table, kFogPixelExp, kFogPixelExp2, kFogPixelLinear);
    } else if (!layout.rhw && vertex >= kFogExp && vertex <= kFogLinear) {
      key.fog = mode(vertex, kFogVertexExp, kFogVertexExp2, kFogVertexLinear);
      key.rangeFog = rs[kRsRangeFogEnable] != 0;
    } else {
      key.fog = kFogSpecularAlpha;
    }
  }
  key.specularAdd = rs[kRsSpecularEnable] && layout.specular >= 0;
  key.clipMask = layout.rhw ? 0 : static_cast<uint8_t>(rs[kRsClipPlaneEnable] & 0x3F);
  key.waves = !layout.rhw && rs[kRsWaveEnable] != 0;
  return key;
}

Program* GlRenderer::GetProgram(const ShaderKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return &it->second;
  Program& p = programs_[key];
  const std::string vertex = VertexShaderSource(key), fragment = FragmentShaderSource(key);
  p.id = LinkProgram(gl, vertex.c_str(), fragment.c_str());
  p.ok = p.id != 0;
  if (!p.ok) return &p;
  auto loc = [&](const char* name) { return gl.GetUniformLocation(p.id, name); };
  p.worldViewProj = loc("uWorldViewProj");
  p.worldView = loc("uWorldView");
  p.world = loc("uWorld");
  p.screen = loc("uScreen");
  p.texMatrix = loc("uTexMatrix");
  p.clipPlane = loc("uClipPlane");
  p.fog = loc("uFog");
  p.tfactor = loc("uTFactor");
  p.bumpMat = loc("uBumpMat");
  p.bumpLum = loc("uBumpLum");
  p.fogColor = loc("uFogColor");
  p.alphaRef = loc("uAlphaRef");
  p.waves = loc("uWaves");
  p.wavePhases = loc("uWavePhases");
  UseProgram(p.id);
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const std::string name = "uSampler" + std::to_string(i);
    gl.Uniform1i(loc(name.c_str()), static_cast<GLint>(i));
  }
  return &p;
}

void GlRenderer::ApplyState(const DeviceImpl& d, SurfaceImpl& target, bool rhw,
                            uint8_t clipMask) {
  const uint32_t* rs = d.renderStates;
  const Viewport& vp = d.viewport;
  if (rhw) {
    SetViewport(0, 0, static_cast<GLint>(target.width()), static_cast<GLint>(target.height()));
  } else {
    SetViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y),
                static_cast<GLint>(vp.width), static_cast<GLint>(vp.height));
  }
  const float nearZ = rhw ? 0.0f : vp.minZ, farZ = rhw ? 1.0f : vp.maxZ;
  if (depthRange_[0] != nearZ || depthRange_[1] != farZ) {
    depthRange_[0] = nearZ;
    depthRange_[1] = farZ;
    gl.DepthRange(nearZ, farZ);
  }
  // Everything is clipped to the viewport, pre-transformed vertices included.
  Enable(GL_SCISSOR_TEST, kSlotScissor, true);
  SetScissor(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLint>(vp.width),
             static_cast<GLint>(vp.height));

  SurfaceImpl* depth = target.Depth();
  const bool probing = probe_ != Probe::kNone && depth;
  const bool depthTest = depth && (probing || rs[kRsZEnable] != kZbFalse);
  Enable(GL_DEPTH_TEST, kSlotDepth, depthTest);
  if (depthTest) {
    const GLenum func = !probing ? CompareFunc(rs[kRsZFunc]) : probe_ == Probe::kCover ? GL_ALWAYS : GL_NEVER;
    if (depthFunc_ != func) {
      depthFunc_ = func;
      gl.DepthFunc(func);
    }
    SetDepthMask(!probing && rs[kRsZWriteEnable] != 0);
  }
  const bool stencil = depth && depth->format().StencilDepth() > 0 && rs[kRsStencilEnable];
  Enable(GL_STENCIL_TEST, kSlotStencil, stencil);
  if (stencil) {
    const uint32_t key[6] = {rs[kRsStencilFunc], rs[kRsStencilRef],  rs[kRsStencilMask],
                             rs[kRsStencilFail], rs[kRsStencilZFail], rs[kRsStencilPass]};
    if (!std::equal(std::begin(key), std::end(key), std::begin(stencilKey_))) {
      std::copy(std::begin(key), std::end(key), std::begin(stencilKey_));
      gl.StencilFunc(CompareFunc(key[0]), static_cast<GLint>(key[1] & 0xFF), key[2]);
      gl.StencilOp(StencilOperation(key[3]), StencilOperation(key[4]),
                   StencilOperation(key[5]));
    }
    SetStencilWriteMask(rs[kRsStencilWriteMask]);
  }
  const bool blend = rs[kRsAlphaBlendEnable] != 0;
  Enable(GL_BLEND, kSlotBlend, blend);
  if (blend) {
    GLenum src = BlendFactor(rs[kRsSrcBlend]);
    GLenum dst = BlendFactor(rs[kRsDestBlend]);
    if (rs[kRsSrcBlend] == kBlendBothSrcAlpha) {
      src = GL_SRC_ALPHA;
      dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[kRsSrcBlend] == kBlendBothInvSrcAlpha) {
      src = GL_ONE_MINUS_SRC_ALPHA;
      dst = GL_SRC_ALPHA;
    }
    if (src != blendSrc_ || dst != blendDst_) {
      blendSrc_ = src;
      blendDst_ = dst;
      gl.BlendFunc(src, dst);
    }
  }
  // The framebuffer is stored with y down, so the screen's clockwise is GL's
  // counter-clockwise: culling clockwise triangles culls GL's front faces.
  const uint32_t cull = rs[kRsCullMode];
  Enable(GL_CULL_FACE, kSlotCull, cull == kCullCW || cull == kCullCCW);
  if (cull == kCullCW || cull == kCullCCW) {
    const GLenum face = cull == kCullCW ? GL_FRONT : GL_BACK;
    if (cullFace_ != face) {
      cullFace_ = face;
      gl.CullFace(face);
    }
  }
  const GLenum fill = rs[kRsFillMode] == kFillPoint       ? GL_POINT
                      : rs[kRsFillMode] == kFillWireframe ? GL_LINE
                                                          : GL_FILL;
  if (polygonMode_ != fill) {
    polygonMode_ = fill;
    gl.PolygonMode(GL_FRONT_AND_BACK, fill);
  }
  for (int i = 0; i < 6; ++i) {
    Enable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i), kSlotClip0 + i, (clipMask >> i) & 1);
  }
}

void GlRenderer::ApplySampler(uint32_t unit, const uint32_t* ts) {
  SamplerState want;
  want.valid = true;
  want.u = ts[kTssAddressU];
  want.v = ts[kTssAddressV];
  want.mag = ts[kTssMagFilter];
  want.min = ts[kTssMinFilter];
  want.mip = ts[kTssMipFilter];
  want.border = ts[kTssBorderColor];
  want.bias = ts[kTssMipMapLodBias];
  want.maxLevel = ts[kTssMaxMipLevel];
  if (!(samplerState_[unit] == want)) {
    samplerState_[unit] = want;
    const GLuint s = samplers_[unit];
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(want.u));
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(want.v));
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, AddressMode(want.u));
    gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER,
                         want.mag == kTfgPoint ? GL_NEAREST : GL_LINEAR);
    const bool linear = want.min != kTfnPoint;
    GLint min = linear ? GL_LINEAR : GL_NEAREST;
    if (want.mip == kTfpPoint) min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (want.mip == kTfpLinear) min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    float border[4];
    ArgbToFloats(want.border, border);
    gl.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsToFloat(want.bias));
    gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(want.maxLevel));
  }
  if (boundSampler_[unit] != samplers_[unit]) {
    boundSampler_[unit] = samplers_[unit];
    gl.BindSampler(unit, samplers_[unit]);
  }
}

void GlRenderer::BindTextures(DeviceImpl& d, const ShaderKey& key) {
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (!key.stages[i].samples) continue;
    SurfaceImpl* tex = d.textures[i].get();
    auto* t = tex ? static_cast<GlTexture*>(tex->gpu.get()) : nullptr;
    if (t) {
      UploadDirty(*tex);
      BindTexture(i, t->target, t->name);
    } else {
      BindTexture(i, GL_TEXTURE_2D, white_);
    }
    ApplySampler(i, d.stageStates[i]);
  }
}

void GlRenderer::UploadUniforms(Program& p, const DeviceImpl& d, const SurfaceImpl& target) {
  // Each group is given again only when what it is made of changed: a draw that changes only a
  // texture or a blend keeps every uniform.
  if (p.transformSerial != d.transformSerial || p.targetWidth != target.width() ||
      p.targetHeight != target.height()) {
    p.transformSerial = d.transformSerial;
    p.targetWidth = target.width();
    p.targetHeight = target.height();
    UploadTransforms(p, d, target);
  }
  const uint32_t* rs = d.renderStates;
  const uint32_t states[6] = {rs[kRsFogStart],     rs[kRsFogEnd],   rs[kRsFogDensity],
                              rs[kRsTextureFactor], rs[kRsFogColor], rs[kRsAlphaRef]};
  if (!p.statesKnown || !std::equal(std::begin(states), std::end(states), std::begin(p.states))) {
    p.statesKnown = true;
    std::copy(std::begin(states), std::end(states), std::begin(p.states));
    const float start = BitsToFloat(rs[kRsFogStart]), end = BitsToFloat(rs[kRsFogEnd]);
    gl.Uniform4f(p.fog, start, end, BitsToFloat(rs[kRsFogDensity]),
                 end != start ? 1.0f / (end - start) : 0.0f);
    float c[4];
    ArgbToFloats(rs[kRsTextureFactor], c);
    gl.Uniform4fv(p.tfactor, 1, c);
    ArgbToFloats(rs[kRsFogColor], c);
    gl.Uniform4fv(p.fogColor, 1, c);
    gl.Uniform1f(p.alphaRef, static_cast<float>(std::min<uint32_t>(rs[kRsAlphaRef], 255u)));
  }
  if (p.waves >= 0) {
    const uint32_t waves[6] = {rs[kRsWaveAmplitude0], rs[kRsWaveAmplitude1], rs[kRsWaveSpatial0],
                               rs[kRsWaveSpatial1],   rs[kRsWavePhase0],     rs[kRsWavePhase1]};
    if (!p.wavesKnown || !std::equal(std::begin(waves), std::end(waves), std::begin(p.waveStates))) {
      p.wavesKnown = true;
      std::copy(std::begin(waves), std::end(waves), std::begin(p.waveStates));
      gl.Uniform4f(p.waves, BitsToFloat(waves[0]), BitsToFloat(waves[1]), BitsToFloat(waves[2]), BitsToFloat(waves[3]));
      gl.Uniform4f(p.wavePhases, BitsToFloat(waves[4]), BitsToFloat(waves[5]), 0.0f, 0.0f);
    }
  }
  bool bumpSame = p.bumpKnown;
  for (uint32_t i = 0; i < kMaxTextureStages && bumpSame; ++i) {
    const uint32_t* ts = d.stageStates[i];
    bumpSame = p.bump[i][0] == ts[kTssBumpEnvMat00] && p.bump[i][1] == ts[kTssBumpEnvMat01] &&
               p.bump[i][2] == ts[kTssBumpEnvMat10] && p.bump[i][3] == ts[kTssBumpEnvMat11] &&
               p.bump[i][4] == ts[kTssBumpEnvLScale] && p.bump[i][5] == ts[kTssBumpEnvLOffset];
  }
  if (bumpSame) return;
  p.bumpKnown = true;
  float bump[8][4], luminance[8][4];
  for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
    const uint32_t* ts = d.stageStates[i];
    const uint32_t values[6] = {ts[kTssBumpEnvMat00], ts[kTssBumpEnvMat01], ts[kTssBumpEnvMat10],
                                ts[kTssBumpEnvMat11], ts[kTssBumpEnvLScale], ts[kTssBumpEnvLOffset]};
    std::copy(std::begin(values), std::end(values), std::begin(p.bump[i]));
    bump[i][0] = BitsToFloat(values[0]);
    bump[i][1] = BitsToFloat(values[1]);
    bump[i][2] = BitsToFloat(values[2]);
    bump[i][3] = BitsToFloat(values[3]);
    luminance[i][0] = BitsToFloat(values[4]);
    luminance[i][1] = BitsToFloat(values[5]);
    luminance[i][2] = luminance[i][3] = 0.0f;
  }
  gl.Uniform4fv(p.bumpMat, 8, &bump[0][0]);
  gl.Uniform4fv(p.bumpLum, 8, &luminance[0][0]);
}

void GlRenderer::UploadTransforms(Program& p, const DeviceImpl& d, const SurfaceImpl& target) {
  const float* world = d.transforms[kTransformWorld];
  float worldView[16], wvp[16];
  Multiply(world, d.transforms[kTransformView], worldView);
  Multiply(worldView, d.transforms[kTransformProjection], wvp);
  // Row-major data read as column-major is the transpose, and M^T p is the row vector p M.
  gl.UniformMatrix4fv(p.worldViewProj, 1, GL_FALSE, wvp);
  gl.UniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView);
  gl.UniformMatrix4fv(p.world, 1, GL_FALSE, world);
  gl.Uniform4f(p.screen, 2.0f / static_cast<float>(target.width()),
               2.0f / static_cast<float>(target.height()),
               1.0f / static_cast<float>(d.viewport.width),
               1.0f / static_cast<float>(d.viewport.height));
  if (p.texMatrix >= 0) {
    gl.UniformMatrix4fv(p.texMatrix, 8, GL_FALSE, &d.transforms[kTransformTexture0][0]);
  }
  if (p.clipPlane >= 0) gl.Uniform4fv(p.clipPlane, 6, &d.clipPlanes[0][0]);
}

void GlRenderer::SetLayout(const VertexLayout& layout) {
  if (layoutFvf_ == layout.fvf) return;
  layoutFvf_ = layout.fvf;
  const auto stride = static_cast<GLsizei>(layout.stride);
  auto at = [](int32_t offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
  };
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, layout.rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, at(layout.position));
  const int32_t colours[2] = {layout.diffuse, layout.specular};
  for (int i = 0; i < 2; ++i) {
    const GLuint location = 2 + static_cast<GLuint>(i);
    if (colours[i] >= 0) {
      // 0xAARRGGBB little-endian is B, G, R, A in memory.
      gl.EnableVertexAttribArray(location);
      gl.VertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             at(colours[i]));
    } else {
      gl.DisableVertexAttribArray(location);
    }
  }
  for (uint32_t k = 0; k < 8; ++k) {
    const GLuint location = 4 + k;
    if (k < layout.texSetCount) {
      gl.EnableVertexAttribArray(location);
      gl.VertexAttribPointer(location, static_cast<GLint>(layout.texSize[k]), GL_FLOAT,
                             GL_FALSE, stride, at(layout.texOffset[k]));
    } else {
      gl.DisableVertexAttribArray(location);
    }
  }
}

size_t GlRenderer::Stream(StreamRing& ring, const void* data, size_t bytes, size_t align) {
  if (ring.frame != frame_) {
    // A new frame takes the next buffer, once the draws of the frame that wrote it last are done
    // (three frames ago, so in practice long since).
    ring.frame = frame_;
    ring.current = (ring.current + 1) % StreamRing::kBuffers;
    ring.offset = 0;
    if (GLsync& fence = ring.fences[ring.current]) {
      gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{10'000'000'000});
      gl.DeleteSync(fence);
      fence = nullptr;
    }
    if (ring.binding != GL_ARRAY_BUFFER) gl.BindBuffer(ring.binding, ring.names[ring.current]);
  }
  if (ring.binding == GL_ARRAY_BUFFER) BindArrayBuffer(ring.names[ring.current]);
  size_t& size = ring.sizes[ring.current];
  size_t at = (ring.offset + align - 1) / align * align;
  if (at + bytes > size) {
    // More than the buffer holds this frame (or it has no store yet): a fresh store, twice as
    // large up to a limit (work that never presents has no frames, and goes on in stores of that
    // limit); the draws still reading the old store keep it.
    constexpr size_t kFirst = 256u << 10, kLargest = 64u << 20;
    if (size == 0) {
      size = kFirst;
    } else if (size < kLargest) {
      size *= 2;
    }
    while (size < bytes) size *= 2;
    gl.BufferData(ring.binding, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  // Nothing written before in this frame is written over, and no earlier frame still reads this
  // buffer: the driver need not wait or copy.
  void* target = gl.MapBufferRange(ring.binding, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (target != nullptr) {
    std::memcpy(target, data, bytes);
    gl.UnmapBuffer(ring.binding);
  } else {
    gl.BufferSubData(ring.binding, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
  }
  ring.offset = at + bytes;
  return at;
}

void GlRenderer::BindArrayBuffer(GLuint name) {
  if (arrayBuffer_ == name) return;
  arrayBuffer_ = name;
  gl.BindBuffer(GL_ARRAY_BUFFER, name);
  layoutFvf_ = 0xFFFFFFFFu;
}

void GlRenderer::SendVertices(VertexBufferImpl& buffer, uint32_t first, uint32_t count) {
  auto* b = static_cast<GlVertexBuffer*>(buffer.gpu.get());
  const uint32_t capacity = buffer.desc().numVertices;
  const size_t stride = buffer.layout().stride;
  if (b == nullptr) {
    auto made = std::make_unique<GlVertexBuffer>();
    made->renderer = this;
    gl.GenBuffers(1, &made->name);
    made->sent.assign((capacity + 63) / 64, 0);
    b = made.get();
    buffer.gpu = std::move(made);
  }
  BindArrayBuffer(b->name);
  if (!b->stored || b->overwritingLocks != buffer.overwritingLocks()) {
    // A lock that may have changed vertices earlier draws read: fresh storage, which those draws
    // do not share (they keep the old until they are done), and nothing of it sent yet.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * stride), nullptr, GL_DYNAMIC_DRAW);
    b->stored = true;
    b->overwritingLocks = buffer.overwritingLocks();
    b->locks = buffer.locks();
    std::fill(b->sent.begin(), b->sent.end(), 0);
  } else if (b->locks != buffer.locks()) {
    // Locks that left alone what draws use: any vertex may have been written, none that a draw
    // under way reads.
    b->locks = buffer.locks();
    std::fill(b->sent.begin(), b->sent.end(), 0);
  }
  // The runs of vertices of the draw not sent since the last lock.
  const uint32_t end = std::min(first + count, capacity);
  uint32_t v = first;
  while (v < end) {
    if (b->sent[v / 64] & (uint64_t{1} << (v % 64))) {
      ++v;
      continue;
    }
    const uint32_t runStart = v;
    while (v < end && !(b->sent[v / 64] & (uint64_t{1} << (v % 64)))) {
      b->sent[v / 64] |= uint64_t{1} << (v % 64);
      ++v;
    }
    const size_t at = runStart * stride, bytes = (v - runStart) * stride;
    void* target = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (target != nullptr) {
      std::memcpy(target, buffer.data() + at, bytes);
      gl.UnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), buffer.data() + at);
    }
  }
}

void GlRenderer::EndStreamFrame() {
  FlushBatch();
  for (StreamRing* ring : {&vertices_, &indices_}) {
    if (ring->frame != frame_ || ring->offset == 0) continue;
    GLsync& fence = ring->fences[ring->current];
    if (fence) gl.DeleteSync(fence);
    fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  ++frame_;
}

bool GlRenderer::JoinsBatch(const DeviceImpl& d, const DrawPacket& packet) const {
  const Batch& b = batch_;
  if (b.draws == 0 || packet.buffer != b.buffer || !Batchable(packet.primitiveType) ||
      (packet.primitiveType == kPtLineList) != b.lines || &d != b.device ||
      d.target() != b.target || d.stateSerial != b.stateSerial ||
      d.transformSerial != b.transformSerial || packet.layout.fvf != b.layout.fvf) {
    return false;
  }
  if (packet.buffer != nullptr) {
    if (!BufferBatchable(packet) || packet.buffer->overwritingLocks() != b.overwritingLocks) {
      return false;
    }
  } else if (b.vertexCount + packet.vertexCount > kBatchVertices) {
    return false;
  }
  // A texture written since the batch began is sent before the next draw samples it, and the
  // draws of the batch must still see what it held.
  for (uint32_t i = 0; i < key_.stageCount; ++i) {
    const SurfaceImpl* tex = d.textures[i].get();
    if (key_.stages[i].samples && tex && AnyLevelDirty(*tex)) return false;
  }
  return true;
}

void GlRenderer::AddToBatch(const DrawPacket& packet) {
  Batch& b = batch_;
  if (packet.buffer != nullptr) {
    // The vertices stay in the buffer's copy, sent now as the draw would send them.
    SendVertices(*packet.buffer, packet.firstVertex, packet.vertexCount);
    if (b.draws == 0) {
      b.bufferName = static_cast<GlVertexBuffer*>(packet.buffer->gpu.get())->name;
      b.overwritingLocks = packet.buffer->overwritingLocks();
    }
    const uint32_t count = packet.indexCount - packet.indexCount % 3;
    for (uint32_t i = 0; i < count; ++i) {
      b.indices.push_back(static_cast<uint16_t>(packet.firstVertex + packet.indices[i]));
    }
    ++b.draws;
    return;
  }
  if (b.draws == 1) {
    // A second draw joins: the first becomes a list too.
    std::vector<uint16_t> own;
    own.swap(b.indices);
    AppendAsList(b.firstType, b.firstIndexed ? own.data() : nullptr,
                 b.firstIndexed ? static_cast<uint32_t>(own.size()) : b.vertexCount, 0,
                 b.indices);
  }
  const size_t bytes = static_cast<size_t>(packet.layout.stride) * packet.vertexCount;
  b.vertices.insert(b.vertices.end(), packet.vertices, packet.vertices + bytes);
  if (b.draws == 0) {
    if (packet.indices) b.indices.assign(packet.indices, packet.indices + packet.indexCount);
  } else {
    AppendAsList(packet.primitiveType, packet.indices,
                 packet.indices ? packet.indexCount : packet.vertexCount, b.vertexCount,
                 b.indices);
  }
  b.vertexCount += packet.vertexCount;
  ++b.draws;
}

void GlRenderer::FlushBatch() {
  Batch& b = batch_;
  if (b.draws == 0) return;
  const uint32_t draws = b.draws;
  b.draws = 0;
  const bool indexed = draws > 1 || b.firstIndexed;
  if (!indexed || !b.indices.empty()) {
    gl.BindVertexArray(vao_);
    const uint32_t stride = b.layout.stride;
    GLint first = 0;
    if (b.buffer != nullptr) {
      BindArrayBuffer(b.bufferName);
    } else {
      first = static_cast<GLint>(Stream(vertices_, b.vertices.data(), b.vertices.size(), stride) / stride);
    }
    SetLayout(b.layout);
    const GLenum mode =
        draws == 1 ? PrimitiveMode(b.firstType) : (b.lines ? GL_LINES : GL_TRIANGLES);
    if (indexed) {
      const size_t indexAt = Stream(indices_, b.indices.data(), b.indices.size() * sizeof(uint16_t), 4);
      gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(indexAt), first);
    } else {
      gl.DrawArrays(mode, first, static_cast<GLsizei>(b.vertexCount));
    }
  }
  b.vertexCount = 0;
  b.vertices.clear();
  b.indices.clear();
}

void GlRenderer::DrawProfiled(DeviceImpl& d, const DrawPacket& packet) {
  constexpr GLenum kFragmentShaderInvocations = 0x82F4;  // ARB_pipeline_statistics_query
  Activate();
  gl.Finish();
  if (profileQueries_[0] == 0) {
    gl.GenQueries(2, profileQueries_);
    // A driver without the statistics query refuses it: the profile goes without.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BeginQuery(kFragmentShaderInvocations, profileQueries_[1]);
    const bool statistics = gl.GetError() == GL_NO_ERROR;
    if (statistics) gl.EndQuery(kFragmentShaderInvocations);
    if (!statistics) {
      gl.DeleteQueries(1, &profileQueries_[1]);
      profileQueries_[1] = 0;
    }
  }
  gl.BeginQuery(GL_SAMPLES_PASSED, profileQueries_[0]);
  if (profileQueries_[1]) gl.BeginQuery(kFragmentShaderInvocations, profileQueries_[1]);
  const double began = profile_.Begin();
  Draw(d, packet);
  FlushBatch();
  gl.Finish();
  const double drawn = DrawProfile::Now();
  gl.EndQuery(GL_SAMPLES_PASSED);
  if (profileQueries_[1]) gl.EndQuery(kFragmentShaderInvocations);
  GLuint passed = 0, shaded = 0, covered = 0;
  gl.GetQueryObjectuiv(profileQueries_[0], GL_QUERY_RESULT, &passed);
  if (profileQueries_[1]) gl.GetQueryObjectuiv(profileQueries_[1], GL_QUERY_RESULT, &shaded);
  // The probes leave the picture, the depth buffer and the stencil buffer as the draw left them:
  // no colour or depth writes, and none where the stencil test is on (its operations would
  // write). A target without a depth buffer has no depth test to probe with.
  double unshaded = 0.0;
  const SurfaceImpl* target = d.target();
  if (target != nullptr && target->Depth() != nullptr && !d.renderStates[kRsStencilEnable]) {
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    probe_ = Probe::kCover;
    gl.BeginQuery(GL_SAMPLES_PASSED, profileQueries_[0]);
    Draw(d, packet);
    FlushBatch();
    gl.EndQuery(GL_SAMPLES_PASSED);
    gl.GetQueryObjectuiv(profileQueries_[0], GL_QUERY_RESULT, &covered);
    probe_ = Probe::kReject;
    gl.Finish();
    const double rejecting = DrawProfile::Now();
    Draw(d, packet);
    FlushBatch();
    gl.Finish();
    unshaded = DrawProfile::Now() - rejecting;
    probe_ = Probe::kNone;
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  profile_.Drew(ProfileGroup(d, packet), began, drawn, passed, shaded, covered, unshaded, packet);
}

std::string GlRenderer::ProfileGroup(const DeviceImpl& d, const DrawPacket& packet) const {
  const ShaderKey& k = key_;
  const uint32_t* rs = d.renderStates;
  const SurfaceImpl* texture = d.textures[0].get();
  char line[160];
  std::snprintf(line, sizeof line, "%s fog %u alpha test %u waves %u clip %u blend %u (%u %u) z %u/%u cull %u texture %ux%u primitive %u",
                k.rhw ? "screen" : "world", k.fog, k.alphaFunc, k.waves, k.clipMask, rs[kRsAlphaBlendEnable],
                rs[kRsSrcBlend], rs[kRsDestBlend], rs[kRsZEnable], rs[kRsZWriteEnable], rs[kRsCullMode],
                texture ? texture->width() : 0, texture ? texture->height() : 0, packet.primitiveType);
  std::string group = line;
  for (uint32_t i = 0; i < k.stageCount; ++i) {
    const StageKey& st = k.stages[i];
    std::snprintf(line, sizeof line, " [stage %u colour %u (%u %u) alpha %u%s%s]", i, st.colorOp, st.colorArg1, st.colorArg2,
                  st.alphaOp, st.samples ? " samples" : "", st.transformCount ? " transformed" : "");
    group += line;
  }
  return group;
}

void GlRenderer::Draw(DeviceImpl& d, const DrawPacket& packet) {
  if (profile_.on() && !profiling_) {
    profiling_ = true;
    DrawProfiled(d, packet);
    profiling_ = false;
    return;
  }
  SurfaceImpl* target = d.target();
  auto* t = static_cast<GlTarget*>(target->gpu.get());
  if (!t) return;
  if (JoinsBatch(d, packet)) {
    AddToBatch(packet);
    return;
  }
  Activate();
  if (keyProgram_ == nullptr || keySerial_ != d.stateSerial || keyFvf_ != packet.layout.fvf) {
    key_ = BuildKey(d, packet.layout);
    keyProgram_ = GetProgram(key_);
    keySerial_ = d.stateSerial;
    keyFvf_ = packet.layout.fvf;
  }
  const ShaderKey& key = key_;
  Program* program = keyProgram_;
  if (!program || !program->ok) return;
  BindDrawFramebuffer(t->fbo);
  ApplyState(d, *target, packet.layout.rhw, key.clipMask);
  BindTextures(d, key);
  UseProgram(program->id);
  UploadUniforms(*program, d, *target);

  if ((packet.buffer == nullptr && Batchable(packet.primitiveType)) ||
      (packet.buffer != nullptr && BufferBatchable(packet))) {
    // Drawn when a draw with other state comes, or anything else reaches GL.
    batch_.buffer = packet.buffer;
    batch_.device = &d;
    batch_.target = target;
    batch_.stateSerial = d.stateSerial;
    batch_.transformSerial = d.transformSerial;
    batch_.layout = packet.layout;
    batch_.lines = packet.primitiveType == kPtLineList;
    batch_.firstType = packet.primitiveType;
    batch_.firstIndexed = packet.indices != nullptr;
    batch_.vertexCount = 0;
    AddToBatch(packet);
    return;
  }

  gl.BindVertexArray(vao_);
  const uint32_t stride = packet.layout.stride;
  GLint first = 0;
  if (packet.buffer != nullptr) {
    // Drawn from the buffer's copy, sent once after each lock rather than with every draw.
    SendVertices(*packet.buffer, packet.firstVertex, packet.vertexCount);
    first = static_cast<GLint>(packet.firstVertex);
  } else {
    const size_t bytes = static_cast<size_t>(stride) * packet.vertexCount;
    first = static_cast<GLint>(Stream(vertices_, packet.vertices, bytes, stride) / stride);
  }
  SetLayout(packet.layout);
  const GLenum mode = PrimitiveMode(packet.primitiveType);
  if (packet.indices) {
    const size_t indexAt = Stream(indices_, packet.indices, packet.indexCount * sizeof(uint16_t), 4);
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(packet.indexCount), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(indexAt), first);
  } else {
    gl.DrawArrays(mode, first, static_cast<GLsizei>(packet.vertexCount));
  }
}

}  // namespace

}  // namespace detail

std::shared_ptr<Backend> CreateOpenGLBackend(const OpenGLOptions& options, std::string* error) {
  using namespace detail;
  std::unique_ptr<GlContext> context =
      GlContext::Create(options.window, options.windowless, error);
  if (!context) return nullptr;
  auto core = std::make_shared<Core>();
  core->description = DefaultDeviceDescription();
  DriverSpec& driver = core->description.drivers.front();

  // The identifier names the GL implementation, so that the renderer's capability cache is
  // thrown away when the driver changes.
  const GlApi& gl = context->gl();
  auto text = [&](GLenum name) {
    const GLubyte* s = gl.GetString(name);
    return std::string(s ? reinterpret_cast<const char*>(s) : "");
  };
  const std::string vendor = text(GL_VENDOR), renderer = text(GL_RENDERER),
                    version = text(GL_VERSION);
  auto hash = [](const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  DeviceIdentifier& id = driver.identifier;
  id = DeviceIdentifier{};
  std::snprintf(id.driver, sizeof id.driver, "%s", vendor.c_str());
  std::snprintf(id.description, sizeof id.description, "%s | %s", renderer.c_str(),
                version.c_str());
  id.driverVersion = static_cast<int64_t>(hash(version) & 0x7FFFFFFFFFFFFFFFull);
  id.vendorId = static_cast<uint32_t>(hash(vendor));
  id.deviceId = static_cast<uint32_t>(hash(renderer));
  const uint64_t all = hash(vendor + "\n" + renderer + "\n" + version);
  id.deviceIdentifier.data1 = static_cast<uint32_t>(all);
  id.deviceIdentifier.data2 = static_cast<uint16_t>(all >> 32);
  id.deviceIdentifier.data3 = static_cast<uint16_t>(all >> 48);
  std::memcpy(id.deviceIdentifier.data4, "GL-CORE", 8);

  // What the setup sheet shows of them: the display by its own name, the device by the renderer
  // and version the driver reports (what a player finds in the driver's own tools).
  const std::string display = context->DisplayName();
  if (!display.empty()) driver.name = display;
  if (!renderer.empty()) {
    DeviceSpec& device = driver.devices.front();
    device.description = renderer + ", OpenGL " + (version.empty() ? std::string("(no version)") : version);
  }

  // Display modes: the standard sizes that fit the desktop, and whatever SDL reports.
  const HostMode desktop = context->Desktop();
  if (desktop.width > 0 && desktop.height > 0) {
    driver.desktopWidth = static_cast<uint32_t>(desktop.width);
    driver.desktopHeight = static_cast<uint32_t>(desktop.height);
    std::vector<DisplayModeSpec> fitting;
    for (const DisplayModeSpec& m : driver.modes) {
      if (m.width <= driver.desktopWidth && m.height <= driver.desktopHeight) {
        fitting.push_back(m);
      }
    }
    if (!fitting.empty()) driver.modes = fitting;
  }
  for (const HostMode& m : context->Modes()) {
    auto it = std::find_if(driver.modes.begin(), driver.modes.end(), [&](const auto& spec) {
      return spec.width == static_cast<uint32_t>(m.width) &&
             spec.height == static_cast<uint32_t>(m.height);
    });
    const uint32_t rate = m.refresh > 0 ? static_cast<uint32_t>(m.refresh) : 0u;
    if (it == driver.modes.end()) {
      driver.modes.push_back(DisplayModeSpec{static_cast<uint32_t>(m.width),
                                             static_cast<uint32_t>(m.height), {16, 32}, {rate}});
    } else if (std::find(it->refreshRates.begin(), it->refreshRates.end(), rate) ==
               it->refreshRates.end()) {
      it->refreshRates.push_back(rate);
    }
  }
  core->window = context->window();
  core->name = "opengl (" + context->kind() + ")";
  core->renderer = std::make_unique<GlRenderer>(core.get(), std::move(context));
  core->retraceWait = true;
  core->renderer->RetraceWaitChanged();
  return MakeBackend(std::move(core));
}

}  // namespace kvz::platform::gfx
