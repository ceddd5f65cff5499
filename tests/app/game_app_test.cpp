// Start-up of the application against recording services: the order of its log lines and
// calls with and without stored settings, the setup loop, the failure table, the sound numbers,
// the music volume, the fonts and the start from the web lobby.
#include "app/game_app.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_services.h"
#include "datakit/archive_writer.h"

namespace kvz {
namespace {

using test::AppTest;
using test::Calls;
using test::CountCalls;
using test::FindCall;

// The log is compared as a whole list, so an extra, missing or moved line fails the test. The
// recorded calls are only checked for their relative order, so other calls may stand between the
// listed ones.
TEST_F(AppTest, AFirstStartLogsEveryStepInOrderAndStoresTheDefaultDisplay) {
  // A leftover in the work folder. An ordinary start has to clear it, and its absence is checked
  // near the end; the start from the lobby keeps such a file.
  Game().Write("save/work/old.sav", "x");
  // Both language files carry the same two keys, so the text read back tells which one was loaded:
  // "Hello" and "Move" from the English file, "Hallo" and "Bewegen" from the other.
  Game().Write("data/texts/menu.eng", "#hello#\r\nHello\r\n#ua_move#\r\nMove\r\n");
  Game().Write("data/texts/menu.ger", "#hello#\r\nHallo\r\n#ua_move#\r\nBewegen\r\n");
  // Neither the stored language nor the game constants take the game out of English.
  StoreNumber(SettingId::Language, 1);
  Game().Write("data/game/GameConstants.def", "CurrentLanguageIndex 1\n");
  // Neither argument is a known option, yet the expected log has no "Unknown command line flag"
  // line: the command line is parsed before the logs are open.
  ASSERT_TRUE(App().InitInstance({"-zz", "plain"}));

  const std::vector<std::string> expected = {
      "Starting application",
      "----------------",
      "Program version: build 131",
      "----------------",
      "File system: data\\system.fs is missing (mount result 6); game files are read from the folders only",
      "Setting exception filter",
      "Detecting DirectX version",
      "Starting to check drivers and modes.",
      "Drivers and modes successfully checked.",
      "Setup: no display to show the setup sheet on; its choices were taken as though OK were pressed and stored "
      "(Display 1 (primary display), OpenGL 3.3 core, 640x480)",
      "D3D Init OK",
      "Reading sound settings from registry",
      "Initializing text database",
      "Initializing sound system",
      "Setting number of sound channels.",
      "Loading fonts.",
      "Prepare: start",
      "* Loading scenarios",
      "*",
      "* Loading weapon definitions:",
      "* Loading object definitions:",
      "LoadObjectDefinition: data\\buildings\\",
      "LoadObjectDefinition: data\\units\\",
      "LoadObjectDefinition: data\\technologies\\",
      "LoadObjectDefinition: data\\objects\\",
      "LoadObjectDefinition: data\\editor\\helpers\\",
      "*",
      "Prepare: done",
      "Creating save directories",
  };
  EXPECT_EQ(LogLines("log.log"), expected);

  // The calls of the later subsystems, in start-up order.
  const std::vector<std::string> order = {
      "LoadGraphicsDriver", "ImageInit",         "InstallCrashFilter", "crInit 0 window", "DetectDirectXVersion",
      "crSelectDevice Display 1 OpenGL 3.3 core",    "crCreateDevice 640 480 16 16 0 60 0",
      "SoundInit",         "SetReverseStereo 0", "SetEffectChannelCount 3", "SetChannelCounts 3 2",
      "FontInit",          "FontLoad 0",         "StartLogoSequence",     "DrawPrecacheScreen 0.000000",
      "SetMusicVolume 70", "VideoInit",          "ScanMusicFiles",
      "DrawPrecacheScreen 0.100000", "DrawPrecacheScreen 1.000000",
      "GraphInit"};
  // FindCall gives -1 for a call that was not recorded. Starting at -1 with a strict comparison
  // makes a missing first call fail as well, where 0 would refuse a call rightly found at index 0.
  int last = -1;
  for (const std::string& call : order) {
    // An entry may be just the beginning of a recorded call: "FontLoad 0" finds the call that goes
    // on with the folder, the font name and the sizes.
    const int at = FindCall(call);
    EXPECT_GT(at, last) << call;
    // After a missing call this falls back to -1, so the next entry is compared with the start of
    // the list and one gap does not fail all the entries after it.
    last = at;
  }
  // Then the HUD's text indices (in English), the driver's player names for the multiplayer
  // setup, and the main menu shown as a window.
  ASSERT_GE(UnitActionTextId(0), 0);
  // "Move" and not "Bewegen", although both the stored language and the game constants ask for
  // index 1.
  EXPECT_STREQ(UnitActionText(0), "Move");
  EXPECT_TRUE(static_cast<bool>(GetGameServer().OwnContext().playerName));
  const MainMenuState& menu = GetMainMenu();
  ASSERT_NE(menu.page, nullptr);
  // IndexOf is negative for a page the window manager does not hold. The page existing is
  // therefore not enough: a start from the lobby has the page too, but with a negative index.
  EXPECT_GE(GetWindowManager().IndexOf(menu.page), 0);

  // From here on the test reads back what the setup sheet stored when its defaults were taken.
  // These values are what lets the next start make its device without the sheet.
  std::string text;
  ASSERT_TRUE(ReadText(SettingId::DirectDrawDevice, text));
  EXPECT_EQ(text, "Display 1 (primary display)");
  ASSERT_TRUE(ReadText(SettingId::GraphicsMode, text));
  EXPECT_EQ(text, "640x480");
  // 99 is none of the numbers expected below, so a read that succeeds without filling in the value
  // is noticed.
  uint32_t value = 99;
  ASSERT_TRUE(ReadNumber(SettingId::RenderDepth, value));
  EXPECT_EQ(value, 1u);  // 16 bits, second in the mode's list
  ASSERT_TRUE(ReadNumber(SettingId::ZBuffer, value));
  EXPECT_EQ(value, 2u);  // (16, 0), last of the renderer's list (24, 8), (24, 0), (16, 0)
  ASSERT_TRUE(ReadNumber(SettingId::Language, value));
  // The 1 stored before the start has been overwritten, so the stored language agrees with the one
  // in use.
  EXPECT_EQ(value, 0u);

  // The version is kept under the program's own key, which has to be opened first; Open answers 1
  // on success. The number is the 131 of the log's banner.
  RegistryKey program;
  ASSERT_EQ(program.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath), 1);
  ASSERT_TRUE(ReadSetting(program, SettingId::Version, value));
  EXPECT_EQ(value, 131u);

