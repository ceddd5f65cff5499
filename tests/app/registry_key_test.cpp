// The settings key owner and the table of settings values with the read helpers start-up uses.
#include "app/registry_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/log_manager.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

// The settings folder is a member, so it is in place before SetUp runs and goes away after
// TearDown. The display options are shared by the whole process rather than held by a test, which
// is why they are reset on both sides: a test that changes them must not colour the next one.
class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDisplayOptions(); }
  void TearDown() override { ResetDisplayOptions(); }
  test::ScopedSettingsFolder dir_;
};

TEST_F(RegistryKeyTest, AClosedKeyReadsNothingAndWritesNothing) {
  RegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  // 42 and 99 are marks. A failed read has to leave both the buffer and the type untouched,
  // because the table's readers rely on that to keep a caller's default.
  uint32_t value = 42;
  uint32_t type = 99;
  EXPECT_EQ(key.Read("RunWindowed", &value, 4, &type), 0u);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(type, 99u);
  EXPECT_EQ(key.WriteDword("RunWindowed", &value), 0);
  EXPECT_EQ(key.WriteString("GraphicsMode", "800x600"), 0);
  // The settings files live under this folder, so its absence shows that the refused writes did
  // not touch the disk either.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("korvane")));
  // Reads through the table keep the caller's default.
  SoundSettings sound;
  ReadSoundSettings(key, sound);
  EXPECT_EQ(sound.NumberOfChannels, 8u);
  EXPECT_EQ(sound.SoundQuality, 1u);
}

TEST_F(RegistryKeyTest, OpenCreatesHandsOutTheHandleAndTheDestructorCloses) {
  // Declared outside the inner scope so that the raw handle can still be tried after the key that
  // owned it is gone.
  platform::SettingsHandle handle = 0;
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath, &handle), 1);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(key.Handle(), handle);
    uint32_t one = 1;
    ASSERT_EQ(key.WriteDword("RunWindowed", &one), 1);
    uint32_t v = 0;
    // The query returns the number of bytes copied: 4 for a dword, 0 when it fails. Going past the
    // key object with the bare handle shows that the handle itself is live in the store.
    EXPECT_EQ(platform::SettingsQueryValue(handle, "RunWindowed", &v, 4, nullptr), 4u);
    // Opening again closes the first handle.
    platform::SettingsHandle second = 0;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath, &second), 1);
    // RunWindowed is stored, so a result of 0 can only come from the handle. This also needs the
    // store to give the second open a different number from the first; with the same number the
    // query would find the value and return 4.
    EXPECT_EQ(platform::SettingsQueryValue(handle, "RunWindowed", &v, 4, nullptr), 0u);
    // Keep the second handle, the one the key still owns, so that the check after the scope is
    // about the destructor and not about the earlier reopen.
    handle = second;
  }
  uint32_t v = 0;
  EXPECT_EQ(platform::SettingsQueryValue(handle, "RunWindowed", &v, 4, nullptr), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("korvane/user.settings")));
}

TEST_F(RegistryKeyTest, AKeyThatCannotBeCreatedGivesDefaults) {
  // A file where the settings folder should be: nothing can be created.
  dir_.Write("korvane", "not a folder");
  RegistryKey key;
  // The handle argument may be left out. A failed Open returns 0 and leaves the key closed, so the
  // write below is refused just as on a key that was not opened at all.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 0);
  EXPECT_FALSE(key.IsOpen());
  uint32_t v = 5;
  EXPECT_EQ(key.WriteDword("RunWindowed", &v), 0);
  // This one goes to the machine-wide key, whose file lies in the same folder, so the same
  // obstacle stops it. ReadCdPath reports the failure as an empty string.
  EXPECT_FALSE(WriteProgramVersion());
  EXPECT_EQ(ReadCdPath(), "");
}

