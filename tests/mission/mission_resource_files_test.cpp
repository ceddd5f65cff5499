// The res and sounds files of a map: the conversions of the light values, cloud layers, start
// resources, isles, textures with their mip limit, progress, refused files; the environment,
// random and isle-atmosphere sounds.
#include "mission/mission_resource_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "datakit/mission_writer.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "mission/mission_fixture.h"
#include "world/grid.h"

namespace kvz {
namespace {

using datakit::ResFile;
using datakit::SoundsFile;

// Runs the map loaders on small generated files and checks what they leave behind. A test builds a
// ResFile or SoundsFile, or gives raw text for malformed input, writes it under the test's game
// folder and calls LoadResFile or LoadSounds on it; the sound cache parser gets its bytes
// directly. Results are read from shared state: the environment light, the player records, the
// texture, progress and sound calls noted by renderer_ and sound_, and the log. That state
// outlives a single load, so tests that load several times reset it or rely on the loader's own
// defaults.
constexpr const char* kMap = "data\\scenarios\\m\\m";

class ResFileTest : public test::MissionTest {
 protected:
  // Turns the record into file text and hands it to the overload below, so generated and
  // hand-written files take the same path through the parser.
  int Load(const ResFile& res, float share = 0.12f) { return Load(datakit::ResFileText(res), share); }
  // The file has to be on disk before LoadResFile runs, because the loader gets only the map
  // folder. Its result comes back unchanged: 0 for a file that was read, -1 for one that was not.
  int Load(const std::string& text, float share = 0.12f) {
    Write(std::string(kMap) + "\\res", text);
    return LoadResFile(kMap, "m", tileset_, share);
  }
  // A reference to the one global light, so a test sees each load's result here without fetching
  // it again.
  EnvironmentLight& light_ = GetEnvironmentLight();
  // The loader writes the tile set's name here. The odd starting text lets a test tell "default"
  // set by the loader from a string it never touched.
  std::string tileset_ = "not read";
};

// One command each, and the value it leaves in the light (hand-computed).
TEST_F(ResFileTest, ConvertsEachLightValueAsTheFilesGiveIt) {
  using L = EnvironmentLight;
  // Both sun angles are given in degrees and kept as half the angle in radians: 90 is pi/2, stored
  // as pi/4, and 180 is stored as pi/2.
  const float pi = std::numbers::pi_v<float>;
  // Colours are divided by 255, but surface_ambient first gains 24 per channel and stops at 255:
  // 240 gives 1, 100 gives 124/255 and 0 gives 24/255. Times are multiplied by the day length:
  // 0.05 x 1000 = 50. The first shadow value is cut to a byte, 300 - 256 = 44, while the third is
  // cut toward zero, -7.9 to -7.
  const struct {
    const char* line;
    std::function<float(const L&)> value;
    float expected;
  } cases[] = {
      {"surface_ambient 240 100 0;", [](const L& l) { return l.surfaceAmbient.r; }, 1.0f},
      {"surface_ambient 240 100 0;", [](const L& l) { return l.surfaceAmbient.g; }, 124.0f / 255.0f},
      {"surface_ambient 240 100 0;", [](const L& l) { return l.surfaceAmbient.b; }, 24.0f / 255.0f},
      {"surface_diffuse 51 0 255;", [](const L& l) { return l.surfaceDiffuse.r; }, 0.2f},
      {"sun_color_day 0 102 0;", [](const L& l) { return l.sunColourDay.g; }, 0.4f},
      {"sun_light_night 0 0 255;", [](const L& l) { return l.sunLightNight.b; }, 1.0f},
      {"sun_rot 90;", [](const L& l) { return l.sunRotation; }, pi / 4.0f},
      {"sun_shift 180;", [](const L& l) { return l.sunTilt; }, pi / 2.0f},
      {"night_blue 51;", [](const L& l) { return l.nightBlue; }, 0.2f},
      {"object_ambient_scale 0.5 2;", [](const L& l) { return l.ambientScaleDay; }, 2.0f},
      // The fractions of the day become seconds of the day length.
      {"day_time 1000 0.5; night_ambient_delta 0.05;", [](const L& l) { return l.nightFadeTime; }, 50.0f},
      {"day_time 1000 0.5; times 0.1 0.2 0.6 0.9;", [](const L& l) { return l.times[3]; }, 900.0f},
      {"times 0.1 0.2 0.6 0.9;", [](const L& l) { return l.times[1]; }, 2400.0f},  // default 12000
      {"day_time 1000 0.5;", [](const L& l) { return l.dayOffset; }, 0.5f},
      {"far_color 0 0 0 0 0 0 0 0 0 255 51 0;", [](const L& l) { return l.farColour[3].g; }, 0.2f},
      {"moons 1 2 3 4 5 6 7 8 9 10 11;", [](const L& l) { return l.moons[10]; }, 11.0f},
      // Two bytes and an integer.
      {"shadow_intensity 300.7 100.2 -7.9;", [](const L& l) { return float(l.shadowIntensity[0]); }, 44.0f},
      {"shadow_intensity 300.7 100.2 -7.9;", [](const L& l) { return float(l.shadowIntensity[2]); }, -7.0f},
  };
  // The order matters for the times: the case without day_time follows one with a day of 1000, yet
  // expects 0.2 x 12000 = 2400. A load therefore has to start from the defaults and not from the
  // light of the file before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Load(std::string("resource {\n") + c.line + "\n}\n"), 0);
    EXPECT_FLOAT_EQ(c.value(light_), c.expected);
  }
}

// A start of 0 means that none was given, and the clock then takes the light's day offset. The
// offset is used as it stands, 0.5 and not 0.5 of the 1000 second day. The check without a light
// must come before the load, which changes the global light.
TEST_F(ResFileTest, TheMissionClockStartsAtItsLightsTimeOfDay) {
  ResetFrameState();
  StartGameClock(0.0f);
  EXPECT_EQ(GetFrameState().GameTime(), 0.0f);  // no mission light yet
  ASSERT_EQ(Load("resource {\nday_time 1000 0.5;\n}\n"), 0);
  StartGameClock(0.0f);
  EXPECT_NEAR(GetFrameState().GameTime(), 0.5f, 0.01f);
  StartGameClock(30.0f);  // a given start wins
  EXPECT_NEAR(GetFrameState().GameTime(), 30.0f, 0.01f);
}

// A layer is written to the slot at the current count, and the count moves on only if its fourth
// and fifth values differ enough. The 0.005 between 0.5 and 0.505 is too little, so both flat
// layers land in slot 0 and layer0 replaces them.
TEST_F(ResFileTest, CloudLayersCountOnlyWithDifferentFourthAndFifthValuesAndAtMost32) {
  ResFile res;
  res.cloudLayers.push_back({1, 2, 3, "flat_a", 0.5f, 0.5f, 7});     // overwritten
  res.cloudLayers.push_back({1, 2, 3, "flat_b", 0.5f, 0.505f, 7});   // overwritten
  // The first value is the layer's own number, so a slot shows which layer it holds: slot 0 must
  // hold 0, and slot 31 must hold 31 and not the surplus 32.
  for (int i = 0; i < 33; ++i) res.cloudLayers.push_back({float(i), 9, 0, "layer" + std::to_string(i), 0, 1, 0});
  ASSERT_EQ(Load(res), 0);
  EXPECT_EQ(light_.cloudLayerCount, kMaxCloudLayers);
  EXPECT_FLOAT_EQ(light_.cloudLayers[0].values[0], 0.0f);
  EXPECT_FLOAT_EQ(light_.cloudLayers[0].values[1], 9.0f);
  EXPECT_FLOAT_EQ(light_.cloudLayers[0].values[4], 1.0f);
  EXPECT_FLOAT_EQ(light_.cloudLayers[31].values[0], 31.0f);
  // The 33rd counted layer loads no texture: 2 overwritten + 32 layers, then the sun's two.
  size_t layerLoads = 0;
  // Each comparison adds 0 or 1. Matching on the start of the name keeps the sun's textures out of
  // the sum.
  for (const auto& t : renderer_.textures) layerLoads += t.name.rfind("layer", 0) == 0 || t.name.rfind("flat", 0) == 0;
  EXPECT_EQ(layerLoads, 34u);
  for (const auto& t : renderer_.textures) {
    // Cloud layers load with -1, without the limit of one level that the sun and sky textures get.
    if (t.name.rfind("layer", 0) == 0) {
      EXPECT_EQ(t.mipLevels, -1) << t.name;
    }
  }
}

TEST_F(ResFileTest, StartResourcesSetAsManyStocksAsTheLineGives) {
  // The file's order is not the order of the stocks: its values go to energy, aldinium, steel,
  // high-grade steel, water and iron. So 1 2 3 4 5 6 gives iron 6, energy 1 and water 5, and a
  // shorter line leaves out iron first, then water.
  const struct {
    std::vector<float> values;
    std::array<float, 6> stocks;  // iron, aldinium, steel, high-grade steel, energy, water
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, {6, 2, 3, 4, 1, 5}},
      {{1, 2, 3, 4, 5}, {100, 2, 3, 4, 1, 5}},  // iron stays
      {{1, 2, 3, 4}, {100, 2, 3, 4, 1, 400}},   // water stays too
  };
  for (const auto& c : cases) {
    // Brings back the starting stocks, iron 100 and water 400, which the shorter lines must leave
    // alone. The values are read from Player(0) below, so the local player has to be record 0
    // here.
    GetGameState().LocalPlayer()->Reset();
    ResFile res;
    res.startResources = c.values;
    ASSERT_EQ(Load(res), 0);
    for (int r = 0; r < kResourceCount; ++r) EXPECT_FLOAT_EQ(GetGameState().Player(0)->stocks[r], c.stocks[r]) << r;
  }
}