  EXPECT_EQ(CurrentLanguageIndex, 0);
  EXPECT_TRUE(GetAppFlags().displayReady);
  EXPECT_TRUE(Renderer().deviceLost);
  // This flag goes with the cleared work folder: both hold for an ordinary start, and both are the
  // other way round for a start from the lobby.
  EXPECT_EQ(FreshStartFlag(), 1);
  EXPECT_FALSE(Game().Exists("save/work/old.sav"));
  for (const char* folder : {"save/quicksave", "save/autosave1", "save/work", "save/config", "save/save0001",
                             "save/save0010"}) {
    EXPECT_TRUE(platform::DirectoryExists(folder)) << folder;
  }
  // The numbered save folders run from save0001 to save0010. The list above takes both ends, and
  // this line makes sure that the count does not run one too far.
  EXPECT_FALSE(platform::DirectoryExists("save/save0011"));
  EXPECT_STREQ(Texts().Get("hello"), "Hello");
  // The cursor choice needs save\config before start-up: it is written at the next start.
  EXPECT_FALSE(Game().Exists("save/config/cursor_set"));
}

// ---------------------------------------------------------------- the game folder and start-up reports

TEST_F(AppTest, AFolderWithoutGameDataIsRefusedBeforeAnythingIsWrittenThere) {
  // What is left is a folder that exists and holds a file but has no data folder, which is the
  // case the refusal is for.
  std::filesystem::remove_all(Game().Path("data"));
  Game().Write("readme.txt", "not a game");
  // The recorder has to exist before InitInstance, because the box is raised inside that call.
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  const std::string& text = boxes.calls()[0].text;
  EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
  // The box must give the user all that is needed to act: the folder that was looked at, the
  // option that changes it, and the file that was expected there.
  EXPECT_NE(text.find(Game().path()), std::string::npos) << text;
  EXPECT_NE(text.find("-SetDir"), std::string::npos) << text;
  EXPECT_NE(text.find("data\\system.fs"), std::string::npos) << text;
  for (const char* folder : {"logs", "save"}) EXPECT_FALSE(Game().Exists(folder)) << folder;
  EXPECT_EQ(FindCall("ImageInit"), -1);
  // Nor does it load the GL driver: the refusal is the floor a start is measured against.
  EXPECT_EQ(FindCall("LoadGraphicsDriver"), -1);
  App().MainWindow().Destroy();
  App().ExitInstance();
  // Checked once more after ExitInstance, since the exit sequence must not create the log folder
  // either.
  EXPECT_FALSE(Game().Exists("logs"));
  // A data folder in any letter case is a game folder.
  Fresh();
  std::filesystem::rename(Game().Path("data"), Game().Path("Data"));
  EXPECT_TRUE(App().InitInstance({}));
  // The log file is the sign that the start got past the refusal, which comes before anything is
  // written.
  EXPECT_TRUE(Game().Exists("logs/log.log"));
}

// Without a usable archive the game reads its folders only; when they lack the menu file, the
// start names the archive's problem and the missing file and ends before it writes anything,
// with status 1. With the file there, it starts as it would have.
TEST_F(AppTest, AnUnusableArchiveWithoutTheLooseMenuFileIsNamedAndEndsTheStart) {
  struct Case {
    const char* what;
    std::string archive;  // empty: no archive
    const char* problem;
  };
  // This archive does hold the menu file, but it is stamped 4095, one below the version the game
  // accepts. The start must still report the file as absent, so the contents of a refused archive
  // do not count.
  datakit::ArchiveWriter old;
  old.AddFile("data\\game\\def", "# the menu\n");
  old.faults().version = 4095;
  const Case cases[] = {
      {"damaged", "0123456789", "data\\system.fs is refused: it cannot be read or is damaged, and data\\game\\def"},
      {"another version", old.Build(), "data\\system.fs is refused: not an archive of version 4096, and data\\game\\def"},
      {"missing", "", "data\\system.fs is missing, and data\\game\\def"},
  };
  // Each case runs twice with the same archive: first without the loose menu file, where the start
  // must end, then in a fresh folder with the file in place, where it must succeed. The file alone
  // makes the difference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::filesystem::remove(Game().Path("data/game/def"));
    if (!c.archive.empty()) Game().Write("data/system.fs", c.archive);
    platform::MessageBoxRecorder boxes;
    EXPECT_FALSE(App().InitInstance({}));
    ASSERT_EQ(boxes.calls().size(), 1u);
    const std::string& text = boxes.calls()[0].text;
    EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
    EXPECT_NE(text.find(Game().path()), std::string::npos) << text;
    EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    // The refusal comes before the crash filter is installed, a step that an ordinary start takes
    // early.
    EXPECT_EQ(FindCall("InstallCrashFilter"), -1);
    App().MainWindow().Destroy();
    // InitInstance only says that the start failed; the status the process ends with comes from
    // ExitInstance. The failed start has to be remembered until then.
    EXPECT_EQ(App().ExitInstance(), 1);
    for (const char* folder : {"logs", "save"}) EXPECT_FALSE(Game().Exists(folder)) << folder;
    // The loose menu file is all the start needs besides.
    Fresh();
    if (!c.archive.empty()) Game().Write("data/system.fs", c.archive);
    EXPECT_TRUE(App().InitInstance({}));
    EXPECT_TRUE(Game().Exists("logs/log.log"));
  }
}

