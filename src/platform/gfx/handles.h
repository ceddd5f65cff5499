// Owners of the SDL and EGL handles of the graphics back end, so that no path leaks one.
#pragma once

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <utility>

namespace kvz::platform::gfx::detail {

// One reference of SDL's video subsystem (SDL counts them).
class SdlVideo {
 public:
  SdlVideo() = default;
  // With `start`, takes a reference of the video subsystem (starting it when needed); ok() tells.
  explicit SdlVideo(bool start);
  ~SdlVideo() { Reset(); }
  // The exchange empties the source, so exactly one of the two objects gives the reference back to
  // SDL.
  SdlVideo(SdlVideo&& o) noexcept : ok_(std::exchange(o.ok_, false)) {}
  SdlVideo& operator=(SdlVideo&& o) noexcept {
    if (this != &o) {
      // The reference held here is returned before the other one is taken over. The self check
      // keeps an assignment to itself from dropping the reference.
      Reset();
      ok_ = std::exchange(o.ok_, false);
    }
    return *this;
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  bool ok() const { return ok_; }
  void Reset() {
    // The flag is cleared as it is tested, so a second Reset, or the destructor after a Reset,
    // does not quit the subsystem twice.
    if (std::exchange(ok_, false)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

 private:
  bool ok_ = false;
};

class SdlWindowHandle {
 public:
  SdlWindowHandle() = default;
  // Takes ownership: the window is destroyed by Reset or the destructor, so the caller must not
  // destroy it as well.
  explicit SdlWindowHandle(SDL_Window* w) : w_(w) {}
  ~SdlWindowHandle() { Reset(); }
  SdlWindowHandle(SdlWindowHandle&& o) noexcept : w_(std::exchange(o.w_, nullptr)) {}
  SdlWindowHandle& operator=(SdlWindowHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      w_ = std::exchange(o.w_, nullptr);
    }
    return *this;
  }
  SdlWindowHandle(const SdlWindowHandle&) = delete;
  SdlWindowHandle& operator=(const SdlWindowHandle&) = delete;
  SDL_Window* get() const { return w_; }
  void Reset() {
    if (SDL_Window* w = std::exchange(w_, nullptr)) SDL_DestroyWindow(w);
  }

 private:
  SDL_Window* w_ = nullptr;
};

class SdlGlContextHandle {
 public:
  SdlGlContextHandle() = default;
  explicit SdlGlContextHandle(SDL_GLContext c) : c_(c) {}
  ~SdlGlContextHandle() { Reset(); }
  SdlGlContextHandle(SdlGlContextHandle&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  SdlGlContextHandle& operator=(SdlGlContextHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      c_ = std::exchange(o.c_, nullptr);
    }
    return *this;
  }
  SdlGlContextHandle(const SdlGlContextHandle&) = delete;
  SdlGlContextHandle& operator=(const SdlGlContextHandle&) = delete;
  SDL_GLContext get() const { return c_; }
  void Reset() {
    // The member is nulled before the delete, so repeated calls delete the context once and an
    // empty handle does nothing.
    if (SDL_GLContext c = std::exchange(c_, nullptr)) SDL_GL_DeleteContext(c);
  }

 private:
  SDL_GLContext c_ = nullptr;
};

// A context on an initialised EGL display.
class EglSession {
 public:
  EglSession() = default;
  ~EglSession() { Reset(); }
  EglSession(EglSession&& o) noexcept
      : display_(std::exchange(o.display_, EGL_NO_DISPLAY)),
        context_(std::exchange(o.context_, EGL_NO_CONTEXT)) {}
  EglSession& operator=(EglSession&& o) noexcept {
    if (this != &o) {
      Reset();
      display_ = std::exchange(o.display_, EGL_NO_DISPLAY);
      context_ = std::exchange(o.context_, EGL_NO_CONTEXT);
    }
    return *this;
  }
  EglSession(const EglSession&) = delete;
  EglSession& operator=(const EglSession&) = delete;

  // Only stores the handle. A context already held belongs to the old display, so Reset has to
  // come before a change of display.
  void SetDisplay(EGLDisplay d) { display_ = d; }  // initialised
  void SetContext(EGLContext c) { context_ = c; }
  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }
  // The context is destroyed through the display, so the display must be set for as long as a
  // context is held. Both members end empty, which makes a second call harmless.
  void Reset() {
    if (display_ != EGL_NO_DISPLAY) {
      // EGL puts off destroying a context while it is current, so it is unbound first. A different
      // context that is current on this thread is left bound.
      if (eglGetCurrentContext() == context_ && context_ != EGL_NO_CONTEXT) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      // The display stays initialised: EGL hands every user of the platform the same one.
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }
    display_ = EGL_NO_DISPLAY;
    context_ = EGL_NO_CONTEXT;
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace kvz::platform::gfx::detail
