// Windows over SDL and the message pump; see window.h.
#include "platform/window/window.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/window/display.h"

namespace kvz::platform {
namespace {

std::unordered_map<std::string, WindowClass>& Classes() {
  static std::unordered_map<std::string, WindowClass> classes;
  return classes;
}

Window*& Capture() {
  static Window* owner = nullptr;
  return owner;
}

// Set by the signal handler, taken by the pump. A plain lock-free atomic is safe to store to
// from a handler.
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals that ask the program to end: an interrupt (Ctrl+C), a termination request and a
// closed terminal.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct SavedHandlers {
  bool installed = false;
  struct sigaction previous[std::size(kQuitSignals)] {};
};
SavedHandlers& Saved() {
  static SavedHandlers saved;
  return saved;
}

extern "C" void OnQuitSignal(int) { g_quitSignal.store(1); }

bool IsDoubleClick(uint32_t message) {
  return message == kWmLButtonDblClk || message == kWmRButtonDblClk || message == kWmMButtonDblClk;
}

}  // namespace

void SdlWindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

// ---------------------------------------------------------------- classes

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name.empty()) return false;
  Classes()[windowClass.name] = windowClass;
  return true;
}

// ---------------------------------------------------------------- windows

Window::Window() = default;

Window::~Window() { Release(); }

bool Window::Create(const WindowDesc& desc) {
  if (IsCreated()) return false;
  bool doubleClicks = false;
  if (!desc.className.empty()) {
    auto it = Classes().find(desc.className);
    if (it == Classes().end()) {
      std::fprintf(stderr, "kvz: window class \"%s\" is not registered\n", desc.className.c_str());
      return false;
    }
    doubleClicks = it->second.doubleClicks;
  }
  if (!InitVideo()) return false;
  Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (desc.opengl) flags |= SDL_WINDOW_OPENGL;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.width, desc.height, flags);
  if (!window) {
    std::fprintf(stderr, "kvz: cannot create the window \"%s\": %s\n", desc.title.c_str(), SDL_GetError());
    return false;
  }
  handle_.reset(window);
  id_ = SDL_GetWindowID(window);
  className_ = desc.className;
  doubleClicks_ = doubleClicks;
  Pump().Register(this);
  return true;
}

void Window::Destroy() {
  if (!IsCreated() || destroying_) return;
  destroying_ = true;
  WindowProc({kWmDestroy, 0, 0, 0, 0});
  Release();
  destroying_ = false;
}

void Window::Release() {
  if (!IsCreated()) return;
  if (Capture() == this) ReleaseCapture();
  Pump().Unregister(this);
  handle_.reset();
  id_ = 0;
  // The framework ends the message loop once the main window is gone.
  if (Pump().MainWindow() == this) {
    Pump().SetMainWindow(nullptr);
    Pump().PostQuitMessage(0);
  }
}

void Window::Show(bool show) {
  if (!IsCreated()) return;
  if (show) {
    SDL_ShowWindow(handle_.get());
  } else {
    SDL_HideWindow(handle_.get());
  }
}

bool Window::IsVisible() const {
  return IsCreated() && (SDL_GetWindowFlags(handle_.get()) & SDL_WINDOW_SHOWN) != 0;
}

std::string Window::Title() const { return IsCreated() ? SDL_GetWindowTitle(handle_.get()) : ""; }

void Window::SetClientSize(int width, int height) {
  if (IsCreated()) SDL_SetWindowSize(handle_.get(), width, height);
}

void Window::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (IsCreated()) SDL_GetWindowSize(handle_.get(), &width, &height);
}

