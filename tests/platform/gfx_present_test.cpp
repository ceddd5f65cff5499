// What the OpenGL back end's present puts in the window: every pixel of the back buffer, upright,
// in a window of the picture's own size, and the picture fitted between black bars when it is
// shown full screen on a larger desktop. The picture has edges on pixel centres (screen quads
// from integer corners, the interface's usual case), where the rasteriser's tie rule decides
// which row a quad's edge falls in, and a shaded ramp that tells every row and column apart.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx_fixture.h"
#include "platform/window/display.h"

namespace kvz::platform::gfx {
namespace {

using test::Hex;
using test::MakeWindowedDevice;
using test::ReadBack;
using test::TestDevice;
using test::TlVertex;

[[maybe_unused]] const bool kPresentRasterisesOnTestThread = ::setenv("LP_NUM_THREADS", "0", 0) == 0;

using GetIntegervFn = void (*)(GLenum, GLint*);
using BindFramebufferFn = void (*)(GLenum, GLuint);
using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

// The window's drawable as 0xAARRGGBB, top row first, as the last present left it (SDL's
// offscreen and hidden windows keep what was drawn into them); the read binding is put back.
std::vector<uint32_t> ReadWholeWindow(int w, int h) {
  auto getIntegerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto bind = reinterpret_cast<BindFramebufferFn>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto read = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
  GLint was = 0;
  getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &was);
  bind(GL_READ_FRAMEBUFFER, 0);
  std::vector<uint32_t> bottomUp(static_cast<size_t>(w) * h);
  read(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
  bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(was));
  std::vector<uint32_t> out(bottomUp.size());
  for (int y = 0; y < h; ++y) {
    std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w, w,
                out.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  for (uint32_t& p : out) p |= 0xFF000000u;
  return out;
}

void PresentQuad(Device* d, float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1,
          uint32_t c2, uint32_t c3) {
  const TlVertex v[4] = {{x0, y0, 0.5f, 1, c0, 0, 0},
                         {x1, y0, 0.5f, 1, c1, 1, 0},
                         {x1, y1, 0.5f, 1, c2, 1, 1},
                         {x0, y1, 0.5f, 1, c3, 0, 1}};
  ASSERT_EQ(d->DrawPrimitive(kPtTriangleFan, test::kFvfTl, v, 4, 0), kOk);
}

// Blocks of flat colour whose corners lie on pixel centres, over a ramp shaded across the whole
// picture, drawn into the device's target.
void DrawPresentPicture(Device* d, uint32_t w, uint32_t h) {
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000u, 1.0f, 0), kOk);
  ASSERT_EQ(d->SetRenderState(kRsZEnable, 0), kOk);
  ASSERT_EQ(d->SetRenderState(kRsCullMode, kCullNone), kOk);
  ASSERT_EQ(d->BeginScene(), kOk);
  const float r = static_cast<float>(w) - 0.5f, b = static_cast<float>(h) - 0.5f;
  PresentQuad(d, -0.5f, -0.5f, r, b, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u, 0xFF0000FFu);
  const uint32_t colours[] = {0xFF20E020u, 0xFFE02020u, 0xFF2020E0u, 0xFFFFFFFFu};
  const uint32_t bw = std::max(2u, w / 8), bh = std::max(2u, h / 8);
  for (uint32_t i = 0; i < 4; ++i) {
    const float x0 = static_cast<float>(bw * (2 * i + 1)), y0 = static_cast<float>(bh * (i + 2));
    PresentQuad(d, x0, y0, x0 + static_cast<float>(bw), y0 + static_cast<float>(bh), colours[i],
         colours[i], colours[i], colours[i]);
  }
  ASSERT_EQ(d->EndScene(), kOk);
}

// A window of the program's own, the back end made for it.
class GfxPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
    }
  }
  void TearDown() override {
    t_ = TestDevice{};
    ResetCurrentBackend();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // The program's window of w x h and the back end drawing on it; false where no OpenGL 3.3
  // core context can be made (unavailable_ says why).
  bool Open(int w, int h) {
    window_ = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window_) {
      ADD_FAILURE() << SDL_GetError();
      return false;
    }
    std::string error;
    if (UseWindow(window_, &error) != kOk) {
      unavailable_ = "no OpenGL 3.3 core context can be made here: " + error;
      return false;
    }
    CurrentBackend()->SetRetraceWait(false);
    return true;
  }

  SDL_Window* window_ = nullptr;
  std::string unavailable_;
  TestDevice t_;
};

