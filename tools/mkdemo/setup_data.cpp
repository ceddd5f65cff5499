// The multiplayer setup's data: the network demo map's description data\map_desc\netdemo.def
// (archived), the "flags" texture of data\layout (quarters: alliance 0's flag top left, alliance
// 1's top right, the kick button bottom left), the logos of data\logos (player0.tga ..
// player7.tga and two custom ones of 2,500 and 65,654 bytes, loose), and the setup screen's
// texts.
#include <algorithm>
#include <string>
#include <vector>

#include "datakit/map_desc_writer.h"
#include "datakit/text_writer.h"
#include "datakit/tga_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

// A 32-bit picture (0xAARRGGBB per pixel) with an identification field of `idBytes` bytes.
template <typename Shade>
std::string Picture(int width, int height, size_t idBytes, Shade shade) {
  datakit::TgaFileSpec spec;
  spec.width = static_cast<uint16_t>(width);
  spec.height = static_cast<uint16_t>(height);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  spec.id.assign(idBytes, ' ');
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = shade(x, y);
      for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(c >> shift));
    }
  }
  return datakit::MakeTga(spec, bytes);
}

// A flag on a pole in a cell of 32 pixels at (x, y) within the cell, else 0.
uint32_t Flag(int x, int y, uint32_t colour) {
  if (x >= 4 && x < 7 && y >= 3 && y < 30) return 0xff404040u;
  if (x >= 7 && x < 28 && y >= 4 && y < 18) return colour;
  return 0;
}

// A red cross in a cell of 32 pixels.
uint32_t KickCross(int x, int y) {
  const int d1 = x - y, d2 = x + y - 31;
  if (x >= 4 && x < 28 && y >= 4 && y < 28 && (d1 * d1 <= 4 || d2 * d2 <= 4)) return 0xffe02020u;
  return 0;
}

uint32_t FlagsTexture(int x, int y) {
  const int cellX = x & 31, cellY = y & 31;
  if (y < 32) return Flag(cellX, cellY, x < 32 ? 0xff2060e0u : 0xffe03020u);
  return x < 32 ? KickCross(cellX, cellY) : 0u;
}

// Player n's default logo: a field of the player's colour with a lighter ring of n + 1 pixels.
constexpr uint32_t kPlayerColours[8] = {0xff2060e0u, 0xffe03020u, 0xff20a040u, 0xffe0c020u,
                                        0xff8040c0u, 0xff20c0c0u, 0xffe08020u, 0xff808080u};

}  // namespace

void AddSetupData(DemoFolder& demo) {
  datakit::MapDescFile netdemo;
  netdemo.name = u"netdemo";
  netdemo.mapSet = u"netdemo";
  netdemo.modeFlags = 3;
  netdemo.islands = {u"West Isle", u"Inner West Isle", u"Inner East Isle", u"East Isle"};
  demo.AddArchived("data\\map_desc\\netdemo.def", datakit::MapDescFileBytes(netdemo));

  demo.AddArchived("data\\layout\\flags.tga", Picture(64, 64, 0, FlagsTexture));

  for (int n = 0; n < 8; ++n) {
    const uint32_t colour = kPlayerColours[n];
    demo.AddLoose("data\\logos\\player" + std::to_string(n) + ".tga", Picture(64, 64, 0, [&](int x, int y) {
                    const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
                    return edge >= 8 && edge < 9 + n ? 0xffffffffu : colour;
                  }));
  }
  // 18 + 178 + 24 x 24 x 4 = 2,500 bytes: one logo chunk short of three.
  demo.AddLoose("data\\logos\\logo_small.tga", Picture(24, 24, 178, [](int x, int y) {
                  return ((x / 6 + y / 6) & 1) != 0 ? 0xffd0d0d0u : 0xff3050a0u;
                }));
  // 18 + 100 + 128 x 128 x 4 = 65,654 bytes: more than one piece of a logo copy.
  demo.AddLoose("data\\logos\\logo_large.tga", Picture(128, 128, 100, [](int x, int y) {
                  return 0xff000000u | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 2) << 8 | 0x40u;
                }));

  datakit::TextFileWriter texts;
  texts.Add("lm_NoInAll0", "Nobody is in alliance 0")
      .Add("lm_NoInAll1", "Nobody is in alliance 1")
      .Add("lm_SomeAwaiting", "A row still awaits a player")
      .Add("lm_SameIsland", "Two players chose the same island")
      .Add("lm_UnableReach", "The game cannot be reached")
      .Add("lm_ConRef", "The game refused the connection")
      .Add("lm_ConLostWS", "The connection to the host is lost")
      .Add("lm_Kicked", "The host removed you from the game")
      .Add("lm_UnableInit", "The network game cannot start")
      .Add("lm_dwnldinprogress", "Logos are still being transferred")
      .Add("lm_badversion", "The host runs another version of the game")
      .Add("lm_awaiting", "Awaiting a player")
      .Add("lm_computer", "Computer")
      .Add("lm_NotUsed", "Not used")
      .Add("lm_play", "Play")
      .Add("lm_back", "Back")
      .Add("lm_TextNoIsle", "No island")
      .Add("lm_AwaitConnection", "Waiting for the host")
      .Add("lm_mission", "Map:")
      .Add("lm_numberplayers", "Players:")
      .Add("lm_gamemode", "Game mode:")
      .Add("lm_ttlimitno", "No turn time limit")
      .Add("lm_ttlimityes", "Turn time limit")
      .Add("lm_turntime", "Turn time:")
      .Add("lm_turntimegener", "unlimited")
      .Add("lm_techlevel", "Technology:")
      .Add("lm_tlbasic", "Basic")
      .Add("lm_tllevel1", "Level 1")
      .Add("lm_tllevel2", "Level 2");
  demo.AddArchived("data\\texts\\setup.eng", texts.str());
}

}  // namespace kvz::mkdemo
