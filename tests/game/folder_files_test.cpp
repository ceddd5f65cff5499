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


// Folders of a save that are links to a folder outside the game folder: nothing outside is
// listed, deleted, written or moved, whatever the copy or the emptying meets.
class FolderLinksTest : public FolderFilesTest {
 public:
  FolderLinksTest() {
    outside_.Write("notes.txt", "someone's notes");
    outside_.Write("photos/one.jpg", "a photo");
    before_ = Outside();
  }
  std::vector<std::string> Outside() const { return outside_.Tree(); }
  void Link(const std::string& relative) const { fs::create_directory_symlink(outside_.path(), dir_.Path(relative)); }

  test::TempDir outside_;
  std::vector<std::string> before_;
};

TEST_F(FolderLinksTest, AWorkFolderThatIsALinkIsReplacedByAFolderOfItsOwn) {
  fs::create_directories(dir_.Path("save"));
  Link("save/work");
  EXPECT_EQ(DeleteFolderFiles("save\\work"), kFolderOk);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_.Path("save/work"))));
  EXPECT_TRUE(fs::is_empty(dir_.Path("save/work")));
  EXPECT_EQ(Outside(), before_);
  // The same for the folder a save writes into first.
  fs::remove(dir_.Path("save/work"));
  Link("save/work");
  EXPECT_TRUE(MakeOwnFolder("SAVE\\Work"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_.Path("save/work"))));
  EXPECT_EQ(Outside(), before_);
  // Below a link nothing is emptied nor made: the link is not the game's to replace.
  fs::remove_all(dir_.Path("save"));
  Link("save");
  EXPECT_EQ(DeleteFolderFiles("save\\photos"), kFolderCannotSearch);
  EXPECT_FALSE(MakeOwnFolder("save\\work"));
  EXPECT_EQ(Outside(), before_);
}

TEST_F(FolderLinksTest, NothingIsCopiedIntoOrOutOfALink) {
  const struct {
    const char* what;
    const char* link;      // the entry made a link to the outside folder
    const char* source;
    const char* target;
    int result;
  } cases[] = {
      {"the slot", "save/slot1", "save\\work", "save\\slot1", kFolderIsLink},
      {"the folder the slot lies in", "saves", "save\\work", "saves\\slot1", kFolderIsLink},
      {"the source", "save/from", "save\\from", "save\\slot1", kFolderCannotSearch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.Path("save"));
    fs::remove_all(dir_.Path("saves"));
    dir_.Write("save/work/game_data.def", "new game");
    Link(c.link);
    EXPECT_EQ(CopyFolderFiles(c.source, c.target), c.result);
    EXPECT_TRUE(fs::is_symlink(dir_.Path(c.link)));
    EXPECT_EQ(Outside(), before_);
  }
  // Staging and backup names that are links are removed themselves, and the copy goes on.
  fs::remove_all(dir_.Path("save"));
  dir_.Write("save/work/game_data.def", "new game");
  dir_.Write("save/slot1/game_data.def", "old game");
  Link("save/slot1.new~");
  Link("save/slot1.old~");
  EXPECT_EQ(CopyFolderFiles("save\\work", "save\\slot1"), kFolderOk);
  EXPECT_EQ(dir_.Read("save/slot1/game_data.def"), "new game");
  ExpectNoLeftovers("save");
  EXPECT_EQ(Outside(), before_);
  // A backup left as a link with no slot is not taken for the slot.
  fs::remove_all(dir_.Path("save/slot1"));
  Link("save/slot1.old~");
  EXPECT_EQ(CopyFolderFiles("save\\work", "save\\slot1"), kFolderOk);
  EXPECT_FALSE(fs::is_symlink(dir_.Path("save/slot1")));
  EXPECT_EQ(Listing("save/slot1"), (std::set<std::string>{"game_data.def"}));
  EXPECT_EQ(Outside(), before_);
}

TEST_F(FolderFilesTest, ACopyWithLimitsAndACheckOfWhatItStaged) {
  dir_.Write("save/slot3/a", std::string(100, 'a'));
  dir_.Write("save/slot3/b", std::string(50, 'b'));
  dir_.Write("save/work/old", "old");
  const std::vector<std::string> files = {"a", "b"};
  struct Case {
    const char* what;
    uint64_t fileBytes, totalBytes;
    bool checkPasses;
    int result;
  };
  const Case cases[] = {
      {"a file over the file limit", 99, 1000, true, kFolderTooLarge},
      {"the files together over the slot limit", 100, 149, true, kFolderTooLarge},
      {"the check refuses the staged copy", 100, 150, false, kFolderCheckFailed},
      {"within both limits", 100, 150, true, kFolderOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderCopyOptions options;
    options.fileBytes = c.fileBytes;
    options.totalBytes = c.totalBytes;
    std::string checked;
    options.checkStaged = [&](const std::string& staged) {
      // The check reads the staged copy, beside the target, with every file copied.
      checked = staged;
      EXPECT_EQ(dir_.Read("save/work.new~/a"), std::string(100, 'a'));
      EXPECT_EQ(dir_.Read("save/work.new~/b"), std::string(50, 'b'));
      return c.checkPasses;
    };
    EXPECT_EQ(CopyFolderFiles("save\\slot3", "save\\work", files, options), c.result);
    EXPECT_EQ(checked.empty(), c.result == kFolderTooLarge);
    if (!checked.empty()) {
      EXPECT_EQ(checked, "save\\work.new~");
    }
    EXPECT_EQ(Listing("save/work"), c.result == kFolderOk ? (std::set<std::string>{"a", "b"}) : (std::set<std::string>{"old"}));
    ExpectNoLeftovers("save");
  }
}

TEST_F(FolderFilesTest, WhatTheCheckReadIsWhatTakesTheTargetsPlace) {
  // The slot's file is swapped for another after it was copied and while the check reads the
  // staged copy: the target gets what the check read.
  dir_.Write("save/slot3/east_wave", "checked");
  FolderCopyOptions options;
  std::string read;
  options.checkStaged = [&](const std::string& staged) {
    dir_.Write("save/slot3/east_wave.swap", std::string(1 << 20, 'x'));
    fs::rename(dir_.Path("save/slot3/east_wave.swap"), dir_.Path("save/slot3/east_wave"));
    read = dir_.Read(staged == "save\\work.new~" ? "save/work.new~/east_wave" : "");
    return true;
  };
  EXPECT_EQ(CopyFolderFiles("save\\slot3", "save\\work", {"east_wave"}, options), kFolderOk);
  EXPECT_EQ(read, "checked");
  EXPECT_EQ(dir_.Read("save/work/east_wave"), "checked");
}

}  // namespace
}  // namespace kvz