// In a window the back buffer's picture, shown whole at its own size, reaches the window pixel
// for pixel, and stays there when the window is shown again.
TEST_F(GfxPresent, AWindowShowsEveryPixelOfTheBackBufferUpright) {
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{200, 120}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    if (!Open(w, h)) GTEST_SKIP() << unavailable_;
    ASSERT_TRUE(MakeWindowedDevice(&t_, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0));
    ASSERT_EQ(t_.dd->SetCooperativeLevel(window_, kCoopNormal), kOk);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    DrawPresentPicture(t_.device.get(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    const std::vector<uint32_t> target = ReadBack(t_.back.get());
    ASSERT_EQ(target.size(), static_cast<size_t>(w) * h);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    const Rect client{x, y, x + w, y + h};
    ASSERT_EQ(t_.primary->Blt(&client, t_.back.get(), nullptr, kBltWait, nullptr), kOk);
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<uint32_t> shown = ReadWholeWindow(w, h);
      size_t differing = 0, first = shown.size();
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != target[i]) {
          ++differing;
          first = std::min(first, i);
        }
      }
      EXPECT_EQ(differing, 0u) << (pass ? "shown again: " : "") << "first at (" << first % w
                               << ", " << first / w << "): "
                               << Hex(first < shown.size() ? shown[first] : 0) << " for "
                               << Hex(first < shown.size() ? target[first] : 0);
      RepaintWindow();
    }
    // The back buffer still holds the picture after the present.
    EXPECT_EQ(ReadBack(t_.back.get()), target);
    t_ = TestDevice{};
    ResetCurrentBackend();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

// Full screen the window covers the desktop: the picture is fitted to it keeping its aspect and
// centred, the bars around it black; each block of flat colour shows its colour at its centre,
// and a desktop of the picture's size shows it pixel for pixel.
TEST_F(GfxPresent, FullScreenShowsThePictureFittedToTheDesktop) {
  if (!Open(640, 480)) GTEST_SKIP() << unavailable_;
  TestDevice fs;
  ASSERT_TRUE(MakeFullScreenDevice(&fs, window_, 640, 480, 32));
  DrawPresentPicture(fs.device.get(), 640, 480);
  const std::vector<uint32_t> target = ReadBack(fs.back.get());
  ASSERT_EQ(target.size(), 640u * 480u);
  ASSERT_EQ(fs.primary->Flip(nullptr, kFlipWait), kOk);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  ASSERT_GT(dw, 0);
  ASSERT_GT(dh, 0);
  const std::vector<uint32_t> shown = ReadWholeWindow(dw, dh);
  const platform::PictureRect fit = platform::FitPicture(640, 480, dw, dh);
  auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * dw + x]; };
  if (fit.x > 0) {
    EXPECT_EQ(Hex(at(fit.x / 2, dh / 2)), Hex(0xFF000000u)) << "left bar";
    EXPECT_EQ(Hex(at(dw - 1 - fit.x / 2, dh / 2)), Hex(0xFF000000u)) << "right bar";
  }
  if (fit.y > 0) {
    EXPECT_EQ(Hex(at(dw / 2, fit.y / 2)), Hex(0xFF000000u)) << "top bar";
    EXPECT_EQ(Hex(at(dw / 2, dh - 1 - fit.y / 2)), Hex(0xFF000000u)) << "bottom bar";
  }
  const uint32_t bw = 80, bh = 60;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t cx = bw * (2 * i + 1) + bw / 2, cy = bh * (i + 2) + bh / 2;
    const int wx = fit.x + static_cast<int>((cx + 0.5) * fit.width / 640);
    const int wy = fit.y + static_cast<int>((cy + 0.5) * fit.height / 480);
    EXPECT_EQ(Hex(at(wx, wy)), Hex(target[cy * 640 + cx])) << "block " << i;
  }
  // A desktop of the display's size shows the picture pixel for pixel.
  if (fit.width == 640 && fit.height == 480) {
    std::vector<uint32_t> inner;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) inner.push_back(at(fit.x + x, fit.y + y));
    }
    EXPECT_EQ(inner, target);
  }
  ASSERT_EQ(fs.dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
}

