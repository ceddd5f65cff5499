// The looks of the buildings that have no model of their own elsewhere; see building_models.h.
#include "datakit/building_models.h"

#include <string>
#include <utility>

namespace kvz::datakit {
namespace {

// One building under construction: boxes and pyramids of named materials, and the owner's plate
// on its roof.
class BuildingShape {
 public:
  explicit BuildingShape(std::string_view folder, int frames = 1) : dir_(folder), b_(frames) {}

  int Box(const char* name, int parent, const Vector3& from, const Vector3& to, const char* material) {
    return b_.AddMesh(name, parent, BoxMesh(from, to, SimpleMaterial(material)), TranslationMatrix(0, 0, 0));
  }
  int Roof(const char* name, int parent, const Vector3& from, const Vector3& to, const char* material) {
    return b_.AddMesh(name, parent, PyramidMesh(from, to, SimpleMaterial(material)), TranslationMatrix(0, 0, 0));
  }
  void Plate(int parent, float x0, float z0, float x1, float z1, float height) {
    AddLogoPlate(b_, parent, x0, z0, x1, z1, height);
  }
  ModelBuilder& builder() { return b_; }
  // The materials' pictures by name: the colours of the building's parts.
  SampleModel Take(const char* aniName, std::initializer_list<std::pair<const char*, uint32_t>> colours) {
    SampleModel model{dir_, aniName, b_.Files(dir_, aniName), b_.Parts()};
    for (const auto& [name, rgb] : colours) {
      model.files.push_back(MaterialTexture(dir_, name, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                            static_cast<uint8_t>(rgb)));
    }
    model.files.push_back(LogoPlateTexture(dir_));
    return model;
  }

