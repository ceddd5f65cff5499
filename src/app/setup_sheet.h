// The "Setup" sheet as start-up uses it: shown modally, its OK stores the display choices
// under the Settings key and tries to make the device (the sheet itself: app/setup_pages.h).
// Without a display nobody can answer it: it is then accepted as it opens, and says so.
#pragma once

namespace kvz {

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

class SetupSheet {
 public:
  virtual ~SetupSheet() = default;
  // Builds, shows and destroys one sheet: kDialogOk or kDialogCancel.
  virtual int DoModal() = 0;
  // False for a sheet that takes its choices without asking the user: accepting it needs no
  // restart of the program to take effect.
  virtual bool AsksUser() const = 0;
};

SetupSheet& ActiveSetupSheet();
// Installs another sheet in place of the program's setup sheet (not owned; tests); null gives the
// program's own back, fresh.
void InstallSetupSheet(SetupSheet* sheet);

}  // namespace kvz