// The values of the Settings key and the program key as the game documents them: name, root,
// type, and the value a reader keeps when it is absent ("-": none, the value is not configured).
TEST_F(RegistryKeyTest, TheValueTableHoldsTheGamesNamesTypesAndDefaults) {
  // An expected copy of the table, written out by hand, so that a changed name, root, type or
  // default in the program fails here. Renaming a value would cut players off from what they have
  // already stored under the old name.
  struct Row {
    SettingId id;
    const char* name;
    platform::SettingsRoot root;
    uint32_t type;
    bool hasDefault;
    uint32_t defaultValue;
    uint32_t maxLength;  // strings whose length the game gives; 0 where it gives none
  };
  const auto kUser = HKEY_CURRENT_USER;
  const auto kMachine = HKEY_LOCAL_MACHINE;
  const Row rows[] = {
      {SettingId::RunWindowed, "RunWindowed", kUser, REG_DWORD, true, 0, 0},  // full screen
      {SettingId::DirectDrawDevice, "DirectDrawDevice", kUser, REG_SZ, false, 0, 255},
      {SettingId::Direct3DDevice, "Direct3DDevice", kUser, REG_SZ, false, 0, 0},
      {SettingId::GraphicsMode, "GraphicsMode", kUser, REG_SZ, false, 0, 0},
      {SettingId::ZBuffer, "ZBuffer", kUser, REG_DWORD, false, 0, 0},
      {SettingId::RenderDepth, "RenderDepth", kUser, REG_DWORD, false, 0, 0},
      {SettingId::Refresh, "Refresh", kUser, REG_DWORD, true, 0, 0},  // the default rate
      {SettingId::DetailTextures, "DetailTextures", kUser, REG_DWORD, true, 0, 0},
      {SettingId::LandShadows, "LandShadows", kUser, REG_DWORD, true, 0, 0},
      {SettingId::ObjTexScale, "ObjTexScale", kUser, REG_DWORD, true, 0, 0},
      {SettingId::TexQuality, "TexQuality", kUser, REG_DWORD, true, 0, 0},
      {SettingId::UseHwCursor, "UseHwCursor", kUser, REG_DWORD, true, 0, 0},
      {SettingId::UseColorCursor, "UseColorCursor", kUser, REG_DWORD, true, 0, 0},
      {SettingId::Language, "Language", kUser, REG_DWORD, false, 0, 0},
      {SettingId::SoundDevice, "SoundDevice", kUser, REG_DWORD, true, 0, 0},
      {SettingId::ReverseStereo, "ReverseStereo", kUser, REG_DWORD, true, 0, 0},
      {SettingId::DisabledSounds, "DisabledSounds", kUser, REG_DWORD, true, 0, 0},
      {SettingId::NumberOfChannels, "NumberOfChannels", kUser, REG_DWORD, true, 8, 0},
      {SettingId::SoundQuality, "SoundQuality", kUser, REG_DWORD, true, 1, 0},
      {SettingId::LobbyConnectionFlag, "LobbyConnectionFlag", kUser, REG_DWORD, false, 0, 0},
      {SettingId::Version, "Version", kMachine, REG_DWORD, false, 0, 0},
      {SettingId::CDPath, "CDPath", kMachine, REG_SZ, false, 0, 259},
  };
  // Adding a setting without giving it a row here stops the build.
  static_assert(std::size(rows) == kSettingCount);
  for (const Row& r : rows) {
    const SettingSpec& s = GetSettingSpec(r.id);
    // Checks the lookup itself: if the table's order and the ids drifted apart, the entry returned
    // would carry another id.
    EXPECT_EQ(s.id, r.id);
    EXPECT_STREQ(s.name, r.name);
    EXPECT_EQ(s.root, r.root) << r.name;
    EXPECT_EQ(s.type, r.type) << r.name;
    // The default columns are compared for numbers alone and the length column for strings alone,
    // so what a row holds in the other columns has no effect on the result.
    if (r.type == REG_DWORD) {
      EXPECT_EQ(s.hasDefault, r.hasDefault) << r.name;
      EXPECT_EQ(s.defaultValue, r.defaultValue) << r.name;
    } else if (r.maxLength != 0) {
      EXPECT_EQ(s.maxLength, r.maxLength) << r.name;
    }
  }
}

