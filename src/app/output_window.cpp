// The main window's message handling; see output_window.h.
#include "app/output_window.h"

#include <algorithm>

#include "base/log_manager.h"
#include "platform/window/display.h"
#include "ui/input_handler.h"

namespace kvz {
namespace {

using platform::WindowMessage;

// The input layer's key code: the scan code, bit 7 set for extended keys.
int KeyCode(uint32_t lParam) {
  return static_cast<int>(platform::KeyDataScanCode(lParam)) | (platform::KeyDataExtended(lParam) ? 0x80 : 0);
}

bool IsRepeat(uint32_t lParam) { return platform::KeyDataPreviousDown(lParam); }

}  // namespace

bool COutputWindow::RegisterClass() { return platform::RegisterWindowClass({kClassName, true}); }

platform::WindowDesc COutputWindow::StartupDesc() {
  platform::WindowDesc desc;
  desc.className = kClassName;
  desc.title = kTitle;
  desc.x = 0;
  desc.y = 0;
  desc.width = 320;
  desc.height = 240;
  desc.visible = false;
  desc.fullscreen = false;
  desc.opengl = true;
  return desc;
}

void COutputWindow::WindowProc(const WindowMessage& message) {
  using namespace platform;
  switch (message.message) {
    case kWmKeyDown:
      DefaultProcessing(message);
      if (!IsRepeat(message.lParam)) OnKeyMessage(message, 1);
      break;
    case kWmKeyUp:
      DefaultProcessing(message);
      OnKeyMessage(message, 0);
      break;
    case kWmSysKeyDown:
      DefaultProcessing(message);
      if (!IsRepeat(message.lParam)) OnSysKeyMessage(message, 1);
      break;
    case kWmSysKeyUp:
      DefaultProcessing(message);
      OnSysKeyMessage(message, 0);
      break;
    case kWmChar:
      DefaultProcessing(message);
      if (!IsRepeat(message.lParam) && input_) input_->OnChar(static_cast<int>(message.wParam));
      break;
    case kWmMouseMove: {
      int x = message.x;
      int y = message.y;
      if (host_) {
        if (!host_->crIsWindowed()) {
          // Full screen the window keeps its caption style; the offsets are the frame metrics.
          x += GetSystemMetrics(kSmCxDlgFrame);
          y += GetSystemMetrics(kSmCyCaption) + GetSystemMetrics(kSmCyDlgFrame);
        }
        // Full screen too: a drag held across to another monitor reports points off this
        // screen, and the interface indexes its tables by the pointer position.
        x = std::clamp(x, 0, std::max(0, host_->ScreenWidth() - 1));
        y = std::clamp(y, 0, std::max(0, host_->ScreenHeight() - 1));
      }
      OnMouseMoveMessage(x, y);
      break;
    }
    case kWmMouseLeave:
      if (input_) input_->OnMouseLeave();
      break;
    case kWmMouseWheel:
      if (input_) input_->OnMouseWheel(static_cast<float>(WheelDelta(message.wParam) / 120.0));
      break;
    case kWmLButtonDblClk:
    case kWmRButtonDblClk:
    case kWmMButtonDblClk:
      if (input_) input_->OnButtonDblClk(message.message == kWmLButtonDblClk ? 0 : message.message == kWmRButtonDblClk ? 1 : 2);
      break;
    case kWmLButtonDown:
      if (input_) input_->OnButton(0, 1);
      break;
    case kWmLButtonUp:
      if (input_) input_->OnButton(0, 0);
      break;
    case kWmRButtonDown:
      if (input_) input_->OnButton(1, 1);
      break;
    case kWmRButtonUp:
      if (input_) input_->OnButton(1, 0);
      break;
    case kWmMButtonDown:
      if (input_) input_->OnButton(2, 1);
      break;
    case kWmMButtonUp:
      if (input_) input_->OnButton(2, 0);
      break;
    case kWmActivateApp:
      OnActivateApp(message.wParam);
      DefaultProcessing(message);
      break;
    case kWmPaint:
      if (host_) host_->crPresentWindowed();
      break;
    case kWmSysCommand:
      OnSysCommand(message);
      DefaultProcessing(message);
      break;
    case kWmClose:
      OnClose();
      DefaultProcessing(message);
      break;
    case kWmNcMouseMove:
      if (host_ && host_->crIsWindowed()) break;
      OnMouseMoveMessage(message.x, message.y);
      break;
    default:
      DefaultProcessing(message);
      break;
  }
}

void COutputWindow::OnKeyMessage(const WindowMessage& message, int pressed) {
  if (input_) input_->OnKey(KeyCode(message.lParam), pressed);
}

// With Alt held, the D key (scan code 32) reaches the input layer through its own first call;
// the keys 8 and D are then kept from a second one.
void COutputWindow::OnSysKeyMessage(const WindowMessage& message, int pressed) {
  if (!input_) return;
  if (platform::KeyDataScanCode(message.lParam) == 32) {
    input_->OnKey(platform::KeyDataExtended(message.lParam) ? 160 : 32, pressed);
  }
  if (message.wParam != 56 && message.wParam != 68) input_->OnKey(KeyCode(message.lParam), pressed);
}

void COutputWindow::OnMouseMoveMessage(int x, int y) {
  int dx = x - lastX_;
  int dy = y - lastY_;
  if (input_) input_->OnMouseMove(x, y, dx, dy);
  lastX_ = x;
  lastY_ = y;
}

void COutputWindow::OnActivateApp(uint32_t active) {
  if (host_) host_->SetAppActive(active != 0);
  if (active == 1) {
    if (host_ && host_->DisplayReady()) SetCapture();
    LogGeneral("COutputWindow::OnActivateApp: Activated\n");
    if (host_) host_->SetDeviceLost();
    // Keys released while another program had the keyboard never reached us: let go of the
    // modifiers, so none stays held in the input layer.
    if (input_) {
      for (int code : kModifierCodes) input_->OnKey(code, 0);
    }
  } else {
    if (host_ && host_->DisplayReady()) ReleaseCapture();
    LogGeneral("COutputWindow::OnActivateApp: Deactivated\n");
    if (host_) host_->ClearFrameOk();
  }
}

void COutputWindow::OnSysCommand(const WindowMessage& message) {
  LogGeneral("COutputWindow::OnSysCommand: nID = %d, lParam = %8x\n", static_cast<int>(message.wParam),
             message.lParam);
  if (message.wParam == platform::kScMonitorPower && host_) {
    host_->ClearFrameOk();
    host_->SetDeviceLost();
  }
}

void COutputWindow::OnClose() {
  if (!host_) return;
  host_->VideoShutdown();
  host_->FontShutdown();
  host_->FreeAllTemplates();
  host_->crTReleaseGroup(-1);
  host_->crShutdown();
}

}  // namespace kvz
