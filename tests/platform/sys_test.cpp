// The operating-system layer: Windows path rules, wildcards, search, counter and runtime.
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kvz::platform {
namespace {

TEST(SysPaths, ResolvesComponentsCaseInsensitivelyWithEitherSeparator) {
  test::TempDir dir;
  dir.Write("Data/Texts/A.ENG", "x");
  test::ScopedChdir cd(dir.path());
  for (const char* path : {"data\\texts\\a.eng", "DATA/TEXTS/A.ENG", "Data\\Texts\\A.ENG", "data//texts\\\\a.eng"}) {
    EXPECT_EQ(ResolvePath(path), "Data/Texts/A.ENG") << path;
    EXPECT_TRUE(FileExists(path)) << path;
  }
  // A missing component is kept as written so that the path can name a file to create.
  EXPECT_EQ(ResolvePath("data\\Missing\\b.txt"), "Data/Missing/b.txt");
  EXPECT_FALSE(FileExists("data\\texts"));
  EXPECT_TRUE(DirectoryExists("data\\texts"));
  EXPECT_EQ(FileSizeAt("data\\texts\\a.eng"), 1);
  EXPECT_EQ(FileSizeAt("data\\texts"), -1);
}

TEST(SysPaths, DotDotFoldsLikeWindowsBeforeAnyLookup) {
  test::TempDir dir;
  dir.Write("Data/Texts/A.ENG", "x");
  test::ScopedChdir cd(dir.path());
  // "units" does not exist: the path still folds to data\texts\a.eng.
  EXPECT_EQ(ResolvePath("data\\units\\..\\texts\\a.eng"), "Data/Texts/A.ENG");
  EXPECT_TRUE(FileExists("DATA\\UNITS\\..\\TEXTS\\.\\A.ENG"));
  EXPECT_EQ(ResolvePath("..\\x"), "../x");
  EXPECT_EQ(ResolvePath("\\..\\tmp"), "/tmp");
  EXPECT_EQ(ResolvePath(""), "");
  // A path that folds away entirely is the working folder, with or without a separator.
  EXPECT_EQ(ResolvePath("."), ".");
  EXPECT_EQ(ResolvePath("data\\.."), ".");
  EXPECT_EQ(ResolvePath(".\\"), "./");
  EXPECT_TRUE(DirectoryExists("."));
  FindEntry first;
  DiskFind find;
  ASSERT_TRUE(find.Start(".\\data", first));
  EXPECT_EQ(first.name, "Data");
  // Climbing out of a missing folder finds real ones again, in any letter case.
  EXPECT_EQ(ResolvePath("nothere\\deeper\\..\\..\\DATA\\texts"), "Data/Texts");
}

TEST(SysPaths, ExactNameWinsOverOtherCase) {
  test::TempDir dir;
  dir.Write("save/a.txt", "lower");
  dir.Write("save/A.txt", "upper");
  test::ScopedChdir cd(dir.path());
  std::string s;
  ASSERT_TRUE(ReadWholeFile("save\\A.txt", s));
  EXPECT_EQ(s, "upper");
  ASSERT_TRUE(ReadWholeFile("save\\a.txt", s));
  EXPECT_EQ(s, "lower");
}

// The resolution keeps the listings of folders that have not changed for a while: an entry made,
// removed or renamed since is found or missed all the same, also when the folder's modification
// time is set back to what it was when it was listed.
TEST(SysPaths, AListedFolderThatChangesIsReadAgain) {
  test::TempDir dir;
  dir.Write("Data/Units/Tank.def", "x");
  test::ScopedChdir cd(dir.path());
  const std::string data = dir.path() + "/Data";
  // An hour old: settled, so its listing is kept.
  const timespec hourAgo{::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  auto setBack = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0); };
  setBack();
  EXPECT_EQ(ResolvePath("data\\UNITS\\tank.def"), "Data/Units/Tank.def");
  EXPECT_EQ(ResolvePath("data\\extra\\a.txt"), "Data/extra/a.txt");
  // A new folder in it is found.
  dir.Write("Data/Extra/A.txt", "y");
  EXPECT_EQ(ResolvePath("data\\extra\\a.txt"), "Data/Extra/A.txt");
  setBack();
  EXPECT_EQ(ResolvePath("data\\extra\\a.txt"), "Data/Extra/A.txt");
  // Renamed, with the modification time set back to the listed one: the change time tells (once
  // the file system's clock, which ticks every few milliseconds, has moved on).
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(::rename((data + "/Extra").c_str(), (data + "/Other").c_str()), 0);
  setBack();
  EXPECT_EQ(ResolvePath("data\\extra\\a.txt"), "Data/extra/a.txt");
  EXPECT_EQ(ResolvePath("DATA\\OTHER\\A.TXT"), "Data/Other/A.txt");
  EXPECT_TRUE(FileExists("data\\other\\a.txt"));
  // Removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(::unlink((data + "/Other/A.txt").c_str()), 0);
  ASSERT_EQ(::rmdir((data + "/Other").c_str()), 0);
  setBack();
  EXPECT_EQ(ResolvePath("data\\other\\a.txt"), "Data/other/a.txt");
  EXPECT_FALSE(FileExists("data\\other\\a.txt"));
}

// While the data folder is trusted (the start), its folders are listed once: a file that
// appears there from outside is not looked for, but what the program itself writes, makes or
// removes (or tells of with NoteFolderWrite) is seen at once, folders outside the trusted one are
// asked as always, and once the trust is over the folder is read again.
TEST(SysPaths, ATrustedFolderIsListedOnceAndSeesWhatTheProgramWrites) {
  test::TempDir dir;
  dir.Write("data/Units/Tank.def", "x");
  dir.Write("save/a.txt", "a");
  test::ScopedChdir cd(dir.path());
  {
    const TrustedFolder data("data");
    EXPECT_EQ(ResolvePath("data\\units\\tank.def"), "data/Units/Tank.def");
    EXPECT_EQ(ResolvePath("DATA\\UNITS\\TANK.DEF"), "data/Units/Tank.def");
    EXPECT_EQ(FileSizeAt("data\\units\\tank.def"), 1);
    dir.Write("data/Units/Ship.def", "y");
    EXPECT_FALSE(FileExists("data\\units\\ship.def"));
    EXPECT_EQ(OpenFileRead("data\\units\\ship.def"), -1);
    dir.Write("save/b.txt", "b");
    EXPECT_TRUE(FileExists("save\\b.txt"));

    // Writes of this layer.
    ASSERT_TRUE(WriteFileAtomic("data\\units\\jeep.def", "z"));
    EXPECT_TRUE(FileExists("data\\units\\jeep.def"));
    EXPECT_TRUE(FileExists("data\\units\\ship.def"));  // read again with it
    ASSERT_TRUE(CreateDirectory("data\\maps"));
    EXPECT_TRUE(DirectoryExists("data\\maps"));
    ASSERT_TRUE(DeleteFile("data\\units\\jeep.def"));
    EXPECT_FALSE(FileExists("data\\units\\jeep.def"));
    // A writer outside this layer tells.
    dir.Write("data/Units/Boat.def", "b");
    EXPECT_FALSE(FileExists("data\\units\\boat.def"));
    NoteFolderWrite();
    std::string s;
    ASSERT_TRUE(ReadWholeFile("data\\units\\boat.def", s));
    EXPECT_EQ(s, "b");

    // Below a folder the listing lacks, nothing is found (nor asked for).
    FindEntry entry;
    DiskFind find;
    EXPECT_FALSE(find.Start("data\\nothere\\*", entry));
    EXPECT_FALSE(FileExists("data\\nothere\\x.def"));
    EXPECT_TRUE(find.Start("data\\units\\*.def", entry));
    EXPECT_EQ(entry.name, "Boat.def");
  }
  // A new trust reads the folder anew: what an earlier one kept is not taken over (here the
  // folder was made again meanwhile, as a second start in a fresh folder finds it).
  std::filesystem::remove_all(dir.Path("data"));
  dir.Write("data/Units/Truck.def", "t");
  {
    const TrustedFolder data("data");
    EXPECT_TRUE(FileExists("data\\units\\truck.def"));
    EXPECT_FALSE(FileExists("data\\units\\tank.def"));
  }
  dir.Write("data/Units/Plane.def", "p");
  EXPECT_TRUE(FileExists("data\\units\\plane.def"));
  EXPECT_TRUE(FileExists("data\\units\\truck.def"));
  // A folder that is not there is not trusted: its paths are asked for as always.
  const TrustedFolder missing("nothere");
  dir.Write("nothere/a.txt", "a");
  EXPECT_TRUE(FileExists("nothere\\a.txt"));
}

TEST(SysFiles, DirectoriesDeleteAndAtomicWrite) {
  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  EXPECT_TRUE(CreateDirectory("logs"));
  EXPECT_TRUE(CreateDirectory("LOGS"));  // an existing folder is fine, in any case
  EXPECT_FALSE(CreateDirectory("no\\such\\parent"));
  EXPECT_TRUE(CreateDirectories("save\\work\\deep"));
  EXPECT_TRUE(DirectoryExists("Save\\Work\\Deep"));

  EXPECT_TRUE(WriteFileAtomic("save\\work\\f.txt", "one"));
  EXPECT_TRUE(WriteFileAtomic("SAVE\\WORK\\F.TXT", "two"));  // replaces the same file
  std::string s;
  ASSERT_TRUE(ReadWholeFile("save\\work\\f.txt", s));
  EXPECT_EQ(s, "two");
  EXPECT_FALSE(WriteFileAtomic("nowhere\\f.txt", "x"));
  EXPECT_TRUE(DeleteFile("save\\work\\f.txt"));
  EXPECT_FALSE(FileExists("save\\work\\f.txt"));
  EXPECT_FALSE(DeleteFile("save\\work\\f.txt"));
}

TEST(SysFiles, StreamReadSeekSize) {
  test::TempDir dir;
  dir.Write("f.bin", "0123456789");
  test::ScopedChdir cd(dir.path());
  int fd = OpenFileRead("F.BIN");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileSize(fd), 10);
  char buf[16] = {};
  EXPECT_EQ(ReadFile(fd, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(SeekFile(fd, -2, 2), 8);
  EXPECT_EQ(ReadFile(fd, buf, 16), 2);
  EXPECT_EQ(ReadFile(fd, buf, 16), 0);
  CloseFile(fd);
  EXPECT_EQ(OpenFileRead("missing.bin"), -1);
  EXPECT_EQ(OpenFileRead("."), -1);  // folders are not files
}

// Only ordinary files open: a FIFO opens without waiting for a writer and is refused, as are a
// device and a link to one; an ordinary file through a link still opens.
TEST(SysFiles, OnlyOrdinaryFilesOpenAndAFifoDoesNotWait) {
  test::TempDir dir;
  dir.Write("plain.txt", "text");
  test::ScopedChdir cd(dir.path());
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero"), 0);
  ASSERT_EQ(::symlink("plain.txt", "alias"), 0);
  EXPECT_EQ(OpenFileRead("pipe"), -1);
  EXPECT_EQ(OpenFileRead("/dev/zero"), -1);
  EXPECT_EQ(OpenFileRead("zero"), -1);
  std::string text;
  EXPECT_FALSE(ReadWholeFile("pipe", text));
  // A link is not followed, even to an ordinary file beside it: the game reads only files of
  // its own.
  EXPECT_FALSE(ReadWholeFile("alias", text));
  ASSERT_TRUE(ReadWholeFile("plain.txt", text));
  EXPECT_EQ(text, "text");
  // Without following links, only the ordinary file opens.
  const int fd = OpenHostFileNoFollow(dir.Path("plain.txt"));
  EXPECT_GE(fd, 0);
  CloseFile(fd);
  EXPECT_EQ(OpenHostFileNoFollow(dir.Path("alias")), -1);
  EXPECT_EQ(HostEntryKind(dir.Path("plain.txt")), EntryKind::kFile);
  EXPECT_EQ(HostEntryKind(dir.Path("alias")), EntryKind::kLink);
  EXPECT_EQ(HostEntryKind(dir.Path("pipe")), EntryKind::kFifo);
  EXPECT_EQ(HostEntryKind("/dev/null"), EntryKind::kDevice);
  EXPECT_EQ(HostEntryKind(dir.path()), EntryKind::kFolder);
  EXPECT_EQ(HostEntryKind(dir.Path("none")), EntryKind::kMissing);
  // Deleting a link removes the link and leaves the file's mode alone.
  ASSERT_EQ(::chmod("plain.txt", 0444), 0);
  EXPECT_TRUE(DeleteFile("alias"));
  struct stat st {};
  ASSERT_EQ(::stat("plain.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A game folder whose folders and files are links to a folder outside it: whatever the game does
// with a path through one of them, the outside stays as it was. Run through the kernel's walk
// and through the component-by-component one that stands in for it.
class SysLinks : public ::testing::TestWithParam<bool> {
 public:
  void SetUp() override {
    UseComponentWalk(GetParam());
    outside_.Write("secret", "outside contents");
    outside_.Write("deep/inner", "inner contents");
    game_.Write("real/own", "own");
    ASSERT_EQ(::symlink(outside_.path().c_str(), game_.Path("data").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.Path("secret").c_str(), game_.Path("real/alias").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.Path("deep").c_str(), game_.Path("real/sub").c_str()), 0);
  }
  void TearDown() override { UseComponentWalk(false); }

  std::vector<std::string> Outside() const { return outside_.Tree(); }

  test::TempDir outside_;
  test::TempDir game_;
};

TEST_P(SysLinks, NothingIsReadWrittenOrDeletedThroughALink) {
  const std::vector<std::string> before = Outside();
  test::ScopedChdir cd(game_.path());
  std::string text;
  // Reads and looks.
  for (const char* path : {"data\\secret", "DATA\\Deep\\inner", "real\\alias", "real\\sub\\inner", "Real\\SUB\\Inner"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenFileRead(path), -1);
    EXPECT_FALSE(ReadWholeFile(path, text));
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(FileSizeAt(path), -1);
  }
  EXPECT_FALSE(DirectoryExists("data"));
  EXPECT_FALSE(DirectoryExists("real\\sub"));
  EXPECT_FALSE(OpenGameFolder("data\\deep").Valid());
  FindEntry entry;
  DiskFind find;
  EXPECT_FALSE(find.Start("data\\*", entry));
  EXPECT_FALSE(find.Start("real\\sub\\*", entry));
  ASSERT_TRUE(find.Start("real\\*", entry));  // the links are listed, never followed
  std::vector<std::string> listed;
  do {
    if (entry.name == "." || entry.name == "..") continue;
    listed.push_back(entry.name + (entry.isDirectory ? "/" : "") + " " + std::to_string(entry.size));
  } while (find.Next(entry));
  EXPECT_EQ(listed, (std::vector<std::string>{"alias 0", "own 3", "sub 0"}));
  std::vector<std::string> names;
  EXPECT_FALSE(ListHostFolder("data", names));
  EXPECT_EQ(HostEntryKind("data"), EntryKind::kLink);
  EXPECT_EQ(HostEntryKind("data/secret"), EntryKind::kMissing);
  // The link that a refusal names.
  EXPECT_EQ(LinkInGamePath("Data\\deep\\inner"), "Data");
  EXPECT_EQ(LinkInGamePath("real\\SUB\\inner"), "real\\SUB");
  EXPECT_EQ(LinkInGamePath("real\\own"), "");
  EXPECT_EQ(LinkInGamePath("real\\missing\\x"), "");
  // Writes, creations and deletions below a link fail.
  EXPECT_FALSE(WriteFileAtomic("data\\secret", "overwritten"));
  EXPECT_FALSE(WriteFileAtomic("data\\new", "new"));
  EXPECT_FALSE(WriteFileAtomic("real\\sub\\inner", "overwritten"));
  EXPECT_FALSE(CreateDirectory("data\\made"));
  EXPECT_FALSE(CreateDirectories("real\\sub\\made\\deeper"));
  EXPECT_FALSE(CreateDirectory("data"));  // a link is no folder
  EXPECT_FALSE(DeleteFile("data\\secret"));
  EXPECT_FALSE(DeleteFile("real\\sub\\inner"));
  EXPECT_FALSE(RemoveFolderTree("data\\deep"));
  EXPECT_FALSE(ReplaceFolder("real", "data\\deep"));
  EXPECT_EQ(Outside(), before);
  // A link in the game's own folder is replaced or removed itself, never what it points at.
  EXPECT_TRUE(WriteFileAtomic("real\\alias", "a file of its own now"));
  EXPECT_EQ(HostEntryKind("real/alias"), EntryKind::kFile);
  EXPECT_TRUE(DeleteFile("real\\alias"));
  EXPECT_TRUE(RemoveFolderTree("real\\sub"));
  EXPECT_EQ(HostEntryKind("real/sub"), EntryKind::kMissing);
  ASSERT_EQ(::symlink(outside_.Path("deep").c_str(), "real/sub"), 0);
  EXPECT_TRUE(RemoveFolderTree("real"));  // emptied by descriptors: the link inside goes itself
  EXPECT_EQ(HostEntryKind("real"), EntryKind::kMissing);
  EXPECT_TRUE(RemoveFolderTree("data"));
  EXPECT_EQ(HostEntryKind("data"), EntryKind::kMissing);
  EXPECT_EQ(Outside(), before);
  // The same paths once they are folders of the game's own work as before.
  EXPECT_TRUE(CreateDirectories("Data\\deep"));
  EXPECT_TRUE(WriteFileAtomic("data\\DEEP\\inner", "own inner"));
  ASSERT_TRUE(ReadWholeFile("DATA\\deep\\INNER", text));
  EXPECT_EQ(text, "own inner");
  EXPECT_EQ(Outside(), before);
  // An absolute path is the program's own (the settings' folder in a home folder that may lie
  // behind a link) and is used as it stands.
  ASSERT_EQ(::symlink(outside_.path().c_str(), "home"), 0);
  const std::string settings = game_.Path("home") + "/config/korvane";
  EXPECT_TRUE(CreateDirectories(settings));
  EXPECT_TRUE(WriteFileAtomic(settings + "/settings", "values"));
  ASSERT_TRUE(ReadWholeFile(settings + "/settings", text));
  EXPECT_EQ(text, "values");
  EXPECT_EQ(outside_.Read("config/korvane/settings"), "values");
}

INSTANTIATE_TEST_SUITE_P(Walks, SysLinks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "EachComponent" : "Kernel"; });

TEST(SysPaths, PlainNamesAndPathsInsideTheGameFolder) {
  const struct {
    const char* path;
    bool plain;
    const char* fault;  // "" inside the game folder
  } cases[] = {
      {"north.p00", true, ""},
      {"data\\isles\\north", false, ""},
      {"data/isles/north/", false, ""},
      {"", false, "an empty path"},
      {".", false, "a path with a component that is no plain name"},
      {"..", false, "a path that climbs out of its folder"},
      {"a..b", false, "a path with a component that is no plain name"},
      {"x\\..\\North.p00", false, "a path that climbs out of its folder"},
      {"..\\..\\victim.p11", false, "a path that climbs out of its folder"},
      {"\\etc\\passwd", false, "an absolute path"},
      {"/etc/passwd", false, "an absolute path"},
      {"c:\\isles", false, "a path with a drive or a colon"},
      {"data\\\\isles", false, "a path with a component that is no plain name"},
      {"bell\x07", false, "a path with a component that is no plain name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsPlainFileName(c.path), c.plain);
    EXPECT_EQ(GameFolderPathFault(c.path), c.fault);
    EXPECT_EQ(IsGameFolderPath(c.path), std::string(c.fault).empty());
  }
}

TEST(SysSearch, OsWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.eng", "a.ENG", true},   {"*.eng", "a.eng.bak", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},       {"*", "", true},               {"*.*", "noext", true},
      {"music*", "MusicX", true}, {"*x*y", "axbxy", true},       {"a.*", "a", true},
      {"a.*", "a.txt", true},     {"def", "DEF", true},          {"d?f", "de", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchOsWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(SysSearch, DiskFindListsMatchesInOrderWithFolderFlag) {
  test::TempDir dir;
  dir.Write("Data/Texts/b.eng", "bb");
  dir.Write("Data/Texts/A.eng", "a");
  dir.Write("Data/Texts/c.ger", "c");
  dir.Write("Data/Texts/sub.eng/x", "");
  test::ScopedChdir cd(dir.path());
  DiskFind find;
  FindEntry e;
  std::vector<std::string> names;
  for (bool ok = find.Start("data\\texts\\*.ENG", e); ok; ok = find.Next(e)) {
    names.push_back(e.name + (e.isDirectory ? "/" : ":" + std::to_string(e.size)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.eng:1", "b.eng:2", "sub.eng/"}));
  EXPECT_FALSE(find.Start("no\\such\\*", e));
}

TEST(SysTime, TickSourceAndWrapSafeDifferences) {
  uint32_t now = 0xFFFFFFF0u;
  SetTickCountSource([&] { return now; });
  uint32_t start = GetTickCount();
  now += 0x20;  // wraps
  EXPECT_EQ(GetTickCount() - start, 0x20u);
  SetTickCountSource(nullptr);
  uint32_t a = GetTickCount();
  SleepMs(2);
  EXPECT_GE(GetTickCount() - a, 1u);
  std::string t = CtimeNow();
  ASSERT_EQ(t.size(), 25u);  // "Sat Dec 12 04:29:34 2026\n"
  EXPECT_EQ(t.back(), '\n');
  EXPECT_EQ(t[3], ' ');
  EXPECT_EQ(t[13], ':');
}

TEST(SysRuntime, RandFollowsTheWindowsGenerator) {
  SRand(1);
  EXPECT_EQ(Rand(), 41);
  EXPECT_EQ(Rand(), 18467);
  EXPECT_EQ(Rand(), 6334);
  EXPECT_EQ(Rand(), 26500);
  for (int i = 0; i < 1000; ++i) {
    int r = Rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kRandMax);
  }
  SRand(1);
  EXPECT_EQ(Rand(), 41);
  // A sequence of its own (drawing's): the same numbers, and the game's sequence stays where it
  // was however many it takes.
  uint32_t own = 1;
  EXPECT_EQ(RandFrom(own), 41);
  EXPECT_EQ(RandFrom(own), 18467);
  for (int i = 0; i < 100; ++i) RandFrom(own);
  EXPECT_EQ(Rand(), 18467);
}

TEST(SysRuntime, CaseInsensitiveCompare) {
  EXPECT_EQ(StrCmpI("Hello", "hELLO"), 0);
  EXPECT_LT(StrCmpI("abc", "ABD"), 0);
  EXPECT_GT(StrCmpI("b", "A"), 0);
  EXPECT_LT(StrCmpI("ab", "abc"), 0);
  // Like _strcmpi, letters fold to lower case before comparing: '_' (0x5F) sorts before 'a'.
  EXPECT_LT(StrCmpI("_", "A"), 0);
  EXPECT_TRUE(EqualsI("Data", "DATA"));
  EXPECT_FALSE(EqualsI("Data", "Dat"));
}

TEST(SysRuntime, DecimalConversions) {
  struct Case {
    const char* text;
    double value;
    size_t consumed;
  } cases[] = {
      {"12.5", 12.5, 4},   {"  -3", -3.0, 4},  {"12abc", 12.0, 2}, {"1.2.3", 1.2, 3},  {"-.5", -0.5, 3},
      {"1e5", 1e5, 3},     {"1e", 1.0, 1},     {"-0x10", -0.0, 2}, {"inf", 0.0, 0},    {"-nan", 0.0, 0},
      {"-", 0.0, 0},       {".", 0.0, 0},      {"+7.", 7.0, 3},    {"0x1p3", 0.0, 1},  {"", 0.0, 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    double v = StrToDoubleC(c.text, &end);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
  }
  EXPECT_TRUE(std::signbit(StrToDoubleC("-0x10", nullptr)));
  EXPECT_EQ(StrToIntC(" 42xyz", nullptr), 42);
  EXPECT_EQ(StrToIntC("-17", nullptr), -17);
  EXPECT_EQ(StrToIntC("abc", nullptr), 0);
  EXPECT_EQ(StrToIntC("99999999999", nullptr), 0x7FFFFFFF);
  EXPECT_EQ(StrToIntC("-99999999999", nullptr), INT32_MIN);
}

// The heap readied for a start keeps every block's contents: blocks made before and the many
// made and written while its thread maps in and touches the heap's growth (reading only) hold
// what was written into them, and freed blocks come back usable.
TEST(SysMemory, ReadyingTheHeapKeepsWhatBlocksHold) {
  auto fill = [](std::vector<uint8_t>& block, uint32_t seed) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((seed * 2654435761u + i * 40503u) >> 13);
  };
  auto holds = [](const std::vector<uint8_t>& block, uint32_t seed) {
    for (size_t i = 0; i < block.size(); ++i) {
      if (block[i] != static_cast<uint8_t>((seed * 2654435761u + i * 40503u) >> 13)) return false;
    }
    return true;
  };
  std::vector<std::vector<uint8_t>> blocks;
  for (uint32_t i = 0; i < 16; ++i) {
    blocks.emplace_back(static_cast<size_t>(1000 + i * 70000));
    fill(blocks.back(), i);
  }
  PrepareHeap(size_t{24} << 20);
  PrepareHeap(size_t{24} << 20);  // once a process: the second call does nothing
  // Sizes from small to beyond the mapping threshold, written while the thread may still run.
  for (uint32_t i = 16; i < 176; ++i) {
    blocks.emplace_back(i % 20 == 0 ? size_t{5} << 20 : static_cast<size_t>((i * 7919u) % (1u << 20)) + 1);
    fill(blocks.back(), i);
    if (i % 3 == 0) {
      blocks[i / 2].clear();
      blocks[i / 2].shrink_to_fit();
    }
  }
  for (uint32_t i = 0; i < blocks.size(); ++i) EXPECT_TRUE(holds(blocks[i], i)) << "block " << i;
}

}  // namespace
}  // namespace kvz::platform
