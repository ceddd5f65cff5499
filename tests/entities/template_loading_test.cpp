// Tests of the start-up loading from a generated data folder: Prepare's listing and parsing with
// its log lines, skipped and nested folders, a malformed definition among good ones, template
// links, voice lists, the scenario catalogue, weapons, animation counts and the teardown.
#include "entities/template_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/data_folder.h"
#include "entities/entity_services.h"
#include "entities/entity_world.h"
#include "entities/weapon_effects.h"
#include "render/cr_context.h"
#include "support/null_sound.h"
#include "ui/screens/game_renderer.h"

namespace kvz {
namespace {

using datakit::DefCmd;
using V = datakit::DefValue;

// Each test writes definition files into a generated data folder, runs the loader over it and then
// compares the templates, tables and log text that come out. The files have to be on disk before
// the load call, which is Prepare for the whole start-up or a single function such as
// LoadWeaponDefinitions. Results are read back through global accessors such as GetGameState, so
// sounds and screens that a test installs there are taken out again before it ends.
class TemplateLoadingTest : public ::testing::Test {
 protected:
  // Declared before world_, so the folder is constructed first and destroyed last and exists for
  // the whole life of the world.
  test::DataFolder data_;
  test::EntityWorld world_;
};

TEST_F(TemplateLoadingTest, PrepareListsAndParsesWithItsLogLines) {
  data_.Template("data\\units\\tank", "UnitNashorn", {DefCmd("state_points", {V::Float(300)})});
  data_.Template("data\\units\\common\\ghost", "UnitNashorn");           // never listed
  data_.Template("data\\units\\group\\deep\\scout", "UnitBuggy");       // searched deeper
  // This file has to fail to parse without failing the start-up: Prepare still returns 0, the
  // neighbouring templates are loaded, and only the look-up of bad finds nothing.
  data_.File("data\\units\\bad\\def", "object bad of UnitNashorn { state_points 1 }\n");
  data_.Template("data\\buildings\\factory", "BHeavyWeaponFactory");
  data_.Template("data\\technologies\\sniperrifle", "Technology");
  data_.Template("data\\objects\\crate", "AttackableObject");
  data_.Template("data\\editor\\helpers\\marker", "GeneralHelper");

  // Set returns the index of the new text, and slot 3 of the start-up indexes must hold that same
  // index. Slot 0 belongs to a text this test does not set, so it reads -1.
  int32_t apText = Texts().Set("par_ap", "AP");
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(StartupTextIndexes()[3], apText);
  EXPECT_EQ(StartupTextIndexes()[0], -1);
  ResetTexts();
  EXPECT_NE(GetGameState().playerTable, nullptr);
  UnitTemplate* tank = FindUnitTemplate("tank", false);
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->loadState, kTemplateParametersOnly);
  // The value of the definition's state_points command is stored as the template's health.
  EXPECT_EQ(tank->health, 300);
  EXPECT_EQ(tank->folder, "data\\units\\tank");
  ASSERT_NE(FindUnitTemplate("scout", false), nullptr);
  // The name is only the last part of the path, while folder keeps the whole path through the
  // nested folders.
  EXPECT_EQ(FindUnitTemplate("scout", false)->folder, "data\\units\\group\\deep\\scout");
  EXPECT_EQ(FindUnitTemplate("ghost", false), nullptr);
  EXPECT_EQ(FindUnitTemplate("bad", false), nullptr);
  EXPECT_EQ(FindUnitTemplate("factory", false)->loadState, kTemplateParametersOnly);
  EXPECT_EQ(FindUnitTemplate("sniperrifle", false)->category, kCategoryTechnology);
  // Objects and helpers are parsed on first use only.
  EXPECT_EQ(TemplateListHead(kCategoryObject)->loadState, kTemplateNotParsed);
  EXPECT_EQ(TemplateListHead(kCategoryHelper)->loadState, kTemplateNotParsed);
  EXPECT_EQ(UnitRangesOption(), 1);
  EXPECT_EQ(UnitBarsOption(), 0);

