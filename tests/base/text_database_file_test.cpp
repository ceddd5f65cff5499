// The text database's files: loading through the packed file system (archived and loose files)
// and start-up's loading of every text file of the current language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/archive_writer.h"
#include "datakit/text_writer.h"
#include "game/game_constants.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::TextFileWriter;
using datakit::TextLineEnd;

class TextDatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileSystem().UnmountAll();
    ResetTexts();
    ResetGameConstants();
    std::filesystem::create_directory(dir_.Path("logs"));
    ASSERT_EQ(LogManager().OpenInSlot(kLogText, "text.log"), kLogText);
  }
  void TearDown() override {
    LogManager().Close(kLogText);
    FileSystem().UnmountAll();
    ResetTexts();
    ResetGameConstants();
  }
  // Builds data\system.fs from the writer and mounts it. The host folders are spelt "Data" and
  // "Texts", so every game path below finds them only case-insensitively.
  void MountArchive(const datakit::ArchiveWriter& writer) {
    std::string error;
    std::filesystem::create_directories(dir_.Path("Data"));
    ASSERT_TRUE(writer.Write(dir_.Path("Data/system.fs"), &error)) << error;
    ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(TextDatabaseFileTest, LoadsALooseFileAndListsItsName) {
  TextFileWriter(TextLineEnd::kCrLf).Add("Hello", "line1\nline2").Add("bye", "see you").WriteTo(dir_.path(),
                                                                                           "Data\\Texts\\Menu.ENG");
  TextDatabase& texts = Texts();
  texts.Clear();
  EXPECT_EQ(texts.LoadFile("data\\texts\\menu.eng"), 1);
  EXPECT_STREQ(texts.Get("HELLO"), "line1\nline2");
  EXPECT_STREQ(texts.Get("bye"), "see you");
  ASSERT_EQ(texts.FileNames().GetCount(), 1);
  EXPECT_EQ(texts.FileNames()[0], "data\\texts\\menu.eng");
  EXPECT_EQ(texts.Find("hello")->sourceFile, 0);
  // Loading the same name again keeps its first position in the list.
  EXPECT_EQ(texts.LoadFile("DATA\\TEXTS\\MENU.ENG"), 1);
  EXPECT_EQ(texts.FileNames().GetCount(), 1);
  EXPECT_EQ(texts.GetCount(), 2);
}

TEST_F(TextDatabaseFileTest, AFileThatDoesNotOpenIsSkipped) {
  TextDatabase& texts = Texts();
  texts.Clear();
  texts.Set("kept", "value");
  EXPECT_EQ(texts.LoadFile("data\\texts\\missing.eng"), 0);
  EXPECT_EQ(texts.FileNames().GetCount(), 1);  // the name is listed all the same
  EXPECT_STREQ(texts.Get("kept"), "value");
}

TEST_F(TextDatabaseFileTest, ArchivedFilesReadWholeThroughTheirBlocks) {
  // Big enough for several 4 KB blocks, so the read loop crosses block boundaries.
  TextFileWriter big(TextLineEnd::kCrLf);
  for (int i = 0; i < 400; ++i) big.Add("key" + std::to_string(i), "Text number " + std::to_string(i) + "\nsecond line");
  datakit::ArchiveWriter writer;
  datakit::ArchiveFileOptions blocks;
  blocks.method = datakit::kMethodBlocks4K;
  ASSERT_TRUE(writer.AddFile("data\\texts\\big.eng", big.str(), blocks));
  MountArchive(writer);
  TextDatabase& texts = Texts();
  texts.Clear();
  ASSERT_EQ(texts.LoadFile("data\\texts\\big.eng"), 1);
  EXPECT_EQ(texts.GetCount(), 400);
  EXPECT_STREQ(texts.Get("key0"), "Text number 0\nsecond line");
  EXPECT_STREQ(texts.Get("key399"), "Text number 399\nsecond line");
}

TEST_F(TextDatabaseFileTest, StartUpLoadsEveryFileOfTheCurrentLanguage) {
  datakit::ArchiveWriter writer;
  ASSERT_TRUE(writer.AddFileBest("data\\texts\\units.eng",
                                 TextFileWriter().Add("unit_tank", "Tank").Add("unit_ship", "Ship").str()));
  ASSERT_TRUE(writer.AddFileBest("data\\texts\\menu.eng", TextFileWriter().Add("menu_start", "Start").str()));
  ASSERT_TRUE(writer.AddFileBest("data\\texts\\menu.ger", TextFileWriter().Add("menu_start", "Beginnen").str()));
  ASSERT_TRUE(writer.AddFileBest("data\\other\\stray.eng", TextFileWriter().Add("stray", "no").str()));
  // A loose file beats the archived one, and a loose file the archive lacks is found too.
  TextFileWriter(TextLineEnd::kLf).Add("unit_tank", "Heavy tank").WriteTo(dir_.path(), "Data\\Texts\\Units.eng");
  TextFileWriter(TextLineEnd::kLf).Add("extra", "Loose only").WriteTo(dir_.path(), "Data\\Texts\\extra.ENG");
  MountArchive(writer);
  Texts().Set("old", "cleared at start");

  CurrentLanguageIndex = 0;
  EXPECT_EQ(LoadTextDatabase(), 3);
  TextDatabase& texts = Texts();
  EXPECT_EQ(texts.Has("old"), 0);
  EXPECT_STREQ(texts.Get("unit_tank"), "Heavy tank");
  EXPECT_EQ(texts.Has("unit_ship"), 0);  // the loose file replaced the archived one whole
  EXPECT_STREQ(texts.Get("menu_start"), "Start");
  EXPECT_STREQ(texts.Get("extra"), "Loose only");
  EXPECT_EQ(texts.Has("stray"), 0);
  EXPECT_EQ(texts.FileNames().GetCount(), 3);
  for (int32_t i = 0; i < texts.FileNames().GetCount(); ++i) {
    EXPECT_EQ(texts.FileNames()[i].rfind("data\\texts\\", 0), 0u) << texts.FileNames()[i];
  }
  // The file names are listed, and each entry knows its file.
  const TextEntry* extra = texts.Find("extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(platform::EqualsI(texts.FileNames()[extra->sourceFile], "data\\texts\\extra.eng"));
}

TEST_F(TextDatabaseFileTest, NoTextFolderLoadsNothing) {
  Texts().Set("old", "x");
  EXPECT_EQ(LoadTextDatabase(), 0);
  EXPECT_EQ(Texts().GetCount(), 0);
  EXPECT_STREQ(Texts().Get("anything"), "MissingText");
}

}  // namespace
}  // namespace kvz
