// The demo folder's object templates: a template of every entity class with its footprint, the
// weapon and sounds they name, and templates for the demo models (all archived); the unit voice
// lists stay loose, as the game reads them from disk only. Besides: the effects the buildings
// create by name (the debris of levelled objects and the explosions of a destroyed building) and
// player 11's arrival markers "ground" and "water" and its spawn-point marker "Spawn", and player
// 10's dock markers "dc_air" and "dc_water"; they stay out of the template set of every
// class that the tests count. The tube pieces' folder gets their centre and adapter models and
// the pipe texture, and the tube pieces' destruction its effect "explo_pipe".
#include "datakit/model_writer.h"
#include "datakit/template_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddEntityTemplates(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::DemoTemplateFiles()) demo.AddArchived(file.path, std::move(file.bytes));
  for (datakit::GameFile& file : datakit::DemoVoiceListFiles()) demo.AddLoose(file.path, std::move(file.bytes));
  // The demo models get templates of their own, so entities of them are drawn with a model.
  struct ModelTemplate {
    datakit::SampleModel model;
    const char* className;
    std::vector<datakit::DefNodeText> commands;
  };
  std::vector<ModelTemplate> models;
  models.push_back({datakit::BoxVehicleModel(), "UnitNashorn", datakit::UnitCommands("HeavyGroundUnit", 300, 40, 200, 0, 100)});
  models.push_back({datakit::BuildingModel("data\\buildings\\DemoDepot", false), "BHeavyWeaponFactory",
                    datakit::BuildingCommands(1200)});
  models.push_back({datakit::TreeModel(), "BaseTree", {}});
  for (ModelTemplate& m : models) {
    for (datakit::GameFile& file : datakit::ModelTemplateFiles(m.model, m.className, std::move(m.commands),
                                                               datakit::RectFootprint(16, 4, 2, 11, 13, 48, true))) {
      demo.AddArchived(file.path, std::move(file.bytes));
    }
  }
  struct NamedTemplate {
    const char* folder;
    const char* className;
    std::vector<datakit::DefNodeText> commands;
  };
  const std::vector<datakit::DefNodeText> effect = {datakit::DefCmd("explosion_range", {datakit::DefValue::Float(0)})};
  const std::vector<datakit::DefNodeText> marker = {datakit::DefCmd("info_id", {datakit::DefValue::Str("helper_marker")})};
  const NamedTemplate named[] = {
      {"data\\objects\\Obj_destruction", "Explosion", effect},
      {"data\\objects\\Explo_build_01", "Explosion", effect},
      {"data\\objects\\Explo_build_02", "Explosion", effect},
      {"data\\objects\\Explo_build_03", "Explosion", effect},
      {"data\\objects\\explo_pipe", "Explosion", effect},
      {"data\\editor\\helpers\\ground", "GeneralHelper", marker},
      {"data\\editor\\helpers\\water", "GeneralHelper", marker},
      {"data\\editor\\helpers\\Spawn", "GeneralHelper", marker},
      {"data\\editor\\helpers\\dc_air", "GeneralHelper", marker},
      {"data\\editor\\helpers\\dc_water", "GeneralHelper", marker},
  };
  // The tube pieces' models and pipe texture: a junction's centre and a building's adapter.
  {
    constexpr const char* kTubeFolder = "data\\buildings\\TubeCenter";
    datakit::ModelBuilder centre;
    centre.AddMesh("center", -1, datakit::BoxMesh({-3, 12, -3}, {3, 20, 3}, datakit::SimpleMaterial("potrubie")),
                   datakit::TranslationMatrix(0, 0, 0));
    datakit::ModelBuilder adaptor;
    adaptor.AddMesh("adaptor", -1, datakit::BoxMesh({-3, 12, -1}, {3, 20, 8}, datakit::SimpleMaterial("potrubie")),
                    datakit::TranslationMatrix(0, 0, 0));
    for (datakit::GameFile& file : centre.Files(kTubeFolder, "center.ani")) demo.AddArchived(file.path, std::move(file.bytes));
    for (datakit::GameFile& file : adaptor.Files(kTubeFolder, "adaptor.ani")) {
      demo.AddArchived(file.path, std::move(file.bytes));
    }
    datakit::GameFile pipe = datakit::CheckTexture(kTubeFolder, "potrubie", 110, 120, 140);
    demo.AddArchived(pipe.path, std::move(pipe.bytes));
  }
  for (const NamedTemplate& t : named) {
    for (datakit::GameFile& file :
         datakit::TemplateFolderFiles(t.folder, t.className, t.commands, datakit::RectFootprint(8, 3, 3, 4, 4, 24, true))) {
      demo.AddArchived(file.path, std::move(file.bytes));
    }
  }
}

}  // namespace kvz::mkdemo
