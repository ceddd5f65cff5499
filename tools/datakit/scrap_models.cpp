// The scrap collector's and the transformer's models and templates: see scrap_models.h.
#include "datakit/scrap_models.h"

#include <string>
#include <vector>

#include "datakit/gun_models.h"
#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "datakit/text_writer.h"

namespace kvz::datakit {
namespace {

// Builds the models, unit commands, name texts and deploy sound of two vehicles without weapons.
// Both models begin with ScrapHull, hang their other nodes on the body index it returns, and end
// in FinishSampleModel. ScrapServiceTemplateFiles gathers the results into one file list. The
// transformer's two looks share this file name and are told apart by folder alone, so both must
// keep using it.
constexpr const char* kKlayworModelFile = "klaywor.ani";

Matrix4 ScrapAt(float x, float y, float z) { return TranslationMatrix(x, y, z); }

// Made from the smoke set, so it also brings the wind flag and the exhaust frames. Only the
// numbers differ: light blue, small and short-lived at 0.6 seconds.
ParticleParams Sparks() { return SmokeParams({10, 0.3f, 30.0f, 0.6f, 0.2f, 0x80C0FF, 0.9f, 0.4f, 1.5f, 3.0f}); }

// A tracked hull along x with its aim point.
int ScrapHull(ModelBuilder& b, const char* material) {
  // The box reaches from y 0 to 4, which is why the parts on top of the hull are placed at y 4.
  const int body = b.AddMesh("body", -1, BoxMesh({-7, 0, -5}, {7, 4, 5}, SimpleMaterial(material)), ScrapAt(0, 0, 0));
  b.AddEmpty("Target", body, ScrapAt(0, 3, 0));
  return body;
}

// The unit commands of a vehicle without weapons, with its name key.
std::vector<DefNodeText> ServiceVehicleCommands(const char* nameKey) {
  std::vector<DefNodeText> commands = UnitCommands("HeavyGroundUnit", 300, 0, 0, 0, 100);
  // Only the parameter of info_id is replaced, so the command keeps its place in the list. Without
  // such a command the list stays as it was.
  for (DefNodeText& c : commands) {
    if (c.keyword == "info_id") c.params = {DefValue::Str(nameKey)};
  }
  return commands;
}

}  // namespace

SampleModel MagpieModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = ScrapHull(b, "magpie_body");
  const int tower = b.AddMesh("tower", body, BoxMesh({-3, 0, -3}, {3, 3, 3}, SimpleMaterial("magpie_body")),
                              Upright(0, 4, 0));
  // Hangs on the tower and not on the arm, so it turns with the tower but stays put while the arm
  // moves in and out.
  b.AddEmpty("_beam3", tower, ScrapAt(0, 0, 3));
  // The arm reaches out along the tower's x; the work pumps it out and back.
  const int arm = b.AddMesh("arm", tower, BoxMesh({0, -0.5f, -0.5f}, {8, 0.5f, 0.5f}, SimpleMaterial("magpie_body")),
                            ScrapAt(0, 0, 0));
  // The arm's box ends at x 8, so both beam emitters sit at its tip, one on each side, and travel
  // with it.
  b.AddEmitter("_beam1", arm, Sparks(), ScrapAt(8, 0, -0.5f));
  b.AddEmitter("_beam2", arm, Sparks(), ScrapAt(8, 0, 0.5f));
  return FinishSampleModel(b, folder, "magpie.ani", "magpie_body", 150, 130, 60);
}

SampleModel KlayworModel(std::string_view folder, bool carried) {
  ModelBuilder b(1);
  const int body = ScrapHull(b, carried ? "klaywor_load" : "klaywor_body");
  // The same name as the hull's material, because FinishSampleModel is given just one material and
  // colour for the whole model.
  const char* material = carried ? "klaywor_load" : "klaywor_body";
  if (carried) {
    // The emplacement's base rides folded on the hull.
    b.AddMesh("load", body, BoxMesh({-4, 0, -4}, {4, 3, 4}, SimpleMaterial(material)), ScrapAt(0, 4, 0));
  } else {
    b.AddMesh("tower", body, BoxMesh({-2, 0, -2}, {2, 2, 2}, SimpleMaterial(material)), Upright(0, 4, 0));
  }
  return carried ? FinishSampleModel(b, folder, kKlayworModelFile, material, 110, 100, 90)
                 : FinishSampleModel(b, folder, kKlayworModelFile, material, 90, 120, 140);
}

GameFiles ScrapServiceTemplateFiles(std::string_view carriedName) {
  GameFiles files;
  auto add = [&files](GameFiles more) { files.insert(files.end(), more.begin(), more.end()); };
  const std::string units = "data\\units\\";
  const FootprintPicture footprint = RectFootprint(16, 4, 2, 11, 13, 48, true);
  add(ModelTemplateFiles(MagpieModel(units + kDemoMagpieTemplate), "UnitMagpie", ServiceVehicleCommands("n_demomagpie"),
                         footprint));
  const std::string klaywor = units + kDemoKlayworTemplate;
  add(ModelTemplateFiles(KlayworModel(klaywor, false), "UnitKlaywor", ServiceVehicleCommands("n_demoklaywor"),
                         footprint));
  add(KlayworModel(klaywor + "\\" + std::string(carriedName), true).files);
  files.push_back({"data\\sounds\\_effects\\build_03_klayvor.wav", SilentWaveFile()});
  return files;
}

GameFile ScrapServiceTextFile(std::string_view carriedNameKey, std::string_view carriedText) {
  TextFileWriter texts;
  // These keys must stay equal to the ones passed to ServiceVehicleCommands, which link the units
  // to their names.
  texts.Add("n_demomagpie", "Magpie").Add("n_demoklaywor", "Klaywor");
  texts.Add(std::string(carriedNameKey), std::string(carriedText));
  return {"data\\texts\\service.eng", texts.str()};
}

}  // namespace kvz::datakit
