// Folder operations of save games: emptying a folder, copying files, and a folder copy that
// leaves the old save slot intact whenever it fails.
#include "game/folder_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace kvz {
namespace {

namespace fs = std::filesystem;

class FolderFilesTest : public ::testing::Test {
 public:
  // Names in a folder, sub-folders marked with a trailing '/'.
  std::set<std::string> Listing(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path(relative))) {
      std::string name = e.path().filename().string();
      names.insert(e.is_directory() ? name + "/" : name);
    }
    return names;
  }
  // The siblings the copy works with must never stay behind.
  void ExpectNoLeftovers(const std::string& parent) const {
    for (const auto& e : fs::directory_iterator(dir_.Path(parent))) {
      std::string name = e.path().filename().string();
      EXPECT_EQ(name.find('~'), std::string::npos) << name;
    }
  }
  // A source entry that lists as a file but cannot be read: the copy of it fails.
  void AddUnreadable(const std::string& relative) const {
    fs::create_symlink(dir_.Path("nowhere/at/all"), dir_.Path(relative));
  }

  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(FolderFilesTest, DeleteFolderFilesKeepsSubFolders) {
  dir_.Write("save/work/a.dat", "1");
  dir_.Write("save/work/B.txt", "2");
  dir_.Write("save/work/locked", "3");
  fs::permissions(dir_.Path("save/work/locked"), fs::perms::owner_read);
  dir_.Write("save/work/sub/inner", "4");
  EXPECT_EQ(DeleteFolderFiles("SAVE\\Work"), kFolderOk);
  EXPECT_EQ(Listing("save/work"), (std::set<std::string>{"sub/"}));
  EXPECT_EQ(dir_.Read("save/work/sub/inner"), "4");
  EXPECT_EQ(DeleteFolderFiles("save\\work"), kFolderOk);  // nothing left to delete
  EXPECT_EQ(DeleteFolderFiles("save\\missing"), kFolderCannotSearch);
}

TEST_F(FolderFilesTest, CopyFileRawCopiesEveryBlock) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  dir_.Write("src/big.bin", data);
  dir_.Write("dst/big.bin", "older contents");
  fs::permissions(dir_.Path("dst/big.bin"), fs::perms::owner_read);
  EXPECT_TRUE(CopyFileRaw("src\\BIG.bin", "dst\\big.bin"));
  EXPECT_EQ(dir_.Read("dst/big.bin"), data);
  dir_.Write("src/empty", "");
  EXPECT_TRUE(CopyFileRaw("src\\empty", "dst\\empty"));
  EXPECT_TRUE(dir_.Exists("dst/empty"));
  EXPECT_EQ(dir_.Read("dst/empty"), "");
  ExpectNoLeftovers("dst");
}

TEST_F(FolderFilesTest, CopyFileRawReportsFailureAndKeepsTheTarget) {
  dir_.Write("dst/keep", "previous");
  EXPECT_FALSE(CopyFileRaw("src\\missing", "dst\\keep"));
  EXPECT_EQ(dir_.Read("dst/keep"), "previous");
  dir_.Write("src/file", "x");
  EXPECT_FALSE(CopyFileRaw("src\\file", "no\\such\\folder\\file"));
  dir_.Write("dst/adir/inner", "y");
  EXPECT_FALSE(CopyFileRaw("src\\file", "dst\\adir"));  // a folder is not replaced by a file
  EXPECT_EQ(dir_.Read("dst/adir/inner"), "y");
  ExpectNoLeftovers("dst");
}

TEST_F(FolderFilesTest, CopyFolderLeavesExactlyTheSourceFilesAndTheTargetsSubFolders) {
  dir_.Write("save/work/game_data.def", "new game");
  dir_.Write("save/work/user_paths", "paths");
  dir_.Write("save/work/nested/ignored", "not copied");
  dir_.Write("save/slot1/game_data.def", "old game");
  dir_.Write("save/slot1/stale.tmp", "stale");
  dir_.Write("save/slot1/keep/me", "kept");
  EXPECT_EQ(CopyFolderFiles("save\\work", "SAVE\\Slot1"), kFolderOk);
  EXPECT_EQ(Listing("save/slot1"), (std::set<std::string>{"game_data.def", "user_paths", "keep/"}));
  EXPECT_EQ(dir_.Read("save/slot1/game_data.def"), "new game");
  EXPECT_EQ(dir_.Read("save/slot1/user_paths"), "paths");
  EXPECT_EQ(dir_.Read("save/slot1/keep/me"), "kept");
  EXPECT_EQ(dir_.Read("save/work/game_data.def"), "new game");  // the source is untouched
  ExpectNoLeftovers("save");
}