// A second start in a folder where the game runs (the folder's lock held by another process or
// object) says so, writes nothing and ends with status 1; once the lock is free the game starts.
TEST_F(AppTest, ASecondGameInTheSameFolderSaysSoAndEnds) {
  // The lock is taken by a separate object in this same process, so the refusal has to work
  // between two holders of one process too, not just between processes.
  platform::FolderLock running;
  ASSERT_EQ(running.Take(Game().path()), platform::FolderLock::Result::kTaken);
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  // A position of 0 means that the box text begins with this sentence; what follows it is left
  // open.
  EXPECT_EQ(boxes.calls()[0].text.find("The game already runs in " + Game().path() + "\n"), 0u) << boxes.calls()[0].text;
  for (const char* folder : {"logs", "save"}) EXPECT_FALSE(Game().Exists(folder)) << folder;
  EXPECT_EQ(FindCall("LoadGraphicsDriver"), -1);
  App().MainWindow().Destroy();
  EXPECT_EQ(App().ExitInstance(), 1);
  // The lock has to be free before the next InitInstance. The same application object is started
  // again here, so a refused start followed by ExitInstance must leave nothing behind that blocks
  // a later one.
  running.Release();
  EXPECT_TRUE(App().InitInstance({}));
  // The game holds the lock now: another taker is refused, in this process as in another.
  platform::FolderLock second;
  EXPECT_EQ(second.Take(Game().path()), platform::FolderLock::Result::kHeldElsewhere);
  // A folder that is not there gives a result of its own, so a lock that cannot be taken at all is
  // not mistaken for a game already running.
  EXPECT_EQ(second.Take(Game().Path("no-such-folder")), platform::FolderLock::Result::kUnavailable);
}

// The log lines of log.log that begin with the prefix.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // With position 0, rfind can match only at the very beginning of the line, which makes this a
    // test for the prefix that does not search the rest of the line.
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

