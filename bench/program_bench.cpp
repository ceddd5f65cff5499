// The program as a player meets it, each run a child process: the kvz built beside the benchmarks,
// started with its dynamic linking in a fresh copy of the demo folder (offscreen, without a sound
// device, the GL driver as it is set up), driven by an input script. Measured: the start to the
// first main-menu frame beside the floor (the same program ending at once in a folder without
// data), the demo mission's peak memory (reached as the play tests reach it, checked by a state
// report) with its frames a second held still and panning, and the pace of the idle main menu.
// Targets: the first menu frame at most 0.5 s and within 1.5 times the bare frame timed in turns
// with it (counter bare_ratio), and at most 0.5 s with the GL driver's shader cache empty
// (BM_ProgramStartColdShaderCache); the start over the floor (counter floor_ratio) is reported
// without a target, since it measures the GL driver more than this program (see
// BM_BareFrameOverFloor); the demo mission at the display's 60 frames a second (counters fps_still
// and fps_pan, at least 59) with at most 1 % of each window's frames longer than 1/60 s (counters
// late_share_still and late_share_pan) and its peak memory under 256 MB (counter peak_mb); the
// idle menu paced to the display, 59-61 frames a second (counter fps) with at most 6 ms of CPU a
// frame (counter cpu_ms_per_frame).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_folder.h"
#include "platform/sys.h"