TEST_F(FolderFilesTest, CopyFolderCreatesAMissingTarget) {
  dir_.Write("save/work/a", "A");
  dir_.Write("save/.keep", "");
  EXPECT_EQ(CopyFolderFiles("save\\work", "save\\slot2"), kFolderOk);
  EXPECT_EQ(Listing("save/slot2"), (std::set<std::string>{"a"}));
  ExpectNoLeftovers("save");
}

// Each way the copy can fail leaves the previous slot exactly as it was.
TEST_F(FolderFilesTest, FailedCopyKeepsTheOldSlot) {
  struct Case {
    const char* what;
    const char* source;
    void (*prepare)(FolderFilesTest&);
    int result;
  };
  const Case cases[] = {
      {"unreadable source file", "save\\work",
       [](FolderFilesTest& t) { t.AddUnreadable("save/work/broken"); }, kFolderCopyFailed},
      {"missing source folder", "save\\absent", [](FolderFilesTest&) {}, kFolderCannotSearch},
      // Only ordinary files are copied: a link is not followed, even to a readable file, and a
      // device or a FIFO is never read (a FIFO would wait for a writer, a device never ends).
      {"a link to a readable file", "save\\work",
       [](FolderFilesTest& t) {
         t.dir_.Write("elsewhere", "not part of the save");
         fs::create_symlink(t.dir_.Path("elsewhere"), t.dir_.Path("save/work/linked"));
       },
       kFolderCopyFailed},
      {"a link to a device", "save\\work",
       [](FolderFilesTest& t) { fs::create_symlink("/dev/zero", t.dir_.Path("save/work/zero")); }, kFolderCopyFailed},
      {"a FIFO", "save\\work",
       [](FolderFilesTest& t) { ASSERT_EQ(::mkfifo(t.dir_.Path("save/work/pipe").c_str(), 0644), 0); }, kFolderCopyFailed},
      {"source file named like a kept sub-folder", "save\\work",
       [](FolderFilesTest& t) { t.dir_.Write("save/work/keep", "file"); }, kFolderCopyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.Path("save"));
    dir_.Write("save/work/game_data.def", "new game");
    dir_.Write("save/slot1/game_data.def", "old game");
    dir_.Write("save/slot1/extra", "old extra");
    dir_.Write("save/slot1/keep/me", "kept");
    c.prepare(*this);
    EXPECT_EQ(CopyFolderFiles(c.source, "save\\slot1"), c.result);
    EXPECT_EQ(Listing("save/slot1"), (std::set<std::string>{"game_data.def", "extra", "keep/"}));
    EXPECT_EQ(dir_.Read("save/slot1/game_data.def"), "old game");
    EXPECT_EQ(dir_.Read("save/slot1/extra"), "old extra");
    EXPECT_EQ(dir_.Read("save/slot1/keep/me"), "kept");
    ExpectNoLeftovers("save");
  }
}

TEST_F(FolderFilesTest, SlotLeftInTheMiddleOfASwapIsRecovered) {
  // A copy interrupted after the old slot was moved aside and before the new one took its
  // place: only the backup holds the slot.
  dir_.Write("save/slot1.old~/game_data.def", "old game");
  dir_.Write("save/slot1.new~/game_data.def", "half");
  dir_.Write("save/work/game_data.def", "new game");
  AddUnreadable("save/work/broken");
  EXPECT_EQ(CopyFolderFiles("save\\work", "save\\slot1"), kFolderCopyFailed);
  EXPECT_EQ(dir_.Read("save/slot1/game_data.def"), "old game");
  ExpectNoLeftovers("save");
  // With the source repaired the next copy goes through.
  fs::remove(dir_.Path("save/work/broken"));
  EXPECT_EQ(CopyFolderFiles("save\\work", "save\\slot1"), kFolderOk);
  EXPECT_EQ(dir_.Read("save/slot1/game_data.def"), "new game");
}

}  // namespace
}  // namespace kvz
