// The res, sounds and snd_cache files of a map; see mission_resource_files.h.
#include "mission/mission_events.h"
#include "mission/mission_resource_files.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "mission/mission_files.h"
#include "mission/mission_services.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/render_services.h"
#include "sound/sound_manager.h"
#include "ui/screens/screen_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::mission_resource;

// Turns a map's text and sound-table files into live state: the shared light, the isle folders and
// local stocks in the player records, the sound sources and the clusters' sound tables.
// LoadResFile resets that light, the events and the sound lists first, then sends each command
// node to ResCommand, and only afterwards fills missing sun textures, scales the day fractions and
// sorts the clouds. LoadSounds sends its nodes to SoundCommand and resets nothing itself, so it
// belongs after LoadResFile and can add up several folders. LoadSoundCache needs the running grid
// to exist and takes each file through ParseSoundCache.
constexpr uint32_t kMapTextureGroup = 1;  // released with the mission
// The position here is also the index in skyTextures, so the order is part of the data: a sky_tex
// name "x" puts "x_top_n" in slot 0 and "x_dss" in slot 5.
constexpr const char* kSkySuffixes[kSkyTextureCount] = {"_top_n", "_top_sr", "_top_d", "_top_ss", "_nsr", "_dss"};
// A cloud layer counts only when its fourth and fifth values differ by more than this.
constexpr float kCloudLayerSpread = 0.01f;
// One byte per cell, 1024 in all; both the length check of ParseSoundCache and the size
// LoadSoundCache passes to its read count on it.
constexpr size_t kSoundCacheMapSize = 32 * 32;

float Number(const DefNode& node, int32_t i) { return node.Param(i).AsFloat(); }

// Takes three neighbouring parameters from `first` and divides by 255 without clamping: 255
// becomes 1.0, 51 becomes 0.2.
LightColour Colour(const DefNode& node, int32_t first) {
  return {Number(node, first) / 255.0f, Number(node, first + 1) / 255.0f, Number(node, first + 2) / 255.0f};
}

// A texture of the map folder with the mission's group; sun and sky textures have no mip maps.
int MapTexture(std::string_view folder, const std::string& name, bool withoutMips) {
  int32_t& mips = Cr().crMipLevels;
  // The mip count is a setting of the renderer, not an argument of the call, so it has to be in
  // place before crTGet runs.
  if (withoutMips) mips = 1;
  // A string_view need not end in a zero, and crTGet takes a C string.
  const std::string f(folder);
  const int index = Renderer().crTGet(f.c_str(), name.c_str(), kMapTextureGroup);
  // Goes to -1, not to the value found on entry, so -1 is what later texture loads see.
  if (withoutMips) mips = -1;
  return index;
}

// Parameter 3 is the texture name, so values[3] to values[5] come from parameters 4 to 6. The line
// is written into the next unused slot, and the count moves on only if values[3] and values[4]
// differ enough: 0.2 and 0.5 keep the layer, 0.2 and 0.2 leave the slot to the next line.
void CloudLayerLine(const DefNode& node, std::string_view mapFolder) {
  EnvironmentLight& light = GetEnvironmentLight();
  // With all slots counted, the index below would lie past the end of the array; further lines are
  // dropped before their texture is loaded.
  if (light.cloudLayerCount >= kMaxCloudLayers) return;
  CloudLayer& layer = light.cloudLayers[light.cloudLayerCount];
  const float values[6] = {Number(node, 0), Number(node, 1), Number(node, 2),
                           Number(node, 4), Number(node, 5), Number(node, 6)};
  std::copy(std::begin(values), std::end(values), layer.values);
  layer.texture = MapTexture(mapFolder, node.Param(3).CStr(), false);
  // A layer whose two values are alike is overwritten by the next one.
  if (std::fabs(values[3] - values[4]) > kCloudLayerSpread) ++light.cloudLayerCount;
}

