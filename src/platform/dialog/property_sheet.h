// The layer in place of the framework's property sheets: a sheet of pages, each a list of
// controls by id (drop-down lists, check boxes, radio buttons, a read-only text, push buttons,
// group boxes) with the control operations the pages' code calls, and the user's actions on
// them. Who shows the sheet is a view: a window of its own drawn with Dear ImGui
// (imgui_view.h), or a scripted driver (scripted_driver.h) that acts without any display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::platform::dialog {

// DoModal's results.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

enum class ControlKind { kDropDown, kCheckBox, kRadio, kText, kButton, kGroupBox };

// What a page hears after the user changed a control.
enum class Notify { kClicked, kSelectionChanged };

struct ListItem {
  std::string text;
  uint64_t data = 0;
};

struct Control {
  int id = 0;
  ControlKind kind = ControlKind::kButton;
  std::string text;  // caption; the content of a read-only text box
  bool enabled = true;
  bool visible = true;
  bool checked = false;          // check boxes and radio buttons
  bool sorted = false;           // drop-down lists: items are kept in text order
  std::vector<ListItem> items;   // drop-down lists
  int selection = -1;            // drop-down lists: -1 none
  int group = 0;                 // the id of the group box that frames it; 0 none
  int radioGroup = 0;            // radio buttons of one group exclude each other
};

constexpr int kNoSelection = -1;

class PropertyPage {
 public:
  explicit PropertyPage(std::string title);
  virtual ~PropertyPage();
  PropertyPage(const PropertyPage&) = delete;
  PropertyPage& operator=(const PropertyPage&) = delete;

  const std::string& Title() const { return title_; }
  // In the order the page lays them out.
  const std::vector<Control>& Controls() const { return controls_; }
  const Control* Find(int id) const;
  // Initialised when first shown; a page never shown stores nothing on OK.
  bool Initialised() const { return initialised_; }

  // The page's own code: run when it is first shown, when the sheet is accepted (if it was
  // shown), and after each change the user makes.
  virtual void OnInitDialog() = 0;
  virtual void OnOK() = 0;
  virtual void OnCommand(int id, Notify what) = 0;

  // Drop-down lists. Positions out of range give -1 (and select nothing).
  void ResetContent(int id);
  // The new item's position: the end, or its place in text order for a sorted list.
  int AddString(int id, std::string_view text);
  void SetItemData(int id, int index, uint64_t data);
  uint64_t GetItemData(int id, int index) const;  // 0 for no such item
  int GetCount(int id) const;
  int GetCurSel(int id) const;
  // Selects a position (-1 clears); the position, or -1 when it is out of range.
  int SetCurSel(int id, int index);
  std::string GetLBText(int id, int index) const;
  // Selects the first item that begins with the text (letter case ignored): its position, or
  // -1 with the selection unchanged.
  int SelectString(int id, std::string_view prefix);

  // Buttons and texts.
  void SetCheck(int id, bool checked);
  bool GetCheck(int id) const;
  // Checks `id` and clears the other radio buttons from `first` to `last`.
  void CheckRadioButton(int first, int last, int id);
  void EnableWindow(int id, bool enabled);
  bool IsWindowEnabled(int id) const;
  bool IsWindowVisible(int id) const;
  void SetWindowText(int id, std::string_view text);
  std::string GetWindowText(int id) const;

 protected:
  // The page's controls, added by the derived page in layout order (its dialog template).
  Control& AddControl(Control control);

 private:
  friend class PropertySheet;
  Control* Find(int id);

  std::string title_;
  std::vector<Control> controls_;
  bool initialised_ = false;
};

class PropertySheet;

// Shows a sheet until the user (or its script) accepts or cancels it.
class SheetView {
 public:
  virtual ~SheetView() = default;
  // Returns when the sheet is finished; returning earlier cancels it.
  virtual void Run(PropertySheet& sheet) = 0;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string caption);
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  const std::string& Caption() const { return caption_; }
  // Pages are not owned; the first added is the first shown.
  void AddPage(PropertyPage* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage& Page(int index) { return *pages_.at(static_cast<size_t>(index)); }
  int ActivePage() const { return active_; }

  // Shows the first page and lets the view run; on OK each page that was shown runs its OnOK,
  // in page order. kIdOk or kIdCancel.
  int DoModal(SheetView& view);
  // Opens the sheet on its first page as DoModal does before its view runs (for views driven
  // from outside, frame by frame).
  void Open();

  // What a user does, as the views carry it out. Each returns false when the control is not
  // there, hidden or disabled, or (Select) the position is out of range; nothing changes then.
  // Each change is followed by the page's OnCommand.
  void ShowPage(int index);
  bool Select(int id, int position);
  bool SelectText(int id, std::string_view text);
  // Push buttons report the click; check boxes toggle, radio buttons become the checked one of
  // their group, then report it.
  bool Click(int id);
  bool Check(int id, bool checked);
  void Ok() { Finish(kIdOk); }
  void Cancel() { Finish(kIdCancel); }
  bool Finished() const { return result_ != 0; }

 private:
  void Finish(int result);
  PropertyPage* ActivePagePointer();
  Control* Usable(int id);

  std::string caption_;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int result_ = 0;
};

}  // namespace kvz::platform::dialog
