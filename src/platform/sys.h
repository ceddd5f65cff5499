// The operating-system layer the game code calls in place of the Windows kernel: files and
// folders with Windows path rules, wildcard search, the tick counter, debugger output and the
// C runtime behaviours (15-bit rand, ctime text, case-insensitive compare) the game relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz::platform {

// ---------------------------------------------------------------- paths

// Turns a game path (separators '\' or '/', any letter case) into a host path: each component
// is matched against the real folder listing, exactly first and then case-insensitively.
// Components that do not exist are kept as written, so the result can name a file to create.
// A leading separator makes the path absolute; "." and ".." are kept for the host to resolve.
std::string ResolvePath(std::string_view gamePath);

// While one lives, the listings of the named folder (a single component below the working
// folder, such as "data") and of the folders inside it are read from the disk once and then
// used as they are: a look-up there asks the disk nothing, and a path whose folder listing
// lacks a component is known to be missing without a probe. For stretches in which only the
// program could change that folder (the start, which reads thousands of game files from a
// folder it never writes). Anything the program creates, renames or removes (the writers of
// this layer call NoteFolderWrite) drops the kept listings, so what it wrote is found; when the
// last scope ends, every listing is checked against the disk again as before. Scopes nest.
class TrustedFolder {
 public:
  explicit TrustedFolder(std::string_view folder);
  ~TrustedFolder();
  TrustedFolder(const TrustedFolder&) = delete;
  TrustedFolder& operator=(const TrustedFolder&) = delete;

 private:
  std::string folder_;
};
// The program created, renamed or removed something: listings kept by a TrustedFolder are read
// again. Writers outside this layer (logs, copies of save folders) call it as well.
void NoteFolderWrite();
// Calls NoteFolderWrite when it goes, for code that writes on several paths.
struct NoteFolderWriteOnExit {
  NoteFolderWriteOnExit() = default;
  NoteFolderWriteOnExit(const NoteFolderWriteOnExit&) = delete;
  NoteFolderWriteOnExit& operator=(const NoteFolderWriteOnExit&) = delete;
  ~NoteFolderWriteOnExit() { NoteFolderWrite(); }
};

// A name that stays inside the folder it is joined to: not empty, no separator ('\\' or '/'),
// no drive colon, no "..", no control character.
bool IsPlainFileName(std::string_view name);
// A game path that names something inside the game folder: relative (no leading separator, no
// drive), every component a plain file name ("." is not one). Files name folders and files of
// the game with such paths; a path outside the game folder is never read, written or deleted
// for what a file says.
bool IsGameFolderPath(std::string_view gamePath);
// Why a game path is not one inside the game folder ("" when it is), for the log line that
// refuses it.
std::string GameFolderPathFault(std::string_view gamePath);

// ---------------------------------------------------------------- files

// Opens an existing file for reading (shared read). Returns a descriptor >= 0, or -1. Only an
// ordinary file opens: a folder, a device, a FIFO or a socket does not (a FIFO is opened without
// waiting for a writer, so it never holds the caller up).
int OpenFileRead(std::string_view gamePath);
// As OpenFileRead, for a host path that is used as it stands, and a link is not followed: what
// the caller listed in a folder is what it reads.
int OpenHostFileNoFollow(const std::string& hostPath);

// The names of a host folder's entries ("." and ".." left out), sorted; false when it cannot be
// read. Nothing is asked about the entries themselves.
bool ListHostFolder(const std::string& hostFolder, std::vector<std::string>& names);
// What a folder entry is, without following a link.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kFifo, kDevice, kSocket };
EntryKind HostEntryKind(const std::string& hostPath);

// ---------------------------------------------------------------- paths walked by descriptors