// Each case checks two places: the lines in log.log, which give the mount result, and standard
// error, which speaks up only when the archive as a whole cannot be used.
TEST_F(AppTest, TheArchiveMountIsLoggedOnceTheLogsAreOpenAndAFailureNamedOnStderr) {
  struct Case {
    const char* what;
    // A function and not a string, so that a null one can mean "write no archive", and an image is
    // built only when its case runs.
    std::function<std::string()> archive;  // the image of data\system.fs, or none
    std::vector<std::string> lines;
    std::string console;  // why stderr names the archive; "" when it says nothing
  };
  const auto good = [] {
    datakit::ArchiveWriter w;
    w.AddFile("data\\texts\\a.eng", "#a#\r\nA\r\n");
    datakit::ArchiveFileOptions stray;
    // The archive has no folder 7. Records are counted from 0, so a.eng is record 0 and this file
    // is record 1, the number the log line gives. One bad record must not cost the rest of the
    // archive.
    stray.directoryIndex = 7;
    w.AddFile("data\\texts\\b.eng", "#b#\r\nB\r\n", stray);
    return w.Build();
  };
  const Case cases[] = {
      {"mounted with a record left out", good,
       {"File system: data\\system.fs mounted",
        "File system: record 1 (\"b.eng\") of data\\system.fs names folder 7, which the archive lacks; left out"},
       ""},
      {"missing", nullptr,
       {"File system: data\\system.fs is missing (mount result 6); game files are read from the folders only"},
       "is missing"},
      {"damaged", [] { return std::string("0123456789"); },
       {"File system: data\\system.fs is refused: it cannot be read or is damaged (mount result 6); game files are "
        "read from the folders only"},
       "is refused: it cannot be read or is damaged"},
      {"another version",
       [] {
         datakit::ArchiveWriter w;
         w.AddFile("a.txt", "a");
         // A wrong version has its own mount result, 7, while a missing and a damaged archive
         // share 6; for those two only the wording tells them apart.
         w.faults().version = 4095;
         return w.Build();
       },
       {"File system: data\\system.fs is refused: not an archive of version 4096 (mount result 7); game files are "
        "read from the folders only"},
       "is refused: not an archive of version 4096"},
  };
  // The standard error of each start is captured on its own, from just before InitInstance to just
  // after it, so a case sees nothing of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.archive) Game().Write("data/system.fs", c.archive());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(App().InitInstance({}));
    const std::string console = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = LogLines("log.log");
    EXPECT_EQ(LinesStartingWith(lines, "File system:"), c.lines);
    // After the version banner, before the exception filter.
    const auto at = std::find(lines.begin(), lines.end(), c.lines.front());
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "----------------");
    // Together with the check above, this pins the archive's lines as one block. With two lines,
    // as in the mounted case, the filter line must be at + 2; with one line it is at + 1. Any
    // other line in between would fail.
    EXPECT_EQ(*(at + static_cast<long>(c.lines.size())), "Setting exception filter");
    // A record that was left out goes to the log only: standard error must then be completely
    // empty, not merely free of the archive's name.
    if (c.console.empty()) {
      EXPECT_EQ(console, "");
    } else {
      EXPECT_EQ(console, "kvz: data\\system.fs in " + Game().path() + " " + c.console +
                             "; game files are read from the folders only\n");
    }
  }
  // The archive's own file is read; the record left out is not there.
  Fresh();
  Game().Write("data/system.fs", good());
  ASSERT_TRUE(App().InitInstance({}));
  // The test writes no loose a.eng, so this text comes out of the archive. That shows the mounted
  // archive is really used, beyond the log line that says so.
  EXPECT_STREQ(Texts().Get("a"), "A");
  EXPECT_EQ(FileSystem().Exists("data\\texts\\b.eng"), 0);
}

TEST_F(AppTest, LogsThatCannotBeWrittenAreNamedOnStderr) {
  // A plain file takes the name of the folder, so the folder cannot be created. The start must
  // carry on regardless, with one message that lists all seven logs.
  Game().Write("logs", "a file where the logs folder should be");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(App().InitInstance({}));
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("kvz: cannot write fatal.log, log.log, eai.log, tai.log, net.log, text.log, heap.log in the "
                         "folder " +
                         Game().path() + "/logs; the game runs without them\n"),
            std::string::npos)
      << console;
}

TEST_F(AppTest, DisplaySettingsThatCannotBeStoredAreLoggedAsSuch) {
  // The same means as for the logs: a file stands where the folder is needed, so storing fails
  // while the start itself goes on with the choices just made.
  config_->Write("korvane", "a file where the settings folder should be");
  ASSERT_TRUE(App().InitInstance({}));
  const std::vector<std::string> setup = LinesStartingWith(LogLines("log.log"), "Setup:");
  const std::vector<std::string> expected = {
      "Setup: no display to show the setup sheet on; its choices were taken as though OK were pressed (Display 1 "
      "(primary display), OpenGL 3.3 core, 640x480) but not stored: the settings file cannot be written"};
  // The comparison is with the whole list, so the line that claims the choices were stored must
  // not appear beside this one.
  EXPECT_EQ(setup, expected);
}