  std::string log = data_.Log("log.log");
  const char* lines[] = {
      "Prepare: start\n",
      "\n* Loading scenarios\n",
      "\n* Loading weapon definitions:\n",
      "\n* Loading object definitions:\n",
      "LoadObjectDefinition: data\\buildings\\\n",
      "Loading UnitTemplate from file data\\buildings\\factory\\def ... \n",
      "LoadObjectDefinition: data\\units\\\n",
      "LoadObjectDefinition: data\\units\\group\\\n",
      "LoadObjectDefinition: data\\units\\group\\deep\\\n",
      "Loading UnitTemplate from file data\\units\\group\\deep\\scout\\def ... \n",
      "Loading UnitTemplate from file data\\units\\tank\\def ... \n",
      "LoadObjectDefinition: data\\technologies\\\n",
      "LoadObjectDefinition: data\\objects\\\n",
      "LoadObjectDefinition: data\\editor\\helpers\\\n",
      "Syntax error: data\\units\\bad\\def ",
      "Prepare: done\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
  // Stricter than the failed look-up of ghost: the folder must not show up in the log at all, so
  // it is not even opened for listing.
  EXPECT_EQ(log.find("common"), std::string::npos);
}

TEST_F(TemplateLoadingTest, TemplatesLinkToTheirFactories) {
  data_.Template("data\\buildings\\heavy", "BHeavyWeaponFactory");
  // This template and the two it produces carry no parent command, so their link comes from the
  // classes themselves.
  data_.Template("data\\buildings\\structures", "BMilitaryStructuresFactory");
  data_.Template("data\\buildings\\pillbox", "BPillbox");
  data_.Template("data\\buildings\\militaryhq", "BHQMilitary");
  data_.Template("data\\buildings\\windmill", "BWindmill");
  // The parent command gives the class of the factory, not its template name: BHeavyWeaponFactory
  // leads to the template heavy.
  data_.Template("data\\units\\tank", "UnitNashorn", {DefCmd("parent", {V::Str("BHeavyWeaponFactory")})});
  // Differs from the factory's class name only in case and is not linked: heavy ends up with tank
  // alone, so parent names are compared with their case.
  data_.Template("data\\units\\jeep", "UnitBuggy", {DefCmd("parent", {V::Str("bheavyweaponfactory")})});
  // No template of this class is written. A parent that leads nowhere must not make Prepare fail.
  data_.Template("data\\units\\boat", "UnitTitan", {DefCmd("parent", {V::Str("BShipyard")})});
  ASSERT_EQ(Prepare(), 0);
  UnitTemplate* heavy = FindUnitTemplate("heavy", false);
  ASSERT_EQ(heavy->producedUnits.size(), 1u);
  EXPECT_EQ(heavy->producedUnits[0], FindUnitTemplate("tank", false));
  UnitTemplate* structures = FindUnitTemplate("structures", false);
  // The pillbox and the military headquarters are the two; the windmill, a building as well, must
  // stay out.
  ASSERT_EQ(structures->producedUnits.size(), 2u);
  for (UnitTemplate* produced : structures->producedUnits) {
    EXPECT_TRUE(produced->typeCode == kTypePillbox || produced->typeCode == kTypeHQMilitary);
  }
}

// Two templates of a class that players' and computers' orders make are an ambiguity of the
// network, which names the template by its type code: logged. The rockets and the scrap heaps have
// a template per look by design: not logged. A class with one template says nothing.
TEST_F(TemplateLoadingTest, SharedTypeCodesAreLoggedWhereACreationWouldBeAmbiguous) {
  const struct {
    const char* first;   // folder below data\ (units or buildings)
    const char* second;  // null: the class has one template
    const char* className;
    int typeCode;
    bool logged;
  } cases[] = {
      {"units\\tank", "units\\tank2", "UnitNashorn", 26, true},
      {"units\\ferry", "units\\alligator", "UnitAlligator", 1, true},
      {"units\\mine", "units\\_mine", "UnitMine", 80, true},
      {"buildings\\harbor", "buildings\\demoharbor", "BHarbor", 65, true},
      {"units\\_rocket_basic", "units\\_torpedo", "UnitRocket", 45, false},
      {"units\\scrap1_1", "units\\bscrap2_3", "UnitScrap", 46, false},
      {"units\\crux", nullptr, "UnitCrux", 9, false},
  };
  // All cases go into one data folder and are loaded by one Prepare. That works because every case
  // has its own type code, by which its log lines are told apart below.
  for (const auto& c : cases) {
    data_.Template(std::string("data\\") + c.first, c.className);
    if (c.second != nullptr) data_.Template(std::string("data\\") + c.second, c.className);
  }
  ASSERT_EQ(Prepare(), 0);
  const std::string log = data_.Log("log.log");
  // Cuts the category folder off, since the log gives bare template names: "units\tank2" becomes
  // "tank2".
  auto name = [](const char* folder) { return std::string(folder).substr(std::string(folder).find('\\') + 1); };
  for (const auto& c : cases) {
    // The newline closes the number, so the text for code 4 could not match a line about code 45.
    const std::string tail = " share the type code " + std::to_string(c.typeCode) + "\n";
    size_t lines = 0;
    // Counts the lines for this code. Exactly one is wanted for a pair, not one from each of its
    // two templates.
    for (size_t at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1)) ++lines;
    EXPECT_EQ(lines, c.logged ? 1u : 0u) << c.className << "\n" << log;
    if (!c.logged) continue;
    const std::string a = name(c.first), b = name(c.second);
    // Either template may be named first, so the test does not depend on the order in which the
    // two folders are listed.
    EXPECT_TRUE(log.find("Templates " + a + " and " + b + tail) != std::string::npos ||
                log.find("Templates " + b + " and " + a + tail) != std::string::npos)
        << c.className << "\n" << log;
  }
}

// Templates are found by name: a second folder of a name already listed, in another category or
// deeper in the same one, is logged with both folders; distinct names say nothing.
TEST_F(TemplateLoadingTest, ASecondTemplateOfANameIsLogged) {
  data_.Template("data\\units\\ship", "UnitSpider");
  // Differs from ship in case as well as in depth, and still counts as the same name.
  data_.Template("data\\units\\group\\Ship", "UnitWrecker");
  data_.Template("data\\buildings\\depot", "BHeavyWeaponFactory");
  data_.Template("data\\units\\depot", "UnitNashorn");
  data_.Template("data\\units\\tank", "UnitNashorn");
  ASSERT_EQ(Prepare(), 0);
  std::string log = data_.Log("log.log");
  EXPECT_NE(log.find("Template ship of data\\units\\ship has the name of the template of data\\units\\group\\Ship; "
                     "look-ups by name find only one of them\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Template depot of data\\units\\depot has the name of the template of "
                     "data\\buildings\\depot; look-ups by name find only one of them\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Template tank"), std::string::npos) << log;
  // The two texts above could be present along with further ones. The count makes sure that two
  // name clashes give two lines in all.
  size_t lines = 0;
  for (size_t at = log.find("look-ups by name find only one"); at != std::string::npos;
       at = log.find("look-ups by name find only one", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << log;
}

TEST_F(TemplateLoadingTest, VoiceListsPickTheFirstListOfAKind) {
  datakit::WriteVoiceList(data_.root(), "repaired01", {"r1.wav"}, {"Tank"});
  // Both repaired lists name the tank, so it must get the first; the jeep is only in this one and
  // gets the index after it.
  datakit::WriteVoiceList(data_.root(), "repaired02", {"r2.wav"}, {"tank", "jeep"});
  // The empty sample in the middle is dropped when the list is read, which leaves s.wav and t.wav.
  datakit::WriteVoiceList(data_.root(), "selection02", {"s.wav", "", "t.wav"}, {"jeep"});
  // A line much longer than any fixed line buffer is read whole.
  data_.File("data\\sounds\\units\\lists\\moving01.txt", std::string(300, 'm') + ".wav\r\n\r\nshort.wav");
  data_.Template("data\\units\\tank", "UnitNashorn");
  data_.Template("data\\units\\jeep", "UnitBuggy");
  ASSERT_EQ(Prepare(), 0);
  UnitTemplate* tank = FindUnitTemplate("tank", false);
  UnitTemplate* jeep = FindUnitTemplate("jeep", false);
  // Kind 9 stands for the repaired lists and kind 10 for the selection lists. The search ignores
  // case: the file says "Tank" here, and "JEEP" is found further down.
  int32_t repaired01 = FindUnitVoiceList("tank", 9);
  ASSERT_GE(repaired01, 0);
  EXPECT_EQ(tank->voiceLists[9], repaired01);
  EXPECT_EQ(jeep->voiceLists[9], repaired01 + 1);
  EXPECT_EQ(jeep->voiceLists[10], FindUnitVoiceList("JEEP", 10));
  EXPECT_GE(jeep->voiceLists[10], 0);
  // No selection list names the tank, and -1 marks a kind without a list.
  EXPECT_EQ(tank->voiceLists[10], -1);
  // The count is 23 although this test writes only four list files, so it is no measure of the
  // files it put there.
  EXPECT_EQ(UnitVoiceListCount(), 23);
  EXPECT_EQ(UnitVoiceListKind(jeep->voiceLists[10]), 10);
  const GameLists& lists = GetGameLists();
  EXPECT_EQ(lists.voiceSamples[static_cast<size_t>(jeep->voiceLists[10])],
            (std::vector<std::string>{"s.wav", "t.wav"}));
  int32_t moving = -1;
  // The moving list is looked up by its kind, 6, because its index is not known here. If several
  // lists had that kind, the loop would keep the last.
  for (int32_t i = 0; i < UnitVoiceListCount(); ++i) {
    if (UnitVoiceListKind(i) == 6) moving = i;
  }
  ASSERT_GE(moving, 0);
  const auto& movingSamples = lists.voiceSamples[static_cast<size_t>(moving)];
  // The blank line between the two names is not a sample.
  ASSERT_EQ(movingSamples.size(), 2u);
  // 300 letters and the 4 of ".wav" make 304, so the carriage return at the line's end is not part
  // of the name.
  EXPECT_EQ(movingSamples[0].size(), 304u);
  // The thirty-third list is ignored.
  for (int i = 0; i < 20; ++i) AddUnitVoiceList("extra", 1);
  // 23 lists are present and 20 more are asked for. The first 9 fill the table up to 32 and the
  // other 11 change nothing.
  EXPECT_EQ(UnitVoiceListCount(), kVoiceListCount);
}

TEST_F(TemplateLoadingTest, ScenarioCatalogue) {
  // This folder has a valid definition and is still left out of the catalogue, which holds four
  // entries for the five other tries below minus none of the faulty ones.
  data_.File("data\\scenarios\\_ISLES_\\def", "scenario \"isles\" { }\n");
  data_.File("data\\scenarios\\zulu\\def", "scenario \"Zulu\" { play \"intro\"; }\n");
  data_.File("data\\scenarios\\zulu\\res", "resource { icon_texture \"a\" 0x1; icon_texture \"zulu\" 0x3; }\n");
  data_.File("data\\scenarios\\alpha\\def", "scenario \"Alpha\" { play \"x\"; } scenario \"Two\" { }\n");
  data_.File("data\\scenarios\\nodef\\res", "resource { }\n");
  data_.File("data\\scenarios\\broken\\def", "scenario \"b\" { play }\n");
  LoadScenarioList("data\\scenarios");
  const ScenarioState& runtime = GetGameState().scenario;
  ASSERT_EQ(runtime.scenarioCount, 4);
  std::vector<std::string> names;
  for (int32_t i = 0; i < runtime.scenarioCount; ++i) names.push_back(runtime.scenarios[i]->name);
  // The order is case-sensitive, which puts "Zulu" before "alpha". Zulu takes its name from the
  // definition; the other three have no usable definition and go by their folder names, so alpha
  // does not become "Alpha".
  EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "alpha", "broken", "nodef"}));
  // Both values come from the second icon_texture command of the res file, with 0x3 read as 3;
  // those of the first are not kept.
  EXPECT_EQ(runtime.scenarios[0]->iconTexture, "zulu");
  EXPECT_EQ(runtime.scenarios[0]->iconNumber, 3);
  // The definition of zulu has a play command, but the catalogue keeps no commands, only what is
  // needed to list the scenario.
  for (int32_t i = 0; i < runtime.scenarioCount; ++i) EXPECT_EQ(runtime.scenarios[i]->commands, nullptr);
  std::string log = data_.Log("log.log");
  EXPECT_NE(log.find("Scenario alpha has invalid def file data\\scenarios\\alpha\\def\n"
                     "def file has invalid block count: 2\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Scenario broken has invalid def file data\\scenarios\\broken\\def\n"
                     "Parser exited with syntax error: "),
            std::string::npos);
  // This is the line for zulu, whose name was read from the same file. The wording does not mean
  // that the scenario was refused.
  EXPECT_NE(log.find("Loading definition from file data\\scenarios\\zulu\\def ... Zero block or condition found\n"),
            std::string::npos);
  EXPECT_NE(log.find("Loading resources from file data\\scenarios\\zulu\\res ... OK\n"), std::string::npos);
  EXPECT_EQ(CompareByName(*runtime.scenarios[1], *runtime.scenarios[1]), 0);
  FreeScenarioList();
  EXPECT_EQ(GetGameState().scenario.scenarioCount, 0);
}