namespace {

using kvz::bench::DemoCopy;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The program of that name built beside the benchmarks ("" when there is none).
std::string ProgramBeside(const char* name) {
  const std::string path = kvz::platform::ExecutableFolder() + "/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// The kvz built beside the benchmarks ("" when there is none).
std::string Program() { return ProgramBeside("kvz"); }

// The GL driver's cache of compiled shaders, one for every run of this benchmark process (the
// runs' own folders go with them): a run finds there what the runs before it compiled, as a
// player's second start finds what the first one compiled. Removed when the process ends.
class SharedCache {
 public:
  SharedCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvz_bench_cache_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~SharedCache() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ShaderCacheFolder() {
  static const SharedCache cache;
  return cache.path();
}

// A child run of the program in `folder` with `script` as its input script (none: "") and
// `home` for its settings; its standard error goes to `errorFd` (-1: nowhere).
struct Child {
  pid_t pid = -1;
  double started = 0.0;
};

// How a child is started. The start and the floor are timed from a spawn: a fork copies the
// benchmark process's page tables (hundreds of megabytes mapped once the mission benchmarks have
// run), which the child's start and the floor alike then paid for, a few to about twenty
// milliseconds here, so that the ratio of the two came out lower than the program's own. The
// others are forked: a spawned child shares the benchmark's memory until its exec, and the kernel
// carries that memory's peak over into the child's (the demo mission's peak then read the
// benchmark process's own, 222 MB).
enum class Launch { kFork, kSpawn };

// `program` is the game unless named, with `argument` as its one argument where there is one;
// `cacheFolder` names the GL driver's shader cache in place of the one the runs share.
Child Start(const std::string& folder, const std::string& home, const std::string& script, int errorFd,
            const std::string& frameTimes = std::string(), Launch launch = Launch::kFork,
            std::string program = std::string(), std::string argument = std::string(),
            const std::string& cacheFolder = std::string()) {
  const std::string& cache =
      !cacheFolder.empty() ? cacheFolder : (ShaderCacheFolder().empty() ? home : ShaderCacheFolder());
  // The environment: the benchmark's own, with these set (SDL_VIDEODRIVER only where unset).
  std::vector<std::string> settings;
  auto set = [&settings](const std::string& name, const std::string& value, bool replace) {
    const std::string prefix = name + "=";
    for (std::string& entry : settings) {
      if (entry.rfind(prefix, 0) != 0) continue;
      if (replace) entry = prefix + value;
      return;
    }
    settings.push_back(prefix + value);
  };
  for (char** e = environ; *e != nullptr; ++e) settings.emplace_back(*e);
  set("SDL_VIDEODRIVER", "offscreen", false);
  set("SDL_AUDIODRIVER", "dummy", true);
  set("XDG_CONFIG_HOME", home, true);
  set("XDG_CACHE_HOME", cache, true);
  // A shader cache folder of the caller's environment would stand in for this one (the driver
  // keeps its cache in the same place under either).
  set("MESA_SHADER_CACHE_DIR", cache, true);
  if (!frameTimes.empty()) set("KVZ_FRAME_TIMES", frameTimes, true);
  if (!script.empty()) {
    set("KVZ_INPUT_SCRIPT", script, true);
    if (errorFd >= 0) set("KVZ_DEBUG_OUTPUT", "1", true);
  }
  std::vector<char*> environment;
  for (std::string& entry : settings) environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::string kvz = program.empty() ? Program() : program;
  char* arguments[] = {kvz.data(), argument.empty() ? nullptr : argument.data(), nullptr};

  Child c;
  if (launch == Launch::kSpawn) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    c.started = Now();
    if (::posix_spawn(&c.pid, kvz.c_str(), &actions, nullptr, arguments, environment.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }
  c.started = Now();
  c.pid = ::fork();
  if (c.pid != 0) return c;
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(errorFd >= 0 ? errorFd : null, 2);
  ::execve(kvz.c_str(), arguments, environment.data());
  ::_exit(127);
}

// Waits for the child; its exit status (-1: it did not exit) and peak memory in kB.
int Wait(const Child& c, long* peakKb = nullptr) {
  int status = 0;
  rusage usage{};
  if (c.pid <= 0 || ::wait4(c.pid, &status, 0, &usage) != c.pid) return -1;
  if (peakKb) *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// The demo folder and settings of every start of the start benchmark: its first start (the
// warm-up) is a player's first start there, which makes the save folders and stores the display's
// settings and the device list's cache; the measured ones find them, as a player's later starts
// do, and as scripts/bench-start's starts, which share one folder, do. A new folder for every
// start made each a first start, about 20 ms longer on this kind of machine (alternated starts,
// load 0.6: 176-195 ms against 160-184 ms).
const DemoCopy& StartFolder() {
  static const DemoCopy demo;
  return demo;
}

// The file's modification time in seconds (-1: there is none).
double FileTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1.0;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

// One start to the first menu frame in the start benchmark's folder: the seconds from the spawn
// to the screenshot the script asks for on the first tick (written right after that frame's
// present); -1 when none came. With `cacheFolder`, the GL driver's shader cache is there.
double FirstMenuFrame(const std::string& cacheFolder = std::string()) {
  const DemoCopy& demo = StartFolder();
  if (!demo.ok()) return -1.0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(demo.path(), ec)) {
    if (e.path().filename().string().rfind("sshot", 0) == 0) std::filesystem::remove(e.path(), ec);
  }
  const std::string script = demo.home() + "/first-frame.txt";
  WriteText(script, "shot\nquit\n");
  const Child c =
      Start(demo.path(), demo.home(), script, -1, std::string(), Launch::kSpawn, std::string(), std::string(), cacheFolder);
  Wait(c);
  for (const auto& e : std::filesystem::directory_iterator(demo.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("sshot", 0) != 0) continue;
    const double written = FileTime(e.path().string());
    return written < 0.0 ? -1.0 : written - c.started;
  }
  return -1.0;
}

// The floor: the same program in a folder without data, which says so and ends.
double Floor() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvz_bench_empty_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return -1.0;
  const Child c = Start(pattern, pattern, "", -1, std::string(), Launch::kSpawn);
  Wait(c);
  const double seconds = Now() - c.started;
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return seconds;
}

// kvz_bare_frame (bench/bare_frame/main.cpp) in a folder of its own, which goes with it: Frame()
// the seconds from its spawn to the frame it wrote (-1: none came), Floor() the seconds of the
// same program ending at once without arguments.
class BareProgram {
 public:
  BareProgram() : program_(ProgramBeside("kvz_bare_frame")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvz_bench_bare_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~BareProgram() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  BareProgram(const BareProgram&) = delete;
  BareProgram& operator=(const BareProgram&) = delete;
  bool ok() const { return !program_.empty() && !folder_.empty() && !Program().empty(); }
  double Frame() const {
    const std::string frame = folder_ + "/frame.rgba";
    std::error_code ec;
    std::filesystem::remove(frame, ec);
    const Child c = Start(folder_, folder_, "", -1, std::string(), Launch::kSpawn, program_, frame);
    if (Wait(c) != 0) return -1.0;
    const double written = FileTime(frame);
    return written < 0.0 ? -1.0 : written - c.started;
  }
  double Floor() const {
    const Child c = Start(folder_, folder_, "", -1, std::string(), Launch::kSpawn, program_);
    Wait(c);
    return Now() - c.started;
  }

 private:
  std::string program_, folder_;
};

// The start's own loading, counted in instructions (callgrind, a start to the first menu frame in
// the demo folder; the precache frames it draws vary with the clock and are left out): textures
// were packed texel by texel through the format's generic channel moves and their mip levels
// averaged channel by channel, glyphs written texel by texel, the screenshot read pixel by pixel.
// Packed a row at a time with the moves worked out once per level and averaged four bytes in a
// word, every texture creation of the start took 152.2 M -> 64.3 M instructions; the fonts, the
// logos and GraphInit 151.2 M -> 64.4 M; the first frame's screenshot (whose file time the
// benchmark reads) 62.3 M -> 20.9 M; InitInstance without the precache frames it draws and the
// screenshot together 400.8 M -> 248.3 M (LoadFonts 43.3 M -> 18.6 M, GraphInit 44.1 M -> 19.3 M),
// with the same 69 frames presented under callgrind. On a machine at load 8-15 the wall times of
// scripts/bench-start pinned to one core scattered more than that (main 0.42-0.75 s, 5.4-6.1 x
// the floor; the change 0.53-0.58 s, 5.4-6.2 x). Of what remains, most is the GL driver's: on
// one core (perf, to the first frame) its shader compiles are a fifth of the start's CPU, the
// dynamic linking of its libraries another fifth, the kernel (page faults) a quarter; the first
// present alone compiles three programs (the driver's blit, which its shader cache does not
// keep) for 30-50 ms at load.
// The present now draws the picture with a program of its own (kept by the driver's cache), and
// it is a scaled present where it counts: offscreen the desktop is 1024 x 768 and the display
// 640 x 480, so every present scaled the picture with the driver's filtered blit. A whole start to
// the first menu frame and its quit under callgrind (LP_NUM_THREADS=0, the shader cache warm):
// 1,767.2 M -> 1,660.9 M instructions, the 71 presents 545.6 M -> 228.9 M (the draw 3.2 M a
// present, the compile of its program taken from the cache 3.8 M once); and the menu no longer
// writes save\config\cursor_set back (a flush to the disk) before its first frame. Pinned to
// core 7, alternated with main in one sitting at load 19-23: main 1.80, 1.40, 1.49 s (4.83, 5.89,
// 5.21 x the floor), the change 1.30, 1.41, 1.27 s (4.99, 4.51, 4.87 x).
// Where a start's time goes (2 cores, Mesa's software driver, stamps of the thread's clock at
// each step): the main thread reaches main about a floor's time after the exec, works 10-25
// ms (archive, constants, logs) and then waits about 90 ms for the GL driver's loading, whose
// thread (from main on) takes about 100 ms: the relocation of its compiler library (about 400,000
// relocations into 9 MB), its constructors and about 3,300 page faults, which a machine that
// shadows page tables makes dear. After it, on the main thread, about 80 ms, of which the window
// and its device 15 ms, three shader compiles the driver's cache does not keep (10, 3 and 3 ms:
// the first precaching frame's text, its present, the menu's frame), the precaching frames and
// the loading of every definition and animation 18 ms. The writable segments of the driver's
// libraries are now mapped in ahead of the relocation by a second thread: the loading thread's
// faults 3,258 -> 915, its loading 256 -> 198 ms and its CPU 207 -> 151 ms (medians of 12
// alternated runs pinned to cores 6,7 at load 10). The start to the first menu frame, alternated
// with main in one sitting (20 and 30 pairs at load 4-5): main 266.5 and 286.0 ms, the change
// 258.1 and 274.1 ms, over floors of 53.5-56.6 ms (4.56-4.97 x against main's 4.77-5.35 x); 25
// pairs at load 6: main 350.2 ms, the change 346.6 ms. scripts/bench-start's medians of 7
// scattered more than that (floors 0.057-0.127 s). The start's peak memory grew about 2 MB
// (114.1-114.4 -> 115.9-116.3 MB): the mapped-in segments' pages that the relocation leaves alone.
// The driver's compiles on the main thread before the first menu frame are all triangle setups
// (its fragment and vertex programs come from its cache; a setup is kept per context, keyed by
// the fragment shader's inputs): the first precaching frame's text, its present, and in the
// menu's frame the notice under the logo, whose program reads a texture with coordinates its
// vertices lack. Those were a constant, which the linker folded into the fragment shader, one
// input fewer than the textured programs; taken from the vertex as a product that stays zero,
// they keep the inputs, and the text's setup serves the notice too (the first menu frame's
// screenshot byte for byte the same). A start under callgrind (the cache warm, LP_NUM_THREADS=0):
// 1,261.5 M -> 1,249.5 M instructions, the batches' draws 56.7 M -> 44.5 M, the compiler's code
// generation 29.2 M -> 20.7 M. In wall time it is within the noise: bench-check 'ProgramStart'
// pinned to cores 6,7 at load 3-4, four rounds alternated with main: main 311, 307, 289, 249 ms
// (6.29, 5.71, 4.21, 6.66 x the floor), the change 266, 289, 268, 290 ms (4.20, 5.57, 5.96,
// 5.24 x). Tried and not kept: readying the compiler on the loading thread once the driver is
// loaded, with a context of its own on an EGL display of its own that compiles a program and
// draws a triangle (or, without GLSL, a fixed-function triangle on a compatibility context). It
// moves the compiler's one-time work off the main thread (its samples in the compiler library
// 26 -> 15-19 ms under perf), but the main thread then waits for it: the GLSL built-ins are
// built under a lock on a thread whose heap is fresh (each page a fault here), and its faults
// and the heap's growth compete with the main thread's. Pairs alternated in one sitting (the
// start, medians): 14 pairs 335 -> 382 ms, 10 pairs 348 -> 368 ms, 16 pairs 301 -> 325 ms; the
// fixed-function one 20 pairs 247 -> 226 ms, then 30 pairs 313 -> 302 ms with a median pair
// difference of +4 ms (faster in 12 of 30) and the main thread's CPU up 11 ms; 16 rounds of all
// three: without 261 ms, fixed-function 277 ms, GLSL 303 ms.
// An animation's mesh node file was opened twice: once to read its type, then again (its header
// and the chunk directory at its end read anew through the archive's block decoder) by the mesh
// cache. The open file is now handed to the cache. The start's 152 animation loads under
// callgrind: 53.25 M -> 48.81 M instructions (the 145 of the precache 48.19 M -> 44.33 M, the 406
// mesh requests 35.68 M -> 31.23 M); the loaded meshes, the log and the first menu frame's
// picture are unchanged. Of what is left of them, the textures' creation is the largest part
// (25.7 M for 262 meshes: the packing of 16-bit texels a level at a time 38.2 M over the whole
// start, the TGA reads through the archive 14.9 M). Pairs alternated with main, pinned to cores
// 6,7 (medians): 13 at load 5-6, main 334.1 ms, the change 327.6 ms; 15 at load 5-7, main 386.6
// ms, the change 288.9 ms, single runs 0.19-1.28 s: the saving (a few ms) is under the scatter.
// The heap's readying (PrepareHeap), measured by the main thread's own clock from the window's
// creation to the first menu frame's screenshot (alternated with the build before in one sitting,
// pinned to 2 cores at load 2.5-4.5, medians): without it the window comes about 19 ms sooner
// (89.1 against 108.0 ms after the exec, 14 pairs) but the main thread then works 195.4 ms
// instead of 100.5 ms to the first frame; the heap touched in full on the main thread before the
// driver's loading (nothing left for after the window) takes 103.6 ms against 105.1 ms (10
// pairs): the touching thread is ahead of the main thread already, and what the readying costs
// is the driver's loading, which it slows by sharing the second core. At the first menu frame the
// heap holds 30.4 MB in blocks, 31.3 MB at most. The heap's growth now has its whole 2 MB spans
// as large pages, each faulted in by the readying thread (0.3 ms a span, or about 12 ms where the
// machine backs the memory anew), and 34 MB readied instead of 40: the start to the first menu
// frame 268.5 -> 252.1 ms and 250.6 -> 234.1 ms (24 and 20 pairs, the change faster in 14 and
// 13, the pairs' median difference -14.0 and -16.0 ms; with large pages alone -12.4 and -13.9 ms
// over 20 and 24 pairs), the window 97.7 -> 94.8 and 92.9 -> 87.7 ms, the main thread's work
// after it 100.2 -> 96.5 and 91.2 -> 90.5 ms. The demo mission's peak 185.9 and 189.3 MB ->
// 194.3 and 192.1 MB. Mapping the spans in with
// MADV_POPULATE_WRITE instead holds the process's memory map while a span is cleared, and the
// driver's loading waits for it (window 184.5 against 150.9 ms, 10 pairs); faulting them in at
// idle priority leaves the clearing to the main thread (21 % of its samples in clear_page).
// Tried and left out (no gain over 20-24 pairs): the touching by write faults without the
// mapping-in (window 8 ms sooner, the main thread's work after it 10 ms longer) and the mapping-
// in at idle priority (faster in 10 of 20 pairs, twice). The main thread's faults after the
// window are about 430 (about 95 anonymous pages, 110 in the driver's compiler library's code,
// 80 in the driver's own).
// Rows of 2-byte texels are packed eight at a time (SSE2: the format's four channel moves on four
// texels at once, the results narrowed to 16 bits), the row's last few texel by texel as before;
// the texels written are the same (the row test compares wide rows of 2-byte formats with the
// texels written one by one). A start under callgrind (the cache warm): the packing 38.2 M ->
// 18.6 M instructions. This round's changes together (the large pages of the heap, the notice's
// setup shared, the mesh files opened once, the packing), 15 starts alternated with the build of
// the round's start in one sitting, pinned to cores 2,3 at load 0.8 (the host in a slow phase: the
// AI benchmark's 200-unit turn read 48 ms there against 31 ms in a fast one): 220.2 -> 181.9 ms
// (medians, launch to the first menu frame's screenshot).
// Where a start's time goes now (stamps of 9 starts pinned to cores 2,3 at load 1.4, medians, ms
// from the launch): main at 34.5 (the floor's part: the exec and the program's libraries), the
// driver loaded at 113 (78 ms on its thread, half of its samples the loader relocating the compiler
// library: 362,379 relative and about 19,300 symbol relocations), the window at 119, the device at
// 125, the logos at 130, the first precaching frame done at 156 (26 ms, half of its samples the
// driver's compiler: the setups and vertex programs of its first two pipelines, which its shader
// cache does not keep), the start's definitions 4.4 ms and its animations 11 ms (about a third of
// that the progress frames), the menu at 175 and its first frame's screenshot at 178. So the main
// thread waits about 65 ms for the driver with nothing it may do meanwhile: the start's order (the
// window and its device before the texts, the sound and the definitions) is the game's own, which
// the start's log and its calls follow and a test holds. After the first menu frame the main thread
// loaded FFmpeg's libraries for the menu's music (72 ms at load 1.4, 260-335 ms at load 8-15 in the
// frame times: the menu stood still that long); they load on a thread of their own now and the
// music starts once they are in (the frame times' longest gap in the first half second at load
// 8-15: 29-53 ms against 259-335 ms).
// What the GL driver alone leaves for the start's own work (stamps of 11 starts pinned to cores
// 2,3 at load 0.4-0.6, medians, ms; uprobes on the driver's code generation): from main, the
// driver's loading takes 77 ms; after it, the window and the device 15.4 ms (the driver's screen
// and context: its configuration file, its dispatch tables), the first precaching frame 22.3 ms
// (99 % of its samples the driver's: two triangle setups compiled, 7.0-8.6 and 2.2-2.5 ms, the
// first paying for the compiler's first use, and the programs' variants rebuilt around the
// machine code its cache keeps), the first menu frame 6.9 ms (2 % of its samples this program's)
// and the screenshot 2.4 ms. The start's own work between them (texts, sound, fonts, logos,
// definitions, animations, the menu) is about 23 ms. With bench-start's figures at idle (the
// start 162.6 ms over a floor of 32.1 ms, 5.07 x), a start without any work of its own would take
// about 140 ms, 4.35 floors: the 5 x target leaves the start's own work about 21 ms of the 23 it
// takes. What would make room is that work done while the driver loads (the main thread waits
// about 60 ms for it) rather than after: the start's order (the window and its device before the
// texts, the sound and the definitions) is the game's own and its log follows it, so the work
// would have to be read and decoded ahead without its effects (logs, textures, registrations)
// and taken up in order. Decoding the start's 185 pictures ahead would save about 3 ms of the
// 5.6 ms their textures take; the definitions and meshes go into the game's tables as they are
// read. A precaching frame that only moves the percent on is left out within a display frame of
// the last one's present; that display frame counted from the start of the last one's drawing,
// so the percent asked for right after the 22 ms first frame was drawn at once. The archive was
// read with a seek and a read for every block-table entry (8 bytes) and every block: a start's
// 2,816 reads and 755 seeks of it, to the first menu frame and the quit (a system call costs
// about 1.6 us in this virtual machine), are 233 and 193 now that a short read takes a 16 KB window of
// the archive, which the reads after it (the entry's block, the small files stored after it)
// are served from; the first menu frame's screenshot is byte for byte the same.
// Tried and not kept: the scaled present taking the textured programs' inputs, so that their
// triangle setup serves it too (one compile fewer a start, 2.2-2.5 ms): its pixels then
// interpolate a colour, on every present of a mission as well, and the start moved within its
// scatter (20 alternated pairs, medians 165.8 against 168.6 ms).
// The driver's loading, looked at again (a start under perf pinned to cores 2,3, 5 kHz): its
// thread runs from main (35 ms after the exec) to 140 ms with 87 ms of CPU: the relocation loop
// 26 ms (nearly all of it the relative relocations' stores into the compiler library's 9 MB,
// which this virtual machine stops at on a page's first touch however the page was mapped in),
// the symbol lookups 17 ms, the compiler library's constructors 8 ms. The lookups are dear because
// the program's global scope holds 62 libraries (the display library alone brings in 50: sound
// servers, X, Wayland), which every lookup of the compiler library's own symbols walks first. The
// main thread meanwhile stops at the crash filter (the C library loads its unwinder for
// backtrace() under the loader's lock) after 16 ms of its own work, and would stop at the
// window's creation otherwise. Tried and not kept: loading the driver with RTLD_DEEPBIND, so that
// its libraries look in their own scope first (20 alternated pairs at load 1: medians 152.3 ->
// 148.7 ms, faster in 14): the program's copy relocations then split (the driver's libraries see
// the C library's own `environ`, which stays null), and the sanitizers refuse it; reading the
// compiler library's relocation table in ahead of its relocation (MADV_POPULATE_READ; 15 rounds of
// a bare loading: 67.3 against 67.2 ms) and touching the mapped-in pages from user space (60.5
// against 67.2 ms: slower). This benchmark's driver with its rasterizer threads (LP_NUM_THREADS
// unset) instead of none moved nothing: floor ratios 6.03 and 6.14 against 6.05 and 6.73 (medians
// of 5, floors 21.5-23.8 ms). So the exec and the driver alone take about 110 ms without perf
// (main at about 35 ms, the loading about 77 ms from there), close to five of this harness's
// floors: a start within 5 floors would leave next to nothing for the window, the device, the
// first frame's shader compiles and the start's own work, which take about 45 ms after it now.
// Targets (the file's head): at most 0.5 s, and at most 1.5 times the bare frame, which each
// iteration times in turn with the start (counter bare_ratio: what the start adds to what the
// platform alone takes before a first frame). The counter floor_ratio, the start over the floor,
// has no target: it measures the GL driver. The bare frame alone (the game's libraries, the
// window, the GL context and one cleared frame), which does none of the game's work, is 4 to 7 of
// the game's floors under the software driver (BM_BareFrameOverFloor below), so such a ratio
// tells how dear the system's GL driver is to load, not how much work the start does. First
// figures of bare_ratio (cores 2,3, LP_NUM_THREADS=0): 2.02 at load 4-6 (the start 97 ms),
// 1.53-1.62 at load 10-15 (126-139 ms against a bare frame of 79-91 ms); the ratio falls as the
// load rises since the driver's loading, which both pay, grows with it. The start's own part is
// the 45-50 ms over the bare frame: under perf (a start to the first menu frame, 20 kHz) the
// program's own code is 8.7 % of the samples, spread thin (the archive's block decoder 1.3 %,
// the textures' packing and mip levels 1.3 %), the allocator 4.4 %, the kernel 28.5 % (page
// faults, reads) and the loader 32 %.
// On one core (pinned to core 13, LP_NUM_THREADS=0, load 9-17): the start 157-169 ms, the bare
// frame 84-87 ms, bare_ratio 1.88-2.08. There the threads that overlap the driver's loading with
// the start's work on two cores run one after another, so the start costs what all its threads'
// work costs: by perf (10 kHz, up to the first menu frame) the start's samples over the bare
// frame's are the driver drawing the three precaching frames and the menu (its rasterizer and
// the code it generated, about 22 ms), the compiler (about 17 ms: 16 modules a warm start, the
// triangle setups that the cache does not keep among them, and the first compile pays for the
// compiler's own set-up, which a frame that is only cleared never meets), the program's own code
// (about 20 ms, spread thin) and the kernel (pages cleared and files read). The loader takes the
// same in both: kvz and kvz_bare_frame need the same eleven libraries, and the loader's own
// statistics count 7,492 against 7,474 symbol relocations and 36,654 relative ones in each (about
// 1 ms); its 18 % of the samples are the driver's loading, whose symbol lookups walk the same
// global scope in both. The heap's readying (PrepareHeap) pays on one core too: without it the
// start took 189 against 162 ms (medians of 9 alternated starts), and readying 24, 28 or 34 MB
// came out the same (process CPU medians 256.6-259.9 ms); at the first menu frame 27.7 MB are in
// use and 9.5 MB of the readied heap's end are not touched yet. Mapping in the driver's pages
// ahead (MapInDriverPages) moves nothing there (161.3 against 162.5 ms) and is kept for two cores.
void BM_ProgramStartOverFloor(benchmark::State& state) {
  if (Program().empty() || kvz::bench::DemoFolder().empty()) {
    state.SkipWithError("kvz and mkdemo are not built beside the benchmarks");
    return;
  }
  // One start first, so that the measured ones find the program, its libraries and the GL
  // driver's shaders in the caches, and the folder's settings and device cache in it, as a
  // player's second start does.
  const BareProgram bare;
  if (!bare.ok()) {
    state.SkipWithError("kvz_bare_frame is not built beside the benchmarks");
    return;
  }
  static const bool warmed = (FirstMenuFrame(), Floor(), true);
  (void)warmed;
  bare.Frame();
  double starts = 0.0, floors = 0.0, bareFrames = 0.0;
  for (auto _ : state) {
    // In turns: the game's start, the bare frame, the floor, so that each sees the same phases of
    // a host whose speed drifts.
    const double start = FirstMenuFrame();
    const double bareFrame = bare.Frame();
    const double floor = Floor();
    if (start < 0.0 || floor <= 0.0) {
      state.SkipWithError("the program showed no menu frame");
      return;
    }
    if (bareFrame <= 0.0) {
      state.SkipWithError("the bare program wrote no frame");
      return;
    }
    state.SetIterationTime(start);
    starts += start;
    floors += floor;
    bareFrames += bareFrame;
  }
  state.counters["floor_s"] = benchmark::Counter(floors, benchmark::Counter::kAvgIterations);
  state.counters["bare_frame_s"] = benchmark::Counter(bareFrames, benchmark::Counter::kAvgIterations);
  state.counters["floor_ratio"] = starts / floors;
  state.counters["bare_ratio"] = starts / bareFrames;
}
// One start a run (a start takes seconds on a busy machine): medians come from repetitions.
BENCHMARK(BM_ProgramStartOverFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A player's first start on a machine: the GL driver's shader cache empty (a folder of its own,
// made for the start and removed after it), so that every program the start draws with is
// compiled, from the spawn to the first menu frame as above. The driver keys its cache by the
// processor count too, so a first start after another count of cores is such a start as well.
// Target: at most 0.5 s. First figures (cores 2,3, LP_NUM_THREADS=0): 406 ms at load 4-6, 655 ms
// at load 10-15 (the warm start 97 and 126-139 ms). Of what the empty cache adds, the three
// programs the start links are a small part (6.7, 2.4 and 2.4 ms cold against 3.6, 0.3 and 0.2
// ms warm, timed around each link in a scratch build); the rest is the driver compiling its own
// variants of each draw state (the triangle setups and the fragment pipelines), which its cache
// keeps as well: fewer distinct draw states before the first menu frame is what would shorten it.
// On one core (core 13, load 12-17): 634-683 ms. The start links four programs (the device's
// three: a textured one with and without the alpha test and a coloured one with it; and the
// present's), and the driver compiles 17 modules for them before the first menu frame, 7 of
// them before the first precaching frame is shown: its variants of each program for each
// blending, texture format and sampling met, their vertex stages and the triangle setups.
void BM_ProgramStartColdShaderCache(benchmark::State& state) {
  if (Program().empty() || kvz::bench::DemoFolder().empty()) {
    state.SkipWithError("kvz and mkdemo are not built beside the benchmarks");
    return;
  }
  // The folder's own first start, its settings and device cache made (the shader cache there is
  // not the measured one): the measured start differs from a warm one by the shaders alone.
  static const bool warmed = (FirstMenuFrame(), true);
  (void)warmed;
  for (auto _ : state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvz_bench_cold_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      state.SkipWithError("no folder for the shader cache");
      return;
    }
    const double start = FirstMenuFrame(pattern);
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (start < 0.0) {
      state.SkipWithError("the program showed no menu frame");
      return;
    }
    state.SetIterationTime(start);
  }
}
BENCHMARK(BM_ProgramStartColdShaderCache)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// What the platform alone costs before a first frame, beside the game's start: kvz_bare_frame
// (bench/bare_frame/main.cpp) links the game's libraries, opens the window and its OpenGL context
// as the game does, presents one cleared frame and writes it out. Timed as the start above is,
// from its spawn to its file's time, beside its own floor (the same program ending at once without
// arguments) and the game's. Its counters: floor_ratio, the bare frame over its own floor, and
// game_floor_ratio, over the game's floor, which BM_ProgramStartOverFloor reports beside its
// own floor_ratio: a start of the game cannot come in under either. On this kind of machine (2 cores,
// Mesa's software driver, pinned to cores 2,3, LP_NUM_THREADS=0, medians of 15 alternated runs of
// a first version outside the harness): the driver's libraries loaded and nothing more 106-109 ms
// over floors of 25 ms (4.2 x); with the window, the context and the frame 150-157 ms (5.8-6.1 x);
// the game's start in the same sitting 188-195 ms over its floor of 30 ms (6.2-6.4 x). Here, 7
// repetitions interleaved with the game's start, in two phases of the host: the bare frame 132
// and 116 ms, 5.94 and 5.99 x its own floor, 5.24 and 5.52 x the game's; the game's start 158 and
// 143 ms, 5.64 and 6.72 x. So the platform alone takes more than 5 of the game's floors before a
// first frame, and the game's own start adds 26-27 ms to it. Later, 9 repetitions on core 13 at
// load 15-17: the bare frame 47-68 ms (median 48.6), 4.95-6.89 x its own floor (median 5.22) and
// 4.31-6.72 x the game's (median 4.96).
void BM_BareFrameOverFloor(benchmark::State& state) {
  const BareProgram bare;
  if (!bare.ok()) {
    state.SkipWithError("kvz and kvz_bare_frame are not built beside the benchmarks");
    return;
  }
  // One round first, as the game's start has: the libraries in the page cache.
  bare.Frame();
  bare.Floor();
  double frames = 0.0, floors = 0.0, gameFloors = 0.0;
  for (auto _ : state) {
    const double start = bare.Frame();
    const double floor = bare.Floor();
    const double gameFloor = Floor();
    if (start < 0.0 || floor <= 0.0 || gameFloor <= 0.0) {
      state.SkipWithError("the bare program wrote no frame");
      return;
    }
    state.SetIterationTime(start);
    frames += start;
    floors += floor;
    gameFloors += gameFloor;
  }
  state.counters["floor_s"] = benchmark::Counter(floors, benchmark::Counter::kAvgIterations);
  state.counters["floor_ratio"] = frames / floors;
  state.counters["game_floor_ratio"] = frames / gameFloors;
}
BENCHMARK(BM_BareFrameOverFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The script lines that take the game into the demo mission, as the play tests have them.
std::string PlayToMission() {
  const std::string command = std::string("bash -c 'PLAY_NAME=bench; source \"$0\" /dev/null /dev/null /dev/null > /dev/null; "
                                          "play_to_mission' ") +
                              KVZ_SOURCE_DIR "/tests/play/play_lib.sh";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), p) != nullptr) out += buffer.data();
    ::pclose(p);
  }
  return out;
}

// The process's CPU seconds (all its threads).
double ProcessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0.0, system = 0.0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::atof(field.c_str());
    if (i == 15) system = std::atof(field.c_str());
  }
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A run of the program in a fresh demo folder whose script marks its measured windows with
// sleeps of 1, 2, ... milliseconds: the log line of each ("script: sleep N") is taken with the
// time and the process's CPU seconds when it comes. After the run: the windows between
// consecutive marks with the time of each of their frames (the game writes them where
// KVZ_FRAME_TIMES names a file), the peak memory, the exit status and the folder (kept until the
// run goes).
struct MarkedRun {
  struct Window {
    double seconds = 0.0;
    double cpu = 0.0;
    std::vector<double> frameMs;
  };
  std::vector<Window> windows;
  long peakKb = 0;
  int status = -1;
  DemoCopy demo;