// The window as OpenGL's own scaling copy shows the picture between black bars: the picture
// (top row first) in a texture of its own, copied into the window at `fit` with linear filtering,
// its rows turned over; the window's framebuffer is left bound for reading.
std::vector<uint32_t> ScaledByGl(const std::vector<uint32_t>& picture, int w, int h, const platform::PictureRect& fit,
                                 int dw, int dh) {
  auto proc = [](const char* name) { return SDL_GL_GetProcAddress(name); };
  auto genTextures = reinterpret_cast<void (*)(GLsizei, GLuint*)>(proc("glGenTextures"));
  auto deleteTextures = reinterpret_cast<void (*)(GLsizei, const GLuint*)>(proc("glDeleteTextures"));
  auto activeTexture = reinterpret_cast<void (*)(GLenum)>(proc("glActiveTexture"));
  auto bindTexture = reinterpret_cast<void (*)(GLenum, GLuint)>(proc("glBindTexture"));
  auto texImage = reinterpret_cast<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                            const void*)>(proc("glTexImage2D"));
  auto texParameter = reinterpret_cast<void (*)(GLenum, GLenum, GLint)>(proc("glTexParameteri"));
  auto genFramebuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(proc("glGenFramebuffers"));
  auto deleteFramebuffers = reinterpret_cast<void (*)(GLsizei, const GLuint*)>(proc("glDeleteFramebuffers"));
  auto bind = reinterpret_cast<BindFramebufferFn>(proc("glBindFramebuffer"));
  auto attach = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLuint, GLint)>(proc("glFramebufferTexture2D"));
  auto blit = reinterpret_cast<void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                        GLenum)>(proc("glBlitFramebuffer"));
  auto disable = reinterpret_cast<void (*)(GLenum)>(proc("glDisable"));
  auto clearColor = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>(proc("glClearColor"));
  auto clear = reinterpret_cast<void (*)(GLbitfield)>(proc("glClear"));
  GLuint texture = 0, fbo = 0;
  genTextures(1, &texture);
  activeTexture(GL_TEXTURE0);
  bindTexture(GL_TEXTURE_2D, texture);
  texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  texImage(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.data());
  genFramebuffers(1, &fbo);
  bind(GL_READ_FRAMEBUFFER, fbo);
  attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  bind(GL_DRAW_FRAMEBUFFER, 0);
  disable(GL_SCISSOR_TEST);
  clearColor(0, 0, 0, 1);
  clear(GL_COLOR_BUFFER_BIT);
  blit(0, 0, w, h, fit.x, dh - fit.y, fit.x + fit.width, dh - fit.y - fit.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  bind(GL_READ_FRAMEBUFFER, 0);
  std::vector<uint32_t> shown = ReadWholeWindow(dw, dh);
  deleteFramebuffers(1, &fbo);
  deleteTextures(1, &texture);
  return shown;
}

// On a desktop larger than the display the picture is scaled into the window exactly as
// OpenGL's own scaling copy scales it, bars and all.
TEST_F(GfxPresent, AScaledPictureIsShownAsTheScalingCopyShowsIt) {
  for (const auto& [dw, dh] : {std::pair{1024, 768}, std::pair{800, 500}}) {
    SCOPED_TRACE(std::to_string(dw) + " x " + std::to_string(dh));
    if (!Open(dw, dh)) GTEST_SKIP() << unavailable_;
    int w = 0, h = 0;
    TestDevice fs;
    ASSERT_TRUE(MakeFullScreenDevice(&fs, window_, 640, 480, 32));
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w != dw || h != dh) GTEST_SKIP() << "the window is " << w << " x " << h << " here";
    DrawPresentPicture(fs.device.get(), 640, 480);
    const std::vector<uint32_t> target = ReadBack(fs.back.get());
    ASSERT_EQ(target.size(), 640u * 480u);
    ASSERT_EQ(fs.primary->Flip(nullptr, kFlipWait), kOk);
    const std::vector<uint32_t> shown = ReadWholeWindow(dw, dh);
    const std::vector<uint32_t> expected = ScaledByGl(target, 640, 480, platform::FitPicture(640, 480, dw, dh), dw, dh);
    size_t differing = 0, first = shown.size();
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != expected[i]) {
        ++differing;
        first = std::min(first, i);
      }
    }
    EXPECT_EQ(differing, 0u) << "first at (" << first % dw << ", " << first / dw << ")";
    ASSERT_EQ(fs.dd->SetCooperativeLevel(nullptr, kCoopNormal), kOk);
    fs = TestDevice{};
    ResetCurrentBackend();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

}  // namespace
}  // namespace kvz::platform::gfx