// The local player's stocks in the order energy, aldinium, steel, high-grade steel, water and
// iron: as many as the line gives.
void StartResources(const DefNode& node) {
  PlayerRecord* local = GetGameState().LocalPlayer();
  if (local == nullptr) return;
  const ResourceKind order[6] = {kResourceEnergy, kResourceAldinium, kResourceSteel,
                                 kResourceHighSteel, kResourceWater, kResourceIron};
  // A short line leaves the remaining stocks as they were: two values set energy and aldinium
  // only. Values after the sixth are ignored.
  for (int32_t i = 0; i < node.paramCount && i < 6; ++i) local->stocks[order[i]] = Number(node, i);
}

// Whether a byte string is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the range tests.
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // The lead byte gives the length and its low bits start the value. 0xC0 and 0xC1 are left
      // out of this range because they could only begin overlong forms of ASCII.
      length = 2, value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, value = c & 0x07u;
    } else {
      // A continuation byte with no lead, 0xC0, 0xC1, or 0xF5 and above.
      return false;
    }
    // A sequence cut off by the end of the text; this also keeps the loop below inside the text.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 2, 130, 8364, which is U+20AC.
      value = value << 6 | (next & 0x3Fu);
    }
    // The smallest value that needs this length; anything lower is overlong. E0 80 80 decodes to
    // 0, below 0x800, and is refused.
    const uint32_t least = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
    if (value < least || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu)) return false;
    i += length;
  }
  return true;
}

// Why a component of an isle's folder name is no name a folder of the game can carry on every
// system the game's folders travel to (saves name their files after the isle), or "".
std::string IsleComponentFault(std::string_view name) {
  constexpr size_t kMostBytes = 255;
  if (name.size() > kMostBytes) return "a name of " + std::to_string(name.size()) + " bytes, more than " + std::to_string(kMostBytes);
  if (!IsUtf8(name)) return "a name that is not UTF-8";
  // back() on an empty string is undefined. Empty components do occur, for example between two
  // separators in a row.
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return "a name ending in a dot or a blank";
  // The device names, alone or before an extension.
  const std::string_view stem = name.substr(0, name.find('.'));
  // The stem ends at the first dot, so "NUL.txt" is refused as "NUL", while a longer word that
  // merely starts with those letters passes.
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (platform::EqualsI(stem, device)) return "a device name";
  }
  // Exactly one digit from 1 to 9 counts: "COM1" and "LPT9.x" are refused, "COM0" and "COM10"
  // pass.
  if (stem.size() == 4 && (platform::EqualsI(stem.substr(0, 3), "COM") || platform::EqualsI(stem.substr(0, 3), "LPT")) &&
      stem[3] >= '1' && stem[3] <= '9') {
    return "a device name";
  }
  return {};
}

// Why an isle folder's name is no plain name, or "".
std::string IsleNameFault(std::string_view folder) {
  size_t i = 0;
  while (i < folder.size()) {
    // min turns "no separator found" into the end of the text. For "maps\isle1" the components are
    // 0 to 4 and 5 to 10; then i becomes 11 and the loop ends.
    const size_t end = std::min(folder.find_first_of("\\/", i), folder.size());
    if (std::string fault = IsleComponentFault(folder.substr(i, end - i)); !fault.empty()) return fault;
    i = end + 1;
  }
  return {};
}

// Whether a folder of the game (in the archive or on disk) holds a file.
bool FolderHoldsFiles(std::string_view folder) {
  // `find` starts null and carries the search from call to call. The count goes on until
  // FindNextFile returns false, as nothing here would end a search left halfway.
  PackedFileFind* find = nullptr;
  int files = 0;
  while (FileSystem().FindNextFile(folder, "*", &find)) ++files;
  return files > 0;
}

// Makes a name from a file fit for a log line: at most 200 bytes, with "..." when more was cut
// off.
std::string Shown(std::string_view text) {
  constexpr size_t kMostShown = 200;
  std::string shown(text.substr(0, kMostShown));
  // Tested after the cut, which may split a character. In that case, as for text that was never
  // UTF-8, each byte from 0x80 up becomes one '?'.
  if (!IsUtf8(shown)) {
    for (char& c : shown) c = static_cast<unsigned char>(c) >= 0x80 ? '?' : c;
  }
  return text.size() > kMostShown ? shown + "..." : shown;
}