TEST_F(TemplateLoadingTest, WeaponDefinitions) {
  // The values are the weapon's name, shot sound, shot effect, explosion sound and explosion
  // effect, in that order.
  datakit::WriteWeaponDef(data_.root(), "cannon_a", {"Cannon", "shot1", "", "", "expl_a"});
  datakit::WriteWeaponDef(data_.root(), "cannon_b", {"cannon", "", "", "", "expl_b"});
  datakit::WriteWeaponDef(data_.root(), "laser", {"Laser", "", "laser_anim", "", ""});
  data_.File("data\\weapons\\bad\\def", "weapon \"x\" { shot_sound; }\n");
  LoadWeaponDefinitions();
  WeaponEffectTable& table = Weapons();
  // Three good files give two rows, because "Cannon" and "cannon" are one weapon; the file with
  // the syntax error adds none.
  EXPECT_EQ(table.Count(), 2);
  int32_t cannon = table.FindWeapon("CANNON");
  ASSERT_GE(cannon, 0);
  // The definition read later overwrites the row, so expl_b replaces expl_a.
  EXPECT_EQ(table.GetRow(cannon)->explosionEffect, "expl_b");
  // With rows 0 and 1 only, 1 - cannon is the other row, whichever of the two was added first.
  EXPECT_EQ(table.FindWeapon("laser"), 1 - cannon);
  EXPECT_EQ(table.FindWeapon("-"), -1);
  EXPECT_EQ(table.GetRow(table.FindWeapon("laser"))->shotEffect, "laser_anim");
  // Adding a known name returns its row and makes no new one, which the unchanged count below
  // confirms.
  EXPECT_EQ(table.AddWeapon("laser"), table.FindWeapon("laser"));
  // The cannon has no shot effect, so the result is 0; row 99 below gives the same because it does
  // not exist.
  EXPECT_FLOAT_EQ(table.SpawnShotEffect(cannon, 0, 0, 0, 0, false), 0.0f);
  EXPECT_FLOAT_EQ(table.SpawnShotEffect(99, 0, 0, 0, 0, true), 0.0f);
  // Rows outside the table are ignored: nothing is created, no field of a row changes.
  test::EntityWorld::Template("x", "Explosion", kCategoryObject);
  table.SpawnExplosion(-1, 0, 0, 0);
  // Row 2 is the first index past the two rows, the edge that a wrong comparison would let
  // through.
  table.SpawnExplosion(2, 0, 0, 0);
  table.SetField(99, kWeaponShotEffect, "x");
  table.SetField(-1, kWeaponExplosionEffect, "x");
  // Explosion effects are created for the neutral player, so an empty list there shows that
  // neither call made one.
  EXPECT_EQ(GetGameState().Player(kNeutralPlayer)->entityList, nullptr);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetRow(cannon)->shotEffect, "");
  EXPECT_EQ(table.GetRow(cannon)->explosionEffect, "expl_b");
  EXPECT_EQ(table.GetRow(1 - cannon)->shotEffect, "laser_anim");
  EXPECT_EQ(table.GetRow(1 - cannon)->explosionEffect, "");
  EXPECT_NE(data_.Log("log.log").find("Weapon: bad -> "), std::string::npos);
}