TEST_F(ResFileTest, IslesNameTheFoldersOfRecords0To12AndTheTileSet) {
  ResFile res;
  // Records 0 and 12 are the two ends of the accepted range, 13 and -1 the first numbers beyond
  // them. An isle out of range costs only its own line: the load still returns 0 and the tile set
  // is still read.
  res.isles = {{"data\\isles\\north", 0}, {"data\\isles\\south", 12}, {"data\\isles\\far", 13}, {"data\\isles\\neg", -1}};
  res.tileset = "winter";
  ASSERT_EQ(Load(res), 0);
  EXPECT_EQ(GetGameState().Player(0)->isleFolder, "data\\isles\\north");
  EXPECT_EQ(GetGameState().Player(12)->isleFolder, "data\\isles\\south");
  EXPECT_EQ(tileset_, "winter");
  const std::string log = Logged();
  EXPECT_NE(log.find("add_isle data\\isles\\far: isle 13 ignored (isles 0..12)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("add_isle data\\isles\\neg: isle -1 ignored"), std::string::npos);
}

// The mask's name is the sun's name with an "m" added. Only the mask is missing here, so redsun
// stays and just the mask is replaced, by sunm.
TEST_F(ResFileTest, SunAndSkyTexturesLoadWithoutMipMapsAndFallBackToTheDefaultSun) {
  ResFile res;
  res.sunTex = "redsun";
  res.skyTex = "storm";
  renderer_.missingTextures = {"redsunm"};
  ASSERT_EQ(Load(res), 0);
  std::vector<std::string> names;
  for (const auto& t : renderer_.textures) {
    names.push_back(t.name);
    EXPECT_EQ(t.folder, kMap);
    EXPECT_EQ(t.group, 1u);
    EXPECT_EQ(t.mipLevels, 1) << t.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"redsun", "redsunm", "storm_top_n", "storm_top_sr", "storm_top_d",
                                             "storm_top_ss", "storm_nsr", "storm_dss", "sunm"}));
  // Handles follow the order of the load calls, counted from 1, and the failed redsunm uses up
  // number 2. The six sky textures are then 3 to 8, and the fallback mask, asked for last, is 9.
  EXPECT_EQ(light_.sunTexture, 1);
  EXPECT_EQ(light_.sunMaskTexture, 9);
  EXPECT_EQ(light_.skyTextures[5], 8);
  // The mip limit is a renderer-wide setting: it must be back at -1 after the load, or later
  // textures would be loaded with one level too.
  EXPECT_EQ(Cr().crMipLevels, -1);
}

