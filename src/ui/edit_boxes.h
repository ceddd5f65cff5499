// Single-line text inputs: the edit box of dialogs and chat windows, and the menu's text field
// kept in a one-line file under save\config. A click starts editing and takes the pointer
// capture, so keys reach the field until Enter (or another click) ends it.
#pragma once

#include <optional>
#include <string>

#include "ui/menu_widgets.h"
#include "ui/widget_callbacks.h"

namespace kvz {

constexpr int kMaxEditLength = 511;
constexpr int kKeyBackspace = 8;
constexpr int kKeyLineFeed = 10;
constexpr int kKeyReturn = 13;

// Bits of the edit flags.
constexpr uint32_t kEditEditing = 0x1;
constexpr uint32_t kEditEditable = 0x2;
constexpr uint32_t kEditNoWidthLimit = 0x4;

class EditBox : public Widget {
 public:
  // The text is cut to 511 characters; the box is editable.
  EditBox(const WidgetRect& rect, const char* text);

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;

  const std::string& Text() const { return text_; }
  void SetText(const char* text);
  bool IsEditing() const { return (editFlags & kEditEditing) != 0; }

  uint32_t editFlags = kEditEditable;
  WidgetCallbackSlot change;

 private:
  std::string text_;
};

class EditItem : public MenuItem {
 public:
  explicit EditItem(const WidgetRect& rect);
  // Writes the text to the bound file.
  ~EditItem() override;

  int Draw(const WidgetPoint* origin) override;
  int OnChar(int character, bool firstPass) override;
  int OnButton(int button, int pressed, int x, int y) override;

  const std::string& Text() const { return text_; }
  // Cut to 511 characters; the change callback runs.
  void SetText(const char* text);
  bool IsEditing() const { return (editFlags & kEditEditing) != 0; }
  // Null unbinds; otherwise the file's first line becomes the text and the change callback runs.
  void BindFile(const char* path);
  const std::optional<std::string>& BoundFile() const { return path_; }

  MenuCallbackCall changeCallback;
  uint32_t editFlags = kEditEditable;
  ArgbColor normalColor = 0x80404040u;
  ArgbColor editingColor = 0xc0800000u;
  uint32_t alignment = 0;
  float scaleX;
  float scaleY;

 private:
  std::string text_;
  std::optional<std::string> path_;
};

}  // namespace kvz