// The sounds an explosion plays, where it plays them.
class ExplosionSounds : public test::NullSound {
 public:
  // Records the call as text instead of playing it: folder, file name and the position cut to
  // whole numbers, or "here" when no position is given. Null names become empty text.
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition* at) override {
    played.push_back(std::string(folder ? folder : "") + "\\" + (name ? name : "") +
                     (at ? " at " + std::to_string(static_cast<int>(at->x)) + "," + std::to_string(static_cast<int>(at->y))
                         : std::string(" here")));
    return 1;
  }
  std::vector<std::string> played;
};

// An explosion always plays its sound at the impact; it creates its effect only when the row
// names one that can be created.
TEST_F(TemplateLoadingTest, AnExplosionPlaysItsSoundWithOrWithoutAnEffect) {
  datakit::WriteSilentWave(data_.root(), "data\\sounds\\explosions\\boom.wav");
  datakit::WriteWeaponDef(data_.root(), "mortar", {"Mortar", "", "", "boom.wav", ""});
  datakit::WriteWeaponDef(data_.root(), "rocket", {"Rocket", "", "", "boom.wav", "blast"});
  datakit::WriteWeaponDef(data_.root(), "dud", {"Dud", "", "", "", "blast"});
  datakit::WriteWeaponDef(data_.root(), "lost", {"Lost", "", "", "boom.wav", "no_such_effect"});
  // The only effect template there is. "no_such_effect" has none, so the weapon Lost names an
  // effect that cannot be created.
  test::EntityWorld::Template("blast", "Explosion", kCategoryObject);
  ExplosionSounds sound;
  InstallSound(&sound);
  LoadWeaponDefinitions();
  WeaponEffectTable& table = Weapons();
  struct Case {
    const char* weapon;
    bool created;
    std::vector<std::string> played;
  };
  // The explosion is at x 100, y 20, z -300. The sound's two coordinates are x and z, each shifted
  // by 65536: 100 gives 65636 and -300 gives 65236. The height is not passed on.
  const Case cases[] = {
      {"Mortar", false, {"data\\sounds\\explosions\\boom.wav at 65636,65236"}},
      {"Rocket", true, {"data\\sounds\\explosions\\boom.wav at 65636,65236"}},
      {"Dud", true, {}},
      {"Lost", false, {"data\\sounds\\explosions\\boom.wav at 65636,65236"}},
  };
  for (const Case& c : cases) {
    sound.played.clear();
    // Removes the effect of the previous case, which would otherwise still head the neutral
    // player's list and pass for a new one.
    DeleteAllEntities();
    const int32_t row = table.FindWeapon(c.weapon);
    ASSERT_GE(row, 0) << c.weapon;
    table.SpawnExplosion(row, 100.0f, 20.0f, -300.0f);
    EXPECT_EQ(sound.played, c.played) << c.weapon;
    Entity* effect = GetGameState().Player(kNeutralPlayer)->entityList;
    ASSERT_EQ(effect != nullptr, c.created) << c.weapon;
    if (effect) {
      EXPECT_STREQ(effect->TemplateName(), "blast");
      // Unlike the sound, the entity gets the position without a shift and with its height.
      EXPECT_EQ(effect->state->position[0], 100);
      EXPECT_EQ(effect->state->position[1], 20);
      EXPECT_EQ(effect->state->position[2], -300);
    }
  }
  // The recorder is a local object, so it has to be taken out before the function ends and leaves
  // the global pointer dangling.
  InstallSound(nullptr);
  ResetEntityServices();
}

