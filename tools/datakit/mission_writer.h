// Mission folders and save folders for fixtures and demo data: the res, sounds and snd_cache
// files of a map, its mission.def, game_data.def and goals.def, the players' object files with
// their object, object2 and player blocks, and whole save folders with generic_data, state.bin
// and TaiSave. Each file is written only with the commands it is given, in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/def_writer.h"
#include "datakit/weather_writer.h"

namespace kvz::datakit {

using Rgb = std::array<float, 3>;  // 0..255 each

// ---------------------------------------------------------------- res

struct ResFile {
  std::optional<std::array<float, 2>> dayTime;  // day length, time-of-day offset
  std::string sunTex;
  std::string skyTex;
  std::optional<Rgb> sunColorSunset, sunColorSunrise, sunColorDay, surfaceAmbient, surfaceDiffuse;
  std::optional<float> sunRot, sunShift;  // degrees as the files give them
  std::optional<Rgb> sunLightDay, sunLightNight, sunLightSunrise, sunLightSunset;
  std::optional<std::array<float, 2>> objectAmbientScale;
  std::optional<float> nightAmbientDelta;  // fraction of the day
  std::optional<std::array<float, 4>> times;  // fractions of the day
  std::optional<float> nightBlue;
  std::optional<std::array<float, 12>> farColor;  // night, sunrise, day, sunset
  struct CloudLayer {
    float a = 0, b = 0, c = 0;
    std::string texture;
    float d = 0, e = 0, f = 0;
  };
  std::vector<CloudLayer> cloudLayers;
  std::optional<Rgb> shadowIntensity;
  std::optional<std::array<float, 11>> moons;
  struct Isle {
    std::string folder;  // game path of the isle folder
    float record = 0;
  };
  std::vector<Isle> isles;
  std::string tileset;
  // Energy, aldinium, steel, high-grade steel, water and iron: as many as given.
  std::vector<float> startResources;
  bool refillMines = false;
  std::string music;
  std::vector<DefNodeText> extra;  // written last, as given
};
// One resource block, no header (maps are written by hand and by the editor).
std::string ResFileText(const ResFile& res);

// ---------------------------------------------------------------- sounds and snd_cache

struct SoundsFile {
  struct Env {
    float x = 0, z = 0, inner = 0, outer = 0;
    std::string flags;  // "P" no pan, "M", "-" none
    std::array<std::string, 4> samples = {"-", "-", "-", "-"};
  };
  struct Random {
    float x = 0, z = 0;
    std::string flags = "-";
    std::array<std::string, 4> samples = {"-", "-", "-", "-"};
  };
  struct Atmosphere {
    std::string isle;  // the isle number, written as a string
    std::string set;   // Sunny, Cloudy, BeforeRain, Rainy, Snowy
    std::string loop = "-";
    std::vector<std::string> randoms;
  };
  std::vector<Env> env;
  std::vector<Random> random;
  std::vector<Atmosphere> atmospheres;
};
std::string SoundsFileText(const SoundsFile& sounds);

// A snd_cache file: the count, the sets of eight sources and the 32 x 32 cell map (padded with
// 255 or cut to 1024 bytes), little-endian; and its name "sndXXYY" for cluster (x, y).
std::string SndCacheBytes(const std::vector<std::array<uint16_t, 8>>& sets, const std::vector<uint8_t>& cellMap);

// ---------------------------------------------------------------- mission.def

struct MissionDefFile {
  struct Control {
    std::string kind;  // Human, Computer, or another word (passive)
    float player = 0;
    float alliance = 0;
  };
  std::vector<Control> players;
  std::string techLevel;
  struct PlayerFlag {
    std::string keyword;  // erase_units, erase_all, move_island_units, ...
    float player = 0;
  };
  std::vector<PlayerFlag> flags;
  struct Icon {
    float player = 0;
    std::string name;
  };
  std::vector<Icon> icons;
  struct Border {
    std::string side;  // X_LEFT, X_RIGHT, Y_BOTTOM, Y_TOP
    float value = 0;
  };
  std::vector<Border> borders;
  std::vector<std::string> multiplayerFlags;  // fast_fight, no_regular
  std::vector<std::string> taiFlags;          // no_eisle_attack, water_attack_military_hq
  struct TaiSetting {
    std::string word;
    float player = 0;
    float value = 0;
  };
  std::vector<TaiSetting> taiSettings;
  std::optional<float> speedUpTime;
  struct TurnTime {
    float player = 0, minimum = 0, maximum = 0;
  };
  std::vector<TurnTime> turnTimes;
  std::optional<std::string> missionName;
  struct Average {
    float player = 0, value = 0;
  };
  std::vector<Average> averageLevels, averageUpgrades;
};
std::string MissionDefFileText(const MissionDefFile& def);

// ---------------------------------------------------------------- game_data.def and goals.def

// A game_data.def as the game writes it (header, then the commands it is given in the game's
// order and number formats).
struct GameDataFile {
  std::optional<std::array<float, 2>> gameTime;  // real, game
  std::optional<std::array<float, 6>> resourcesCur;
  std::optional<std::array<float, 6>> resourcesStats;
  struct Weather {
    uint32_t index = 0;
    float windStrength = 0, windDirection = 0, temperature = 0;
    uint32_t type = 0;
    float startTime = 0, sixth = 0;
    uint32_t seventh = 0, eighth = 0;
  };
  std::vector<Weather> weather;
  std::optional<float> weatherStartTime;
  std::optional<std::array<uint32_t, 2>> allianceTurn;  // alliance, remaining seconds
  std::optional<uint32_t> turn;
};
std::string GameDataFileText(const GameDataFile& data);

struct GoalsFile {
  struct Goal {
    std::string name;
    bool done = false;
  };
  std::vector<Goal> goals;
};
// As the game writes it: no header, the closing brace without a line end.
std::string GoalsFileText(const GoalsFile& goals);

// ---------------------------------------------------------------- events

// One event block of an events file: its name, its two condition lists and its actions, each a
// command of the events grammar.
struct EventBlock {
  std::string name;
  std::vector<DefNodeText> activation;
  std::vector<DefNodeText> start;
  std::vector<DefNodeText> actions;
};
// The events file: one event block per event, without header.
std::string EventsFileText(const std::vector<EventBlock>& events);

// ---------------------------------------------------------------- object files

struct ObjectBlock {
  std::string templateName;
  std::optional<uint32_t> id;  // object2 with the id, else object
  std::vector<DefNodeText> commands;
};
struct PlayerBlock {
  std::string control = "passive";  // passive, human, computer
  std::string name;
  std::optional<uint32_t> iq;
  std::optional<std::array<float, 5>> resources;
  std::optional<uint32_t> color;
};
struct ObjectFile {
  std::vector<PlayerBlock> players;  // the first is the file's; later ones are ignored by the game
  std::vector<ObjectBlock> objects;
};
std::string ObjectFileText(const ObjectFile& file);

// Commands of object blocks: the placement the loader reads itself, and the building and
// headquarters keys with their counts (raw values as the classes read them).
DefNodeText PositionCmd(int32_t x, int32_t height, int32_t z);
DefNodeText DirectionCmd(int32_t facing);
DefNodeText HealthCmd(float health);  // "healh"
DefNodeText TransportCmd(uint32_t carrierId);  // "transp_id"
DefNodeText BuildingDataCmd(const std::array<DefValue, 32>& values);
DefNodeText CrqDataCmd(const std::array<DefValue, 5>& values);

// ---------------------------------------------------------------- folders

// The folder of a mission: data\scenarios\<scenario, or the mission without one>\<mission>.
std::string MapFolderPath(std::string_view scenario, std::string_view mission);

// A mission folder below a game folder. Files without contents are not written. Object files
// of the map folder are "player<N>"; each isle folder may hold its own sounds and object files.
struct MissionFolder {
  std::string scenario;  // empty: a mission without scenario
  std::string mission;
  ResFile res;
  std::optional<SoundsFile> sounds;
  std::map<std::string, std::string> sndCache;  // file name -> bytes
  std::optional<WeatherDef> weather;
  std::optional<MissionDefFile> missionDef;
  std::optional<GameDataFile> gameData;
  std::optional<GoalsFile> goals;
  std::map<int, ObjectFile> playerObjects;
  struct IsleFolder {
    std::string folder;  // game path, as add_isle names it
    std::optional<SoundsFile> sounds;
    std::map<int, ObjectFile> playerObjects;
  };
  std::vector<IsleFolder> isles;
  std::map<std::string, std::string> extraFiles;  // file name in the map folder -> contents
};
bool WriteMissionFolder(const std::string& root, const MissionFolder& mission);

// A save folder (a slot or save\work) below a game folder.
struct SaveFolderFiles {
  std::string scenario;
  std::string mission;
  float pool = 0.0f;
  struct State {
    float cameraX = 0, cameraY = 0, cameraZ = 0, pitch = 0, yaw = 0, halfDay = 6000.0f, cameraHeight = 0;
  };
  std::optional<State> state;
  struct Marker {
    int32_t flag = 0;
    std::array<int32_t, 3> position = {0, 0, 0};
  };
  std::optional<Marker> taiSave;
  std::optional<GameDataFile> gameData;
  std::optional<GoalsFile> goals;
  std::map<std::string, ObjectFile> objectFiles;  // "<isle>.pNN" -> file
  std::map<std::string, std::string> extraFiles;  // file name -> contents
};
bool WriteSaveFolder(const std::string& root, std::string_view folder, const SaveFolderFiles& save);

}  // namespace kvz::datakit