bool Window::SetFullscreen(bool on) {
  // The desktop's own full screen: switching the display to the game's mode left a 640 x 480
  // picture in the top left corner of a larger screen where the mode could not be had, and the
  // rest black. The present scales the picture instead.
  return IsCreated() && SDL_SetWindowFullscreen(handle_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void Window::SetPictureSize(int width, int height) {
  pictureWidth_ = std::max(0, width);
  pictureHeight_ = std::max(0, height);
}

bool Window::PictureFit(PictureRect& fit) const {
  if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return false;
  int w = 0, h = 0;
  GetClientSize(w, h);
  if (w == pictureWidth_ && h == pictureHeight_) return false;
  fit = FitPicture(pictureWidth_, pictureHeight_, w, h);
  return fit.width > 0 && fit.height > 0;
}

void Window::PictureToWindow(int32_t& x, int32_t& y) const {
  PictureRect fit;
  if (!PictureFit(fit)) return;
  // The middle of the pixel's area in the window, which the way back takes to the same pixel.
  x = static_cast<int32_t>(fit.x + (2 * static_cast<int64_t>(x) + 1) * fit.width / (2 * pictureWidth_));
  y = static_cast<int32_t>(fit.y + (2 * static_cast<int64_t>(y) + 1) * fit.height / (2 * pictureHeight_));
}

void Window::WindowToPicture(int32_t& x, int32_t& y) const {
  PictureRect fit;
  if (!PictureFit(fit)) return;
  const int64_t px = (static_cast<int64_t>(x) - fit.x) * pictureWidth_ / fit.width;
  const int64_t py = (static_cast<int64_t>(y) - fit.y) * pictureHeight_ / fit.height;
  x = static_cast<int32_t>(std::clamp<int64_t>(px, 0, pictureWidth_ - 1));
  y = static_cast<int32_t>(std::clamp<int64_t>(py, 0, pictureHeight_ - 1));
}

// A drag that begins in the window reports to it until the button is released, also outside
// it. SDL's automatic capture does exactly that; it never grabs the pointer away from the rest
// of the desktop.
void Window::SetCapture() {
  if (!IsCreated()) return;
  Capture() = this;
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
}

void Window::ReleaseCapture() {
  if (!Capture()) return;
  Capture() = nullptr;
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

Window* Window::CaptureOwner() { return Capture(); }

bool Window::SendMessage(const WindowMessage& message) {
  if (!IsCreated()) return false;
  WindowProc(message);
  return true;
}

bool Window::PostMessage(const WindowMessage& message) {
  if (!IsCreated()) return false;
  Pump().Post(id_, message);
  return true;
}

void Window::WindowProc(const WindowMessage& message) { DefaultProcessing(message); }

void Window::DefaultProcessing(const WindowMessage& message) {
  switch (message.message) {
    case kWmClose:
      Destroy();
      break;
    case kWmSysCommand:
      switch (message.wParam & 0xFFF0u) {
        case kScClose:
          SendMessage({kWmClose, 0, 0, 0, 0});
          break;
        case kScMinimize:
          if (IsCreated()) SDL_MinimizeWindow(handle_.get());
          break;
        case kScRestore:
          if (IsCreated()) SDL_RestoreWindow(handle_.get());
          break;
        default:
          break;
      }
      break;
    case kWmSysKeyDown:
      if (message.wParam == kVkF4 && KeyDataAltDown(message.lParam) && !KeyDataPreviousDown(message.lParam)) {
        PostMessage({kWmSysCommand, kScClose, 0, 0, 0});
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- pump

// Never destroyed: the application's main window is a static object whose destructor may still
// unregister from the pump during the program's exit.
EventPump& Pump() {
  static EventPump* const pump = new EventPump;
  return *pump;
}

void EventPump::Register(Window* window) { windows_[window->Id()] = window; }

Window* EventPump::FindWindow(uint32_t windowId) const {
  const auto it = windows_.find(windowId);
  return it != windows_.end() ? it->second : nullptr;
}

void EventPump::Unregister(Window* window) {
  auto it = windows_.find(window->Id());
  if (it != windows_.end() && it->second == window) windows_.erase(it);
}

void EventPump::Post(uint32_t windowId, const WindowMessage& message) { queue_.push_back({windowId, message}); }

void EventPump::PostQuitMessage(int exitCode) {
  quitPosted_ = true;
  exitCode_ = exitCode;
}

void EventPump::Reset() {
  queue_.clear();
  translator_.Reset();
  main_ = nullptr;
  quitPosted_ = false;
  quitReceived_ = false;
  exitCode_ = 0;
  g_quitSignal.store(0);
}

bool EventPump::HasPendingEvent() {
  if (!queue_.empty() || quitPosted_ || g_quitSignal.load() != 0) return true;
  return VideoReady() && SDL_PollEvent(nullptr) == 1;
}

bool EventPump::PumpOne() {
  for (;;) {
    if (!queue_.empty()) {
      RoutedMessage routed = queue_.front();
      queue_.pop_front();
      Dispatch(routed);
      return true;
    }
    if (quitPosted_) {
      quitPosted_ = false;
      quitReceived_ = true;
      return false;
    }
    if (g_quitSignal.exchange(0) != 0) {
      if (main_ && main_->IsCreated()) {
        main_->SendMessage({kWmClose, 0, 0, 0, 0});
        return true;
      }
      // Nothing to close: the request ends the loop directly.
      quitReceived_ = true;
      return false;
    }
    if (!VideoReady()) return true;
    SDL_Event event;
    // Short waits, so a signal arriving meanwhile is seen promptly.
    if (SDL_WaitEventTimeout(&event, 20) == 1) {
      DispatchEvent(event);
      return true;
    }
  }
}

void EventPump::DispatchEvent(const SDL_Event& event) {
  std::vector<RoutedMessage> messages;
  translator_.Translate(event, messages);
  if (messages.empty()) return;
  // One event may give several messages (a key and the character it types): the first is
  // dispatched now, the others wait in the queue for the next pumps, in order.
  for (size_t i = messages.size(); i-- > 1;) queue_.push_front(messages[i]);
  Dispatch(messages[0]);
}

void EventPump::Dispatch(const RoutedMessage& routed) {
  Window* window = nullptr;
  if (routed.windowId == 0) {
    window = main_;
  } else {
    auto it = windows_.find(routed.windowId);
    if (it != windows_.end()) window = it->second;
  }
  if (!window || !window->IsCreated()) return;  // the window is gone; so is its message
  WindowMessage message = routed.message;
  if (message.message >= kWmMouseMove && message.message <= kWmMouseWheel) window->WindowToPicture(message.x, message.y);
  if (IsDoubleClick(message.message) && !window->ReceivesDoubleClicks()) message.message -= 2;
  window->SendMessage(message);
}

// ---------------------------------------------------------------- signals

void InstallQuitSignalHandlers() {
  SavedHandlers& saved = Saved();
  if (saved.installed) return;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &saved.previous[i]);
  saved.installed = true;
}

void RemoveQuitSignalHandlers() {
  SavedHandlers& saved = Saved();
  if (!saved.installed) return;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &saved.previous[i], nullptr);
  saved.installed = false;
}

bool QuitSignalPending() { return g_quitSignal.load() != 0; }

}  // namespace kvz::platform
