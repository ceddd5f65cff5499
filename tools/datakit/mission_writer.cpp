// Mission folders and save folders: see mission_writer.h.
#include "datakit/mission_writer.h"

#include <cstdio>

#include "datakit/datakit.h"
#include "mission/editor_state.h"
#include "mission/save_game.h"

namespace kvz::datakit {
namespace {

using V = DefValue;

std::vector<DefValue> Floats(const float* values, size_t count) {
  std::vector<DefValue> out;
  for (size_t i = 0; i < count; ++i) out.push_back(V::Float(values[i]));
  return out;
}

// Takes the count from the array's type, so a command built from a fixed array gets exactly N
// numbers.
template <size_t N>
std::vector<DefValue> Floats(const std::array<float, N>& values) {
  return Floats(values.data(), N);
}

// An unset colour adds no command at all, which differs from a colour of three zeros: that one is
// written.
void AddFloats(std::vector<DefNodeText>& out, const char* keyword, const std::optional<Rgb>& values) {
  if (values) out.push_back(DefCmd(keyword, Floats(*values)));
}

// Gives four values whatever the names hold, so the defaults "-" are written too and the parameter
// count stays fixed.
std::vector<DefValue> Strings(const std::array<std::string, 4>& names) {
  std::vector<DefValue> out;
  for (const std::string& name : names) out.push_back(V::Str(name));
  return out;
}

// Wraps the commands in a single resource block without parameters. The list is taken by value so
// that callers can move theirs in. GameDataFileText asks for the header; the other callers here do
// not.
std::string ResourceText(std::vector<DefNodeText> commands, bool header) {
  return DefFileText({DefBlk("resource", {}, std::move(commands))}, header);
}

// Serves both the map folder and the isle folders. Key 2 becomes the file player2, and the map
// hands the players over in ascending order. The first failed write ends the loop with false, and
// files written before it are not removed; an empty map counts as success.
bool WriteObjectFiles(const std::string& root, const std::string& folder, const std::map<int, ObjectFile>& files) {
  for (const auto& [player, file] : files) {
    if (!WriteGameFile(root, folder + "\\player" + std::to_string(player), ObjectFileText(file))) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- res

std::string ResFileText(const ResFile& res) {
  // The order of the lines below is the order of the commands in the file. Optional members are
  // tested for being set, not for their value, so a sunRot of 0 is written; for strings and lists,
  // empty means left out.
  std::vector<DefNodeText> c;
  if (res.dayTime) c.push_back(DefCmd("day_time", Floats(*res.dayTime)));
  if (!res.sunTex.empty()) c.push_back(DefCmd("sun_tex", {V::Str(res.sunTex)}));
  if (!res.skyTex.empty()) c.push_back(DefCmd("sky_tex", {V::Str(res.skyTex)}));
  AddFloats(c, "sun_color_sunset", res.sunColorSunset);
  AddFloats(c, "sun_color_sunrise", res.sunColorSunrise);
  AddFloats(c, "sun_color_day", res.sunColorDay);
  AddFloats(c, "surface_ambient", res.surfaceAmbient);
  AddFloats(c, "surface_diffuse", res.surfaceDiffuse);
  if (res.sunRot) c.push_back(DefCmd("sun_rot", {V::Float(*res.sunRot)}));
  if (res.sunShift) c.push_back(DefCmd("sun_shift", {V::Float(*res.sunShift)}));
  AddFloats(c, "sun_light_day", res.sunLightDay);
  AddFloats(c, "sun_light_night", res.sunLightNight);
  AddFloats(c, "sun_light_sunrise", res.sunLightSunrise);
  AddFloats(c, "sun_light_sunset", res.sunLightSunset);
  if (res.objectAmbientScale) c.push_back(DefCmd("object_ambient_scale", Floats(*res.objectAmbientScale)));
  if (res.nightAmbientDelta) c.push_back(DefCmd("night_ambient_delta", {V::Float(*res.nightAmbientDelta)}));
  if (res.times) c.push_back(DefCmd("times", Floats(*res.times)));
  if (res.nightBlue) c.push_back(DefCmd("night_blue", {V::Float(*res.nightBlue)}));
  if (res.farColor) c.push_back(DefCmd("far_color", Floats(*res.farColor)));
  for (const ResFile::CloudLayer& l : res.cloudLayers) {
    // Seven parameters, with the texture name fourth, between c and d. Several layers give several
    // cloud_layer commands in list order.
    c.push_back(DefCmd("cloud_layer", {V::Float(l.a), V::Float(l.b), V::Float(l.c), V::Str(l.texture), V::Float(l.d),
                                       V::Float(l.e), V::Float(l.f)}));
  }
  AddFloats(c, "shadow_intensity", res.shadowIntensity);
  if (res.moons) c.push_back(DefCmd("moons", Floats(*res.moons)));
  for (const ResFile::Isle& isle : res.isles) c.push_back(DefCmd("add_isle", {V::Str(isle.folder), V::Float(isle.record)}));
  if (!res.tileset.empty()) c.push_back(DefCmd("tileset", {V::Str(res.tileset)}));
  if (!res.startResources.empty()) {
    // Uses the pointer form because the length is known only at run time: three resources give a
    // command with three numbers.
    c.push_back(DefCmd("start_resources", Floats(res.startResources.data(), res.startResources.size())));
  }
  // The command has no parameters; its presence alone carries the setting, so false is expressed
  // by leaving it out.
  if (res.refillMines) c.push_back(DefCmd("refill_mines"));
  if (!res.music.empty()) c.push_back(DefCmd("music", {V::Str(res.music)}));
  // Coming last, these can add commands that have no member in ResFile or repeat one that was
  // written above.
  c.insert(c.end(), res.extra.begin(), res.extra.end());
  return ResourceText(std::move(c), false);
}

// ---------------------------------------------------------------- sounds and snd_cache

std::string SoundsFileText(const SoundsFile& sounds) {
  std::vector<DefNodeText> c;
  for (const SoundsFile::Env& e : sounds.env) {
    // Five values of its own and then the four sample names, nine parameters in all. Strings
    // returns a temporary that the range-for keeps alive, so its values can be moved out.
    std::vector<DefValue> p = {V::Float(e.x), V::Float(e.z), V::Float(e.inner), V::Float(e.outer), V::Str(e.flags)};
    for (DefValue& v : Strings(e.samples)) p.push_back(std::move(v));
    c.push_back(DefCmd("env_sound", std::move(p)));
  }
  for (const SoundsFile::Random& r : sounds.random) {
    std::vector<DefValue> p = {V::Float(r.x), V::Float(r.z), V::Str(r.flags)};
    for (DefValue& v : Strings(r.samples)) p.push_back(std::move(v));
    c.push_back(DefCmd("rnd_sound", std::move(p)));
  }
  for (const SoundsFile::Atmosphere& a : sounds.atmospheres) {
    std::vector<DefValue> p = {V::Str(a.isle), V::Str(a.set), V::Str(a.loop)};
    // Unlike the four fixed sample slots above, this list is as long as the caller makes it, so
    // the parameter count varies from three upwards.
    for (const std::string& name : a.randoms) p.push_back(V::Str(name));
    c.push_back(DefCmd("isle_atmosphere", std::move(p)));
  }
  return ResourceText(std::move(c), false);
}

// The size depends only on the number of sets: 2 bytes of count, 16 for each set and 1024 of cell
// map, so two sets give 1058 bytes. The count field has 16 bits, which limits a file to 65535
// sets. An empty cellMap is allowed, since the size is tested before each access.
std::string SndCacheBytes(const std::vector<std::array<uint16_t, 8>>& sets, const std::vector<uint8_t>& cellMap) {
  ByteWriter w;
  w.U16(static_cast<uint16_t>(sets.size()));
  for (const auto& set : sets) {
    for (uint16_t source : set) w.U16(source);
  }
  for (size_t i = 0; i < 1024; ++i) w.U8(i < cellMap.size() ? cellMap[i] : 255);
  return w.str();
}

// ---------------------------------------------------------------- mission.def

std::string MissionDefFileText(const MissionDefFile& def) {
  // Every list gives one command per element, in list order, and an empty list gives none. Player
  // numbers are held and written as floats.
  std::vector<DefNodeText> c;
  for (const auto& p : def.players) {
    c.push_back(DefCmd("player_control", {V::Str(p.kind), V::Float(p.player), V::Float(p.alliance)}));
  }
  if (!def.techLevel.empty()) c.push_back(DefCmd("tech_level_limit", {V::Str(def.techLevel)}));
  // The keyword comes from the caller unchecked, so this list can carry any command that takes
  // just a player number.
  for (const auto& f : def.flags) c.push_back(DefCmd(f.keyword, {V::Float(f.player)}));
  for (const auto& i : def.icons) c.push_back(DefCmd("add_player_icon", {V::Float(i.player), V::Str(i.name)}));
  for (const auto& b : def.borders) c.push_back(DefCmd("limit_border", {V::Str(b.side), V::Float(b.value)}));
  for (const auto& w : def.multiplayerFlags) c.push_back(DefCmd("multiplayer_flag", {V::Str(w)}));
  for (const auto& w : def.taiFlags) c.push_back(DefCmd("set_tai_flag", {V::Str(w)}));
  for (const auto& t : def.taiSettings) {
    c.push_back(DefCmd("tai_setting", {V::Str(t.word), V::Float(t.player), V::Float(t.value)}));
  }
  if (def.speedUpTime) c.push_back(DefCmd("speed_up_time", {V::Float(*def.speedUpTime)}));
  for (const auto& t : def.turnTimes) {
    c.push_back(DefCmd("turn_time_limit", {V::Float(t.player), V::Float(t.minimum), V::Float(t.maximum)}));
  }
  // Tested for being set, so an empty mission name is still written, whereas an empty techLevel
  // above means no command.
  if (def.missionName) c.push_back(DefCmd("mission_name", {V::Str(*def.missionName)}));
  for (const auto& a : def.averageLevels) c.push_back(DefCmd("set_average_level", {V::Float(a.player), V::Float(a.value)}));
  for (const auto& a : def.averageUpgrades) {
    c.push_back(DefCmd("set_average_upgrade", {V::Float(a.player), V::Float(a.value)}));
  }
  return ResourceText(std::move(c), false);
}

// ---------------------------------------------------------------- game_data.def and goals.def

std::string GameDataFileText(const GameDataFile& data) {
  std::vector<DefNodeText> c;
  if (data.gameTime) c.push_back(DefCmd("game_time", Floats(*data.gameTime)));
  if (data.resourcesCur) c.push_back(DefCmd("resources_cur", Floats(*data.resourcesCur)));
  if (data.resourcesStats) c.push_back(DefCmd("resources_stats", Floats(*data.resourcesStats)));
  for (const GameDataFile::Weather& w : data.weather) {
    // The number form belongs to the format: the index, the type and the last two values use three
    // different hexadecimal forms, the rest are floats. Exchanging one V:: call for another
    // changes the text even when the value is the same.
    c.push_back(DefCmd("weather_data", {V::Hex(w.index), V::Float(w.windStrength), V::Float(w.windDirection),
                                        V::Float(w.temperature), V::Hex2(w.type), V::Float(w.startTime),
                                        V::Float(w.sixth), V::Hex8(w.seventh), V::Hex8(w.eighth)}));
  }
  if (data.weatherStartTime) c.push_back(DefCmd("weather_start_time", {V::Float(*data.weatherStartTime)}));
  if (data.allianceTurn) {
    // The two elements need different hexadecimal forms, so they are written one by one and not
    // through Floats.
    c.push_back(DefCmd("alliance_turn", {V::Hex2((*data.allianceTurn)[0]), V::Hex8((*data.allianceTurn)[1])}));
  }
  if (data.turn) c.push_back(DefCmd("turn", {V::Hex8(*data.turn)}));
  return ResourceText(std::move(c), true);
}

std::string GoalsFileText(const GoalsFile& goals) {
  std::vector<DefNodeText> c;
  for (const GoalsFile::Goal& g : goals.goals) c.push_back(DefCmd("add_goal", {V::Str(g.name), V::Int(g.done ? 1 : 0)}));
  std::string text = ResourceText(std::move(c), false);
  // Drops one line end so that the text stops at the closing brace. The empty test must come
  // first, because back() on an empty string is undefined.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// ---------------------------------------------------------------- events

std::string EventsFileText(const std::vector<EventBlock>& events) {
  // Each event is a top-level block of its own, not a command inside a resource block, so this
  // goes to DefFileText directly.
  std::vector<DefNodeText> blocks;
  for (const EventBlock& e : events) {
    std::vector<DefNodeText> children;
    if (!e.name.empty()) children.push_back(DefCmd("name", {V::Str(e.name)}));
    // An empty condition list leaves out its whole block instead of writing an empty one.
    if (!e.activation.empty()) children.push_back(DefBlk("activation_conds", {}, e.activation));
    if (!e.start.empty()) children.push_back(DefBlk("start_conds", {}, e.start));
    // Actions become direct children of the event, after both condition blocks and without a block
    // around them.
    children.insert(children.end(), e.actions.begin(), e.actions.end());
    blocks.push_back(DefBlk("event", {}, std::move(children)));
  }
  return DefFileText(blocks, false);
}

// ---------------------------------------------------------------- object files

std::string ObjectFileText(const ObjectFile& file) {
  // All player blocks come before the first object, and both lists keep their order.
  std::vector<DefNodeText> blocks;
  for (const PlayerBlock& p : file.players) {
    // The control command is written for every player, even with an empty word; the commands after
    // it appear only when their member is given.
    std::vector<DefNodeText> c = {DefCmd("control", {V::Str(p.control)})};
    if (!p.name.empty()) c.push_back(DefCmd("player_name", {V::Str(p.name)}));
    if (p.iq) c.push_back(DefCmd("iq", {V::Hex(*p.iq)}));
    if (p.resources) c.push_back(DefCmd("resources", Floats(*p.resources)));
    if (p.color) c.push_back(DefCmd("color", {V::Hex8(*p.color)}));
    blocks.push_back(DefBlk("player", {}, std::move(c)));
  }
  for (const ObjectBlock& o : file.objects) {
    // Asks whether an id is set, not whether it is nonzero: an id of 0 still gives an object2
    // block, and only an unset one gives object.
    if (o.id) {
      blocks.push_back(DefBlk("object2", {V::Str(o.templateName), V::Hex8(*o.id)}, o.commands));
    } else {
      blocks.push_back(DefBlk("object", {V::Str(o.templateName)}, o.commands));
    }
  }
  // Leaves the header choice to DefFileText's default, while the other texts in this file state
  // it. A change of that default would therefore show up in object files.
  return DefFileText(blocks);
}

// The height is the second parameter, between x and z, in the arguments as in the command.
DefNodeText PositionCmd(int32_t x, int32_t height, int32_t z) {
  return DefCmd("position", {V::Float(x), V::Float(height), V::Float(z)});
}
DefNodeText DirectionCmd(int32_t facing) { return DefCmd("direction", {V::Float(facing)}); }
DefNodeText HealthCmd(float health) { return DefCmd("healh", {V::Float(health)}); }
DefNodeText TransportCmd(uint32_t carrierId) { return DefCmd("transp_id", {V::Hex8(carrierId)}); }
// The array type makes the compiler enforce 32 values. They arrive as DefValue, so the caller
// picks the number form of each one.
DefNodeText BuildingDataCmd(const std::array<DefValue, 32>& values) {
  return DefCmd("building_data", std::vector<DefValue>(values.begin(), values.end()));
}
DefNodeText CrqDataCmd(const std::array<DefValue, 5>& values) {
  return DefCmd("crq_data", std::vector<DefValue>(values.begin(), values.end()));
}

// ---------------------------------------------------------------- folders

std::string MapFolderPath(std::string_view scenario, std::string_view mission) {
  // Without a scenario the mission name is used twice: mission m1 gives data\scenarios\m1\m1, and
  // with scenario s it gives data\scenarios\s\m1. There is no backslash at the end, so callers add
  // their own.
  return "data\\scenarios\\" + std::string(scenario.empty() ? mission : scenario) + "\\" + std::string(mission);
}

bool WriteMissionFolder(const std::string& root, const MissionFolder& m) {
  const std::string map = MapFolderPath(m.scenario, m.mission);
  auto write = [&](const std::string& name, const std::string& contents) {
    return WriteGameFile(root, map + "\\" + name, contents);
  };
  // The res file is written in any case, even from an empty ResFile. From here on ok && write(...)
  // stops at the first failure: later texts are not even built, and files already written stay in
  // place.
  bool ok = write("res", ResFileText(m.res));
  if (m.sounds) ok = ok && write("sounds", SoundsFileText(*m.sounds));
  for (const auto& [name, bytes] : m.sndCache) ok = ok && write("snd_cache\\" + name, bytes);
  if (m.weather) ok = ok && write("weather.def", WeatherDefText(*m.weather));
  if (m.missionDef) ok = ok && write("mission.def", MissionDefFileText(*m.missionDef));
  if (m.gameData) ok = ok && write("game_data.def", GameDataFileText(*m.gameData));
  if (m.goals) ok = ok && write("goals.def", GoalsFileText(*m.goals));
  // Names are used as given and written after the files above, so a key such as mission.def leads
  // to the same path as the generated file. The player files still follow.
  for (const auto& [name, contents] : m.extraFiles) ok = ok && write(name, contents);
  ok = ok && WriteObjectFiles(root, map, m.playerObjects);
  for (const MissionFolder::IsleFolder& isle : m.isles) {
    // An isle folder is a game path counted from root, not a name below the map folder, so the
    // write helper is not used. These isles are independent of m.res.isles: filling one list does
    // not fill the other.
    if (isle.sounds) ok = ok && WriteGameFile(root, isle.folder + "\\sounds", SoundsFileText(*isle.sounds));
    ok = ok && WriteObjectFiles(root, isle.folder, isle.playerObjects);
  }
  return ok;
}

bool WriteSaveFolder(const std::string& root, std::string_view folder, const SaveFolderFiles& save) {
  // A string_view cannot be joined to a string with + here, so the helper below works on a copy.
  const std::string f(folder);
  auto write = [&](const std::string& name, const std::string& contents) {
    return WriteGameFile(root, f + "\\" + name, contents);
  };
  // Written for every save; the other files depend on what the caller filled in. As in
  // WriteMissionFolder, the first failure skips the rest and leaves earlier files.
  bool ok = write("generic_data", GenericDataText({save.scenario, save.mission, save.pool}));
  if (save.state) {
    // Only the seven members below are set; anything else in a StateFile keeps its own default
    // before Encode turns it into bytes.
    StateFile state;
    state.cameraX = save.state->cameraX;
    state.cameraY = save.state->cameraY;
    state.cameraZ = save.state->cameraZ;
    state.pitch = save.state->pitch;
    state.yaw = save.state->yaw;
    state.halfDay = save.state->halfDay;
    state.cameraHeight = save.state->cameraHeight;
    ok = ok && write("state.bin", state.Encode());
  }
  if (save.taiSave) {
    TaiSaveValues values;
    values.flag = save.taiSave->flag;
    // The bound of 3 must stay in step with the size of Marker::position.
    for (int i = 0; i < 3; ++i) values.position[i] = save.taiSave->position[static_cast<size_t>(i)];
    ok = ok && write("TaiSave", TaiSaveText(values));
  }
  if (save.gameData) ok = ok && write("game_data.def", GameDataFileText(*save.gameData));
  if (save.goals) ok = ok && write("goals.def", GoalsFileText(*save.goals));
  // The key is the whole file name, extension included, unlike the player maps of a mission
  // folder, where the name is built from a number.
  for (const auto& [name, file] : save.objectFiles) ok = ok && write(name, ObjectFileText(file));
  for (const auto& [name, contents] : save.extraFiles) ok = ok && write(name, contents);
  return ok;
}

}  // namespace kvz::datakit