// The step sounds: every "*.wav" of the five ground kinds' folders (grass, mud, road, sand,
// snow, in that order), cached under key 4; reading them again replaces the sets.
TEST_F(TemplateLoadingTest, StepSoundSetsHoldTheWavFilesOfTheFiveGroundKinds) {
  data_.File("data\\sounds\\u_movement\\step_grass\\a.wav", "");
  // The extension is matched without regard to case, and the entry keeps the name as the file has
  // it.
  data_.File("data\\sounds\\u_movement\\step_grass\\b.WAV", "");
  data_.File("data\\sounds\\u_movement\\step_grass\\notes.txt", "");
  data_.File("data\\sounds\\u_movement\\step_road\\r1.wav", "");
  data_.File("data\\sounds\\u_movement\\step_sand\\s.wav", "");
  data_.File("data\\sounds\\u_movement\\step_sand\\t.wav", "");
  data_.File("data\\sounds\\u_movement\\step_sand\\u.wav", "");
  data_.File("data\\sounds\\u_movement\\step_snow\\top.wav", "");
  // Files in a subfolder do not belong to the set, so the snow set holds top.wav alone.
  data_.File("data\\sounds\\u_movement\\step_snow\\deeper\\x.wav", "");
  data_.File("data\\sounds\\u_movement\\step_ice\\i.wav", "");
  const struct {
    const char* folder;
    std::vector<std::string> names;
  } expected[kStepSoundSetCount] = {
      {"data\\sounds\\u_movement\\step_grass", {"a.wav", "b.WAV"}},
      {"data\\sounds\\u_movement\\step_mud", {}},
      {"data\\sounds\\u_movement\\step_road", {"r1.wav"}},
      {"data\\sounds\\u_movement\\step_sand", {"s.wav", "t.wav", "u.wav"}},
      {"data\\sounds\\u_movement\\step_snow", {"top.wav"}},
  };
  LoadStepSoundSets();
  // The second call must replace the sets. If it appended, the grass set would hold a.wav and
  // b.WAV twice.
  LoadStepSoundSets();
  for (int32_t kind = 0; kind < kStepSoundSetCount; ++kind) {
    std::vector<std::string> names;
    for (const SoundFileEntry* sample : StepSoundSet(kind)) {
      ASSERT_NE(sample, nullptr) << kind;
      EXPECT_EQ(sample->key, 4);
      EXPECT_EQ(sample->folder, expected[kind].folder);
      names.push_back(sample->name);
    }
    // Sorted because the order in which a folder lists its files is not part of what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected[kind].names) << expected[kind].folder;
  }
  // A kind past the last or below zero gives an empty set, so callers need no range check of their
  // own.
  EXPECT_TRUE(StepSoundSet(kStepSoundSetCount).empty());
  EXPECT_TRUE(StepSoundSet(-1).empty());
  ResetEntityServices();
}

