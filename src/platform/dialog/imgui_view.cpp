// The ImGui view of a sheet; see imgui_view.h.
#include "platform/dialog/imgui_view.h"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "platform/window/display.h"
#include "platform/window/window.h"

namespace kvz::platform::dialog {
namespace {

// Draws a PropertySheet with ImGui and turns what the user does to the widgets into calls on the
// sheet. DrawSheetFrame lays out one frame from the sheet's state; the window loop in Run and the
// headless frames both use it, so they share one layout. Widgets hold no state of their own: each
// frame reads the model, and a click goes through Select, Click, ShowPage, Ok or Cancel. Both
// callers make their own ImGui context current for the work and put the earlier one back
// afterwards.
constexpr int kWindowWidth = static_cast<int>(kSheetWindowWidth);
constexpr int kWindowHeight = static_cast<int>(kSheetWindowHeight);
constexpr float kComboWidth = 260.0f;

// ImGui remembers just the item submitted last, so this has to be called right after the widget it
// measures, before another one is drawn.
ControlRect LastItemRect() {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x, max.y};
}

// "Text##id": the caption shown, the id keeping equal captions apart.
std::string Label(const Control& c) { return c.text + "##" + std::to_string(c.id); }

// A read-only text shows its line breaks; the carriage returns of "\r\n" are not drawn.
std::string Displayed(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch != '\r') out.push_back(ch);
  }
  return out;
}

// The control comes from the page's snapshot, so what a handler changes shows in the next frame.
// The rectangle is recorded before the sheet is told of the action, because a handler can run
// arbitrary page code.
void DrawControl(PropertySheet& sheet, const Control& c, SheetLayout* layout) {
  // Has to be matched by the EndDisabled at the bottom, which is why the cases leave with break
  // and not with return.
  ImGui::BeginDisabled(!c.enabled);
  switch (c.kind) {
    case ControlKind::kDropDown: {
      // Only the lower bound is tested here: the list operations of PropertyPage keep a selection
      // either at -1 or on an existing item.
      const std::string preview = c.selection >= 0 ? c.items[static_cast<size_t>(c.selection)].text : std::string();
      ImGui::SetNextItemWidth(kComboWidth);
      // The choice is held back until the combo is closed, so the page's handler does not run in
      // the middle of the open list.
      int chosen = -1;
      if (ImGui::BeginCombo(Label(c).c_str(), preview.c_str())) {
        for (size_t i = 0; i < c.items.size(); ++i) {
          // The position keeps items of equal text apart: two entries "Auto" become "Auto##0" and
          // "Auto##1".
          const std::string item = c.items[i].text + "##" + std::to_string(i);
          if (ImGui::Selectable(item.c_str(), static_cast<int>(i) == c.selection)) chosen = static_cast<int>(i);
        }
        ImGui::EndCombo();
      }
      if (layout) layout->controls[c.id] = LastItemRect();
      if (chosen >= 0) sheet.Select(c.id, chosen);
      break;
    }
    case ControlKind::kCheckBox: {
      // ImGui flips this copy, which is then dropped; the real flip is made by
      // PropertySheet::Click.
      bool checked = c.checked;
      const bool clicked = ImGui::Checkbox(Label(c).c_str(), &checked);
      if (layout) layout->controls[c.id] = LastItemRect();
      if (clicked) sheet.Click(c.id);
      break;
    }
    case ControlKind::kRadio: {
      const bool clicked = ImGui::RadioButton(Label(c).c_str(), c.checked);
      if (layout) layout->controls[c.id] = LastItemRect();
      if (clicked) sheet.Click(c.id);
      break;
    }
    case ControlKind::kButton: {
      const bool clicked = ImGui::Button(Label(c).c_str());
      if (layout) layout->controls[c.id] = LastItemRect();
      if (clicked) sheet.Click(c.id);
      break;
    }
    case ControlKind::kText: {
      const std::string child = "##text" + std::to_string(c.id);
      // A width of 0 takes the space that remains; the height shows three and a half lines, and
      // longer text scrolls inside the child.
      ImGui::BeginChild(child.c_str(), ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 3.5f), true);
      // The text is passed as an argument, not as the format, so a percent sign in it is printed
      // as it stands.
      ImGui::TextWrapped("%s", Displayed(c.text).c_str());
      ImGui::EndChild();
      if (layout) layout->controls[c.id] = LastItemRect();
      break;
    }
    case ControlKind::kGroupBox:
      break;
  }
  ImGui::EndDisabled();
}