// The game reads, writes, moves and deletes only through real folders of its own: a host path
// relative to the working folder is opened with no link followed in any of its components (the
// kernel walks it in one step with RESOLVE_NO_SYMLINKS, or each component is openat'd with
// O_NOFOLLOW, folders with O_DIRECTORY, where it cannot), so that what was checked is what is
// used. An absolute path is one the program made itself (an archive it mounted, the folder it
// runs from) and is opened as it stands. -1 with errno (ELOOP or ENOTDIR for a link).
int OpenHostNoLinks(const std::string& hostPath, int flags, unsigned mode = 0);
// Tests make the component-by-component walk stand in for the kernel's one-step walk.
void UseComponentWalk(bool on);
// A descriptor owned: closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};
// A folder of the game (a game path, resolved case-insensitively) opened for listing and as the
// base of the calls below, every component a real folder. Invalid when it is missing, no folder
// or reached through a link.
UniqueFd OpenGameFolder(std::string_view gamePath);
// The folder a game path's last component lies in, opened as OpenGameFolder opens it, and that
// component's name on the disk (as written when it does not exist yet).
UniqueFd OpenGameParent(std::string_view gamePath, std::string& leaf);
// The shortest leading part of a game path that is a link on the disk, as the path writes it
// ("" when none is): for the refusal that names it.
std::string LinkInGamePath(std::string_view gamePath);
// The refusal's words for such a link, naming it and what to do.
std::string LinkRefusal(std::string_view link);
// An entry of an open folder, looked at without following it.
EntryKind EntryKindIn(int folderFd, const std::string& name, uint64_t* size = nullptr);
// An ordinary file of an open folder for reading; a link, a folder, a FIFO or a device does not
// open. -1 otherwise.
int OpenFileIn(int folderFd, const std::string& name);
// The names of an open folder's entries ("." and ".." left out), sorted; false when it cannot
// be read. The descriptor stays open and its own.
bool ListFolder(int folderFd, std::vector<std::string>& names);
// A real folder of an open folder, created when missing. Invalid when the name is taken by
// anything else (a link among them).
UniqueFd MakeFolderIn(int folderFd, const std::string& name);
// Removes an entry of an open folder: a file or a link itself (never what it points at), or a
// folder with everything in it, emptied by descriptors. A missing entry counts as removed.
bool RemoveTreeIn(int folderFd, const std::string& name);

// Reads up to `length` bytes; returns the count (0 at the end) or -1 on error.
int64_t ReadFile(int fd, void* destination, uint64_t length);
// Moves the file position; origin 0 start, 1 current, 2 end. Returns the new position or -1.
int64_t SeekFile(int fd, int64_t offset, int origin);
// Size of an open file, or -1.
int64_t FileSize(int fd);
void CloseFile(int fd);

// Size of the file at a path, or -1 when it does not exist, is a folder or is reached through a link.
int64_t FileSizeAt(std::string_view gamePath);
bool FileExists(std::string_view gamePath);       // a regular file
bool DirectoryExists(std::string_view gamePath);  // a folder

// Reads a whole file. False when it cannot be opened or read.
bool ReadWholeFile(std::string_view gamePath, std::string& out);
// Writes a whole file atomically: a temporary name in the same folder, then a rename over the
// old one, so a failure leaves the previous contents in place.
bool WriteFileAtomic(std::string_view gamePath, std::string_view data);

// Creates one folder; an existing folder counts as success.
bool CreateDirectory(std::string_view gamePath);
// Creates a folder and every missing parent.
bool CreateDirectories(std::string_view gamePath);
// Deletes a file, making it writable first as the game's own delete does. A link is removed
// itself: what it points at is neither changed nor deleted.
bool DeleteFile(std::string_view gamePath);
// Deletes a folder with everything in it; a missing folder counts as success.
bool RemoveFolderTree(std::string_view gamePath);
// Puts a folder prepared beside another in its place: the old one is renamed aside to its name
// with kReplacedFolderSuffix, the prepared one takes its name, and the old one is deleted. When
// the prepared folder cannot be put in place the old one is renamed back (false). A folder left
// aside by an interrupted replacement is found by that name.
constexpr const char* kReplacedFolderSuffix = ".old~";
bool ReplaceFolder(std::string_view preparedGamePath, std::string_view targetGamePath);
// The same within open folders (see OpenGameFolder): the prepared entry must be a folder; the
// target (a link among what it may be) is moved aside as it is and removed by descriptors.
bool ReplaceFolderIn(int preparedFolderFd, const std::string& prepared, int targetFolderFd, const std::string& target);

// The folder of the running executable (no trailing separator), and the working folder.
std::string ExecutableFolder();
bool SetWorkingDirectory(std::string_view hostPath);
std::string WorkingDirectory();

// ---------------------------------------------------------------- one program per folder

// An advisory lock on a folder that one process at a time holds (a lock on the folder itself:
// nothing is written into it). It is released when the object goes or the process ends.
class FolderLock {
 public:
  enum class Result { kTaken, kHeldElsewhere, kUnavailable };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // kTaken when this object now holds the lock of the folder (a host path); kHeldElsewhere when
  // another process (or another FolderLock) holds it; kUnavailable when the folder cannot be
  // opened or its file system keeps no locks.
  Result Take(const std::string& hostFolder);
  void Release();

