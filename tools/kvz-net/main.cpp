// kvz-net: the network tool. `kvz-net decode datagram FILE` prints the fields of one datagram
// (header, payload, and for data its SafeID and game message); `kvz-net decode game FILE` those
// of one game message. One field a line, "NAME VALUE"; what a codec refuses prints
// "refused: REASON" and exits with status 1.
// `kvz-net mapdesc FILE...` prints each map description as
// `name "N" mapset "S" modes M islands C` and one `island K "NAME"` line per island, or
// "refused: REASON" (status 1 when any file was refused); `kvz-net maps GAMEDIR` the sorted
// list of map names the create page shows for that game folder, one a line.
// `kvz-net decode setup FILE` prints a setup-screen message (types 100-113) and `kvz-net decode
// lobby FILE` a lobby datagram the same way. `kvz-net lobby-params FILE [--own-address A]` reads
// a lobby parameter file as the game does (the computer's own address A, else its own) and
// prints one `NAME VALUE` line per field the file set, in the order of the lobby link's fields
// (addresses as dotted quads), then the game server's fields it set, then `result 1` or
// `result 0`.
// `kvz-net voice encode IN.raw OUT` encodes 16-bit little-endian mono PCM at 8000 Hz into the
// voice chat's 54-byte packets (a last part of fewer than 101 samples is filled up with
// silence); `kvz-net voice decode IN OUT.raw` decodes such packets back into that PCM ("refused:
// REASON" and status 1 for input that is not whole samples or whole packets).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "net/datagram_text.h"
#include "net/game_messages_text.h"
#include "net/lobby_link.h"
#include "net/map_description.h"
#include "net/setup_messages_text.h"
#include "platform/audio/voice_codec.h"
#include "platform/net/address.h"
#include "platform/net/posix_sockets.h"
#include "platform/net/socket.h"
#include "platform/sys.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-net decode datagram|game|setup|lobby FILE | mapdesc FILE... | maps GAMEDIR\n"
               "       kvz-net lobby-params FILE [--own-address A.B.C.D]\n"
               "       kvz-net voice encode IN.raw OUT | voice decode IN OUT.raw\n");
  return 2;
}

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvz-net: cannot read %s\n", path);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Decode(const std::string& what, const char* path) {
  if (what != "datagram" && what != "game" && what != "setup" && what != "lobby") return Usage();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return 2;
  kvz::RegisterGameMessageDescribers();
  kvz::RegisterSetupMessageDescribers();
  kvz::FieldPrinter out;
  std::string reason;
  bool ok = false;
  if (what == "datagram") {
    ok = kvz::DescribeDatagram(bytes.data(), bytes.size(), out, reason);
  } else if (what == "game") {
    ok = kvz::DescribeGameMessage(bytes.data(), bytes.size(), out, reason);
  } else if (what == "setup") {
    ok = kvz::DescribeSetupMessage(bytes.data(), bytes.size(), out, reason);
  } else {
    ok = kvz::DescribeLobbyMessage(bytes.data(), bytes.size(), out, reason);
  }
  if (!ok) {
    std::printf("refused: %s\n", reason.c_str());
    return 1;
  }
  std::fputs(out.Out().c_str(), stdout);
  return 0;
}

int MapDesc(int count, char** paths) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(paths[i], bytes)) return 2;
    kvz::MapDescription description;
    std::string reason;
    if (kvz::ParseMapDescription(bytes.data(), bytes.size(), description, &reason) < 0) {
      std::printf("refused: %s\n", reason.c_str());
      status = 1;
      continue;
    }
    std::printf("name \"%s\" mapset \"%s\" modes %d islands %d\n", description.name.c_str(),
                description.mapSet.c_str(), static_cast<int>(description.modeFlags), description.islandCount);
    for (size_t k = 0; k < description.islandNames.size(); ++k)
      std::printf("island %d \"%s\"\n", static_cast<int>(k), description.islandNames[k].c_str());
  }
  return status;
}

int Maps(const char* gameDir) {
  if (!kvz::platform::SetWorkingDirectory(gameDir)) {
    std::fprintf(stderr, "kvz-net: cannot enter %s\n", gameDir);
    return 2;
  }
  if (kvz::platform::FileExists("data\\system.fs") && kvz::FileSystem().Mount("data\\system.fs", 0) != 1) {
    std::fprintf(stderr, "kvz-net: cannot mount data\\system.fs of %s\n", gameDir);
    return 2;
  }
  for (const std::string& name : kvz::MapDescriptionNames()) std::printf("%s\n", name.c_str());
  return 0;
}

