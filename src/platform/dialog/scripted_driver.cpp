// The scripted driver; see scripted_driver.h.
#include "platform/dialog/scripted_driver.h"

namespace kvz::platform::dialog {

// Plays a list of closures against a sheet in order: the static factories pack their arguments
// into steps, and Run calls them and keeps the positions of those that answer false. A refusal
// does not stop the script, while a finished sheet does, leaving the remaining steps uncalled. The
// refusals are cleared at the start, so they describe the latest run only.
void ScriptedSheetDriver::Run(PropertySheet& sheet) {
  refused_.clear();
  for (size_t i = 0; i < steps_.size() && !sheet.Finished(); ++i) {
    if (!steps_[i](sheet)) refused_.push_back(i);
  }
}

ScriptedSheetDriver::Step ScriptedSheetDriver::ShowPage(int index) {
  return [index](PropertySheet& s) {
    s.ShowPage(index);
    // Comparing the active page afterwards makes a switch that did not take effect count as
    // refused.
    return s.ActivePage() == index;
  };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Select(int id, int position) {
  return [id, position](PropertySheet& s) { return s.Select(id, position); };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::SelectText(int id, std::string text) {
  return [id, text = std::move(text)](PropertySheet& s) { return s.SelectText(id, text); };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Click(int id) {
  return [id](PropertySheet& s) { return s.Click(id); };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Check(int id, bool checked) {
  return [id, checked](PropertySheet& s) { return s.Check(id, checked); };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Inspect(std::function<void(PropertySheet&)> look) {
  return [look = std::move(look)](PropertySheet& s) {
    look(s);
    return true;
  };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Ok() {
  return [](PropertySheet& s) {
    s.Ok();
    return true;
  };
}

ScriptedSheetDriver::Step ScriptedSheetDriver::Cancel() {
  return [](PropertySheet& s) {
    s.Cancel();
    return true;
  };
}

}  // namespace kvz::platform::dialog