TEST_F(ResFileTest, ProgressAddsTheShareInEqualStepsPerCommand) {
  // Written as raw text so that the number of commands is known: four commands share 0.12, which
  // makes 0.03 each, whether or not a command loads something.
  ASSERT_EQ(Load("resource {\n night_blue 1;\n sun_rot 1;\n music \"x\";\n cloud_tex \"y\";\n}\n", 0.12f), 0);
  ASSERT_EQ(renderer_.progress.size(), 4u);
  for (float step : renderer_.progress) EXPECT_FLOAT_EQ(step, 0.03f);
}

TEST_F(ResFileTest, RefillMinesOnlyForAGameStartedAfresh) {
  ResFile res;
  res.refillMines = true;
  ASSERT_EQ(Load(res), 0);
  EXPECT_FALSE(RefillMinesFlag());
  // The flag stays set for the last load as well, so the false result there comes from the file's
  // missing command and not from the kind of start.
  FreshStartFlag() = 1;
  ASSERT_EQ(Load(res), 0);
  EXPECT_TRUE(RefillMinesFlag());
  ASSERT_EQ(Load(ResFile{}), 0);
  EXPECT_FALSE(RefillMinesFlag());  // every res file starts without it
  RefillMinesFlag() = false;
}

TEST_F(ResFileTest, AFileThatCannotBeReadLeavesTheDefaultsAndSaysWhy) {
  // The cases are no file at all, a block that is never closed, a command that the res file does
  // not know, and two blocks where exactly one is allowed.
  const struct {
    const char* text;  // null: no file
    const char* why;
  } cases[] = {
      {nullptr, "Parser exited with syntax error: "},
      {"resource { sun_rot 90; ", "Parser exited with syntax error: "},
      {"resource { briefing_cmnd; }", "Parser exited with syntax error: "},
      {"resource { sun_rot 90; }\nresource { }\n", "res file has invalid block count: 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    GetGameState().LocalPlayer()->Reset();
    // A value that is neither the default 0 nor the pi/4 of "sun_rot 90", so the check below
    // proves that the light was reset and that nothing ahead of the error was applied.
    light_.sunRotation = 5.0f;
    int result = 0;
    if (c.text) {
      result = Load(c.text);
    } else {
      // Load would write a file, so this case calls the loader itself. The result of remove is
      // ignored because the file need not exist.
      std::remove((log_.dir().path() + "/data/scenarios/m/m/res").c_str());
      result = LoadResFile(kMap, "m", tileset_, 0.12f);
    }
    EXPECT_EQ(result, -1);
    EXPECT_FLOAT_EQ(light_.sunRotation, 0.0f);
    EXPECT_EQ(tileset_, "default");
    EXPECT_FLOAT_EQ(GetGameState().Player(0)->stocks[kResourceEnergy], 80000.0f);
    const std::string log = Logged();
    // The reason must come directly after the line naming the map, so the two are searched for as
    // one text.
    EXPECT_NE(log.find(std::string("Map m has invalid res file\n") + c.why), std::string::npos) << log;
  }
}

TEST_F(ResFileTest, TheSoundManagerStartsItsSourcesAndTheEventsAreCleared) {
  ASSERT_EQ(Load(ResFile{}), 0);
  // The whole list is compared, so the order counts and any further sound call fails the test. An
  // empty res file is enough to cause these calls.
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"BeginEnvironmentSources", "BeginRandomSources",
                                                    "AllocateEmitterSlots", "ClearIsleAtmospheres"}));
}