 private:
  std::string dir_;
  ModelBuilder b_;
};

// The frames of the headquarters' door model: its door slides up over them.
constexpr int kHqDoorFrames = 25;

// The headquarters: a broad hall under a roof with a door on its front (-z), a tower with the
// owner's plate, and a flag. The door model ("open\hqeconomy.ani", `doorFrames` frames) lifts the
// door into the hall and has the point "Creatorpos" before it, from which the drones leave and
// to which they come home; the building's own model has one frame, its door shut.
SampleModel Headquarters(std::string_view folder, int doorFrames = 1) {
  BuildingShape s(folder, doorFrames);
  const int hall = s.Box("hall", -1, {-14, 0, -12}, {14, 9, 12}, "hq_wall");
  s.Roof("roof", hall, {-15, 9, -13}, {15, 14, -1}, "hq_roof");
  const int door = s.Box("door", hall, {-4, 0, -12.4f}, {4, 7, -12}, "hq_roof");
  const int tower = s.Box("tower", hall, {2, 9, 0}, {10, 22, 8}, "hq_wall");
  s.Box("mast", tower, {5.5f, 22, 3.5f}, {6.5f, 32, 4.5f}, "hq_roof");
  s.Box("flag", tower, {6.5f, 28, 4}, {12, 32, 4.3f}, "hq_flag");
  s.Plate(tower, 2.5f, 0.5f, 9.5f, 7.5f, 22.05f);
  s.Plate(hall, -13, 1, -1, 11, 9.05f);
  if (doorFrames > 1) {
    for (int f = 0; f < doorFrames; ++f) {
      const float lift = 6.5f * static_cast<float>(f) / static_cast<float>(doorFrames - 1);
      s.builder().SetKey(door, f, TranslationMatrix(0, lift, 0));
    }
    // The drones leave 10 below this point: on the ground before the door.
    s.builder().AddEmpty("Creatorpos", hall, TranslationMatrix(0, 10, -18));
  }
  return s.Take(doorFrames > 1 ? "hqeconomy.ani" : "hq.ani",
                {{"hq_wall", 0xD2BC88}, {"hq_roof", 0x8C4A36}, {"hq_flag", 0xF0F0F0}});
}

// The headquarters with its door model in the sub-folder "open".
SampleModel HeadquartersWithDoor(std::string_view folder) {
  SampleModel model = Headquarters(folder);
  SampleModel door = Headquarters(std::string(folder) + "\\open", kHqDoorFrames);
  for (GameFile& file : door.files) model.files.push_back(std::move(file));
  return model;
}

// A power plant: the plant's block and a cooling tower of narrowing rings.
SampleModel PowerPlant(std::string_view folder) {
  BuildingShape s(folder);
  const int block = s.Box("block", -1, {-14, 0, -10}, {-2, 8, 10}, "plant_wall");
  s.Plate(block, -13, -9, -3, 9, 8.05f);
  const int tower = s.Box("tower1", block, {0, 0, -8}, {14, 8, 6}, "plant_tower");
  s.Box("tower2", tower, {1, 8, -7}, {13, 14, 5}, "plant_tower");
  s.Box("tower3", tower, {2, 14, -6}, {12, 20, 4}, "plant_tower");
  return s.Take("plant.ani", {{"plant_wall", 0xA8AEB8}, {"plant_tower", 0xE4E6E8}});
}

// A mine: the shaft house, a headframe of two legs with its wheel, and a heap of ore.
SampleModel Mine(std::string_view folder, uint32_t ore) {
  BuildingShape s(folder);
  const int house = s.Box("house", -1, {-12, 0, -10}, {4, 7, 10}, "mine_wall");
  s.Plate(house, -11, -9, 3, 9, 7.05f);
  s.Box("leg1", house, {6, 0, -5}, {8, 18, -3}, "mine_frame");
  s.Box("leg2", house, {6, 0, 3}, {8, 18, 5}, "mine_frame");
  s.Box("wheel", house, {5, 16, -3}, {9, 20, 3}, "mine_frame");
  s.Roof("heap", house, {6, 0, -12}, {14, 6, -5}, "mine_ore");
  return s.Take("mine.ani", {{"mine_wall", 0x8C6C4C}, {"mine_frame", 0x504844}, {"mine_ore", ore}});
}

// Steel works: a long hall with one chimney, high-grade ones with two and a brighter roof.
SampleModel SteelWorks(std::string_view folder, bool highGrade) {
  BuildingShape s(folder);
  const int hall = s.Box("hall", -1, {-14, 0, -9}, {10, 8, 9}, "works_wall");
  s.Roof("roof", hall, {-14, 8, -9}, {10, 12, 9}, "works_roof");
  s.Box("chimney1", hall, {11, 0, -3}, {14, 22, 0}, "works_wall");
  if (highGrade) s.Box("chimney2", hall, {11, 0, 3}, {14, 18, 6}, "works_wall");
  s.Plate(hall, -13, -8, 9, -4, 8.05f);
  return s.Take("works.ani", {{"works_wall", 0x646E7C}, {"works_roof", highGrade ? 0xC8CCD4u : 0x8890A0u}});
}

// The academy: a white hall under a blue dome.
SampleModel Academy(std::string_view folder) {
  BuildingShape s(folder);
  const int hall = s.Box("hall", -1, {-13, 0, -13}, {13, 9, 13}, "academy_wall");
  s.Roof("dome", hall, {-9, 9, -9}, {9, 20, 9}, "academy_dome");
  s.Plate(hall, -12.5f, -12.5f, -9.5f, 12.5f, 9.05f);
  return s.Take("academy.ani", {{"academy_wall", 0xE8E8E0}, {"academy_dome", 0x4070C0}});
}

// A pumping station: its house and a water tank on legs.
SampleModel PumpingStation(std::string_view folder) {
  BuildingShape s(folder);
  const int house = s.Box("house", -1, {-12, 0, -10}, {0, 7, 10}, "pump_wall");
  s.Plate(house, -11, -9, -1, 9, 7.05f);
  s.Box("legs", house, {3, 0, -5}, {11, 8, 5}, "pump_wall");
  s.Box("tank", house, {2, 8, -6}, {12, 16, 6}, "pump_tank");
  return s.Take("pump.ani", {{"pump_wall", 0x4C8C94}, {"pump_tank", 0x3C78D8}});
}

// A windmill: a slim tower and its cross of blades.
SampleModel Windmill(std::string_view folder) {
  BuildingShape s(folder);
  const int tower = s.Box("tower", -1, {-2, 0, -2}, {2, 24, 2}, "mill_tower");
  s.Box("blade1", tower, {-0.5f, 14, -2.6f}, {0.5f, 34, -2.2f}, "mill_blade");
  s.Box("blade2", tower, {-10, 23.5f, -2.6f}, {10, 24.5f, -2.2f}, "mill_blade");
  const int foot = s.Box("foot", tower, {-6, 0, -6}, {6, 3, 6}, "mill_tower");
  s.Plate(foot, -5.5f, -5.5f, 5.5f, 5.5f, 3.05f);
  return s.Take("mill.ani", {{"mill_tower", 0xD8D8D0}, {"mill_blade", 0xF0F0F0}});
}

// A plant of flat panels: solar panels, or a tidal plant's basins.
SampleModel PanelField(std::string_view folder, uint32_t panel) {
  BuildingShape s(folder);
  const int frame = s.Box("frame", -1, {-14, 0, -12}, {14, 2, 12}, "field_frame");
  for (int row = 0; row < 3; ++row) {
    const float z = -11.0f + 8.0f * static_cast<float>(row);
    const std::string name = "panel" + std::to_string(row + 1);
    s.Box(name.c_str(), frame, {-13, 2, z}, {13, 4, z + 6}, "field_panel");
  }
  s.Plate(frame, -13.5f, -11.8f, -9.5f, 11.8f, 4.05f);
  return s.Take("field.ani", {{"field_frame", 0x707070}, {"field_panel", panel}});
}

// A relay post: a mast with two arms.
SampleModel RelayPost(std::string_view folder, uint32_t colour) {
  BuildingShape s(folder);
  const int foot = s.Box("foot", -1, {-4, 0, -4}, {4, 2, 4}, "post_foot");
  s.Plate(foot, -3.5f, -3.5f, 3.5f, 3.5f, 2.05f);
  const int mast = s.Box("mast", foot, {-1, 2, -1}, {1, 22, 1}, "post_mast");
  s.Box("arm1", mast, {-6, 18, -0.5f}, {6, 19, 0.5f}, "post_mast");
  s.Box("arm2", mast, {-4, 13, -0.5f}, {4, 14, 0.5f}, "post_mast");
  return s.Take("post.ani", {{"post_foot", 0x707070}, {"post_mast", colour}});
}

// A military headquarters: a low armoured block with an antenna.
SampleModel MilitaryHq(std::string_view folder) {
  BuildingShape s(folder);
  const int block = s.Box("block", -1, {-13, 0, -11}, {13, 8, 11}, "mhq_wall");
  s.Roof("top", block, {-10, 8, -8}, {10, 11, 8}, "mhq_wall");
  s.Box("antenna", block, {9, 8, 6}, {10, 24, 7}, "mhq_dark");
  s.Plate(block, -12.5f, -10.5f, -10.5f, 10.5f, 8.05f);
  return s.Take("mhq.ani", {{"mhq_wall", 0x4C5C3C}, {"mhq_dark", 0x303030}});
}

// A pillbox: a low bunker with a gun.
SampleModel Pillbox(std::string_view folder) {
  BuildingShape s(folder);
  const int bunker = s.Box("bunker", -1, {-8, 0, -8}, {8, 5, 8}, "box_wall");
  s.Box("gun", bunker, {-0.5f, 3, 8}, {0.5f, 4, 16}, "box_dark");
  s.Plate(bunker, -7.5f, -7.5f, 7.5f, 7.5f, 5.05f);
  return s.Take("pillbox.ani", {{"box_wall", 0x8C8C7C}, {"box_dark", 0x303030}});
}

// A wall segment.
SampleModel Wall(std::string_view folder) {
  BuildingShape s(folder);
  const int wall = s.Box("wall", -1, {-14, 0, -3}, {14, 9, 3}, "wall_stone");
  s.Plate(wall, -13.5f, -2.5f, 13.5f, 2.5f, 9.05f);
  return s.Take("wall.ani", {{"wall_stone", 0x9C948C}});
}

// An airfield: the strip and its tower.
SampleModel Airfield(std::string_view folder) {
  BuildingShape s(folder);
  const int strip = s.Box("strip", -1, {-14, 0, -14}, {8, 1, 14}, "air_strip");
  s.Box("mark", strip, {-3, 1, -12}, {-1, 1.2f, 12}, "air_mark");
  const int tower = s.Box("tower", strip, {9, 0, -4}, {14, 14, 4}, "air_tower");
  s.Plate(tower, 9.5f, -3.5f, 13.5f, 3.5f, 14.05f);
  return s.Take("airfield.ani", {{"air_strip", 0x505458}, {"air_mark", 0xF0F0F0}, {"air_tower", 0xC8C8C0}});
}

}  // namespace

std::optional<SampleModel> BuildingClassModel(std::string_view folder, std::string_view className) {
  if (className == "BHQEconomyMode") return HeadquartersWithDoor(folder);
  if (className == "BPowerPlant") return PowerPlant(folder);
  if (className == "BIronOreMine") return Mine(folder, 0x6C5C54);
  if (className == "BAldiniumMine") return Mine(folder, 0x48B070);
  if (className == "BSteelWorks") return SteelWorks(folder, false);
  if (className == "BSpecialSteelWorks") return SteelWorks(folder, true);
  if (className == "BAcademy") return Academy(folder);
  if (className == "BPumpingStation") return PumpingStation(folder);
  if (className == "BWindmill") return Windmill(folder);
  if (className == "BSolarPowerPlant") return PanelField(folder, 0x2C4C9C);
  if (className == "BTidalPowerPlant") return PanelField(folder, 0x3C80C8);
  if (className == "BEnergyRelayPost") return RelayPost(folder, 0xE8C840);
  if (className == "BERPMilitary") return RelayPost(folder, 0x708050);
  if (className == "BHQMilitary") return MilitaryHq(folder);
  if (className == "BPillbox") return Pillbox(folder);
  if (className == "BWallSegment") return Wall(folder);
  if (className == "BSmallAirport" || className == "BBigAirport") return Airfield(folder);
  if (className == "BAirplaneFactory" || className == "BMilitaryStructuresFactory") return BuildingModel(folder, false);
  return std::nullopt;
}

}  // namespace kvz::datakit
