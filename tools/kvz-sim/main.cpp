// kvz-sim GAMEDIR SCRIPT [--frame-ms N] [--bind ADDRESS] [--discovery LIST] [--net-faults SPEC]
//         [--lobby FILE] [--lobby-server ADDRESS:PORT] [--capture SOURCE] [--play-out FILE.wav]:
// drives units headless. The game folder becomes the
// working folder and its templates load as the game's start-up loads them, with the test
// templates of the archive sim\fixtures.fs when the folder has one; then the script's
// lines build a map and units, give orders, run frames and print what the units do. No window,
// no sound device; the program-wide generator starts from seed 1. The network options set the
// network layer's configuration for the `net` commands (the process binds 127.0.0.1 unless
// --bind or KVZ_NET_BIND says otherwise); an await that times out ends the run with status 2.
// --capture (sine:HZ, silence, lowbytes or FILE.wav) and --play-out open a sound device without
// a sound card for the voice chat (voice_commands.cpp).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "entities/template_loading.h"
#include "game/game_constants.h"
#include "platform/net/config.h"
#include "platform/net/posix_sockets.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"
#include "sim.h"
#include "voice_commands.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-sim GAMEDIR SCRIPT [--frame-ms N] [--bind ADDRESS] [--discovery LIST] [--net-faults SPEC]\n"
               "               [--lobby FILE] [--lobby-server ADDRESS:PORT] [--capture sine:HZ|silence|lowbytes|FILE.wav]\n"
               "               [--play-out FILE.wav]\n");
  return 2;
}

// The words of a line without its comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The script as a file of the caller's folder, else as a path of the game folder.
bool ReadScript(const std::string& path, std::string& text, bool inGameFolder) {
  if (!inGameFolder) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return true;
  }
  return kvz::platform::ReadWholeFile(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  int frameMs = 20;
  std::string lobbyFile;
  std::string lobbyServer;
  std::string capture;
  std::string playOut;
  namespace net = kvz::platform::net;
  std::vector<std::string> configErrors;
  net::NetConfig config = net::ConfigFromEnvironment(configErrors);
  for (const std::string& e : configErrors) std::fprintf(stderr, "kvz-sim: %s\n", e.c_str());
  const char* boundByEnvironment = std::getenv("KVZ_NET_BIND");
  if (boundByEnvironment == nullptr || *boundByEnvironment == '\0') config.bindAddress = 0x7F000001u;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bind" || a == "--discovery" || a == "--net-faults") {
      if (++i >= argc) return Usage();
      std::string error;
      if (a == "--discovery") config.discovery.clear();
      const bool ok = a == "--bind"         ? net::ParseDottedQuad(argv[i], config.bindAddress)
                      : a == "--discovery" ? net::ParseDiscoveryList(argv[i], config.discovery)
                                           : net::ParseFaultSpec(argv[i], config.faults, error);
      if (!ok) {
        std::fprintf(stderr, "kvz-sim: %s %s: %s\n", a.c_str(), argv[i], error.empty() ? "not understood" : error.c_str());
        return Usage();
      }
    } else if (a == "--lobby" || a == "--lobby-server") {
      if (++i >= argc) return Usage();
      (a == "--lobby" ? lobbyFile : lobbyServer) = argv[i];
    } else if (a == "--capture" || a == "--play-out") {
      if (++i >= argc) return Usage();
      (a == "--capture" ? capture : playOut) = argv[i];
    } else if (a == "--frame-ms") {
      if (++i >= argc) return Usage();
      char* end = nullptr;
      errno = 0;
      const long value = std::strtol(argv[i], &end, 10);
      if (end == argv[i] || *end != '\0' || errno != 0 || value < 1 || value > 10000) return Usage();
      frameMs = static_cast<int>(value);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage();
  net::SetProcessNetConfig(config);
  net::ProcessSockets();  // the process's sockets take the configuration
  std::string script;
  const bool local = ReadScript(positional[1], script, false);
  std::string voiceError;
  if (!kvz::sim::StartVoice(capture, playOut, voiceError)) {
    std::fprintf(stderr, "kvz-sim: %s\n", voiceError.c_str());
    return 1;
  }
  if (!kvz::platform::SetWorkingDirectory(positional[0])) {
    std::fprintf(stderr, "kvz-sim: cannot enter %s\n", positional[0].c_str());
    return 1;
  }
  if (!local && !ReadScript(positional[1], script, true)) {
    std::fprintf(stderr, "kvz-sim: cannot read %s\n", positional[1].c_str());
    return 1;
  }

  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  // The scripts' test templates (the demo folder's sim\fixtures.fs) join the game's own in their
  // folders, so the start-up lists them as it lists the game's.
  if (kvz::platform::FileExists("sim\\fixtures.fs")) kvz::FileSystem().Mount("sim\\fixtures.fs", 0);
  kvz::LoadGameConstants();
  kvz::LogManager().OpenGameLogs();
  if (!kvz::StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-sim: cannot start the renderer\n");
    return 1;
  }
  kvz::LoadTextDatabase();
  kvz::ConnectSubsystems();
  kvz::Prepare();
  kvz::platform::SRand(1);

  int result = 0;
  {
    kvz::sim::Simulation simulation(frameMs);
    if (!lobbyFile.empty()) {
      std::string error;
      if (!simulation.StartFromLobby(lobbyFile, lobbyServer, error)) {
        std::fprintf(stderr, "kvz-sim: %s\n", error.c_str());
        result = 1;
      }
    }
    int number = 0;
    size_t start = 0;
    while (start <= script.size() && result == 0) {
      size_t end = script.find('\n', start);
      if (end == std::string::npos) end = script.size();
      const std::string line = script.substr(start, end - start);
      start = end + 1;
      ++number;
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      std::string error;
      if (!simulation.Command(words, error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "kvz-sim: line %d: %s\n", number, error.c_str());
        result = simulation.ExitStatus() != 0 ? simulation.ExitStatus() : 1;
      }
    }
  }
  if (!kvz::sim::FinishVoice(voiceError)) {
    std::fprintf(stderr, "kvz-sim: %s\n", voiceError.c_str());
    if (result == 0) result = 1;
  }
  std::fflush(stdout);
  kvz::FreeAllTemplates();
  kvz::crShutdown();
  kvz::LogManager().CloseAll();
  return result;
}
