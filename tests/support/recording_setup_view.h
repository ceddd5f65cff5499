// A setup screen view for tests that records what the screen comes to show: every notice and its
// closing, and, made by MakeTellingRows, the screen's making too (host or client, its used rows).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/setup_model.h"
#include "net/setup_view.h"

namespace kvz::test {

inline std::vector<std::string>& SetupScreenEvents() {
  static std::vector<std::string> events;
  return events;
}

class RecordingSetupView : public SetupScreenView {
 public:
  RecordingSetupView(SetupModel& model, bool tellRows) : model_(model) {
    if (!tellRows) return;
    const auto& rows = model.RowStates();
    const auto used = std::count_if(rows.begin(), rows.end(), [](int32_t state) { return state != kRowNotUsed; });
    SetupScreenEvents().push_back(std::string(model.IsServer() ? "host" : "client") + " rows " + std::to_string(used));
  }
  ~RecordingSetupView() override { SetupScreenEvents().push_back("close"); }
  void Rebuild() override {}
  void Refresh() override {
    if (model_.Notice() == notice_) return;
    notice_ = model_.Notice();
    SetupScreenEvents().push_back("show " + std::to_string(notice_));
  }
  void DrawMessages(float) override {}
  void LeaveNoticeOpen() override { SetupScreenEvents().push_back("leave " + std::to_string(notice_) + " open"); }

  static std::unique_ptr<SetupScreenView> Make(SetupModel& model) {
    return std::make_unique<RecordingSetupView>(model, false);
  }
  static std::unique_ptr<SetupScreenView> MakeTellingRows(SetupModel& model) {
    return std::make_unique<RecordingSetupView>(model, true);
  }

 private:
  SetupModel& model_;
  int notice_ = 0;
};

}  // namespace kvz::test
