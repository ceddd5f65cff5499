// Making the OpenGL 3.3 core context: the program's window, a hidden window of our own, or a
// windowless EGL context, tried in that order.
// Whether there is a desktop is the window layer's decision (platform/window/display.h).
#include "platform/gfx/gl_context.h"

#include <EGL/eglext.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/window/display.h"

namespace kvz::platform::gfx {

namespace {

bool SetTo(const char* value, const char* text) { return value != nullptr && std::strcmp(value, text) == 0; }
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// Whether Mesa can only draw in software here: asked to, or no GPU render node to draw with.
bool SoftwareDriverOnly() {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (Set(forced) && !SetTo(forced, "0") && !SetTo(forced, "false")) return true;
  return ::access("/dev/dri/renderD128", F_OK) != 0;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// Set when the driver's libraries are loaded (or could not be).
std::atomic<bool> driverLoaded{false};

// The load addresses of the objects loaded so far.
int NoteObject(dl_phdr_info* info, size_t, void* data) {
  static_cast<std::vector<uintptr_t>*>(data)->push_back(info->dlpi_addr);
  return 0;
}

std::vector<uintptr_t> LoadedObjects() {
  std::vector<uintptr_t> objects;
  dl_iterate_phdr(&NoteObject, &objects);
  return objects;
}

// The segments worth mapping in ahead: a megabyte or more. The small ones are a few pages each,
// and a call for each waited longer for the process's memory map (which the loader's own
// mappings and the heap's preparation take in turn) than their faults took.
constexpr uintptr_t kAheadFrom = uintptr_t{1} << 20;

struct NewObjects {
  std::vector<uintptr_t>* known;
  std::vector<detail::PageRange> writable;
};

// The large writable segments of an object not met before, which it then counts as met. Only
// noted here: the walk holds the loader's list, which the loading thread waits for to add the
// next library.
int NoteNewObject(dl_phdr_info* info, size_t, void* data) {
  auto& walk = *static_cast<NewObjects*>(data);
  if (std::find(walk.known->begin(), walk.known->end(), info->dlpi_addr) != walk.known->end()) return 0;
  walk.known->push_back(info->dlpi_addr);
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (const detail::PageRange& range : detail::WritableSegments(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, page)) {
    if (range.end - range.begin >= kAheadFrom) walk.writable.push_back(range);
  }
  return 0;
}

// Beside the driver's loading: the large writable segments of the libraries it maps (the
// compiler library's 9 MB, the driver's 2 MB) are mapped in, copied from their files as a write
// would copy them, while the loader still maps the libraries after them and relocates those it
// relocates first. Its relocation writes into almost every page of them, and the first write to
// each page faulted on its own (about 2,300 faults, on a machine that shadows page tables about
// as long as the relocation itself); mapped in here, the writes find them mapped. Nothing is
// written here: what the pages hold is the loader's writes, before or after. A megabyte at a
// time, so that the loader's own mappings wait for one piece at most. A kernel without
// MADV_POPULATE_WRITE (before 5.14) refuses and the pages fault as before; a piece made
// read-only after its relocation is refused too and left as it is.
void MapInDriverPages(std::vector<uintptr_t> known) {
#if defined(MADV_POPULATE_WRITE)
  constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  constexpr int kPopulateWrite = 23;
#endif
  while (!driverLoaded.load(std::memory_order_acquire)) {
    NewObjects walk{&known, {}};
    dl_iterate_phdr(&NoteNewObject, &walk);
    for (const detail::PageRange& range : walk.writable) {
      for (uintptr_t from = range.begin; from < range.end; from += kAheadFrom) {
        const uintptr_t to = std::min(range.end, from + kAheadFrom);
        if (::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite) != 0 && errno == EINVAL) return;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Opens and keeps the libraries (the loader finds them again by their files, whatever name
// it is given); the later loads by SDL, the GL vendor library and Mesa take them as loaded.
void LoadGlDriver() {
  struct Done {
    ~Done() {
      driverLoaded.store(true, std::memory_order_release);
      driverLoaded.notify_all();
    }
  } done;
  void* vendor = dlopen(detail::GlVendorLibrary(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY")),
                        RTLD_NOW | RTLD_LOCAL);
  if (vendor == nullptr || !SoftwareDriverOnly()) return;
  char origin[PATH_MAX] = {};
  if (dlinfo(vendor, RTLD_DI_ORIGIN, origin) != 0) origin[0] = '\0';
  const std::string driver = detail::SoftwareGlDriver(std::getenv("LIBGL_DRIVERS_PATH"), origin, Readable);
  if (!driver.empty()) dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

namespace detail {

std::vector<PageRange> WritableSegments(uintptr_t base, const ElfW(Phdr)* headers, size_t count, uintptr_t page) {
  std::vector<PageRange> ranges;
  for (size_t i = 0; i < count; ++i) {
    const ElfW(Phdr)& h = headers[i];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) == 0 || h.p_memsz == 0) continue;
    const uintptr_t begin = base + h.p_vaddr;
    ranges.push_back({begin / page * page, (begin + h.p_memsz + page - 1) / page * page});
  }
  return ranges;
}

const char* GlVendorLibrary(const char* sdlVideoDriver, const char* display) {
  const bool x11 = Set(sdlVideoDriver) ? SetTo(sdlVideoDriver, "x11") : Set(display);
  return x11 ? "libGLX_mesa.so.0" : "libEGL_mesa.so.0";
}

std::string SoftwareGlDriver(const char* driverFolders, const std::string& vendorFolder,
                             bool (*readable)(const std::string&)) {
  constexpr const char* kDriver = "/swrast_dri.so";
  if (Set(driverFolders)) {
    for (const char* p = driverFolders;; ++p) {
      const char* end = std::strchr(p, ':');
      const std::string folder(p, end ? end : p + std::strlen(p));
      if (!folder.empty() && readable(folder + kDriver)) return folder + kDriver;
      if (end == nullptr) return "";
      p = end;
    }
  }
  if (vendorFolder.empty()) return "";
  const std::string path = vendorFolder + "/dri" + kDriver;
  return readable(path) ? path : "";
}

}  // namespace detail

void StartLoadingGlDriver() {
  static const bool started = [] {
    std::vector<uintptr_t> loaded = LoadedObjects();
    try {
      std::thread(LoadGlDriver).detach();
    } catch (const std::system_error&) {
      // No thread: they are loaded here, which the context's creation would have done anyway.
      LoadGlDriver();
      return true;
    }
    try {
      std::thread(MapInDriverPages, std::move(loaded)).detach();
    } catch (const std::system_error&) {
      // The pages fault one by one as the loader writes them.
    }
    return true;
  }();
  (void)started;
}

void WaitForGlDriver() {
  StartLoadingGlDriver();
  driverLoaded.wait(false, std::memory_order_acquire);
}

namespace detail {

namespace {

void* SdlLookup(const char* name) { return SDL_GL_GetProcAddress(name); }
void* EglLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

void RequestCoreContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Once SDL video and its GL driver are up, they stay up for the rest of the process: unloading
// Mesa's driver loses memory and reloading it is slow, and tests make and drop many contexts.
void KeepSdlGlLoaded() {
  static const bool kept =
      SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
  (void)kept;
}

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name)) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

SdlVideo::SdlVideo(bool start) {
  if (start) ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool GlContext::LoadAndCheck(void* (*lookup)(const char*), std::string* error) {
  std::string missing;
  if (!gl_.Load(lookup, &missing)) {
    *error = "missing OpenGL function " + missing;
    return false;
  }
  GLint major = 0, minor = 0;
  gl_.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl_.GetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 3)) {
    *error = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " below 3.3";
    return false;
  }
  return true;
}

std::unique_ptr<GlContext> GlContext::Create(SDL_Window* window, bool windowless,
                                             std::string* error) {
  std::string local;
  if (!error) error = &local;
  std::unique_ptr<GlContext> ctx(new GlContext);

  if (window) {
    ctx->video_ = SdlVideo(true);
    if (!ctx->video_.ok()) {
      *error = std::string("SDL video: ") + SDL_GetError();
      return nullptr;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
      *error = "the window was made without SDL_WINDOW_OPENGL";
      return nullptr;
    }
    RequestCoreContext();
    ctx->sdlContext_ = SdlGlContextHandle(SDL_GL_CreateContext(window));
    if (!ctx->sdlContext_.get()) {
      *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
      return nullptr;
    }
    ctx->window_ = window;
    ctx->kind_ = "SDL window";
    if (!ctx->LoadAndCheck(&SdlLookup, error)) return nullptr;
    KeepSdlGlLoaded();
    return ctx;
  }

  // A hidden window of our own, on the display the window layer decided on (SDL's offscreen
  // driver when there is no desktop).
  std::string reasons;
  if (windowless) {
    reasons = "windowless context asked for; ";
  } else if (!platform::InitVideo()) {
    reasons = "no SDL video; ";
  } else {
    SdlVideo video(true);
    RequestCoreContext();
    SdlWindowHandle w(SDL_CreateWindow("kvz", 0, 0, 64, 64,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN));
    SdlGlContextHandle c(w.get() ? SDL_GL_CreateContext(w.get()) : nullptr);
    if (!video.ok() || !c.get()) {
      reasons = std::string("no SDL GL window: ") + SDL_GetError() + "; ";
    } else {
      ctx->video_ = std::move(video);
      ctx->ownWindow_ = std::move(w);
      ctx->sdlContext_ = std::move(c);
      ctx->window_ = ctx->ownWindow_.get();
      std::string why;
      if (ctx->LoadAndCheck(&SdlLookup, &why)) {
        KeepSdlGlLoaded();
        const char* name = SDL_GetCurrentVideoDriver();
        ctx->kind_ = std::string("hidden SDL window (") + (name ? name : "?") + ")";
        return ctx;
      }
      reasons = why + "; ";
      ctx->sdlContext_.Reset();
      ctx->window_ = nullptr;
      ctx->ownWindow_.Reset();
      ctx->video_.Reset();
    }
  }

  // No window at all: EGL on Mesa's surfaceless platform, drawing only into framebuffers.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  EGLDisplay display = EGL_NO_DISPLAY;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    *error = reasons + "EGL: no surfaceless display";
    return nullptr;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") ||
      !(HasExtension(extensions, "EGL_KHR_no_config_context") ||
        HasExtension(extensions, "EGL_MESA_configless_context")) ||
      !eglBindAPI(EGL_OPENGL_API)) {
    *error = reasons + "EGL: no configless surfaceless OpenGL";
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context =
      eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  ctx->egl_.SetDisplay(display);
  if (context == EGL_NO_CONTEXT) {
    *error = reasons + "EGL: no OpenGL 3.3 core context";
    return nullptr;
  }
  ctx->egl_.SetContext(context);
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    *error = reasons + "EGL: cannot make the context current";
    return nullptr;
  }
  if (!ctx->LoadAndCheck(&EglLookup, error)) return nullptr;
  ctx->kind_ = "EGL surfaceless";
  return ctx;
}

GlContext::~GlContext() {
  if (fullscreen_ && window_ && !OwnsWindow()) SDL_SetWindowFullscreen(window_, 0);
}

bool GlContext::MakeCurrent() {
  if (sdlContext_.get()) {
    if (SDL_GL_GetCurrentContext() == sdlContext_.get()) return false;
    SDL_GL_MakeCurrent(window_, sdlContext_.get());
    return true;
  }
  if (egl_.context() != EGL_NO_CONTEXT) {
    if (eglGetCurrentContext() == egl_.context()) return false;
    eglMakeCurrent(egl_.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, egl_.context());
    return true;
  }
  return false;
}

void GlContext::Swap() {
  if (window_) SDL_GL_SwapWindow(window_);
}

void GlContext::SetSwapWait(bool on) {
  swapWaits_ = false;
  if (!sdlContext_.get() || !window_ || OwnsWindow() || !platform::HasDisplay()) return;
  swapWaits_ = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 && on;
}

void GlContext::DrawableSize(int* w, int* h) const {
  *w = *h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, w, h);
}

void GlContext::WindowPosition(int* x, int* y) const {
  *x = *y = 0;
  if (window_) SDL_GetWindowPosition(window_, x, y);
}

void GlContext::WindowSize(int* w, int* h) const {
  *w = *h = 0;
  if (window_) SDL_GetWindowSize(window_, w, h);
}

void GlContext::SetFullscreen(bool on) {
  // Our own hidden window never goes full screen; the program's window covers the desktop
  // and the back buffer is stretched over it, so no display mode is ever switched.
  if (!window_ || OwnsWindow() || on == fullscreen_) return;
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  fullscreen_ = on;
}

std::vector<HostMode> GlContext::Modes() const {
  std::vector<HostMode> modes;
  if (!video_.ok()) return modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) {
      modes.push_back(HostMode{m.w, m.h, m.refresh_rate});
    }
  }
  return modes;
}

std::string GlContext::DisplayName() const {
  if (!video_.ok()) return {};
  const char* name = SDL_GetDisplayName(0);
  return name != nullptr ? name : "";
}

HostMode GlContext::Desktop() const {
  SDL_DisplayMode m;
  if (!video_.ok() || SDL_GetDesktopDisplayMode(0, &m) != 0 || m.w <= 0 || m.h <= 0) {
    return HostMode{};
  }
  // A window on another monitor still lies on the desktop the primary surface covers.
  HostMode desktop{m.w, m.h, m.refresh_rate};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) {
      desktop.width = std::max(desktop.width, r.x + r.w);
      desktop.height = std::max(desktop.height, r.y + r.h);
    }
  }
  return desktop;
}

}  // namespace detail


}  // namespace kvz::platform::gfx