// ---------------------------------------------------------------- sounds

class SoundsFileTest : public test::MissionTest {
 protected:
  // LoadSounds gives no result to check here, so tests look at sound_.calls and the log. The
  // folder is the isle's own, not the map's.
  void Load(const SoundsFile& sounds) {
    Write("data\\isles\\north\\sounds", datakit::SoundsFileText(sounds));
    LoadSounds("data\\isles\\north");
  }
};

// The letters make up a bit mask: P is 1, M is 2, PM is 3 and "-" is 0. Positions lose their
// fraction, 1000.9 becoming 1000, and an unused name is passed on as "-".
TEST_F(SoundsFileTest, EnvironmentAndRandomSourcesWithTheirFlagsPositionsAndNames) {
  SoundsFile s;
  s.env.push_back({1000.9f, 2000.2f, 64.5f, 256.0f, "PM", {"surf", "-", "wind", "-"}});
  s.env.push_back({1, 2, 3, 4, "P", {"a", "b", "c", "d"}});
  s.random.push_back({30.5f, 40.0f, "M", {"gull", "-", "-", "crow"}});
  s.random.push_back({1, 2, "-", {"x", "-", "-", "-"}});
  // A program-wide setting, kept here and put back after both loads so that other tests find it
  // unchanged. The calls of the two loads add up in one list, the first four without cached maps,
  // the last four with them.
  const int cached = CachedSoundsLoading;
  CachedSoundsLoading = 0;
  Load(s);
  CachedSoundsLoading = 1;
  Load(s);
  CachedSoundsLoading = cached;
  // Sources register with the grid's sound map only when no cached maps are read.
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{
                              "env surf,-,wind,- 1000 2000 64 256 flags 3 grid",
                              "env a,b,c,d 1 2 3 4 flags 1 grid",
                              "rnd gull,-,-,crow 30 40 flags 2",
                              "rnd x,-,-,- 1 2 flags 0",
                              "env surf,-,wind,- 1000 2000 64 256 flags 3",
                              "env a,b,c,d 1 2 3 4 flags 1",
                              "rnd gull,-,-,crow 30 40 flags 2",
                              "rnd x,-,-,- 1 2 flags 0",
                          }));
}