TEST_F(TemplateLoadingTest, AnimationFilesAreCountedInSubfoldersOnly) {
  data_.File("data\\units\\top.ani", "x");
  data_.File("data\\units\\tank\\move.ani", "x");
  data_.File("data\\units\\tank\\stand.ANI", "x");
  data_.File("data\\units\\tank\\parts\\turret.ani", "x");
  data_.File("data\\units\\tank\\readme.txt", "x");
  data_.File("data\\units\\jeep\\drive.ani", "x");
  EXPECT_EQ(CountAnimationFiles("data\\units"), 4);
  EXPECT_EQ(CountAnimationFiles("data\\nothing"), 0);
}

TEST_F(TemplateLoadingTest, FreeAllTemplatesDeletesEveryTemplateWithALogLine) {
  data_.Template("data\\units\\tank", "UnitNashorn");
  // An object template is still unparsed after Prepare, and it must be deleted and logged like the
  // parsed ones.
  data_.Template("data\\objects\\crate", "AttackableObject");
  ASSERT_EQ(Prepare(), 0);
  FreeAllTemplates();
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    EXPECT_EQ(TemplateListHead(category), nullptr);
  }
  // Prepare created the player table, and the teardown of the templates releases it too.
  EXPECT_EQ(GetGameState().playerTable, nullptr);
  std::string log = data_.Log("log.log");
  EXPECT_NE(log.find("Deleting UnitTemplate tank\n"), std::string::npos);
  EXPECT_NE(log.find("Deleting UnitTemplate crate\n"), std::string::npos);
}

}  // namespace
}  // namespace kvz