bool Inline(ControlKind kind) {
  return kind == ControlKind::kCheckBox || kind == ControlKind::kRadio || kind == ControlKind::kButton;
}

// The visible controls of one group (0: those outside any box) in their order; check boxes,
// radio buttons and push buttons that follow each other share a line.
void DrawGroup(PropertySheet& sheet, const std::vector<Control>& controls, int group, SheetLayout* layout) {
  bool previousInline = false;
  for (const Control& c : controls) {
    // A skipped control leaves previousInline alone, so a hidden one between two buttons does not
    // break their line.
    if (c.kind == ControlKind::kGroupBox || c.group != group || !c.visible) continue;
    // With check box, check box, list, button in this order, the two check boxes share a line, the
    // list takes the next, and the button starts a third.
    if (previousInline && Inline(c.kind)) ImGui::SameLine();
    DrawControl(sheet, c, layout);
    previousInline = Inline(c.kind);
  }
}

void DrawPage(PropertySheet& sheet, PropertyPage& page, SheetLayout* layout) {
  // A copy: a control's handler may change the page while the frame is drawn.
  const std::vector<Control> snapshot = page.Controls();
  // Controls outside any box come first, even those added to the page after a box.
  DrawGroup(sheet, snapshot, 0, layout);
  for (const Control& box : snapshot) {
    // A hidden box takes its controls with it, even if they are marked visible themselves.
    if (box.kind != ControlKind::kGroupBox || !box.visible) continue;
    ImGui::Spacing();
    ImGui::TextDisabled("%s", box.text.c_str());
    if (layout) layout->controls[box.id] = LastItemRect();
    ImGui::Separator();
    ImGui::Indent();
    DrawGroup(sheet, snapshot, box.id, layout);
    ImGui::Unindent();
  }
}

}  // namespace

void DrawSheetFrame(PropertySheet& sheet, SheetLayout* layout) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  ImGui::Begin(sheet.Caption().c_str(), nullptr, flags);
  if (ImGui::BeginTabBar("pages")) {
    for (int i = 0; i < sheet.PageCount(); ++i) {
      const std::string tab = sheet.Page(i).Title() + "##page" + std::to_string(i);
      const bool open = ImGui::BeginTabItem(tab.c_str());
      // Recorded before the test for an open tab, so the layout also tells where the closed tabs
      // can be clicked.
      if (layout) layout->tabs[i] = LastItemRect();
      // EndTabItem may be called only when BeginTabItem returned true.
      if (!open) continue;
      // ShowPage runs the page's OnInitDialog on first showing, so it has to come before the
      // page's controls are copied and drawn. It does nothing on a finished sheet, hence the
      // second look at ActivePage before drawing.
      if (sheet.ActivePage() != i) sheet.ShowPage(i);
      if (sheet.ActivePage() == i) DrawPage(sheet, sheet.Page(i), layout);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::Separator();
  const bool ok = ImGui::Button("OK", ImVec2(90, 0));
  if (layout) layout->ok = LastItemRect();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel", ImVec2(90, 0));
  if (layout) layout->cancel = LastItemRect();
  ImGui::End();
  // Carried out after End, when the window's Begin and End are already balanced.
  if (ok) sheet.Ok();
  if (cancel) sheet.Cancel();
}

// ---------------------------------------------------------------- frames without a display

struct HeadlessSheetFrames::State {
  ImGuiContext* context = nullptr;
  ImGuiContext* previous = nullptr;
};

HeadlessSheetFrames::HeadlessSheetFrames(float width, float height) : state_(new State) {
  state_->previous = ImGui::GetCurrentContext();
  state_->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name ImGui neither loads nor saves window settings, so frames do not depend on
  // an earlier run.
  io.IniFilename = nullptr;
  // No platform backend fills in the display size and the time step here, and NewFrame needs both.
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which NewFrame expects and a renderer backend
  // would otherwise do. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::SetCurrentContext(state_->previous);
}

HeadlessSheetFrames::~HeadlessSheetFrames() {
  ImGui::DestroyContext(state_->context);
  ImGui::SetCurrentContext(state_->previous == state_->context ? nullptr : state_->previous);
  delete state_;
}

// Mouse state is written straight into the context's input, in place of a backend. The caller's
// context is current again on return.
SheetLayout HeadlessSheetFrames::Frame(PropertySheet& sheet, float x, float y, bool leftDown, int* vertices) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(x, y);
  io.MouseDown[0] = leftDown;
  SheetLayout layout;
  ImGui::NewFrame();
  DrawSheetFrame(sheet, &layout);
  ImGui::Render();
  if (vertices != nullptr) *vertices = ImGui::GetDrawData()->TotalVtxCount;
  ImGui::SetCurrentContext(previous);
  return layout;
}

