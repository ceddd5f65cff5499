// A view that drives a sheet without a display: a list of steps (show a page, select by
// position or text, click, check, look, OK, cancel) carried out in order on the sheet's model.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/property_sheet.h"

namespace kvz::platform::dialog {

class ScriptedSheetDriver final : public SheetView {
 public:
  // A step answers false when the sheet refused it.
  using Step = std::function<bool(PropertySheet&)>;

  ScriptedSheetDriver() = default;
  explicit ScriptedSheetDriver(std::vector<Step> steps) : steps_(std::move(steps)) {}
  void Add(Step step) { steps_.push_back(std::move(step)); }

  // Runs every step; a script that ends without OK or cancel cancels the sheet.
  void Run(PropertySheet& sheet) override;
  // Steps whose action the control refused (hidden, disabled, out of range), by position.
  const std::vector<size_t>& Refused() const { return refused_; }

  static Step ShowPage(int index);
  static Step Select(int id, int position);
  static Step SelectText(int id, std::string text);
  static Step Click(int id);
  static Step Check(int id, bool checked);
  // Looks at the sheet as it is at this point of the script.
  static Step Inspect(std::function<void(PropertySheet&)> look);
  static Step Ok();
  static Step Cancel();

 private:
  std::vector<Step> steps_;
  std::vector<size_t> refused_;
};

}  // namespace kvz::platform::dialog