TEST_F(AppTest, AStoredConfigurationMakesTheDeviceWithoutTheSheet) {
  // The mode text is written with a capital X here, while the sheet stores "640x480" with a small
  // one. Both spellings must be read as a width and a height.
  StoreDisplaySettings("800X600", 1);
  // This file only serves to have save\config in place before the start, which the cursor choice
  // needs. On a first start the folder is missing at that point and cursor_set is not written.
  Game().Write("save/config/placeholder", "");
  ASSERT_TRUE(App().InitInstance({}));
  EXPECT_GE(FindCall("crCreateDevice 800 600 16 16 0 60 1"), 0);
  // Exactly one device: the stored configuration made it, and the sheet did not make another.
  EXPECT_EQ(CountCalls("crCreateDevice"), 1u);
  for (const std::string& line : LogLines("log.log")) EXPECT_EQ(line.rfind("Setup:", 0), std::string::npos) << line;
  EXPECT_EQ(Game().Read("save/config/cursor_set"), "Default");
}

TEST_F(AppTest, TheDisplayOptionsFollowTheStoredValuesAndTheDevice) {
  StoreDisplaySettings();
  StoreNumber(SettingId::DetailTextures, 2);
  StoreNumber(SettingId::TexQuality, 1);
  // A device without bump environment mapping turns detail textures off.
  renderer_.drivers[0].devices[0].desc.textureOpCaps = kTexOpCapsBumpEnvMap;
  ASSERT_TRUE(App().InitInstance({}));
  EXPECT_FALSE(Renderer().bumpMappingEnabled);
  // The option itself drops from the stored 2 to 0, so code that reads the options sees the same
  // answer as code that asks the renderer.
  EXPECT_EQ(CurrentDisplayOptions().DetailTextures, 0);
  EXPECT_EQ(Renderer().crTextureDepth, 32);
}

TEST_F(AppTest, StoredDisplayNumbersAreUsedAsTheGameUsesThem) {
  StoreDisplaySettings();
  StoreNumber(SettingId::TexQuality, 2);      // any non-zero value: 32-bit textures
  StoreNumber(SettingId::DetailTextures, 3);  // a kind of detail texture, no bump mapping
  StoreNumber(SettingId::LandShadows, 9);
  StoreNumber(SettingId::ObjTexScale, 3);
  ASSERT_TRUE(App().InitInstance({}));
  EXPECT_EQ(Renderer().crTextureDepth, 32);
  EXPECT_FALSE(Renderer().bumpMappingEnabled);
  const DisplayOptions& options = CurrentDisplayOptions();
  // The kind 3 is kept although bump mapping is off, since only kind 2 depends on it. The numbers
  // below also arrive as stored, 9 included; they are not cut to a range, unlike the list
  // positions of the next test.
  EXPECT_EQ(options.DetailTextures, 3);
  EXPECT_EQ(options.LandShadows, 9);
  EXPECT_EQ(options.ObjTexScale, 3);
  EXPECT_EQ(options.TexQuality, 2);
}

