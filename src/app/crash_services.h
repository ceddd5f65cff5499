// What start-up, shutdown and the lobby hand-over ask of crash handling: symbol set-up, the
// crash filter, their release and the deletion of the crash flag file. The crash handler
// (app/crash_handler.h) implements it; tests install recording ones.
#pragma once

namespace kvz {

class CrashServices {
 public:
  virtual ~CrashServices() = default;
  // Symbol look-up set-up and the "xlat.in" translation.
  virtual void ImageInit() = 0;
  // Installs CrashExceptionFilter as the handler of faults, keeping the previous one.
  virtual void InstallCrashFilter() = 0;
  virtual void ImageCleanup() = 0;
  // Deletes "logs\crash_flag.log".
  virtual void DeleteCrashFlag() = 0;
};

CrashServices& Crash();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallCrash(CrashServices* crash);

}  // namespace kvz
