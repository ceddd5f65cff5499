// The service vehicle's model and template: see ant_model.h.
#include "datakit/ant_model.h"

#include <string>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz::datakit {
namespace {

// Builds the service vehicle's model and wraps it, with three silent voice files, into its
// template's files. AntModel chains hull, tower and four arm links, each the parent of the next,
// so that turning one joint carries everything beyond it; the link lengths come from kAntArmLinks,
// which fixes both the boxes and the joints.
constexpr float kPi = 3.14159265358979f;

ParticleParams Sparks() { return SmokeParams({10, 0.3f, 20.0f, 0.4f, 0.2f, 0xC0FFE0, 0.8f, 0.4f, 1.5f, 1.0f}); }

}  // namespace

SampleModel AntModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = b.AddMesh("body", -1, BoxMesh({-7, 0, -5}, {7, 4, 5}, SimpleMaterial("ant_body")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmpty("Target", hull, TranslationMatrix(0, 3, 0));
  // The supply beam's end is 2 above the hull's top and behind the tower, whose box covers x -2 to
  // 2.
  b.AddEmpty("_target", hull, TranslationMatrix(-4, 6, 0));
  // The tower's own z axis stands upright, its x axis along the hull: the arm's joints turn
  // about their y axes, which lie level.
  const int tower = b.AddMesh("tower", hull, BoxMesh({-2, -2, 0}, {2, 2, 2}, SimpleMaterial("ant_arm")),
                              RotationMatrix(Vector3(1, 0, 0), -kPi / 2.0f, Vector3(0, 4, 0)));
  // The joint is at the top of the tower's box, 2 along the tower's upright z axis, which puts it
  // at height 4 + 2 = 6.
  int link = b.AddMesh("arm1", tower, BoxMesh({0, -0.5f, -0.5f}, {kAntArmLinks[0], 0.5f, 0.5f}, SimpleMaterial("ant_arm")),
                       TranslationMatrix(0, 0, 2));
  const char* const names[] = {"arm2", "arm3", "arm4"};
  for (int k = 0; k < 3; ++k) {
    // Each link starts where the one before it ends: "arm2" is 6 long and placed at 8, the length
    // of "arm1". Reusing the variable leaves it at "arm4" after the loop, where the emitters
    // belong.
    link = b.AddMesh(names[k], link,
                     BoxMesh({0, -0.4f, -0.4f}, {kAntArmLinks[k + 1], 0.4f, 0.4f}, SimpleMaterial("ant_arm")),
                     TranslationMatrix(kAntArmLinks[k], 0, 0));
  }
  // This is the arm's tip, at the end of the last link. With the arm stretched out it is 8 + 6 + 5
  // + 4 = 23 from the first joint.
  b.AddEmitter("_zvar01", link, Sparks(), TranslationMatrix(kAntArmLinks[3], 0, 0));
  b.AddEmitter("_zvar02", link, Sparks(), TranslationMatrix(kAntArmLinks[3] - 1.0f, 0, 0));
  b.AddEmitter("_zvar03", link, Sparks(), TranslationMatrix(kAntArmLinks[3] - 0.5f, 0.5f, 0));
  b.AddEmitter("_zvar04", link, Sparks(), TranslationMatrix(kAntArmLinks[3] - 0.5f, -0.5f, 0));
  SampleModel model = FinishSampleModel(b, folder, "ant.ani", "ant_body", 170, 150, 60);
  // The arm's material differs from the "ant_body" passed to FinishSampleModel, so its texture is
  // added here.
  model.files.push_back(MaterialTexture(folder, "ant_arm", 200, 190, 170));
  return model;
}

GameFiles AntTemplateFiles() {
  const std::string folder = std::string("data\\units\\") + kDemoAntTemplate;
  GameFiles files = ModelTemplateFiles(AntModel(folder), "UnitAnt", UnitCommands("LightGroundUnit", 500, 0, 0, 0, 20),
                                       RectFootprint(24, 3, 3, 18, 14, 10, true));
  for (const char* voice : {"c010.wav", "c011.wav", "c012.wav"}) {
    files.push_back({std::string("data\\sounds\\voice\\") + voice, SilentWaveFile()});
  }
  return files;
}

}  // namespace kvz::datakit