// The calls read isle, set number, name: "rainy" is 3, "BeforeRain" is 2 and the unknown "Foggy"
// becomes 0. A loop named "-" makes no loop call, so isle 3 gets only its random sound.
TEST_F(SoundsFileTest, IsleAtmospheresOfIsles0To12WithTheirSetLoopAndRandoms) {
  SoundsFile s;
  s.atmospheres.push_back({"12", "rainy", "rain_loop", {"thunder", "drops"}});
  s.atmospheres.push_back({"3", "BeforeRain", "-", {"gust"}});
  s.atmospheres.push_back({"2", "Foggy", "fog", {}});  // an unknown set is the first
  s.atmospheres.push_back({"13", "Sunny", "sun", {}});
  s.atmospheres.push_back({"-1", "Sunny", "sun", {}});
  Load(s);
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"loop 12 3 rain_loop", "random 12 3 thunder", "random 12 3 drops",
                                                    "random 3 2 gust", "loop 2 0 fog"}));
  const std::string log = Logged();
  EXPECT_NE(log.find("Sounds: isle_atmosphere of isle 13 ignored (isles 0..12)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Sounds: isle_atmosphere of isle -1 ignored"), std::string::npos) << log;
}

TEST_F(SoundsFileTest, AMissingFileIsSilentAndABadOneLogged) {
  // The missing file has to come first, while the log still has no "Sounds:" line.
  LoadSounds("data\\isles\\none");
  EXPECT_EQ(Logged().find("Sounds:"), std::string::npos);
  Write("data\\isles\\north\\sounds", "resource { env_sound 1 2; }");
  LoadSounds("data\\isles\\north");
  EXPECT_NE(Logged().find("Sounds: Parser exited with lexical error: "), std::string::npos);
  EXPECT_TRUE(sound_.calls.empty());
}

