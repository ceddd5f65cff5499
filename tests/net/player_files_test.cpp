// The player's files around a network game: the player name file, the logo copies for the
// mission with the choice of their source, and player names as file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/setup_pictures.h"
#include "net/player_files.h"
#include "platform/sys.h"
#include "render/tga_image.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

class PlayerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileSystem().UnmountAll();
    OwnLogoFile().clear();
    platform::CreateDirectories("save\\config");
  }
  void TearDown() override {
    FileSystem().UnmountAll();
    OwnLogoFile().clear();
  }
  // Bytes that differ from their neighbours, so that a shifted or repeated piece shows.
  static std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xff);
    return bytes;
  }
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(PlayerFilesTest, ThePlayerNameFileHoldsTheNameAndOneZeroByte) {
  SavePlayerName("Ann");
  EXPECT_EQ(dir_.Read("save/config/playername"), std::string("Ann\0", 4));
  std::string name;
  ASSERT_TRUE(LoadPlayerName(name));
  EXPECT_EQ(name, "Ann");
  // A longer name is kept to 255 characters.
  SavePlayerName(std::string(300, 'x').c_str());
  EXPECT_EQ(dir_.Read("save/config/playername").size(), 256u);
  ASSERT_TRUE(LoadPlayerName(name));
  EXPECT_EQ(name, std::string(255, 'x'));
  // The temporary file of the write is gone.
  std::vector<std::string> left;
  platform::DiskFind find;
  platform::FindEntry entry;
  for (bool more = find.Start("save\\config\\*", entry); more; more = find.Next(entry)) {
    if (!entry.isDirectory) left.push_back(entry.name);
  }
  EXPECT_EQ(left, std::vector<std::string>{"playername"});
}

TEST_F(PlayerFilesTest, NamesReadUpToTheZeroByteOrTheFilesEnd) {
  struct Case {
    std::string contents;
    bool read;
    std::string name;
  };
  const std::vector<Case> cases = {
      {std::string("Ann\0", 4), true, "Ann"},
      {std::string("Ann\0Bob", 7), true, "Ann"},
      {"Ann", true, "Ann"},
      {"", false, ""},
      {std::string("\0Ann", 4), false, ""},
      {std::string(400, 'y'), true, std::string(255, 'y')},
  };
  for (const Case& c : cases) {
    dir_.Write("save/config/playername", c.contents);
    std::string name = "before";
    EXPECT_EQ(LoadPlayerName(name), c.read) << c.contents.size();
    EXPECT_EQ(name, c.read ? c.name : "before") << c.contents.size();
  }
  platform::DeleteFile("save\\config\\playername");
  std::string name;
  EXPECT_FALSE(LoadPlayerName(name));
}

TEST_F(PlayerFilesTest, PlayerNamesAreMappedForFileNames) {
  EXPECT_EQ(PlayerNameForFile("Ann-Marie_2 x"), "Ann-Marie_2 x");
  EXPECT_EQ(PlayerNameForFile("../x"), "___x");
  EXPECT_EQ(PlayerNameForFile("a\\b/c:d*e?\"f\xe9"), "a_b_c_d_e__f_");
  EXPECT_EQ(PlayerNameForFile(".."), "__");
  EXPECT_EQ(CachedLogoPath("../x"), "data\\temp\\logocache\\___x_Kvz.tga");
  EXPECT_EQ(CachedLogoPath("Ann"), "data\\temp\\logocache\\Ann_Kvz.tga");
}

// The source of each player's copy: the lobby's file, the default logo, the own pick or the
// cached logo, in that order.
TEST_F(PlayerFilesTest, TheLogoSourceFollowsTheGameAndThePlayer) {
  OwnLogoFile() = "eagle.tga";
  const int own = 2;
  EXPECT_EQ(PlayerLogoSource("Ann", 3, false, own, "Ann_lobby.tga"), "data\\temp\\logocache\\Ann_lobby.tga");
  EXPECT_EQ(PlayerLogoSource("Ann", 3, true, own, "Ann_lobby.tga"), "data\\temp\\logocache\\Ann_lobby.tga");
  EXPECT_EQ(PlayerLogoSource("Ann", 3, true, own), "data\\logos\\player3.tga");
  EXPECT_EQ(PlayerLogoSource("Me", 2, true, own), "data\\logos\\player2.tga");
  EXPECT_EQ(PlayerLogoSource("Me", 2, false, own), "data\\logos\\eagle.tga");
  EXPECT_EQ(PlayerLogoSource("Ann", 3, false, own), "data\\temp\\logocache\\Ann_Kvz.tga");
  EXPECT_EQ(PlayerLogoSource("../x", 3, false, own), "data\\temp\\logocache\\___x_Kvz.tga");
  // A lobby name that would reach beyond the cache folder names nothing.
  EXPECT_EQ(PlayerLogoSource("Ann", 3, false, own, "..\\..\\save\\x.tga"), "");
  EXPECT_EQ(PlayerLogoSource("Ann", 3, false, own, ".."), "");
  // The local player without a pick of his own shows the default.
  OwnLogoFile().clear();
  EXPECT_EQ(PlayerLogoSource("Me", 2, false, own), "data\\logos\\player2.tga");
}