// The first frame lets ImGui see the mouse over the item before the press. Push buttons report on
// release, so their action runs in the third frame, whose layout is returned; what the handler
// changed is laid out in the next one.
SheetLayout HeadlessSheetFrames::ClickAt(PropertySheet& sheet, float x, float y) {
  Frame(sheet, x, y, false);
  Frame(sheet, x, y, true);
  return Frame(sheet, x, y, false);
}

// ---------------------------------------------------------------- the window

void ImGuiSheetView::Run(PropertySheet& sheet) {
  // Returning with the sheet unfinished makes DoModal answer kIdCancel.
  if (!InitVideo()) return;
  // The game's own context stays as it is: what is current now is current again afterwards,
  // and the attributes of the next context the game makes are the ones it set.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  const SDL_GLattr kept[] = {SDL_GL_CONTEXT_MAJOR_VERSION, SDL_GL_CONTEXT_MINOR_VERSION, SDL_GL_CONTEXT_PROFILE_MASK,
                             SDL_GL_DOUBLEBUFFER};
  int keptValues[4] = {};
  for (int i = 0; i < 4; ++i) SDL_GL_GetAttribute(kept[i], &keptValues[i]);
  // SDL reads these attributes when the window and context are created, so they are set first.
  // Version 3.3 core matches the "#version 330" given to the renderer below.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  SDL_Window* window = SDL_CreateWindow(sheet.Caption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWindowWidth, kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  // If the window or the context fails, the loop is skipped, but the clean-up and the restoring
  // below still run.
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context != nullptr) {
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);
    ImGuiContext* previousImGui = ImGui::GetCurrentContext();
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsClassic();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330");
    // Tells a close request for this window from one for another window of the program.
    const Uint32 windowId = SDL_GetWindowID(window);
    while (!sheet.Finished()) {
      SDL_Event event;
      // An interrupt or a termination request while the sheet is up answers it as its close
      // button does; the request stays pending, so the program then ends as it asks.
      if (QuitSignalPending()) sheet.Cancel();
      // Waits at most 100 ms, so an idle sheet is still redrawn and a pending quit signal is
      // noticed. The first event is already taken here, hence the do loop, which empties the queue
      // before drawing.
      if (SDL_WaitEventTimeout(&event, 100)) {
        do {
          if (event.type == SDL_QUIT ||
              (event.type == SDL_WINDOWEVENT && event.window.windowID == windowId &&
               event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            sheet.Cancel();
          }
          ImGui_ImplSDL2_ProcessEvent(&event);
        } while (SDL_PollEvent(&event));
      }
      // The backends go before ImGui::NewFrame, since they supply the display size, time and input
      // it works from.
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      DrawSheetFrame(sheet, nullptr);
      ImGui::Render();
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(window, &w, &h);
      glViewport(0, 0, w, h);
      glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      SDL_GL_SwapWindow(window);
    }
    // The backends are shut down while the ImGui and GL contexts they hold resources in still
    // exist.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui);
    ImGui::SetCurrentContext(previousImGui);
    SDL_GL_DeleteContext(context);
  }
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_GL_MakeCurrent(previousWindow, previousContext);
  for (int i = 0; i < 4; ++i) SDL_GL_SetAttribute(kept[i], keptValues[i]);
}

// ---------------------------------------------------------------- the choice of view

namespace {

// Hands out the static pointer by reference, so InstallSheetView can assign through it. The view
// is not copied, so it has to live as long as it is installed.
SheetView*& Installed() {
  static SheetView* installed = nullptr;
  return installed;
}

}  // namespace

// An installed view is returned before InitVideo is called, so using one does not start video. The
// window view is static and stays valid for later calls.
SheetView* SheetViewForThisMachine() {
  if (SheetView* installed = Installed()) return installed;
  static ImGuiSheetView window;
  return InitVideo() && HasDisplay() ? &window : nullptr;
}

void InstallSheetView(SheetView* view) { Installed() = view; }

}  // namespace kvz::platform::dialog