TEST_F(AppTest, AListPositionPastItsListIsLoggedAndNotUsed) {
  StoreDisplaySettings();
  StoreNumber(SettingId::ZBuffer, 7);  // the device lists three depth buffers
  StoreNumber(SettingId::Refresh, 40);
  ASSERT_TRUE(App().InitInstance({}));
  // The configuration is incomplete without a depth buffer: the sheet makes the device, at the
  // stored mode with its default depth buffer (16 bits, no stencil).
  ASSERT_EQ(CountCalls("crCreateDevice"), 1u);
  // The compared text ends after the stencil size, so the refresh rate and the last number may be
  // anything; the test makes no claim about them.
  EXPECT_EQ(Calls()[static_cast<size_t>(FindCall("crCreateDevice"))].rfind("crCreateDevice 800 600 16 16 0 ", 0), 0u)
      << Calls()[static_cast<size_t>(FindCall("crCreateDevice"))];
  const std::vector<std::string> lines = LogLines("log.log");
  for (const char* expected : {"Settings value \"ZBuffer\" = 7 is past the 3 entries of its list; not used",
                               "Settings value \"Refresh\" = 40 is past the 1 entries of its list; not used"}) {
    // Only the presence of the two lines is checked, not their order or their place among the
    // others.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

TEST_F(AppTest, BumpMappingStaysOnWhenTheDeviceCanDoIt) {
  StoreDisplaySettings();
  StoreNumber(SettingId::DetailTextures, 2);
  ASSERT_TRUE(App().InitInstance({}));
  // The same stored 2 as in the test where the device falls short, but here the device is left as
  // the fixture sets it up, so the value is kept.
  EXPECT_TRUE(Renderer().bumpMappingEnabled);
  EXPECT_EQ(CurrentDisplayOptions().DetailTextures, 2);
  EXPECT_EQ(Renderer().crTextureDepth, 16);
}

// ---------------------------------------------------------------- the setup loop

struct SetupCase {
  const char* name;
  bool storedComplete;       // a complete configuration is stored
  bool storedRefused;        // ... and the device refuses it
  std::vector<std::string> arguments;
  bool shift;
  std::vector<int> results;  // of the sheet's showings
  // One entry for each time the sheet is confirmed; true means that the device refuses that
  // choice. It is empty for the cancelled case, where no device is tried.
  std::vector<bool> refuse;  // per showing
  // What InitInstance is to return. It can be false after an accepted sheet: the choices are then
  // taken, but the program ends.
  bool startsUp;
  int showings;
};

TEST_F(AppTest, TheSetupLoopContinuesOnlyAFirstStart) {
  // An accepted sheet leads on into the game only when there was no stored configuration and
  // nothing forced the sheet. With "-setup", with shift held, or with a stored configuration that
  // the device refuses, the start ends after OK. A refused choice brings the sheet back, so {true,
  // false} means two showings.
  const std::vector<SetupCase> cases = {
      {"first start accepted", false, false, {}, false, {kDialogOk}, {false}, true, 1},
      {"forced by the option", true, false, {"-setup"}, false, {kDialogOk}, {false}, false, 1},
      {"forced by shift", true, false, {}, true, {kDialogOk}, {false}, false, 1},
      {"stored but refused", true, true, {}, false, {kDialogOk}, {false}, false, 1},
      {"refused, then accepted", false, false, {}, false, {kDialogOk, kDialogOk}, {true, false}, true, 2},
      {"cancelled", false, false, {}, false, {kDialogCancel}, {}, false, 1},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.storedComplete) StoreDisplaySettings();
    renderer_.refuseDevice = c.storedRefused;
    test::ShiftHeld() = c.shift;
    test::ScriptedSheet sheet;
    sheet.results = c.results;
    sheet.refuse = c.refuse;
    sheet.renderer = &renderer_;
    InstallSetupSheet(&sheet);
    platform::MessageBoxRecorder boxes;
    EXPECT_EQ(App().InitInstance(c.arguments), c.startsUp);
    EXPECT_EQ(sheet.shown, c.showings);
    // Each refused choice gives one box and one log line, so both are measured against this count:
    // {true, false} gives 1. A refusal of the stored configuration is not counted, as it leads to
    // the sheet without a box.
    const size_t refusals = static_cast<size_t>(std::count(c.refuse.begin(), c.refuse.end(), true));
    ASSERT_EQ(boxes.calls().size(), refusals);
    for (const auto& box : boxes.calls()) {
      EXPECT_EQ(box.text,
                "Chosen settings are not accepted by 3D card\nPlease correct them or use default values\n\n(for "
                "windowed modes your desktop color depth, render depth and z-buffer size must be the same)");
      EXPECT_EQ(box.caption, "Fatal Error");
    }
    const std::vector<std::string> log = LogLines("log.log");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), "Selected bad mode, returning to dialog")),
              refusals);
    // Every row has at least one result, which back() relies on. The last one decides how the loop
    // ended.
    if (c.results.back() == kDialogCancel) {
      EXPECT_FALSE(App().MainWindow().IsCreated());
    }
    // The sheet is a local of this round, so the installed pointer has to be taken back before the
    // object goes away; otherwise the next start could reach a dead object.
    InstallSetupSheet(nullptr);
  }
}

TEST_F(AppTest, TheDefaultSheetGivesUpWhenItsDeviceIsRefused) {
  // No sheet is installed here, so the defaults are taken without a user. Asking again would give
  // the same choice and the same refusal, so one refusal must end the start instead of looping.
  renderer_.refuseDevice = true;
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
  EXPECT_FALSE(App().MainWindow().IsCreated());
}

TEST_F(AppTest, NoDriverWithADeviceEndsStartUp) {
  // The driver stays in the list and only its devices go, so it is the lack of a device that
  // counts, not an empty list of drivers.
  renderer_.drivers[0].devices.clear();
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  EXPECT_EQ(boxes.calls()[0].text,
            "No 3D acceleration available\n\nPlease check if you have installed correct drivers or if there\nare "
            "not any programs which forbid 3D acceleration\n(like e.g. NetMeeting, ....). If there is a such "
            "program please, close it.");
  EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
  const std::vector<std::string> log = LogLines("log.log");
  // The message is also the last line of the log: nothing further is started after it.
  EXPECT_EQ(log.back(), "No 3D acceleration available");
}

// ---------------------------------------------------------------- the failure table

