// The rockets' models and templates: see rocket_models.h.
#include "datakit/rocket_models.h"

#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz::datakit {
namespace {

using V = DefValue;

// The bright exhaust of the launch and the thin trail of the flight.
ParticleParams StartSmoke() { return SmokeParams({12, 0.5f, 30.0f, 0.8f, 0.2f, 0xB0B0B0, 0.9f, 1.0f, 5.0f, 2.0f}); }
// The values follow the field order of SmokeSpec, so reordering that struct would silently change
// both smokes. Here the birth speed is 1, and as SmokeParams ends its speed track at 1 too, the
// trail does not slow down.
ParticleParams MoveSmoke() { return SmokeParams({10, 0.2f, 5.0f, 1.2f, 0.2f, 0x909090, 0.6f, 0.5f, 2.5f, 1.0f}); }

}  // namespace

SampleModel RocketModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int body = b.AddMesh("body", -1, BoxMesh({-2, -0.4f, -0.4f}, {2, 0.4f, 0.4f}, SimpleMaterial("rocket_body")),
                             TranslationMatrix(0, 0, 0));
  // The body spans x from -2 to 2, so this emitter sits exactly on the rear face and the next one
  // half a unit behind it.
  b.AddEmitter("_startsmoke01", body, StartSmoke(), TranslationMatrix(-2, 0, 0));
  b.AddEmitter("_movesmoke01", body, MoveSmoke(), TranslationMatrix(-2.5f, 0, 0));
  SampleModel model{dir, "rocket.ani", b.Files(dir, "rocket.ani")};
  // Carries the name of the body's material, which is how the two belong together.
  model.files.push_back(MaterialTexture(dir, "rocket_body", 200, 200, 190));
  return model;
}

GameFiles RocketTemplateFiles() {
  GameFiles files;
  auto add = [&files](GameFiles more) { files.insert(files.end(), more.begin(), more.end()); };
  const std::vector<DefNodeText> rocket = {DefCmd("unit_type", {V::Str("LightGroundUnit")}),
                                           DefCmd("state_points", {V::Float(1)})};
  for (const char* name : kRocketTemplates) {
    // Each name gets its own copy of the same model in its own folder, with the same class,
    // commands and footprint.
    add(ModelTemplateFiles(RocketModel(std::string("data\\units\\") + name), "UnitRocket", rocket,
                           RectFootprint(8, 3, 3, 4, 4, 4, true)));
  }
  add(TemplateFolderFiles("data\\objects\\ex_shotdetect_rocket_bighead", "Explosion",
                          {DefCmd("explosion_range", {V::Float(0)})}, RectFootprint(8, 3, 3, 4, 4, 24, true)));
  return files;
}

}  // namespace kvz::datakit