TEST_F(RegistryKeyTest, ALongStringReadAsANumberLeavesTheDefault) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  // Seven letters and the terminator make 8 bytes, more than the 4 byte buffer takes. The read
  // returns 0 and copies nothing, not even the part that would fit, so raw keeps its mark.
  ASSERT_EQ(key.WriteString("NumberOfChannels", "sixteen"), 1);  // 8 bytes with the terminator
  ASSERT_EQ(key.WriteString("SoundQuality", "2"), 1);            // fits 4 bytes, still a string
  uint32_t raw = 0x11111111;
  EXPECT_EQ(key.Read("NumberOfChannels", &raw, 4), 0u);
  EXPECT_EQ(raw, 0x11111111u);
  // The digit and its terminator are 2 bytes, so the size alone does not stop this read.
  // ReadSoundSettings must therefore look at the stored type as well, or the bytes of "2" would be
  // taken for a number.
  EXPECT_EQ(key.Read("SoundQuality", &raw, 4), 2u);  // the raw read copies the short string
  SoundSettings sound;
  ReadSoundSettings(key, sound);
  EXPECT_EQ(sound.NumberOfChannels, 8u);
  EXPECT_EQ(sound.SoundQuality, 1u);  // a string is no number, whatever its length
}

TEST_F(RegistryKeyTest, AStoredNumberReplacesTheDefaultWhateverItIs) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  struct Case {
    SettingId id;
    uint32_t stored;
  };
  // Numbers beyond the choices the setup sheet offers are still the player's: each reader uses
  // them as a switch, a rate choice or a count.
  const Case cases[] = {
      {SettingId::LandShadows, 4},           {SettingId::DetailTextures, 0xFFFFFFFFu},
      {SettingId::ObjTexScale, 3},           {SettingId::TexQuality, 2},
      {SettingId::NumberOfChannels, 7},      {SettingId::NumberOfChannels, 1000},
      {SettingId::SoundQuality, 0xFFFFFFFFu}, {SettingId::RunWindowed, 2},
      {SettingId::UseHwCursor, 5},           {SettingId::SoundDevice, 0xFFFFFFFFu},
      {SettingId::Refresh, 0x80000000u},     {SettingId::LobbyConnectionFlag, 7},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSetting(key, c.id, c.stored));
    // 100 is neither a stored number in the list nor a default in the table, so a read that
    // reports success without filling the value is noticed.
    uint32_t value = 100;
    EXPECT_TRUE(ReadSetting(key, c.id, value)) << GetSettingSpec(c.id).name << " " << c.stored;
    EXPECT_EQ(value, c.stored) << GetSettingSpec(c.id).name;
  }
  // The table's helpers refuse the wrong type of value.
  EXPECT_FALSE(WriteSetting(key, SettingId::GraphicsMode, 5u));
  EXPECT_FALSE(WriteSetting(key, SettingId::LandShadows, std::string_view("x")));
}

TEST_F(RegistryKeyTest, WhatTheStoreFindsWrongWithItsFilesIsLogged) {
  // The log is opened by its bare name and turns up in the logs folder of the working directory,
  // so the test moves into its own folder and makes logs there first.
  test::ScopedChdir cd(dir_.path());
  std::filesystem::create_directory(dir_.Path("logs"));
  dir_.Write("korvane/user.settings", std::string("[") + kSettingsKeyPath +
                                          "]\ndword \"LandShadows\" = 2\nLandShadows 3\ndword \"TexQuality\" = 1\n");
  // Must come after the file is written and before the key is opened, so that the store reads this
  // text and not something it held before.
  platform::ResetSettingsStore();
  ASSERT_EQ(LogManager().OpenInSlot(kLogGeneral, "log.log"), kLogGeneral);
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
    uint32_t shadows = 0, quality = 0;
    EXPECT_TRUE(ReadSetting(key, SettingId::LandShadows, shadows));
    EXPECT_TRUE(ReadSetting(key, SettingId::TexQuality, quality));
    EXPECT_EQ(shadows, 2u);
    EXPECT_EQ(quality, 1u);
    // Changing a value makes the store rewrite the file, which would lose the line it could not
    // read. That is why a copy named user.settings.damaged.1 is kept first.
    EXPECT_TRUE(WriteSetting(key, SettingId::ObjTexScale, 1u));
  }
  LogManager().Close(kLogGeneral);
  const std::string file = dir_.Path("korvane/user.settings");
  const std::string log = dir_.Read("logs/log.log");
  EXPECT_NE(log.find("Settings file \"" + file + "\" line 3: unknown line; the line is skipped\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Settings file \"" + file + "\" was kept as \"" + file + ".damaged.1\" before it was rewritten\n"),
            std::string::npos)
      << log;
}