// Parameter 0 is the folder and parameter 1 the isle. A refused line returns before the record is
// touched, so an earlier folder for the same isle stays.
void AddIsle(const DefNode& node, std::string_view file) {
  const int32_t isle = FilePlayer(node.Param(1));
  PlayerRecord* record = isle >= 0 ? GetGameState().Player(isle) : nullptr;
  if (record == nullptr) {
    LogGeneral("add_isle %s: isle %d ignored (isles 0..%d)\n", node.Param(0).CStr(), TruncToInt(Number(node, 1)),
               kPlayerCount - 1);
    return;
  }
  // An isle that cannot be loaded is said with the line that named it: one whose name is no
  // plain name is left out, one whose folder is missing loads without land or units.
  const std::string_view folder = node.Param(0).Text();
  // The parameter's own line is the more exact one; the command's line serves when the parameter
  // has none.
  const int32_t line = node.Param(0).Line() >= 0 ? node.Param(0).Line() : node.Line();
  if (const std::string fault = IsleNameFault(folder); !fault.empty()) {
    LogRefusedPath(Shown(folder), "LoadResFile", file, line, "isle " + std::to_string(isle) + " not loaded: " + fault);
    return;
  }
  if (!FolderHoldsFiles(folder)) {
    const std::string f(file);
    LogGeneral("LoadResFile: %s line %d: isle %d folder \"%s\" is missing or empty: the isle has no land or units\n",
               f.c_str(), line, isle, Shown(folder).c_str());
  }
  // Also reached for a missing or empty folder. A non-empty isleFolder is what makes
  // ObjectFilesToRead and SavePlayerObjects treat the record as an isle.
  record->isleFolder = std::string(folder);
}

