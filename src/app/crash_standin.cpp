// The crash handler's stand-in until crash handling is built: no symbol look-up and no filter
// (a fault ends the program as the system ends it), but the crash flag file is deleted as the
// lobby hand-over asks.
#include "app/crash_services.h"

#include "platform/sys.h"

namespace kvz {
namespace {

class CrashStandIn final : public CrashServices {
 public:
  void ImageInit() override {}
  void InstallCrashFilter() override {}
  void ImageCleanup() override {}
  void DeleteCrashFlag() override { platform::DeleteFile("logs\\crash_flag.log"); }
};

CrashServices*& Installed() {
  static CrashServices* installed = nullptr;
  return installed;
}

}  // namespace

CrashServices& Crash() {
  static CrashStandIn standIn;
  CrashServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallCrash(CrashServices* crash) { Installed() = crash; }

}  // namespace kvz