TEST_F(RegistryKeyTest, StringsAreReadUpToTheirLength) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  std::string text = "unchanged";
  EXPECT_FALSE(ReadSetting(key, SettingId::DirectDrawDevice, text));
  EXPECT_EQ(text, "unchanged");
  // The lengths lie around the limit of 255 in the table. An empty string counts as stored: it
  // reads back as success with empty text, unlike the absent value above.
  for (size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{256}}) {
    std::string stored(length, 'd');
    ASSERT_TRUE(WriteSetting(key, SettingId::DirectDrawDevice, stored));
    text = "unchanged";
    // With 256 characters the write succeeds and the read refuses. The text is left alone rather
    // than cut to 255, so a caller does not get half a device name.
    EXPECT_EQ(ReadSetting(key, SettingId::DirectDrawDevice, text), length <= 255) << length;
    EXPECT_EQ(text, length <= 255 ? stored : "unchanged") << length;
  }
  // A number under a string's name is no string.
  uint32_t n = 7;
  ASSERT_EQ(key.WriteDword("GraphicsMode", &n), 1);
  EXPECT_FALSE(ReadSetting(key, SettingId::GraphicsMode, text));
}

TEST_F(RegistryKeyTest, DisplayOptionsFollowStartUpsRules) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  DisplayOptions& options = CurrentDisplayOptions();
  EXPECT_EQ(options.LandShadows, 0);
  // The four numbers and both switches are all non-zero, so a reader that put the table's default
  // of 0 in place of an absent number would show.
  options = DisplayOptions{2, 1, 1, 1, true, true};
  // Nothing stored: the numbers stay, the cursor switches go off.
  ReadDisplayOptions(key, options);
  EXPECT_EQ(options.LandShadows, 2);
  EXPECT_EQ(options.DetailTextures, 1);
  EXPECT_EQ(options.ObjTexScale, 1);
  EXPECT_EQ(options.TexQuality, 1);
  EXPECT_FALSE(options.UseHwCursor);
  EXPECT_FALSE(options.UseColorCursor);
  // TexQuality is left out on purpose and must still be 1 after the read. ObjTexScale is stored as
  // 0 and must replace the 1: what counts is whether a value is stored, not whether it is
  // non-zero.
  WriteSetting(key, SettingId::LandShadows, 3u);
  WriteSetting(key, SettingId::DetailTextures, 2u);
  WriteSetting(key, SettingId::ObjTexScale, 0u);
  WriteSetting(key, SettingId::UseHwCursor, 1u);
  WriteSetting(key, SettingId::UseColorCursor, 0u);
  ReadDisplayOptions(key, options);
  EXPECT_EQ(options.LandShadows, 3);
  EXPECT_EQ(options.DetailTextures, 2);
  EXPECT_EQ(options.ObjTexScale, 0);
  EXPECT_EQ(options.TexQuality, 1);
  EXPECT_TRUE(options.UseHwCursor);
  EXPECT_FALSE(options.UseColorCursor);
  ResetDisplayOptions();
  EXPECT_FALSE(CurrentDisplayOptions().UseHwCursor);
  EXPECT_EQ(CurrentDisplayOptions().LandShadows, 0);
}