void ResCommand(const DefNode& node, std::string_view mapFolder, std::string_view file, std::string& tileset) {
  EnvironmentLight& light = GetEnvironmentLight();
  // A texture, folder or tile set named by the file stays inside the game folder (an isle's folder
  // is read for clusters, sounds and objects, and names its files in the saves).
  const int32_t keyword = node.KeywordIndex();
  // The index of the parameter that holds a path, or -1 for keywords without one. A new keyword
  // that names a file must be added here, or its path goes unchecked.
  const int32_t pathParam = keyword == kw::kSunTex || keyword == kw::kSkyTex || keyword == kw::kAddIsle ||
                                    keyword == kw::kTileset
                                ? 0
                                : keyword == kw::kCloudLayer ? 3 : -1;
  // Comes before the switch, so a refused line changes nothing at all.
  if (pathParam >= 0 && !CheckNamedPath(node, pathParam, "LoadResFile", file)) return;
  switch (keyword) {
    case kw::kDayTime:
      light.dayLength = Number(node, 0);
      light.dayOffset = Number(node, 1);
      break;
    case kw::kSunTex: {
      const std::string name = node.Param(0).CStr();
      light.sunTexture = MapTexture(mapFolder, name, true);
      // The mask's name is the sun's plus "m", the same pairing as the default "sun" and "sunm" in
      // LoadResFile.
      light.sunMaskTexture = MapTexture(mapFolder, name + "m", true);
      break;
    }
    case kw::kSkyTex:
      for (int i = 0; i < kSkyTextureCount; ++i) {
        light.skyTextures[i] = MapTexture(mapFolder, std::string(node.Param(0).CStr()) + kSkySuffixes[i], true);
      }
      break;
    case kw::kSunColorSunset:
      light.sunColourSunset = Colour(node, 0);
      break;
    case kw::kSunColorSunrise:
      light.sunColourSunrise = Colour(node, 0);
      break;
    case kw::kSunColorDay:
      light.sunColourDay = Colour(node, 0);
      break;
    case kw::kSurfaceAmbient:
      // Each part is raised by 24 and capped before scaling: 100 becomes 124/255, about 0.486, and
      // 240 stops at 255, giving 1.0.
      light.surfaceAmbient = {std::min(Number(node, 0) + 24.0f, 255.0f) / 255.0f,
                              std::min(Number(node, 1) + 24.0f, 255.0f) / 255.0f,
                              std::min(Number(node, 2) + 24.0f, 255.0f) / 255.0f};
      break;
    case kw::kSurfaceDiffuse:
      light.surfaceDiffuse = Colour(node, 0);
      break;
    // Half the angle in radians: the files are written for it.
    case kw::kSunRot:
      light.sunRotation = Number(node, 0) * std::numbers::pi_v<float> / 360.0f;
      break;
    // Halved like the rotation: 90 gives about 0.785, a quarter of pi.
    case kw::kSunShift:
      light.sunTilt = Number(node, 0) * std::numbers::pi_v<float> / 360.0f;
      break;
    case kw::kSunLightDay:
      light.sunLightDay = Colour(node, 0);
      break;
    case kw::kSunLightNight:
      light.sunLightNight = Colour(node, 0);
      break;
    case kw::kSunLightSunrise:
      light.sunLightSunrise = Colour(node, 0);
      break;
    case kw::kSunLightSunset:
      light.sunLightSunset = Colour(node, 0);
      break;
    case kw::kObjectAmbientScale:
      light.ambientScaleNight = Number(node, 0);
      light.ambientScaleDay = Number(node, 1);
      break;
    case kw::kNightAmbientDelta:
      light.nightFadeTime = Number(node, 0);
      break;
    case kw::kTimes:
      for (int i = 0; i < 4; ++i) light.times[i] = Number(node, i);
      break;
    case kw::kNightBlue:
      light.nightBlue = Number(node, 0) / 255.0f;
      break;
    case kw::kFarColor:
      // Twelve parameters in four groups of three; entry 2 takes parameters 6, 7 and 8.
      for (int i = 0; i < 4; ++i) light.farColour[i] = Colour(node, 3 * i);
      break;
    case kw::kCloudLayer:
      CloudLayerLine(node, mapFolder);
      break;
    case kw::kShadowIntensity:
      // The first two values are stored as bytes and keep only their low eight bits, so 300 would
      // become 44; the third keeps its full integer.
      light.shadowIntensity[0] = static_cast<uint8_t>(TruncToInt(Number(node, 0)));
      light.shadowIntensity[1] = static_cast<uint8_t>(TruncToInt(Number(node, 1)));
      light.shadowIntensity[2] = TruncToInt(Number(node, 2));
      break;
    case kw::kMoons:
      for (int i = 0; i < kMoonValueCount; ++i) light.moons[i] = Number(node, i);
      break;
    case kw::kAddIsle:
      AddIsle(node, file);
      break;
    case kw::kTileset:
      tileset = node.Param(0).CStr();
      break;
    case kw::kStartResources:
      StartResources(node);
      break;
    // Only a new game refills its mines: a loaded one keeps the deposits it saved.
    case kw::kRefillMines:
      // Only ever sets the flag; LoadResFile clears it before the commands run.
      if (FreshStartFlag() != 0) RefillMinesFlag() = true;
      break;
    default:
      break;
  }
}

// The flags of a sound line: "P" sets bit 0, "M" bit 1.
int SoundFlags(std::string_view text) {
  // Letters are case-sensitive, repeats change nothing and other characters are skipped: "PM"
  // gives 3, "-" gives 0.
  int flags = 0;
  for (char c : text) {
    if (c == 'P') flags |= 1;
    if (c == 'M') flags |= 2;
  }
  return flags;
}

// The parameters are the isle, the name of the atmosphere set, its main sound, then any number of
// random sounds.
void IsleAtmosphere(const DefNode& node) {
  if (node.paramCount < 3) {
    LogGeneral("Sounds: isle_atmosphere with %d of its 3 names ignored\n", node.paramCount);
    return;
  }
  const int32_t isle = platform::StrToIntC(node.Param(0).CStr(), nullptr);
  if (isle < 0 || isle >= kIsleCount) {
    LogGeneral("Sounds: isle_atmosphere of isle %d ignored (isles 0..%d)\n", isle, kIsleCount - 1);
    return;
  }
  SoundServices& sound = Sound();
  const int32_t set = AtmosphereSetIndex(node.Param(1).CStr());
  // "-" stands for no main sound; the random sounds after it are still added.
  if (node.Param(2).Text() != "-") sound.SetIsleAtmosphereSound(isle, set, node.Param(2).CStr());
  for (int32_t i = 3; i < node.paramCount; ++i) sound.AddIsleAtmosphereRandomSound(isle, set, node.Param(i).CStr());
}

