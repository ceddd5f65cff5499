// Our windows over SDL and the program's message pump: window classes, windows with a window
// procedure and default processing, sent and posted messages, peeking and pumping one message
// at a time, the main window whose destruction ends the program, and SIGINT/SIGTERM/SIGHUP
// turned into a close of the main window.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/window/display.h"
#include "platform/window/event_translator.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/window_messages.h"

struct SDL_Window;

namespace kvz::platform {

// A window class: windows of a class with double clicks receive the double-click messages,
// others a second press.
struct WindowClass {
  std::string name;
  bool doubleClicks = false;
};

// Registers a class. Registering a name again replaces its settings, as the framework's
// registration tolerates an existing class; false for an empty name.
bool RegisterWindowClass(const WindowClass& windowClass);

struct WindowDesc {
  std::string className;  // a registered class; empty for a plain class without double clicks
  std::string title;
  int x = 0;
  int y = 0;
  int width = 320;   // client area
  int height = 240;
  bool visible = false;
  bool fullscreen = false;
  bool opengl = true;  // the renderer makes its GL context on this window
};

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the system window (starting SDL video if needed). False when this object already
  // has a window, the class is not registered or SDL refuses.
  bool Create(const WindowDesc& desc);
  // Destroys the system window: the window procedure gets kWmDestroy first; when this is the
  // main window, the pump then posts the quit message.
  void Destroy();
  bool IsCreated() const { return handle_ != nullptr; }

  // The SDL window, for the renderer's device and context; null before Create.
  SDL_Window* Handle() const { return handle_.get(); }
  uint32_t Id() const { return id_; }
  const std::string& ClassName() const { return className_; }
  bool ReceivesDoubleClicks() const { return doubleClicks_; }

  void Show(bool show);
  bool IsVisible() const;
  std::string Title() const;
  void SetClientSize(int width, int height);
  void GetClientSize(int& width, int& height) const;
  // Full screen over the whole desktop, or back to a window. The display's mode is never
  // changed: a full-screen window covers the desktop at its own resolution and shows the
  // picture scaled to fit (SetPictureSize).
  bool SetFullscreen(bool on);
  // The size of the picture the window shows (0, 0: the window's own size). While the window
  // is larger, the picture is shown as large as it fits, keeping its aspect, centred
  // (FitPicture), and the pointer's positions in the window's messages are turned into
  // positions in the picture.
  void SetPictureSize(int width, int height);
  // A point of the window's client area in the picture's pixels (clamped into it), and the
  // point of the window that shows a pixel of the picture.
  void WindowToPicture(int32_t& x, int32_t& y) const;
  void PictureToWindow(int32_t& x, int32_t& y) const;

  // Mouse capture: while a window holds it, a drag that starts in the window keeps reporting
  // to it outside the window. One window holds it at a time.
  void SetCapture();
  static void ReleaseCapture();
  static Window* CaptureOwner();

  // Runs the window procedure now. False (and nothing runs) when there is no system window.
  bool SendMessage(const WindowMessage& message);
  // Queues the message for the pump. False when there is no system window.
  bool PostMessage(const WindowMessage& message);

 protected:
  // Every message of the window arrives here; the default hands it to DefaultProcessing.
  virtual void WindowProc(const WindowMessage& message);
  // What the system does with a message: kWmClose destroys the window; the close, minimise and
  // restore system commands act; Alt+F4 posts the close system command; the rest is ignored.
  virtual void DefaultProcessing(const WindowMessage& message);

 private:
  void Release();
  // Where the picture lies in the client area while the two differ in size (false otherwise).
  bool PictureFit(PictureRect& fit) const;

  SdlWindowHandle handle_;
  uint32_t id_ = 0;
  std::string className_;
  bool doubleClicks_ = false;
  bool destroying_ = false;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
};

// The program's message queue: messages posted to our windows and SDL's events, translated.
class EventPump {
 public:
  // Peeks without removing: true when a message or event waits (or a quit signal arrived).
  bool HasPendingEvent();
  // Takes one message and dispatches it to its window. Returns false when it takes the quit
  // message (posted once the main window is destroyed); true otherwise. Waits when nothing is
  // queued and SDL video runs, as a message loop waits for its next message.
  bool PumpOne();
  // Posts the quit message; PumpOne reports it after the messages queued before it.
  void PostQuitMessage(int exitCode);
  // Stays true once a quit message was taken, also by a nested pump that ignored the report, so
  // the outer loop can still end.
  bool QuitReceived() const { return quitReceived_; }
  int ExitCode() const { return exitCode_; }

  // The application's main window: messages for no particular window (a quit request from the
  // desktop or a signal) go to it, and its destruction posts the quit message.
  void SetMainWindow(Window* window) { main_ = window; }
  Window* MainWindow() const { return main_; }

  // Back to a fresh queue for tests: no messages, no main window, no quit, no pending signal.
  // Windows stay registered.
  void Reset();
  // The window of an SDL window id, or null.
  Window* FindWindow(uint32_t windowId) const;

 private:
  friend class Window;
  void Register(Window* window);
  void Unregister(Window* window);
  void Post(uint32_t windowId, const WindowMessage& message);
  void Dispatch(const RoutedMessage& routed);
  void DispatchEvent(const SDL_Event& event);

  std::deque<RoutedMessage> queue_;
  EventTranslator translator_;
  std::unordered_map<uint32_t, Window*> windows_;
  Window* main_ = nullptr;
  bool quitPosted_ = false;
  bool quitReceived_ = false;
  int exitCode_ = 0;
};

// The one program-wide pump.
EventPump& Pump();

// SIGINT, SIGTERM and SIGHUP (a closed terminal) set a flag that the pump turns into kWmClose
// for the main window, so the normal shutdown sequence runs. Installing twice keeps the first saved handlers.
void InstallQuitSignalHandlers();
void RemoveQuitSignalHandlers();
bool QuitSignalPending();

}  // namespace kvz::platform
