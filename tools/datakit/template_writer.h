// Writers of the template folders the entity framework lists at start-up: the "def" file of a
// unit, building, object, helper or technology (through the definition-file writer), its
// footprint picture "proj.tga", weapon definitions, unit voice lists and step sounds, and a
// small complete set of templates of every category.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/def_writer.h"
#include "datakit/model_writer.h"

namespace kvz::datakit {

// The "def" file of a template: the block `object <typeName> <of> <className>` with commands.
struct TemplateDef {
  std::string typeName;
  std::string of = "of";  // the second header word; tests write others
  std::string className;
  std::vector<DefNodeText> commands;
};

std::string TemplateDefText(const TemplateDef& def);
// Writes "<folder>\def" below `root`.
bool WriteTemplateDef(const std::string& root, std::string_view folder, const TemplateDef& def);
// The type name a template folder's def file gives: the folder's last component.
std::string TemplateTypeName(std::string_view folder);

// A footprint: the n x n grid of the straight facings and, optionally, that of the diagonal
// facings (0 free, other values covered; the largest value / 4 is the height).
struct FootprintPicture {
  int size = 0;
  std::vector<uint8_t> straight;
  std::vector<uint8_t> diagonal;  // empty: no diagonal grid
};

// A footprint whose straight grid covers the columns column0..column1 and rows row0..row1 with
// `value`; with `withDiagonal` the diagonal grid covers the same cells.
FootprintPicture RectFootprint(int size, int column0, int row0, int column1, int row1, uint8_t value,
                               bool withDiagonal);
// The picture file: 8-bit grey, the straight grid in rows 0..n-1 and the diagonal grid below it.
std::string FootprintFile(const FootprintPicture& picture);
// Writes it as "<folder>\proj.tga" (or "proj2.tga" with `second`).
bool WriteFootprint(const std::string& root, std::string_view folder, const FootprintPicture& picture,
                    bool second = false);

// The text key that names a template of a type name unless its commands give "info_id":
// "n_" and the name in lower case.
std::string TemplateNameKey(std::string_view typeName);
// A whole template folder: "<folder>\def" of the class with the commands (its type name the
// folder's last component; "info_id" TemplateNameKey when the commands give none) and the
// footprint "<folder>\proj.tga".
GameFiles TemplateFolderFiles(std::string_view folder, std::string_view className,
                              std::vector<DefNodeText> commands, const FootprintPicture& footprint);
// The same for a sample model's folder, with a "state" command naming the model's animation and
// the model's files.
GameFiles ModelTemplateFiles(const SampleModel& model, std::string_view className, std::vector<DefNodeText> commands,
                             const FootprintPicture& footprint);

// A weapon definition "data\weapons\<folder>\def" with one weapon block.
struct WeaponDef {
  std::string name;
  std::string shotSound;
  std::string shotAnim;
  std::string expSound;
  std::string expAnim;
};
std::string WeaponDefText(const WeaponDef& weapon);
bool WriteWeaponDef(const std::string& root, std::string_view folder, const WeaponDef& weapon);

// The unit voice list "data\sounds\units\lists\<name>.txt" and its "<name>_units.txt".
bool WriteVoiceList(const std::string& root, std::string_view name, const std::vector<std::string>& samples,
                    const std::vector<std::string>& units);

// A little PCM sound file (silence) for the sample cache to find.
std::string SilentWaveFile();
bool WriteSilentWave(const std::string& root, std::string_view gamePath);

// Commands of a plain fighting unit: unit type, sight, health, action points, energy, attack,
// armour, range, cargo and weapons.
std::vector<DefNodeText> UnitCommands(std::string_view unitType, int health, int attack, int rangeMax, int cargoSpace,
                                      int cargoVolume);
// The weapons of those commands made a cannon against every unit type instead of light ground
// units only.
void ArmAgainstEveryUnitType(std::vector<DefNodeText>& commands);
// Commands of a fighting unit with a cannon and the same attack strength against every unit type.
std::vector<DefNodeText> ArmedUnitCommands(std::string_view unitType, int health, int cargoVolume, float strength);
// Commands of a building: health, armour and its build cost.
std::vector<DefNodeText> BuildingCommands(int health);

// The shape of a procedural tree (a BaseTree template): trunk height, widths along x and z, the
// crown's apex and base heights, segments around the trunk, its two textures in
// data\textures\tree (the second while snow shows), the sway in the wind, the spreads of its
// size factors, its tints (0xRRGGBB, at most eight) and a separate wind_move sway (when not
// negative).
struct TreeShape {
  float trunk = 8.0f;
  float widthX = 6.0f;
  float widthZ = 6.0f;
  float apex = 24.0f;
  float crownBase = 8.0f;
  int segments = 6;
  std::string texture = "tree";
  std::string snowTexture = "tree_snow";
  float sway = 1.0f;
  float spreadA = 0.0f;
  float spreadB = 0.0f;
  std::vector<uint32_t> tints;
  float windMove = -1.0f;
};
// Its base_tree, tint and wind_move commands.
std::vector<DefNodeText> TreeCommands(const TreeShape& shape);
// A tree texture of side x side with alpha: the left half a fin (a trunk between two leafy
// sides), the right half the crown seen from above (a round leafy patch), in a leaf colour.
GameFile TreeTexture(std::string_view name, uint32_t leafRgb, int side = 64);

// A template of every class of the class table (units, buildings, objects, a technology and an
// editor helper) with its footprint, and the weapon and the sounds they name.
GameFiles DemoTemplateFiles();
// Two unit voice lists for those templates: files the game reads from disk, never from the
// archive.
GameFiles DemoVoiceListFiles();
// The number of template folders among them.
int DemoTemplateCount();
// Writes both sets below `root`: the number of template folders, or -1 on a write failure.
int WriteDemoTemplates(const std::string& root);

}  // namespace kvz::datakit
