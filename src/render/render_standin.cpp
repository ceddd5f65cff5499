// The renderer stand-in: see render_standin.h.
#include "render/render_standin.h"

#include <SDL.h>

#include "game/frame_state.h"
#include "platform/window/window.h"

namespace kvz {
namespace {

RenderServices*& Installed() {
  static RenderServices* installed = nullptr;
  return installed;
}

using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(unsigned int);
constexpr unsigned int kGlColorBufferBit = 0x00004000;
constexpr unsigned int kGlDepthBufferBit = 0x00000100;

}  // namespace

bool SupportsBumpMapping(const CrDeviceDesc& desc) {
  const uint32_t both = kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance;
  return (desc.textureOpCaps & both) == both && desc.maxSimultaneousTextures >= 3;
}

// The OpenGL context that stands for the device, with the two calls a cleared frame needs.
struct RenderStandIn::Context {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  GlClearColor clearColor = nullptr;
  GlClear clear = nullptr;
  ~Context() {
    if (gl) SDL_GL_DeleteContext(gl);
  }
};

CrDriverList StandardDriverList() {
  CrDeviceInfo device;
  device.name = "Direct3D HAL";
  device.zBufferFormats = {{16, 0}, {24, 0}, {24, 8}};
  static constexpr int kSizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1152, 864},
                                      {1280, 720},  {1280, 960}, {1280, 1024}, {1366, 768},
                                      {1600, 900},  {1600, 1200}, {1920, 1080}};
  for (const auto& size : kSizes) {
    // The renderer builds its depth and rate lists by prepending what it enumerates.
    device.modes.push_back(CrDisplayMode{size[0], size[1], {32, 16}, {60}});
  }
  device.desc.textureOpCaps = (1u << 24) - 1;
  device.desc.maxSimultaneousTextures = 8;
  CrDriverInfo driver;
  driver.name = "display";
  driver.description = "Primary Display Driver";
  driver.devices.push_back(device);
  return {driver};
}

RenderStandIn::RenderStandIn() = default;
RenderStandIn::~RenderStandIn() = default;

int RenderStandIn::crInit(platform::Window* window, int) {
  window_ = window;
  driver_ = nullptr;
  device_ = nullptr;
  drivers_ = StandardDriverList();
  return 0;
}

void RenderStandIn::crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  driver_ = driver;
  device_ = device;
}

int RenderStandIn::crCreateDevice(int width, int height, int, int, int, int, bool windowed) {
  context_.reset();
  if (window_ == nullptr || !window_->IsCreated() || device_ == nullptr) return -1;
  if (width <= 0 || height <= 0) return -2;
  window_->SetFullscreen(false);
  window_->SetClientSize(width, height);
  if (!windowed && !window_->SetFullscreen(true)) return -3;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  auto context = std::make_unique<Context>();
  context->window = window_->Handle();
  context->gl = SDL_GL_CreateContext(context->window);
  if (context->gl == nullptr) return -4;
  context->clearColor = reinterpret_cast<GlClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  context->clear = reinterpret_cast<GlClear>(SDL_GL_GetProcAddress("glClear"));
  if (context->clearColor == nullptr || context->clear == nullptr) return -5;
  window_->Show(true);
  context_ = std::move(context);
  width_ = width;
  height_ = height;
  windowed_ = windowed;
  framesPresented_ = 0;
  return 0;
}

bool RenderStandIn::HasDevice() { return context_ != nullptr; }

int RenderStandIn::crGetFps() { return static_cast<int>(GetFramesPerSecond()); }

void RenderStandIn::crShutdown() {
  context_.reset();
  if (window_ != nullptr && window_->IsCreated()) window_->SetFullscreen(false);
}

void RenderStandIn::Present() {
  if (!context_) return;
  if (SDL_GL_MakeCurrent(context_->window, context_->gl) != 0) return;
  if ((clearColor_ >> 24) == 0) {
    context_->clearColor(static_cast<float>((clearColor_ >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((clearColor_ >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(clearColor_ & 0xFF) / 255.0f, 1.0f);
    context_->clear(kGlColorBufferBit | kGlDepthBufferBit);
  }
  SDL_GL_SwapWindow(context_->window);
  ++framesPresented_;
}

void RenderStandIn::Reset() {
  context_.reset();
  window_ = nullptr;
  drivers_.clear();
  driver_ = nullptr;
  device_ = nullptr;
  width_ = 0;
  height_ = 0;
  windowed_ = true;
  clearColor_ = 0;
  framesPresented_ = 0;
  deviceLost = false;
  frameOk = false;
  crTextureDepth = 16;
  bumpMappingEnabled = false;
  textureSizeShift = -1;
}

RenderStandIn& StandInRenderer() {
  static RenderStandIn standIn;
  return standIn;
}

RenderServices& Renderer() {
  RenderServices* installed = Installed();
  return installed ? *installed : StandInRenderer();
}

void InstallRenderer(RenderServices* renderer) { Installed() = renderer; }

}  // namespace kvz
