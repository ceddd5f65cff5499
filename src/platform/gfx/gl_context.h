// The OpenGL 3.3 core context of the graphics back end and the one place that decides how it
// is made: on the program's SDL window, on a hidden SDL window of our own (on the display the
// window layer chose, its offscreen driver when there is none), or without any window through
// EGL on Mesa.
#pragma once

#include <link.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_api.h"
#include "platform/gfx/handles.h"

namespace kvz::platform::gfx::detail {

// What StartLoadingGlDriver (backend.h) opens. The GL vendor library of the first context for
// the SDL video driver named (null or empty: SDL's own choice) with DISPLAY as given: GLX's on
// X, EGL's on Wayland and the offscreen driver.
const char* GlVendorLibrary(const char* sdlVideoDriver, const char* display);
// Mesa's software driver as Mesa finds it: in the first folder of `driverFolders` (a colon-
// separated list, LIBGL_DRIVERS_PATH; null or empty when unset) where `readable` says it is, and
// only there when the list is set; otherwise in the "dri" folder beside the vendor library
// (`vendorFolder`, "" when unknown). "" when it is not found.
std::string SoftwareGlDriver(const char* driverFolders, const std::string& vendorFolder,
                             bool (*readable)(const std::string&));

// Whole pages of memory, [begin, end).
struct PageRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};
// The writable loaded segments (PT_LOAD with PF_W) among `count` program headers of an object
// loaded at `base`, widened to whole pages of `page` bytes, in header order: what
// StartLoadingGlDriver maps in ahead of the loader's relocation.
std::vector<PageRange> WritableSegments(uintptr_t base, const ElfW(Phdr)* headers, size_t count, uintptr_t page);

struct HostMode {
  int width = 0;
  int height = 0;
  int refresh = 0;
};

class GlContext {
 public:
  // Makes a context on `window` (which must have SDL_WINDOW_OPENGL), or, for a null window,
  // on a hidden window of its own or else a windowless EGL context (at once when `windowless`).
  // Null with *error on failure.
  static std::unique_ptr<GlContext> Create(SDL_Window* window, bool windowless,
                                           std::string* error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  const GlApi& gl() const { return gl_; }
  // Makes the context current; true when it had to be switched back from another one (the
  // caller must then forget what it knew of the GL state).
  bool MakeCurrent();
  void Swap();
  // Makes buffer swaps wait for the vertical retrace (swap interval 1) or not; the context must
  // be current. Only the program's window on a desktop can wait: SDL's offscreen driver and a
  // window of our own wait for nothing, and there SwapWaits stays false.
  void SetSwapWait(bool on);
  bool SwapWaits() const { return swapWaits_; }

  // "SDL window", "hidden SDL window (<driver>)" or "EGL surfaceless".
  const std::string& kind() const { return kind_; }
  bool HasWindow() const { return window_ != nullptr; }
  bool OwnsWindow() const { return ownWindow_.get() != nullptr; }
  SDL_Window* window() const { return window_; }
  void DrawableSize(int* w, int* h) const;
  void WindowPosition(int* x, int* y) const;
  void WindowSize(int* w, int* h) const;
  void SetFullscreen(bool on);
  // The display modes and desktop size SDL reports (empty and 0 without a display).
  std::vector<HostMode> Modes() const;
  HostMode Desktop() const;
  // The name the display system gives the first display ("" when it gives none).
  std::string DisplayName() const;

 private:
  GlContext() = default;
  bool LoadAndCheck(void* (*lookup)(const char*), std::string* error);

  GlApi gl_;
  std::string kind_;
  SdlVideo video_;
  SdlWindowHandle ownWindow_;
  SDL_Window* window_ = nullptr;
  SdlGlContextHandle sdlContext_;
  EglSession egl_;
  bool fullscreen_ = false;
  bool swapWaits_ = false;
};

}  // namespace kvz::platform::gfx::detail