// The first and last parameters of a sounds line that name samples.
bool SampleNamesInside(const DefNode& node, std::string_view file) {
  // The empty range 0 to -1 lets keywords without sample names pass.
  int32_t first = 0, last = -1;
  switch (node.KeywordIndex()) {
    case kw::kEnvSound: first = 5, last = 8; break;
    case kw::kRndSound: first = 3, last = 6; break;
    // With fewer than three parameters the range is empty, so the line passes here and
    // IsleAtmosphere logs and drops it.
    case kw::kIsleAtmosphere: first = 2, last = node.paramCount - 1; break;
    default: break;
  }
  for (int32_t i = first; i <= last; ++i) {
    // One refused name drops the whole line, before any source is added.
    if (!CheckNamedPath(node, i, "Sounds", file)) return false;
  }
  return true;
}

void SoundCommand(const DefNode& node, std::string_view file) {
  SoundServices& sound = Sound();
  if (!SampleNamesInside(node, file)) return;
  switch (node.KeywordIndex()) {
    case kw::kEnvSound: {
      const char* names[4] = {node.Param(5).CStr(), node.Param(6).CStr(), node.Param(7).CStr(), node.Param(8).CStr()};
      // The last argument is true exactly when the constant that switches on LoadSoundCache is 0.
      sound.AddEnvironmentSource(names, TruncToInt(Number(node, 0)), TruncToInt(Number(node, 1)),
                                 TruncToInt(Number(node, 2)), TruncToInt(Number(node, 3)),
                                 SoundFlags(node.Param(4).Text()), CachedSoundsLoading == 0);
      break;
    }
    case kw::kRndSound: {
      const char* names[4] = {node.Param(3).CStr(), node.Param(4).CStr(), node.Param(5).CStr(), node.Param(6).CStr()};
      sound.AddRandomSoundSource(names, TruncToInt(Number(node, 0)), TruncToInt(Number(node, 1)),
                                 SoundFlags(node.Param(2).Text()));
      break;
    }
    case kw::kIsleAtmosphere:
      IsleAtmosphere(node);
      break;
    default:
      break;
  }
}

}  // namespace

int LoadResFile(std::string_view mapFolder, std::string_view missionName, std::string& tileset, float progressShare) {
  // Set before anything is read, so the caller has a usable name even when the file fails or names
  // no tile set.
  tileset = "default";
  EnvironmentLight& light = GetEnvironmentLight();
  // Has to precede the commands, which overwrite single fields, and the clock call below, which
  // reads the light.
  light.SetDefaults();
  // The mission's game clock starts at its light's time of day.
  GetFrameState().SetTimeOfDayFromLight(true);
  GetMissionEvents().Clear();
  SoundServices& sound = Sound();
  sound.BeginEnvironmentSources();
  sound.BeginRandomSources();
  sound.AllocateEmitterSlots();
  sound.ClearIsleAtmospheres();
  RefillMinesFlag() = false;

  DefReader reader;
  DefBlock* block = nullptr;
  const std::string resFile = FolderFile(mapFolder, "res");
  const ResourceRead read = ReadResourceFile(resFile, reader, block);
  if (read == ResourceRead::kOk) {
    // The share is split over all children, commands or not, and an empty block would divide by
    // zero. A share of 0.2 over 40 children adds 0.005 each.
    const float step = block->children.empty() ? 0.0f : progressShare / static_cast<float>(block->children.size());
    for (const DefNode* node : block->children) {
      ScreenService().AddLoadingProgress(step, nullptr);
      if (node->IsCommand()) ResCommand(*node, mapFolder, resFile, tileset);
    }
  } else {
    const std::string mission(missionName);
    LogGeneral("Map %s has invalid res file\n", mission.c_str());
    if (read == ResourceRead::kLexical) {
      LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    } else if (read == ResourceRead::kBlockCount) {
      LogGeneral("res file has invalid block count: %d\n", reader.GetBlockCount());
    } else {
      LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    }
  }

  // A negative index means no texture yet. This runs after a failed read too, so such a map still
  // asks for its own "sun" and "sunm".
  if (light.sunTexture < 0) light.sunTexture = MapTexture(mapFolder, "sun", true);
  if (light.sunMaskTexture < 0) light.sunMaskTexture = MapTexture(mapFolder, "sunm", true);
  // Waits until the loop is done, because the file may give its light and cloud lines in any
  // order.
  light.ScaleDayFractions();
  light.SortCloudLayers();
  return read == ResourceRead::kOk ? 0 : -1;
}