TEST_F(RegistryKeyTest, SoundSettingsSurviveAReopen) {
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
    SoundSettings defaults;
    ReadSoundSettings(key, defaults);
    EXPECT_EQ(defaults.SoundDevice, 0u);
    EXPECT_EQ(defaults.ReverseStereo, 0u);
    EXPECT_EQ(defaults.DisabledSounds, 0u);
    EXPECT_EQ(defaults.NumberOfChannels, 8u);
    EXPECT_EQ(defaults.SoundQuality, 1u);
    // All five differ from the defaults checked above (16 channels against 8, quality 0 against
    // 1), so a reopen that fell back to defaults could not pass.
    WriteSetting(key, SettingId::SoundDevice, 0x12345678u);
    WriteSetting(key, SettingId::ReverseStereo, 1u);
    WriteSetting(key, SettingId::DisabledSounds, 1u);
    WriteSetting(key, SettingId::NumberOfChannels, 16u);
    WriteSetting(key, SettingId::SoundQuality, 0u);
  }
  // Drops what the store holds in memory once the first key is closed, so the values below have to
  // come from the file.
  platform::ResetSettingsStore();
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  SoundSettings sound;
  ReadSoundSettings(key, sound);
  EXPECT_EQ(sound.SoundDevice, 0x12345678u);
  EXPECT_EQ(sound.ReverseStereo, 1u);
  EXPECT_EQ(sound.DisabledSounds, 1u);
  EXPECT_EQ(sound.NumberOfChannels, 16u);
  EXPECT_EQ(sound.SoundQuality, 0u);
}

TEST_F(RegistryKeyTest, TheProgramKeyHoldsVersionAndCdPath) {
  EXPECT_EQ(ReadCdPath(), "");
  ASSERT_TRUE(WriteProgramVersion());
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath), 1);
    uint32_t version = 0;
    EXPECT_TRUE(ReadSetting(key, SettingId::Version, version));
    EXPECT_EQ(version, 131u);
    ASSERT_TRUE(WriteSetting(key, SettingId::CDPath, std::string_view("/media/cdrom")));
  }
  EXPECT_EQ(ReadCdPath(), "/media/cdrom");
  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath), 1);
    // One character past the limit. The write takes it, and ReadCdPath then gives an empty path
    // instead of the first 259 characters.
    ASSERT_TRUE(WriteSetting(key, SettingId::CDPath, std::string(260, 'p')));
  }
  EXPECT_EQ(ReadCdPath(), "");  // longer than 259 characters
  // The user's Settings key holds neither.
  RegistryKey user;
  ASSERT_EQ(user.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  uint32_t v = 0;
  EXPECT_EQ(user.Read("Version", &v, 4), 0u);
}

// The program key's "Version", 0 when it cannot be read.
uint32_t StoredVersion() {
  // Opens a key of its own for each call, so it does not depend on a key the test has open. Zero
  // stands for a failed open, a missing value and a stored 0 alike, which is enough here because
  // the tests expect 130 and 131.
  RegistryKey key;
  uint32_t version = 0;
  if (key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath) != 1 || !ReadSetting(key, SettingId::Version, version)) return 0;
  return version;
}

// A start that finds the version written already leaves the file as it is (a line of a person's
// own stays); one that finds another number writes its own.
TEST_F(RegistryKeyTest, TheVersionIsWrittenWhereItIsNotStoredYet) {
  ASSERT_TRUE(WriteProgramVersion());
  const std::filesystem::path file = dir_.Path("korvane/machine.settings");
  ASSERT_TRUE(std::filesystem::exists(file));
  {
    std::ofstream out(file, std::ios::app);
    out << "# a note of the player's\n";
  }
  // Opens the file afresh at each call, so it gives the text as it is on disk at that moment.
  auto text = [&file] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(WriteProgramVersion());
  EXPECT_NE(text().find("# a note of the player's"), std::string::npos);

  {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKeyPath), 1);
    // Any number other than the program's 131 would do. It is checked through StoredVersion first,
    // so that the change back to 131 is known to come from WriteProgramVersion.
    ASSERT_TRUE(WriteSetting(key, SettingId::Version, 130u));
  }
  ASSERT_EQ(StoredVersion(), 130u);
  ASSERT_TRUE(WriteProgramVersion());
  EXPECT_EQ(StoredVersion(), 131u);
}

}  // namespace
}  // namespace kvz