TEST_F(AppTest, AnOldDisplayVersionIsRefusedWithItsNumber) {
  struct Case {
    // The major version is in the high byte and the minor one in the low byte: 0x601 is shown as
    // 6.1 and 0x300 as 3.0. 0 stands for no version at all and has its own wording.
    uint32_t version;
    const char* text;
  };
  for (const Case& c : {Case{0, "(You haven't installed DirectX)"}, Case{0x300, "(you have DirectX 3.0)"},
                        Case{0x601, "(you have DirectX 6.1)"}}) {
    Fresh();
    test::ProbeVersion() = c.version;
    platform::MessageBoxRecorder boxes;
    EXPECT_FALSE(App().InitInstance({}));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, std::string("This application requires at least DirectX 7.0\n") + c.text);
    EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
    EXPECT_EQ(LogLines("log.log").back(), "Detecting DirectX version");
    // The probe answers from the device made for the main window: the window and that device
    // came first, and nothing after the probe ran; the window is gone again.
    EXPECT_EQ(CountCalls("crInit"), 1u);
    EXPECT_LT(FindCall("crInit"), FindCall("DetectDirectXVersion"));
    EXPECT_EQ(CountCalls("crSelectDevice"), 0u);
    EXPECT_EQ(CountCalls("SoundInit"), 0u);
    EXPECT_FALSE(App().MainWindow().IsCreated());
  }
}

TEST_F(AppTest, ASoundDeviceThatCannotOpenEndsStartUp) {
  StoreDisplaySettings();
  // Any sound set-up needs a device that opened; the recording sound system answers 0 for success,
  // and this value makes it fail. The stored display settings bring the start past the sheet to
  // this point.
  sound_.initResult = 1;
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  EXPECT_EQ(boxes.calls()[0].text, "Cannot attach sound device !!!!");
  EXPECT_EQ(boxes.calls()[0].caption, "Error");
  // In a good start this call follows SoundInit, so its absence shows that the start stopped at
  // the failure and did not go on to configure the device.
  EXPECT_EQ(CountCalls("SetReverseStereo"), 0u);
}

TEST_F(AppTest, FailedGraphicsShowTheirMessageAfterTheWindowIsGone) {
  StoreDisplaySettings();
  // The key for the unit action is present, so the -1 checked below means that the indices were
  // never looked up, not that the text was missing.
  Game().Write("data/texts/menu.eng", "#ua_move#\r\nMove\r\n");
  // GraphInit is the last of the listed start-up calls, so the failure comes when nearly
  // everything is in place and has to be taken down again.
  renderer_.graphInitResult = -1;
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(App().InitInstance({}));
  ASSERT_EQ(boxes.calls().size(), 1u);
  EXPECT_EQ(boxes.calls()[0].text, "Cannot load all graphics files");
  EXPECT_EQ(boxes.calls()[0].caption, "Fatal Error");
  // The definitions that were read are freed with their player table.
  EXPECT_GE(FindCall("DrawPrecacheScreen 1.000000"), 0);
  EXPECT_EQ(GetGameState().playerTable, nullptr);
  EXPECT_FALSE(App().MainWindow().IsCreated());
  // Nothing of the interface started: no HUD text index, no main menu.
  EXPECT_EQ(UnitActionTextId(0), -1);
  EXPECT_EQ(GetMainMenu().page, nullptr);
  EXPECT_FALSE(static_cast<bool>(GetGameServer().OwnContext().playerName));
}

// ---------------------------------------------------------------- sound, music and fonts

