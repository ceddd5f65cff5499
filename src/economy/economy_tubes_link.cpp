// The economy's link to the tubes net. See economy_tubes_link.h.
#include "economy/economy_tubes_link.h"

namespace kvz {
namespace {

TubesNetLink*& Installed() {
  static TubesNetLink* installed = nullptr;
  return installed;
}

}  // namespace

TubesNetLink& TubesLink() {
  static TubesNetLink nothing;
  TubesNetLink* installed = Installed();
  return installed != nullptr ? *installed : nothing;
}

void InstallTubesNetLink(TubesNetLink* link) { Installed() = link; }

}  // namespace kvz
