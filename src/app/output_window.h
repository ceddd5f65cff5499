// The program's main window: the surface the renderer draws into and the receiver of all
// keyboard and mouse input, which it hands to the input layer message by message; it also
// passes activation and paint to the renderer and runs the shutdown sequence on close.
#pragma once

#include "platform/window/window.h"

namespace kvz {

class InputHandler;

// What the main window needs from the application, the renderer and the sound system. The
// application shell implements it.
class OutputWindowHost {
 public:
  virtual ~OutputWindowHost() = default;
  // Renderer.
  virtual bool crIsWindowed() = 0;
  virtual int ScreenWidth() = 0;   // of the renderer's current display mode
  virtual int ScreenHeight() = 0;
  virtual void crPresentWindowed() = 0;  // show the last frame again
  virtual void SetDeviceLost() = 0;      // surfaces are restored at the next frame
  virtual void ClearFrameOk() = 0;
  // Application.
  virtual bool DisplayReady() = 0;
  virtual void SetAppActive(bool active) = 0;  // the application-active flag of the frame state
  // The shutdown sequence, called in this order on close.
  virtual void VideoShutdown() = 0;
  virtual void FontShutdown() = 0;
  virtual void FreeAllTemplates() = 0;
  virtual void crTReleaseGroup(int group) = 0;  // -1: every texture
  virtual void crShutdown() = 0;
};

class COutputWindow : public platform::Window {
 public:
  static constexpr const char* kClassName = "OutputWindowClass";
  static constexpr const char* kTitle = "Korvane - The Meridane War";
  // The input-layer codes of the modifier keys released on activation, in release order:
  // left Alt, right Alt, left Ctrl, right Ctrl, left Shift, right Shift.
  static constexpr int kModifierCodes[6] = {56, 184, 29, 157, 42, 54};

  COutputWindow() = default;
  ~COutputWindow() override = default;

  // Registers the window class: double clicks on.
  static bool RegisterClass();
  // The window as start-up creates it: the class above, the title, a caption, 320 x 240 at
  // 0,0, not shown (the renderer sets the real mode and shows it).
  static platform::WindowDesc StartupDesc();

  // Without an input handler the input is dropped; without a host the renderer, application
  // and shutdown calls are skipped and the pointer is not clamped.
  void SetInputHandler(InputHandler* input) { input_ = input; }
  void SetHost(OutputWindowHost* host) { host_ = host; }
  InputHandler* GetInputHandler() const { return input_; }

 protected:
  void WindowProc(const platform::WindowMessage& message) override;

 private:
  void OnKeyMessage(const platform::WindowMessage& message, int pressed);
  void OnSysKeyMessage(const platform::WindowMessage& message, int pressed);
  void OnMouseMoveMessage(int x, int y);
  void OnActivateApp(uint32_t active);
  void OnSysCommand(const platform::WindowMessage& message);
  void OnClose();

  InputHandler* input_ = nullptr;
  OutputWindowHost* host_ = nullptr;
  // Last pointer position, shared by both mouse-move messages for the deltas.
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace kvz