void LoadSounds(std::string_view folder) {
  DefReader reader;
  DefBlock* block = nullptr;
  const std::string file = FolderFile(folder, "sounds");
  const ResourceRead read = ReadResourceFile(file, reader, block);
  // Both parser failures share one message; the other failures, a missing file among them, return
  // below without a word.
  if (read == ResourceRead::kSyntax || read == ResourceRead::kLexical) {
    LogGeneral("Sounds: Parser exited with lexical error: %s\n", reader.GetErrorText());
  }
  if (read != ResourceRead::kOk) return;
  for (const DefNode* node : block->children) {
    if (node->IsCommand()) SoundCommand(*node, file);
    ScreenService().UpdateLoadingScreen();
  }
}

// The least size is 2 + 16 * count + 1024 bytes, so a count of 3 needs 1074. Extra bytes at the
// end are ignored.
bool ParseSoundCache(std::string_view bytes, SoundCache& out) {
  const ByteFields fields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!fields.Has(0, 2)) return false;
  const size_t count = fields.U16(0);
  const size_t setBytes = count * 16;
  // Tested before `out` is written, so a false return leaves it as it was.
  if (!fields.Has(2, setBytes + kSoundCacheMapSize)) return false;
  out.sets.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    // Sets follow each other in 16-byte rows after the count: source 2 of set 1 is at 2 + 16 + 4 =
    // 22.
    for (size_t k = 0; k < 8; ++k) out.sets[i][k] = fields.U16(2 + 16 * i + 2 * k);
  }
  const uint8_t* map = reinterpret_cast<const uint8_t*>(bytes.data()) + 2 + setBytes;
  out.cellMap.assign(map, map + kSoundCacheMapSize);
  return true;
}

void LoadSoundCache(std::string_view mapFolder) {
  if (CachedSoundsLoading == 0) return;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  const std::string folder = FolderFile(mapFolder, "snd_cache");
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextFile(folder, "snd*", &find)) {
    const std::string name = find->currentName;
    const std::string path = FolderFile(folder, name);
    // The cluster digits are those of the cluster files: "snd" and exactly four hex digits.
    int cx = 0, cy = 0;
    // The swapped prefix lets the grid's own parser judge the digits: "snd0a1b" is tested as
    // "xcl0a1b". The length test comes first, so substr(3) stays in range and exactly four
    // characters remain.
    if (name.size() != 7 || !Grid::parse_cluster_file_name("xcl" + name.substr(3), cx, cy)) {
      LogGeneral("LoadSoundCache: %s names no cluster, skipped\n", path.c_str());
      continue;
    }
    GridCluster* cluster = grid->get_cluster_at(cx, cy);
    // A file for a cluster this grid does not have is passed over without a log line.
    if (cluster == nullptr) continue;
    std::string bytes;
    // The limit is the largest file the format allows: 65535 sets, the most a 16-bit count can
    // state, plus the count and the cell map.
    FileSystem().ReadWholeFile(path, bytes, 2 + 16 * 0xFFFF + kSoundCacheMapSize);
    SoundCache cache;
    if (!ParseSoundCache(bytes, cache)) {
      LogGeneral("LoadSoundCache: %s is shorter than its sound sets and cell map, skipped\n", path.c_str());
      continue;
    }
    // Both tables are replaced together and only after a full parse, so a short file leaves the
    // cluster's earlier pair in place. The cache is made anew for each file, so its vectors can be
    // moved out.
    cluster->sound_sets = std::move(cache.sets);
    cluster->sound_map = std::move(cache.cellMap);
  }
}

}  // namespace kvz