// The process's sockets, but for the own address the command line gives.
class OwnAddressSockets final : public kvz::platform::net::SocketFactory {
 public:
  explicit OwnAddressSockets(uint32_t own) : own_(own) {}
  std::unique_ptr<kvz::platform::net::UdpSocket> Open() override { return nullptr; }
  std::string HostName() override { return kvz::platform::net::ProcessSockets().HostName(); }
  uint32_t OwnAddress(uint32_t) override { return own_; }
  void Pump() override {}  // it opens no socket: nothing is held back

 private:
  uint32_t own_;
};

int LobbyParams(int argc, char** argv) {
  namespace net = kvz::platform::net;
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--own-address") == 0)) return Usage();
  uint32_t own = 0;
  if (argc == 5 && !net::ParseDottedQuad(argv[4], own)) return Usage();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(argv[2], bytes)) return 2;
  OwnAddressSockets fixed(own);
  net::SocketFactory& sockets = argc == 5 ? static_cast<net::SocketFactory&>(fixed) : net::ProcessSockets();
  kvz::LobbyLink link(sockets);
  const bool ok = link.LoadParameters(std::string(bytes.begin(), bytes.end()));
  const uint32_t set = link.SetFields();
  const kvz::LobbyGameSettings& game = link.Settings();
  kvz::FieldPrinter out;
  out.Address("own_address", link.OwnAddress());
  if (set & kvz::kLobbyFieldLobbyId) out.Int("lobby_id", link.OwnLobbyId());
  if (set & kvz::kLobbyFieldGameHost) out.Address("game_host", link.GameHostAddress());
  if (set & kvz::kLobbyFieldCreator) out.Int("creator", link.Creator() ? 1 : 0);
  if (set & kvz::kLobbyFieldPlayers) out.Int("players", link.PlayerCount());
  if (set & kvz::kLobbyFieldNickname) out.Text("nickname", link.Nickname());
  if (set & kvz::kLobbyFieldIsland) out.Int("island", link.IslandId());
  for (size_t k = 0; k < link.LogoFiles().size(); ++k) out.Text("logo" + std::to_string(k), link.LogoFiles()[k]);
  if (set & kvz::kLobbyFieldMission) out.Text("mission", game.missionName);
  if (set & kvz::kLobbyFieldScenario) out.Text("scenario", game.scenarioName);
  if (set & kvz::kLobbyFieldAlliance) out.Int("alliance", game.ownAlliance);
  if (set & kvz::kLobbyFieldTurnTime) out.Int("turnlimit", game.turnTimeLimit);
  if (set & kvz::kLobbyFieldCombat) out.Int("combat", game.combatMode);
  if (set & kvz::kLobbyFieldTech) out.Int("tech", game.techLevel);
  out.Int("result", ok ? 1 : 0);
  std::fputs(out.Out().c_str(), stdout);
  return ok ? 0 : 1;
}

}  // namespace

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "kvz-net: cannot write %s\n", path);
    return false;
  }
  return true;
}

// Both directions run through the codec's streams, as the voice chat pulls from them.
int Voice(const std::string& what, const char* in, const char* outPath) {
  namespace audio = kvz::platform;
  if (what != "encode" && what != "decode") return Usage();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(in, bytes)) return 2;
  const uint32_t unit = what == "encode" ? 2u : audio::kVoiceBlockBytes;
  if (bytes.size() % unit != 0) {
    std::printf("refused: %s\n", what == "encode" ? "the PCM input is not whole 16-bit samples"
                                                    : "the input is not whole 54-byte packets");
    return 1;
  }
  if (what == "encode") bytes.resize((bytes.size() + 2 * audio::kVoiceBlockSamples - 1) / (2 * audio::kVoiceBlockSamples) * 2 * audio::kVoiceBlockSamples, 0);
  size_t pos = 0;
  auto source = [&](uint8_t* dest, uint32_t want) -> uint32_t {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(want, bytes.size() - pos));
    std::memcpy(dest, bytes.data() + pos, n);
    pos += n;
    return n;
  };
  std::vector<uint8_t> result;
  uint8_t chunk[1024];
  if (what == "encode") {
    audio::VoiceEncoderStream encoder(source);
    while (uint32_t n = encoder.Process(chunk, sizeof chunk)) result.insert(result.end(), chunk, chunk + n);
  } else {
    audio::VoiceDecoderStream decoder(source);
    while (uint32_t n = decoder.Process(chunk, sizeof chunk)) result.insert(result.end(), chunk, chunk + n);
  }
  return WriteFileBytes(outPath, result) ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "decode" && argc == 4) return Decode(argv[2], argv[3]);
  if (command == "mapdesc" && argc >= 3) return MapDesc(argc - 2, argv + 2);
  if (command == "maps" && argc == 3) return Maps(argv[2]);
  if (command == "lobby-params") return LobbyParams(argc, argv);
  if (command == "voice" && argc == 5) return Voice(argv[2], argv[3], argv[4]);
  return Usage();
}