TEST_F(AppTest, SoundSettingsChooseTheRateAndTheChannels) {
  struct Case {
    uint32_t channels;
    uint32_t quality;
    // Only quality 2 gives 44100; 0 and 1 both give 22050.
    uint32_t rate;
    const char* effects;
    const char* loops;
  };
  // The split adds up to the number of channels: 3 + 3 + 2 = 8, 4 + 4 + 4 = 12 and 6 + 5 + 5 = 16.
  const Case cases[] = {{8, 0, 22050, "SetEffectChannelCount 3", "SetChannelCounts 3 2"},
                        {12, 1, 22050, "SetEffectChannelCount 4", "SetChannelCounts 4 4"},
                        {16, 2, 44100, "SetEffectChannelCount 6", "SetChannelCounts 5 5"},
                        // A count the sound page never offers still reaches the device and
                        // takes the split of 16.
                        {4, 1, 22050, "SetEffectChannelCount 6", "SetChannelCounts 5 5"},
                        {20, 1, 22050, "SetEffectChannelCount 6", "SetChannelCounts 5 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    Fresh();
    StoreDisplaySettings();
    StoreNumber(SettingId::NumberOfChannels, c.channels);
    StoreNumber(SettingId::SoundQuality, c.quality);
    StoreNumber(SettingId::SoundDevice, 5);
    StoreNumber(SettingId::ReverseStereo, 1);
    ASSERT_TRUE(App().InitInstance({}));
    EXPECT_EQ(sound_.format.samplesPerSec, c.rate);
    // Two channels of 16 bits make 4 bytes for each sample frame, so the byte rate is 22050 * 4 =
    // 88200 or 44100 * 4 = 176400. It has to agree with blockAlign below.
    EXPECT_EQ(sound_.format.avgBytesPerSec, c.rate * 4);
    EXPECT_EQ(sound_.format.channels, 2);
    EXPECT_EQ(sound_.format.bitsPerSample, 16);
    EXPECT_EQ(sound_.format.blockAlign, 4);
    EXPECT_EQ(sound_.params.kind, 3);
    // The device is asked for the stored count itself, even when the split is that of another
    // count: with 4 stored, it gets 4 here while the split is still 6, 5 and 5.
    EXPECT_EQ(sound_.params.channelCount, static_cast<int32_t>(c.channels));
    EXPECT_EQ(sound_.device, 5u);
    EXPECT_GE(FindCall("SetReverseStereo 1"), 0);
    EXPECT_GE(FindCall(c.effects), 0);
    EXPECT_GE(FindCall(c.loops), 0);
  }
  // Any other count takes the largest split.
  EXPECT_EQ(SplitSoundChannels(0).effects, 6);
  EXPECT_EQ(SplitSoundChannels(9).unitLoops, 5);
}

TEST_F(AppTest, TheMusicVolumeFileIsTruncated) {
  struct Case {
    const char* contents;  // null: no file
    int volume;
  };
  // The fraction is cut off towards zero, so -3.7 becomes -3 and not -4. Blanks around the number
  // do no harm. Without a file or a number the volume is 70. 1e30 stops at the largest 32-bit
  // integer, but there is no limit to a volume range: -3 comes through as it is.
  for (const Case& c : {Case{nullptr, 70}, Case{"55.9", 55}, Case{"  12.5\n", 12}, Case{"-3.7", -3},
                        Case{"loud", 70}, Case{"1e30", 2147483647}}) {
    SCOPED_TRACE(c.contents ? c.contents : "(none)");
    if (c.contents) {
      Game().Write("save/config/music_volume", c.contents);
    } else {
      // The whole table runs in one folder, so the case without a file has to make sure that none
      // is there.
      platform::DeleteFile("save\\config\\music_volume");
    }
    EXPECT_EQ(ReadMusicVolume(), c.volume);
  }
}

TEST_F(AppTest, TheScreenWidthChoosesTheNormalFonts) {
  struct Case {
    int width;
    const char* normal;
  };
  // The widths sit on both sides of each border: below 800 the font is "normal", from 800 up to
  // and including 1024 it is "normal1", and from 1025 on "normal2".
  for (const Case& c : {Case{640, "normal"}, Case{799, "normal"}, Case{800, "normal1"}, Case{1024, "normal1"},
                        Case{1025, "normal2"}}) {
    SCOPED_TRACE(c.width);
    renderer_.width = c.width;
    // The calls are checked below by position and by total number, so what an earlier width
    // recorded must be gone.
    Calls().clear();
    LoadFonts();
    std::vector<std::string> loads;
    for (const std::string& call : Calls()) {
      if (call.rfind("FontLoad", 0) == 0) loads.push_back(call);
    }
    const std::string n = c.normal;
    // The order of loading is 0, 3, 4, 2, 1, not that of the slots. Only slots 3 and 4 follow the
    // width; slot 1 takes the plain "normal" at every width.
    const std::vector<std::string> expected = {"FontLoad 0 data\\layout\\fonts menufont 5 256",
                                               "FontLoad 3 data\\layout\\fonts " + n + " 5 256",
                                               "FontLoad 4 data\\layout\\fonts " + n + "_b 5 256",
                                               "FontLoad 2 data\\layout\\fonts gfx 5 256",
                                               "FontLoad 1 data\\layout\\fonts normal 5 256"};
    EXPECT_EQ(loads, expected);
    EXPECT_EQ(Calls()[1], "FontSelect 0");
    EXPECT_EQ(Calls()[2], "FontPreloadGlyphs 32 224");
    EXPECT_EQ(Calls().size(), 15u);
  }
}

TEST_F(AppTest, AStartFromTheLobbyBuildsTheMenuWithoutShowingIt) {
  StoreDisplaySettings();
  // The flag has to be set before InitInstance, which decides by it whether the menu is shown and
  // whether the work folder is cleared.
  LobbyStartFlag() = 1;
  Game().Write("save/work/carry.sav", "x");
  // A mode other than the expected one, so that MainMenu below is known to have been set by the
  // start and not simply left over.
  GetGameState().appMode = AppMode::Credits;
  ASSERT_TRUE(App().InitInstance({}));
  // The main menu is built, not shown.
  const MainMenuState& menu = GetMainMenu();
  ASSERT_NE(menu.page, nullptr);
  EXPECT_LT(GetWindowManager().IndexOf(menu.page), 0);
  EXPECT_EQ(GetGameState().appMode, AppMode::MainMenu);
  uint32_t flag = 0;
  ASSERT_TRUE(ReadNumber(SettingId::LobbyConnectionFlag, flag));
  EXPECT_EQ(flag, 2u);
  EXPECT_EQ(FreshStartFlag(), 0);
  // The work folder is left alone on this path, where an ordinary start would have deleted the
  // file.
  EXPECT_TRUE(Game().Exists("save/work/carry.sav"));
}

}  // namespace
}  // namespace kvz