namespace kvz {
namespace {

// The precaching screen's progress as start-up draws it.
class ProgressRecorder : public GameScreens {
 public:
  // Keeps every fraction in call order, so the test can check the whole course of the bar.
  void DrawPrecacheScreen(float fraction) override { fractions.push_back(fraction); }
  std::vector<float> fractions;
};

TEST_F(TemplateLoadingTest, EveryPreloadedAnimationAdvancesThePrecacheBar) {
  // The remainder spreads the twelve files over u0, u1 and u2, four in each, one folder deeper
  // than the unit.
  for (int i = 0; i < 12; ++i) data_.File("data\\units\\u" + std::to_string(i % 3) + "\\deep\\a" + std::to_string(i) + ".ani", "x");
  for (int i = 0; i < 4; ++i) data_.File("data\\buildings\\b\\a" + std::to_string(i) + ".ani", "x");
  ProgressRecorder recorder;
  // Has to come before Prepare, which draws the progress while it runs.
  InstallScreenService(&recorder);
  ASSERT_EQ(Prepare(), 0);
  InstallScreenService(nullptr);
  const std::vector<float>& f = recorder.fractions;
  // Four fixed steps, twelve unit animations, four building animations and the full bar at the
  // end: 21 draws.
  ASSERT_EQ(f.size(), 4u + 12u + 4u + 1u);
  EXPECT_FLOAT_EQ(f[0], 0.1f);
  EXPECT_FLOAT_EQ(f[1], 0.15f);
  EXPECT_FLOAT_EQ(f[2], 0.2f);
  EXPECT_FLOAT_EQ(f[3], 0.3f);
  // The units share 0.35 of the bar, starting at 0.3. The fraction counts the files before this
  // one, so the first is drawn at 0.3 and the seventh at 0.475.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(f[4 + i], 0.3f + 0.35f / 12 * i, 1e-5f) << i;
  // The buildings share the last 0.35. Their fourth file is drawn at 0.9125, which is why a
  // separate draw of 1.0 has to follow.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[16 + i], 0.65f + 0.35f / 4 * i, 1e-5f) << i;
  EXPECT_FLOAT_EQ(f.back(), 1.0f);
  EXPECT_EQ(Cr().crTextureScaleShift, -1);
}

}  // namespace
}  // namespace kvz