// A res file names folders and textures that the loader reads: each one stays inside the game
// folder, and a line naming a place outside it is refused with its file and line.
TEST_F(ResFileTest, PathsOutsideTheGameFolderAreRefusedWithTheirFileAndLine) {
  ResFile res;
  res.isles = {{"data\\isles\\north", 0}, {"/tmp/elsewhere", 1}, {"..\\..\\outside", 2}, {"data\\..\\..\\up", 3},
               {"c:\\isles", 4}};
  res.tileset = "..\\..\\tiles";
  res.sunTex = "/etc/sun";
  // Refused lines are skipped, not counted as a failed load: record 0 still gets its folder, and
  // the refused tile set leaves "default".
  ASSERT_EQ(Load(res), 0);
  EXPECT_EQ(GetGameState().Player(0)->isleFolder, "data\\isles\\north");
  for (int record = 1; record <= 4; ++record) EXPECT_EQ(GetGameState().Player(record)->isleFolder, "") << record;
  EXPECT_EQ(tileset_, "default");
  const std::string log = Logged();
  for (const char* line : {"path \"/tmp/elsewhere\" refused: an absolute path\n",
                           "path \"..\\..\\outside\" refused: a path that climbs out of its folder\n",
                           "path \"data\\..\\..\\up\" refused: a path that climbs out of its folder\n",
                           "path \"c:\\isles\" refused: a path with a drive or a colon\n",
                           "LoadResFile: data\\scenarios\\m\\m\\res line ",
                           "path \"..\\..\\tiles\" refused", "path \"/etc/sun\" refused: an absolute path\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // No texture was asked for by the refused name: the sun falls back to the map's own.
  for (const auto& load : renderer_.textures) EXPECT_NE(load.name, "/etc/sun");
}

// An isle that cannot be loaded is logged with the res file and the line that named it: a name
// ending in a dot or a blank, a device name (with or without an extension), a component of more
// than 255 bytes or one that is not UTF-8 leaves the isle out; a folder that is missing loads
// without land or units.
TEST_F(ResFileTest, IslesThatCannotBeLoadedAreLoggedWithTheirLine) {
  struct Case {
    std::string folder;
    const char* why;
  };
  const Case cases[] = {
      {"data\\isles\\North.", "a name ending in a dot or a blank"},
      {"data\\isles\\North ", "a name ending in a dot or a blank"},
      {"data\\CON", "a device name"},
      {"data\\isles\\com3.txt", "a device name"},
      {"data\\isles\\" + std::string(5000, 'x'), "a name of 5000 bytes, more than 255"},
      {"data\\isles\\\xff\xfeNorth", "a name that is not UTF-8"},
      {"data\\isles\\\xc0\xafNorth", "a name that is not UTF-8"},  // an overlong '/'
  };
  ResFile res;
  int record = 1;
  // Records are numbered from 1, so the seven refused names take 1 to 7 and the missing folder
  // added after them takes 8.
  for (const Case& c : cases) res.isles.push_back({c.folder, static_cast<float>(record++)});
  res.isles.push_back({"data\\isles\\gone", static_cast<float>(record)});
  ASSERT_EQ(Load(res), 0);
  const std::string log = Logged();
  record = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(record);
    EXPECT_EQ(GetGameState().Player(record)->isleFolder, "");
    // The res file's first line is its block; the isles follow one a line.
    const std::string line = "LoadResFile: data\\scenarios\\m\\m\\res line " + std::to_string(record + 1) + ": path \"";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log.substr(0, 3000);
    // Cuts out the one log line, so that the reason is proved to belong to this isle and not to a
    // neighbour.
    const size_t end = log.find('\n', at);
    EXPECT_NE(log.substr(at, end - at).find("\" refused: isle " + std::to_string(record) + " not loaded: " + c.why),
              std::string::npos)
        << log.substr(at, std::min<size_t>(end - at, 400));
    ++record;
  }
  EXPECT_EQ(GetGameState().Player(record)->isleFolder, "data\\isles\\gone");
  EXPECT_NE(log.find("LoadResFile: data\\scenarios\\m\\m\\res line " + std::to_string(record + 1) +
                     ": isle 8 folder \"data\\isles\\gone\" is missing or empty: the isle has no land or units\n"),
            std::string::npos)
      << log.substr(0, 3000);
}

TEST_F(SoundsFileTest, SampleNamesOutsideTheGameFolderRefuseTheirLine) {
  SoundsFile s;
  // One refused name drops the whole line, including its good names: neither "surf" here nor
  // "gust" in the atmosphere below reaches the sound manager. The good random sound is still
  // loaded.
  s.env.push_back({1, 2, 3, 4, "P", {"surf", "..\\..\\..\\secret", "-", "-"}});
  s.random.push_back({1, 2, "-", {"/dev/zero", "-", "-", "-"}});
  s.atmospheres.push_back({"3", "Sunny", "-", {"gust", "..\\up"}});
  s.random.push_back({5, 6, "M", {"gull", "-", "-", "-"}});
  Load(s);
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"rnd gull,-,-,- 5 6 flags 2"}));
  const std::string log = Logged();
  for (const char* line : {"Sounds: data\\isles\\north\\sounds line ", "path \"..\\..\\..\\secret\" refused",
                           "path \"/dev/zero\" refused: an absolute path", "path \"..\\up\" refused"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// A snd_cache file is read only when it holds its count's sets and the whole 32 x 32 cell map:
// 2 + 16 x count + 1024 bytes at least.
TEST(SoundCacheTest, ReadOnlyWithEveryByteItsCountAsks) {
  std::vector<uint8_t> map(1024, 0);
  // Marks the first and last cell, so a map read from the wrong place or cut short shows up.
  map[0] = 1;
  map[1023] = 7;
  const std::string two = datakit::SndCacheBytes({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 0xBEEF}}, map);
  ASSERT_EQ(two.size(), 2u + 32u + 1024u);
  const std::string none = datakit::SndCacheBytes({}, map);
  std::string huge = none;
  // The first two bytes hold the count. Both at 0xff make it 65535, which asks for 2 + 16 x 65535
  // + 1024 = 1049586 bytes where only 1026 exist, so the size has to be checked before the sets
  // are read.
  huge[0] = '\xff';
  huge[1] = '\xff';
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
    size_t sets;
  } cases[] = {
      {"two sets and the map", two, true, 2},
      {"a byte of the map missing", two.substr(0, two.size() - 1), false, 0},
      {"longer than asked", two + "extra", true, 2},
      {"no set, only the map", none, true, 0},
      {"a count of 65535 with the map of none", huge, false, 0},
      {"one byte", std::string(1, '\0'), false, 0},
      {"empty", std::string(), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundCache cache;
    EXPECT_EQ(ParseSoundCache(c.bytes, cache), c.ok);
    // For refused bytes only the return value counts; nothing is expected of what the cache then
    // holds.
    if (!c.ok) continue;
    ASSERT_EQ(cache.sets.size(), c.sets);
    ASSERT_EQ(cache.cellMap.size(), 1024u);
    EXPECT_EQ(cache.cellMap[0], 1);
    // In the case with extra bytes this also shows that the map is found by counting from the
    // front, past the sets, and not back from the end.
    EXPECT_EQ(cache.cellMap[1023], 7);
    if (c.sets == 2) {
      EXPECT_EQ(cache.sets[0][0], 1);
      // The last value of the last set, with two different bytes, would show a swapped byte order
      // or a set of the wrong length.
      EXPECT_EQ(cache.sets[1][7], 0xBEEF);
    }
  }
}

}  // namespace
}  // namespace kvz
