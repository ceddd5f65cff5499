// The application's process-wide flags.
#include "app/app_flags.h"

namespace kvz {

AppFlags& GetAppFlags() {
  static AppFlags flags;
  return flags;
}

void ResetAppFlags() { GetAppFlags() = AppFlags(); }

}  // namespace kvz
