// The hook from particle lights to the world grid of the running mission.
#include "render/particle_light.h"

namespace kvz {
namespace {

PointLightRegistry*& Installed() {
  static PointLightRegistry* registry = nullptr;
  return registry;
}

}  // namespace

void InstallPointLightRegistry(PointLightRegistry* registry) { Installed() = registry; }
PointLightRegistry* InstalledPointLightRegistry() { return Installed(); }

void AddPointLight(PointLight& light) {
  if (PointLightRegistry* r = Installed()) r->AddPointLight(light);
}

void RemovePointLight(PointLight& light) {
  if (PointLightRegistry* r = Installed()) r->RemovePointLight(light);
}

}  // namespace kvz