TEST_F(PlayerFilesTest, ALargeLogoIsCopiedWholeInPieces) {
  // 150,000 bytes: two full pieces of 65,580 bytes and a short one.
  const std::string logo = Pattern(150000, 3);
  dir_.Write("data/temp/logocache/Ann_Kvz.tga", logo);
  dir_.Write("data/temp/player4.tga", "an older copy");
  EXPECT_EQ(LoadPlayerLogo("Ann", 4, false, 0), 1);
  EXPECT_TRUE(dir_.Read("data/temp/player4.tga") == logo);
  // Exactly one piece, and an empty file.
  const std::string piece = Pattern(kLogoCopyPieceBytes, 5);
  dir_.Write("data/temp/logocache/Bob_Kvz.tga", piece);
  EXPECT_EQ(LoadPlayerLogo("Bob", 5, false, 0), 1);
  EXPECT_TRUE(dir_.Read("data/temp/player5.tga") == piece);
  dir_.Write("data/temp/logocache/Cy_Kvz.tga", "");
  EXPECT_EQ(LoadPlayerLogo("Cy", 6, false, 0), 1);
  EXPECT_EQ(dir_.Read("data/temp/player6.tga"), "");
}

TEST_F(PlayerFilesTest, DefaultLogosAreCopiedFromTheArchiveAndTheFolderIsMadeWhenMissing) {
  const std::string logo = Pattern(70000, 9);
  datakit::ArchiveWriter archive;
  datakit::ArchiveFileOptions packed;
  packed.method = datakit::kMethodBlocks16K;
  ASSERT_TRUE(archive.AddFile("data\\logos\\player1.tga", logo, packed));
  dir_.Write("data/system.fs", archive.Build());
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  ASSERT_FALSE(platform::DirectoryExists("data\\temp"));
  EXPECT_EQ(LoadPlayerLogo("Ann", 1, true, 0), 1);
  EXPECT_TRUE(dir_.Read("data/temp/player1.tga") == logo);
}

// A source that is missing, or a player outside 0-7, copies nothing and leaves the older copy.
TEST_F(PlayerFilesTest, AMissingSourceCopiesNothing) {
  dir_.Write("data/temp/player3.tga", "older");
  EXPECT_EQ(LoadPlayerLogo("Nobody", 3, false, 0), 0);
  EXPECT_EQ(dir_.Read("data/temp/player3.tga"), "older");
  dir_.Write("data/logos/player8.tga", "logo");
  EXPECT_EQ(LoadPlayerLogo("Ann", 8, true, 0), 0);
  EXPECT_EQ(LoadPlayerLogo("Ann", -1, true, 0), 0);
  EXPECT_FALSE(dir_.Exists("data/temp/player8.tga"));
  // A player named "../x" reads inside the cache folder only.
  dir_.Write("data/temp/x_Kvz.tga", "outside");
  EXPECT_EQ(LoadPlayerLogo("../x", 2, false, 0), 0);
  dir_.Write("data/temp/logocache/___x_Kvz.tga", "inside");
  EXPECT_EQ(LoadPlayerLogo("../x", 2, false, 0), 1);
  EXPECT_EQ(dir_.Read("data/temp/player2.tga"), "inside");
}

// The logos of the tests and the demo: exactly the size asked for, and pictures the TGA reader
// loads.
TEST(SetupPicturesTest, LogosHaveTheSizeAskedForAndLoad) {
  for (size_t size : {size_t{22}, size_t{1000}, size_t{2500}, size_t{3000}, size_t{65654}, size_t{150000}}) {
    const std::string logo = datakit::MakeLogoPicture(size, 7);
    EXPECT_EQ(logo.size(), size);
    TgaImage image;
    EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const uint8_t*>(logo.data()), logo.size()), TgaImage::kOk) << size;
  }
  EXPECT_NE(datakit::MakeLogoPicture(3000, 1), datakit::MakeLogoPicture(3000, 2));
  for (const std::string& picture : {datakit::MakeFlagsPicture(), datakit::MakeDefaultLogo(7)}) {
    TgaImage image;
    EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const uint8_t*>(picture.data()), picture.size()), TgaImage::kOk);
  }
}

}  // namespace
}  // namespace kvz
