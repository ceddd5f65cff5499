// The "Setup" sheet as start-up uses it: shown modally, its OK stores the display choices
// under the Settings key and tries to make the device. The sheet implements it; until it is
// built, a stand-in accepts the sheet's default choices without asking anyone.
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
// Installs a sheet (not owned); null puts a fresh stand-in back.
void InstallSetupSheet(SetupSheet* sheet);

}  // namespace kvz
