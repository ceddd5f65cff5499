// The property-sheet model; see property_sheet.h.
#include "platform/dialog/property_sheet.h"

#include <algorithm>
#include <utility>

#include "platform/sys.h"

namespace kvz::platform::dialog {
namespace {

// Holds the state of a dialog and applies changes to it, without drawing anything. Page code works
// on controls by id through Find, and an unknown id is ignored or gives a neutral value. User
// actions enter through PropertySheet, where Usable admits only visible, enabled controls of the
// active page; the state is changed first and OnCommand is called after it, while the page's own
// setters notify nobody. DoModal opens the first page, lets the view run, and on OK calls OnOK on
// the pages that were shown.
bool InRange(const Control* c, int index) {
  return c != nullptr && index >= 0 && static_cast<size_t>(index) < c->items.size();
}

bool BeginsWithI(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsI(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// ---------------------------------------------------------------- pages

PropertyPage::PropertyPage(std::string title) : title_(std::move(title)) {}
PropertyPage::~PropertyPage() = default;

// The reference holds only until the next AddControl, which may move the vector's elements.
Control& PropertyPage::AddControl(Control control) {
  controls_.push_back(std::move(control));
  return controls_.back();
}

// The first control with the id wins, so a duplicate added later is out of reach by id.
Control* PropertyPage::Find(int id) {
  for (Control& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The cast lets both versions share one search; the other Find modifies nothing.
const Control* PropertyPage::Find(int id) const { return const_cast<PropertyPage*>(this)->Find(id); }

void PropertyPage::ResetContent(int id) {
  if (Control* c = Find(id)) {
    c->items.clear();
    // Cleared along with the items, since a position left over would point into an empty list.
    c->selection = kNoSelection;
  }
}

int PropertyPage::AddString(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr) return kNoSelection;
  size_t at = c->items.size();
  // The search passes items that compare equal, so a new one goes behind them. Adding "B" to "A",
  // "C" gives position 1; a selection on "C" moves from 1 to 2, while one on "A", or none, stays.
  if (c->sorted) {
    at = 0;
    while (at < c->items.size() && StrCmpI(c->items[at].text, text) <= 0) ++at;
  }
  // The item's data is 0 until SetItemData is called with the returned position. In a sorted list
  // a later insertion can shift that position, so set the data before adding more.
  c->items.insert(c->items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{std::string(text), 0});
  // The selection stays on its item.
  if (c->selection >= static_cast<int>(at)) ++c->selection;
  return static_cast<int>(at);
}

void PropertyPage::SetItemData(int id, int index, uint64_t data) {
  Control* c = Find(id);
  if (InRange(c, index)) c->items[static_cast<size_t>(index)].data = data;
}

uint64_t PropertyPage::GetItemData(int id, int index) const {
  const Control* c = Find(id);
  // A stored 0 looks the same as a missing item.
  return InRange(c, index) ? c->items[static_cast<size_t>(index)].data : 0;
}

int PropertyPage::GetCount(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

int PropertyPage::GetCurSel(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->selection : kNoSelection;
}

int PropertyPage::SetCurSel(int id, int index) {
  Control* c = Find(id);
  if (c == nullptr) return kNoSelection;
  // A bad position drops the selection that was there, unlike SelectString, which keeps it when
  // nothing matches.
  if (!InRange(c, index)) {
    c->selection = kNoSelection;
    return kNoSelection;
  }
  c->selection = index;
  return index;
}

std::string PropertyPage::GetLBText(int id, int index) const {
  const Control* c = Find(id);
  return InRange(c, index) ? c->items[static_cast<size_t>(index)].text : std::string();
}

int PropertyPage::SelectString(int id, std::string_view prefix) {
  Control* c = Find(id);
  if (c == nullptr) return kNoSelection;
  for (size_t i = 0; i < c->items.size(); ++i) {
    if (BeginsWithI(c->items[i].text, prefix)) {
      c->selection = static_cast<int>(i);
      return c->selection;
    }
  }
  return kNoSelection;
}

void PropertyPage::SetCheck(int id, bool checked) {
  if (Control* c = Find(id)) c->checked = checked;
}

bool PropertyPage::GetCheck(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->checked;
}

// Goes by id range, whereas a user's click goes by radioGroup. An `id` outside the range leaves
// the radio buttons in it all cleared.
void PropertyPage::CheckRadioButton(int first, int last, int id) {
  for (Control& c : controls_) {
    if (c.kind == ControlKind::kRadio && c.id >= first && c.id <= last) c.checked = c.id == id;
  }
}

void PropertyPage::EnableWindow(int id, bool enabled) {
  if (Control* c = Find(id)) c->enabled = enabled;
}

bool PropertyPage::IsWindowEnabled(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->enabled;
}

bool PropertyPage::IsWindowVisible(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->visible;
}

void PropertyPage::SetWindowText(int id, std::string_view text) {
  if (Control* c = Find(id)) c->text = std::string(text);
}

std::string PropertyPage::GetWindowText(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->text : std::string();
}

// ---------------------------------------------------------------- the sheet

PropertySheet::PropertySheet(std::string caption) : caption_(std::move(caption)) {}
PropertySheet::~PropertySheet() = default;

void PropertySheet::AddPage(PropertyPage* page) {
  // Null is dropped here, so the rest of the sheet can dereference its pages without a test.
  if (page != nullptr) pages_.push_back(page);
}

// The result is cleared before ShowPage, which refuses to act on a finished sheet. Without pages,
// active_ stays at -1 and user actions find no control. Pages initialised earlier keep their state
// and are not initialised again.
void PropertySheet::Open() {
  result_ = 0;
  active_ = -1;
  ShowPage(0);
}

int PropertySheet::DoModal(SheetView& view) {
  Open();
  view.Run(*this);
  // Also covers a view that returned without finishing the sheet, where the result is still 0.
  if (result_ != kIdOk) return kIdCancel;
  for (PropertyPage* page : pages_) {
    if (page->initialised_) page->OnOK();
  }
  return kIdOk;
}

// The page is made active and marked as initialised before its OnInitDialog runs, so a ShowPage
// call from inside that handler does not start it a second time.
void PropertySheet::ShowPage(int index) {
  if (index < 0 || index >= PageCount() || Finished()) return;
  active_ = index;
  PropertyPage& page = Page(index);
  if (!page.initialised_) {
    page.initialised_ = true;
    page.OnInitDialog();
  }
}

PropertyPage* PropertySheet::ActivePagePointer() { return active_ >= 0 ? &Page(active_) : nullptr; }

// Once the sheet is finished this gives null, so actions arriving after OK or Cancel change
// nothing.
Control* PropertySheet::Usable(int id) {
  PropertyPage* page = ActivePagePointer();
  if (page == nullptr || Finished()) return nullptr;
  Control* c = page->Find(id);
  return c != nullptr && c->visible && c->enabled ? c : nullptr;
}

// The selection is stored first, so the handler reads the new one. Choosing the item already
// selected notifies the page too. The control pointer is not used after OnCommand, as a handler
// may add controls and move them.
bool PropertySheet::Select(int id, int position) {
  Control* c = Usable(id);
  if (c == nullptr || c->kind != ControlKind::kDropDown || !InRange(c, position)) return false;
  c->selection = position;
  ActivePagePointer()->OnCommand(id, Notify::kSelectionChanged);
  return true;
}

// Needs the whole text with exact letter case, unlike SelectString: "high" does not find "High".
// Of equal items the first is taken, and Select then checks the kind of control.
bool PropertySheet::SelectText(int id, std::string_view text) {
  Control* c = Usable(id);
  if (c == nullptr) return false;
  for (size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i].text == text) return Select(id, static_cast<int>(i));
  }
  return false;
}

bool PropertySheet::Click(int id) {
  Control* c = Usable(id);
  if (c == nullptr) return false;
  PropertyPage& page = *ActivePagePointer();
  switch (c->kind) {
    case ControlKind::kCheckBox:
      c->checked = !c->checked;
      break;
    case ControlKind::kRadio:
      // Clears the whole group on this page, the clicked button included, and then checks that
      // one, so exactly one remains checked.
      for (Control& other : page.controls_) {
        if (other.kind == ControlKind::kRadio && other.radioGroup == c->radioGroup) other.checked = false;
      }
      c->checked = true;
      break;
    case ControlKind::kButton:
      break;
    // Lists, texts and group boxes do not take clicks, and the page is not notified.
    default:
      return false;
  }
  page.OnCommand(id, Notify::kClicked);
  return true;
}

bool PropertySheet::Check(int id, bool checked) {
  Control* c = Usable(id);
  if (c == nullptr || (c->kind != ControlKind::kCheckBox && c->kind != ControlKind::kRadio)) return false;
  // Already as wanted: reported as success, but without OnCommand.
  if (c->checked == checked) return true;
  if (!checked && c->kind == ControlKind::kRadio) return false;  // a radio is cleared by another
  // The state is known to differ here, so the toggle in Click leads to the wanted one.
  return Click(id);
}

// The first answer stands: after Ok has set 1, a Cancel in the same frame leaves it at 1. Only
// Open clears it.
void PropertySheet::Finish(int result) {
  if (!Finished()) result_ = result;
}

}  // namespace kvz::platform::dialog