  MarkedRun(const std::string& script, int marks) {
    if (!demo.ok()) return;
    const std::string path = demo.home() + "/script.txt";
    WriteText(path, script);
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string frames = demo.home() + "/frames.txt";
    const Child c = Start(demo.path(), demo.home(), path, fds[1], frames);
    ::close(fds[1]);
    std::vector<double> times, cpus;
    if (FILE* log = ::fdopen(fds[0], "r")) {
      std::array<char, 1024> line{};
      while (std::fgets(line.data(), line.size(), log) != nullptr) {
        const int next = static_cast<int>(times.size()) + 1;
        // Found anywhere in a line: the log line before may lack its line end.
        if (next <= marks && std::string(line.data()).find("script: sleep " + std::to_string(next)) != std::string::npos) {
          times.push_back(Now());
          cpus.push_back(ProcessCpu(c.pid));
        }
      }
      std::fclose(log);
    } else {
      ::close(fds[0]);
    }
    status = Wait(c, &peakKb);
    for (size_t i = 1; i < times.size(); ++i) windows.push_back({times[i] - times[i - 1], cpus[i] - cpus[i - 1], {}});
    std::ifstream in(frames);
    double at = 0.0, ms = 0.0;
    while (in >> at >> ms) {
      for (size_t i = 1; i < times.size(); ++i) {
        if (at > times[i - 1] && at <= times[i]) windows[i - 1].frameMs.push_back(ms);
      }
    }
  }
  // The first line of a state report the script dumped into the game's folder.
  std::string ReportHead(const std::string& name) const {
    std::ifstream report(demo.path() + "/" + name);
    std::string first;
    std::getline(report, first);
    return first;
  }
};

// The demo mission as the play tests reach it: its first view held still for 600 frames, then a
// pan across the base for 600 (the arrow keys: a quarter of them left, half right, a quarter
// left), frames a second and CPU per frame of the whole process in each (by the frames the game
// wrote the times of within the window), the peak memory of the run, and of each window's frames
// one by one the share longer than 1/60 s (late_share_still, late_share_pan: each missed its
// retrace however low the mean), the 99th percentile of their times and, of the panning frames,
// the count over 1/60 s. A window of 600 frames makes the 1 % target six frames a run, so that a
// frame or two a window late by chance (a busy machine's scheduler) does not decide it.
void BM_DemoMission(benchmark::State& state) {
  if (Program().empty() || kvz::bench::DemoFolder().empty()) {
    state.SkipWithError("kvz and mkdemo are not built beside the benchmarks");
    return;
  }
  const std::string toMission = PlayToMission();
  if (toMission.find("click") == std::string::npos) {
    state.SkipWithError("no play_to_mission in tests/play/play_lib.sh");
    return;
  }
  constexpr int kFrames = 600;
  const std::string quarter = std::to_string(kFrames / 4), half = std::to_string(kFrames / 2);
  const std::string script = toMission + "dump mission-report.txt\nwait 30\nsleep 1\nwait " + std::to_string(kFrames) +
                             "\nsleep 2\nkeydown 203\nwait " + quarter + "\nkeyup 203\nkeydown 205\nwait " + half +
                             "\nkeyup 205\nkeydown 203\nwait " + quarter + "\nkeyup 203\nsleep 3\nquit\n";
  double seconds[2] = {}, cpu[2] = {}, shown[2] = {};
  std::vector<double> frameMs[2];
  long peak = 0;
  for (auto _ : state) {
    const MarkedRun run(script, 3);
    if (run.status != 0 || run.windows.size() != 2 || run.ReportHead("mission-report.txt").rfind("mission demo ", 0) != 0) {
      state.SkipWithError("the game did not reach the demo mission");
      return;
    }
    state.SetIterationTime(run.windows[0].seconds + run.windows[1].seconds);
    for (int w = 0; w < 2; ++w) {
      const MarkedRun::Window& window = run.windows[static_cast<size_t>(w)];
      seconds[w] += window.seconds;
      cpu[w] += window.cpu;
      // The frames the game showed in the window: each script line between the waits (the keys,
      // the closing sleep) takes a frame of its own, so the pan shows about 607, not 600.
      shown[w] += window.frameMs.empty() ? static_cast<double>(kFrames) : static_cast<double>(window.frameMs.size());
      frameMs[w].insert(frameMs[w].end(), window.frameMs.begin(), window.frameMs.end());
    }
    peak = std::max(peak, run.peakKb);
  }
  // Without each frame's time the share of late frames is not known: no figure beats a wrong one.
  if (frameMs[0].empty() || frameMs[1].empty()) {
    state.SkipWithError("the game wrote no frame times");
    return;
  }
  state.counters["fps_still"] = shown[0] / seconds[0];
  state.counters["fps_pan"] = shown[1] / seconds[1];
  state.counters["cpu_ms_still"] = 1e3 * cpu[0] / shown[0];
  state.counters["cpu_ms_pan"] = 1e3 * cpu[1] / shown[1];
  state.counters["peak_mb"] = static_cast<double>(peak) / 1024.0;
  // The frames one by one: those over 1/60 s miss their retrace, however low the mean.
  const char* const names[2] = {"still", "pan"};
  for (int w = 0; w < 2; ++w) {
    std::vector<double>& ms = frameMs[w];
    std::sort(ms.begin(), ms.end());
    const auto late = std::count_if(ms.begin(), ms.end(), [](double t) { return t > 1000.0 / 60.0; });
    state.counters[std::string(names[w]) + "_p99_ms"] = ms[(ms.size() - 1) * 99 / 100];
    state.counters[std::string("late_share_") + names[w]] = static_cast<double>(late) / static_cast<double>(ms.size());
    if (w == 1) state.counters["pan_over_60hz"] = static_cast<double>(late);
  }
}
BENCHMARK(BM_DemoMission)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The main menu left alone: 240 frames after it settles, frames a second and CPU per frame of the
// whole process. Targets: the display's 60 frames a second, neither fewer (59: the measured
// window may begin or end a frame late) nor more (61 likewise: a menu drawn faster than the
// display shows it only burns a core), and at most 6 ms of CPU a frame (a menu that keeps a
// core busy between frames is as wrong as one that is slow).
void BM_IdleMenuPacing(benchmark::State& state) {
  if (Program().empty() || kvz::bench::DemoFolder().empty()) {
    state.SkipWithError("kvz and mkdemo are not built beside the benchmarks");
    return;
  }
  constexpr int kFrames = 240;
  double seconds = 0.0, cpu = 0.0;
  for (auto _ : state) {
    const MarkedRun run("wait 30\nsleep 1\nwait " + std::to_string(kFrames) + "\nsleep 2\nquit\n", 2);
    if (run.windows.size() != 1) {
      state.SkipWithError("the menu did not run its frames");
      return;
    }
    state.SetIterationTime(run.windows[0].seconds);
    seconds += run.windows[0].seconds;
    cpu += run.windows[0].cpu;
  }
  const double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
  state.counters["fps"] = frames / seconds;
  state.counters["cpu_ms_per_frame"] = 1e3 * cpu / frames;
}
BENCHMARK(BM_IdleMenuPacing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
