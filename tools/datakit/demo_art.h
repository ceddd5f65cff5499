// The demo's interface artwork, drawn so that a player recognises it: the resources' pictures,
// a clock and digits for the icon font, the bottom bar's command buttons and counter icons, the
// tiles of the icon sheets (every action, building and unit shown by a picture and its name;
// the sheets themselves, laid out as the interface's icon table says, in icon_sheets.h), and the
// status icons drawn over buildings and units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datakit/canvas.h"
#include "datakit/font_writer.h"

namespace kvz::datakit {

// The colour with its red, green and blue scaled by `factor` (each limited to 255), its alpha kept.
uint32_t Shade(uint32_t argb, float factor);

// The pictures of the six resources by ResourceKind (0 iron, 1 aldinium, 2 steel, 3 high-grade
// steel, 4 energy, 5 water), in a square of `size` pixels at (x, y).
void DrawResourcePicture(Canvas& canvas, int kind, int x, int y, int size);

// Icon `index` of the icon font "gfx" (16 x 16 pixels, 0xAARRGGBB rows from the top) where the
// game's texts and counters name one: 16 iron, 17 steel, 18 high-grade steel, 19 water, 20
// energy, 21 aldinium (the costs and warnings), 22 a clock (times), 26..35 the digits 0..9 in
// white (the resource counters' numbers, "{q}" of the character code - 22). False for others.
bool DemoArtIcon(int index, std::vector<uint32_t>& pixels);

// The skin's "buttons" picture, 256 x 256: the bottom bar's command buttons in 48-pixel cells
// (command n at column n % 4, row n / 4: headquarters, production overview, ranges, previous and
// next unit, end of turn, camera home and front, automatic moves, paths, weather), each a
// pictogram on a tile of the skin's tint, the mission view's status icons in cells 10 (the camera
// following the selection) and 13 (the camera flying), and the resource counters' pictures in
// 24-pixel cells at x 192 and 216 (counter n at column n % 2, row n / 2).
std::string CommandButtonsPicture(const FontFace& face, uint32_t tint);

// The pictograms the tiles and buttons are drawn with.
enum class Pictogram {
  kNone,
  kHeadquarters, kFactory, kMine, kPowerPlant, kSteelWorks, kAcademy, kPumpingStation, kHarbour, kShipyard,
  kWindmill, kSolarPlant, kTidalPlant, kRelayPost, kTube, kMilitaryHq, kPillbox, kWall, kAirport,
  kTank, kSoldier, kShip, kSubmarine, kAircraft, kDrone, kEmplacement, kServiceVehicle, kTransport,
  kMove, kAttack, kRecharge, kRepair, kUpgrade, kGetIn, kGetOut, kLand, kTakeOff, kDive, kSurface, kOnOff,
  kDemolish, kMine_, kScrap, kResearch, kTabUnits, kTabBuildings, kTabResearch, kConvoy, kInfo, kArrow, kZoom,
  kPath, kQuestion, kWarning, kSkull, kCheck, kCross,
};
// A pictogram in a square of `size` pixels at (x, y), in a colour (a white one for tinting).
void DrawPictogram(Canvas& canvas, Pictogram picture, int x, int y, int size, uint32_t colour);

// What an icon sheet's tile shows.
enum class TileKind {
  kAction,    // a command of a unit or building
  kBuilding,  // a building to build
  kUnit,      // a unit to produce
  kResearch,  // a technology or upgrade
  kInterface, // an interface command
};
struct IconTile {
  uint32_t iconId = 0;  // kind 2 icon id (0x02000000 | cell)
  std::string label;    // its name, up to two short lines
  TileKind kind = TileKind::kAction;
  Pictogram picture = Pictogram::kNone;
};
// The status icons' sheet "buildbar" (128 x 128, 4 x 4 cells of 32): white pictograms with a dark
// rim, which the game tints: energy (0, 0), water (1, 0), damage (2, 0), the notice box's close
// mark (3, 0), the frame mark (0, 1), switched off (1, 1), no net connection (2, 1), store full
// (3, 1), aldinium (2, 2), iron (3, 2), steel (2, 3), high-grade steel (3, 3).
std::string StatusIconsPicture();

}  // namespace kvz::datakit