 private:
  int fd_ = -1;
};

// ---------------------------------------------------------------- search

// Windows-style wildcard match, case-insensitive: '*' any run, '?' one character. A pattern
// ending in ".*" also matches names without an extension, and "*.*" matches every name.
bool MatchOsWildcard(std::string_view pattern, std::string_view name);

struct FindEntry {
  std::string name;
  bool isDirectory = false;
  uint64_t size = 0;
};

// Enumerates the names of one folder that match the wildcard of the last path component, in
// the manner of FindFirstFile/FindNextFile: "." and ".." are listed when the pattern matches
// them, names come in a stable (sorted) order.
class DiskFind {
 public:
  // "data\texts\*.eng": the folder "data\texts", the pattern "*.eng". False when the folder
  // cannot be read or nothing matches.
  bool Start(std::string_view gamePathPattern, FindEntry& first);
  bool Next(FindEntry& next);
  void Close();

 private:
  std::vector<FindEntry> entries_;
  size_t index_ = 0;
};

// ---------------------------------------------------------------- memory

// Readies the heap for a start that will write about `bytes` of fresh memory: blocks up to a few
// megabytes come from the heap (not each from a mapping of its own, which a free gives back and
// the next block of that size takes page by page again), the heap keeps what is freed at its
// end, and it grows by `bytes` at once, whose pages a thread of its own maps in (its whole 2 MB
// spans as large pages where the kernel gives them) and touches beside the caller's work. The
// first touch of a small page costs tens of microseconds in this kind of virtual machine (a page
// fault and the host's own stop): a start touched about 9,500 heap pages on its main thread. The
// memory's contents and what the program allocates are unchanged. Once a process; where the C
// library is not glibc, nothing.
void PrepareHeap(std::size_t bytes);

// ---------------------------------------------------------------- time

// The wrapping 32-bit millisecond counter. Differences are taken as uint32_t subtraction so they
// stay right across the wrap.
uint32_t GetTickCount();
// Tests replace the counter; an empty function restores the real one.
void SetTickCountSource(std::function<uint32_t()> source);
void SleepMs(uint32_t ms);

// The local date and time in the C runtime's ctime form, "Sat Dec 12 04:29:34 2026\n".
std::string CtimeNow();

// The local date and time as calendar fields (month 1..12).
struct LocalTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// False when the local time cannot be had.
bool LocalTime(LocalTimeFields& out);
// Tests replace the clock; an empty function restores the real one.
void SetLocalTimeSource(std::function<bool(LocalTimeFields&)> source);

// The computer's host name (at most 255 characters); empty when it cannot be had.
std::string HostName();

// ---------------------------------------------------------------- debugger output

// What the game sends to an attached debugger. By default it goes to stderr when
// KVZ_DEBUG_OUTPUT is set in the environment, else nowhere; tests install a sink.
void OutputDebugString(std::string_view text);
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

// ---------------------------------------------------------------- C runtime

// The program-wide generator of the Windows C runtime: x = x * 214013 + 2531011, result
// (x >> 16) & 0x7FFF; seed 1 at start.
constexpr int kRandMax = 0x7FFF;
int Rand();
void SRand(uint32_t seed);
// The same 15-bit sequence over a state of the caller's own: for drawing that must not move the
// game's sequence (what Rand gives the rules of play and the computer players).
int RandFrom(uint32_t& state);

// ASCII case-insensitive compare, <0, 0 or >0 as _strcmpi.
int StrCmpI(std::string_view a, std::string_view b);
// Whether a sorts before b, case ignored as StrCmpI ignores it.
inline bool LessI(std::string_view a, std::string_view b) { return StrCmpI(a, b) < 0; }
bool EqualsI(std::string_view a, std::string_view b);

// The runtime's decimal conversions (atof/strtod and atoi/strtol as the game's runtime has
// them): leading blanks, an optional sign, then the longest valid decimal prefix
// [digits][.digits][e[sign]digits]. No hexadecimal floats, no "inf" or "nan". Without a numeric
// prefix the result is 0 and *end is `text`. Integers beyond 32 bits saturate.
double StrToDoubleC(const char* text, const char** end);
int32_t StrToIntC(const char* text, const char** end);
// Length of the longest decimal-number prefix of `text` in the form above (no blanks), 0 when
// there is none. A lone sign or a lone "." is not a number.
size_t DecimalPrefixLength(std::string_view text);
char ToLowerAscii(char c);
char ToUpperAscii(char c);

}  // namespace kvz::platform
