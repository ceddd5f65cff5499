// Transport and harbour models with their exit nodes, and their templates: see cargo_models.h.
#include "datakit/cargo_models.h"

#include <string>
#include <vector>

#include "datakit/template_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

// Builds box models of a carrier and a harbour with named exit nodes, and collects their files
// with the game templates that use them. Each model function adds one mesh, hangs the empty nodes
// under it, takes the files from the builder and appends the texture. CargoTemplateFiles calls
// these functions, pairs each model with a command list and footprint, and joins everything into
// one list.
Matrix4 At(const float p[3]) { return TranslationMatrix(p[0], p[1], p[2]); }

}  // namespace

SampleModel TransportModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  // The returned index is the parent of the nodes below. The hull's own translation is zero, so
  // their positions are the same relative to it and to the model.
  const int hull = b.AddMesh("hull", -1, BoxMesh({-12, 0, -20}, {12, 12, 20}, SimpleMaterial("carrier_hull")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmpty("Target", hull, TranslationMatrix(0, 8, 0));
  // The exits must lie clear of the box: z = -30 is 10 beyond its side at -20, and x = 30 is 18
  // beyond its side at 12. Move them when the hull grows.
  b.AddEmpty("_UnitPos", hull, At(kTransportExit));
  b.AddEmpty("_UnitPos01", hull, At(kTransportExit01));
  SampleModel model{dir, "carrier.ani", b.Files(dir, "carrier.ani")};
  // Repeats the material name given to the box above; the two have to stay the same.
  model.files.push_back(MaterialTexture(dir, "carrier_hull", 90, 110, 70));
  return model;
}

SampleModel HarborModel(std::string_view folder, bool withWaterExit) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int quay = b.AddMesh("quay", -1, BoxMesh({-32, 0, -32}, {32, 6, 32}, SimpleMaterial("harbor_quay")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmpty("_UnitPos", quay, At(kHarborLandExit));
  // The land exit at z = -40 lies 8 outside the quay, the water exit at z = 60 lies 28 outside it
  // on the opposite side.
  if (withWaterExit) b.AddEmpty("_waterpos", quay, At(kHarborWaterExit));
  SampleModel model{dir, "harbor.ani", b.Files(dir, "harbor.ani")};
  model.files.push_back(MaterialTexture(dir, "harbor_quay", 120, 120, 130));
  return model;
}

GameFiles CargoTemplateFiles() {
  GameFiles files;
  auto add = [&files](GameFiles more) { files.insert(files.end(), more.begin(), more.end()); };
  add(ModelTemplateFiles(TransportModel("data\\units\\DemoTransport"), "UnitTrogos",
                    UnitCommands("HeavyGroundUnit", 400, 20, 150, 60, 444), RectFootprint(16, 2, 0, 13, 15, 48, true)));
  // Both harbours share this list, so the cargo command has to be appended before either is added.
  std::vector<DefNodeText> harbor = BuildingCommands(1500);
  // A hold for one ferry: a tank (100) does not fit, so a factory delivers its tanks outside and
  // not into a harbour that no tube joins yet, where they would wait.
  harbor.push_back(DefCmd("cargo", {DefValue::Float(60), DefValue::Float(0)}));
  add(ModelTemplateFiles(HarborModel("data\\buildings\\DemoHarbor", true), "BHarbor", harbor,
                    RectFootprint(32, 0, 0, 31, 31, 24, true)));
  // Differs from the harbour above only in its folder and in the absent water exit.
  add(ModelTemplateFiles(HarborModel("data\\buildings\\DemoHarborDry", false), "BHarbor", harbor,
                    RectFootprint(32, 0, 0, 31, 31, 24, true)));
  add(TemplateFolderFiles("data\\units\\DemoBoat", "UnitWrecker", UnitCommands("WaterUnit", 500, 50, 250, 0, 40),
                          RectFootprint(16, 4, 0, 11, 15, 40, true)));
  return files;
}

}  // namespace kvz::datakit
