// kvz-combat: the combat arithmetic and the attack payload from the command line.
//   kvz-combat tables                      the arc-mask and turn-cost rows
//   kvz-combat weight X...                 "weight X W" per damage value
//   kvz-combat direction A...              "direction A F": the nearest facing of a heading
//   kvz-combat side C...                   "side C S": the attack side of a cosine
//   kvz-combat payload FILE [--resave OUT] the fields of an attack payload, one per line
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/combat_math.h"
#include "platform/sys.h"

namespace {

using namespace kvz;

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-combat tables\n"
               "       kvz-combat weight X...\n"
               "       kvz-combat direction A...\n"
               "       kvz-combat side C...\n"
               "       kvz-combat payload FILE [--resave OUT]\n");
  return 2;
}

bool ParseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

int Tables() {
  for (int f = 0; f < 8; ++f) {
    std::printf("arc %d:", f);
    for (int r = 0; r < 8; ++r) std::printf(" %x", CombatMath::kArcMask[f][r]);
    std::printf("\n");
  }
  for (int f = 0; f < 8; ++f) {
    std::printf("cost %d:", f);
    for (int r = 0; r < 8; ++r) std::printf(" %d", CombatMath::kTurnCost[f][r]);
    std::printf("\n");
  }
  return 0;
}

// One line "<label> <value as given> <answer>" per value; a value that does not parse is a
// usage error.
template <typename T, typename Answer>
int PrintEach(const char* label, const std::vector<const char*>& values, bool (*parse)(const char*, T&),
              Answer answer) {
  if (values.empty()) return Usage();
  for (const char* text : values) {
    T v{};
    if (!parse(text, v)) return Usage();
    std::printf("%s %s %d\n", label, text, static_cast<int>(answer(v)));
  }
  return 0;
}

int Payload(const std::vector<const char*>& args) {
  if (args.empty()) return Usage();
  const char* file = nullptr;
  const char* resave = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    if (std::string(args[i]) == "--resave") {
      if (i + 1 >= args.size()) return Usage();
      resave = args[++i];
    } else if (file == nullptr) {
      file = args[i];
    } else {
      return Usage();
    }
  }
  if (file == nullptr) return Usage();
  std::string bytes;
  if (!platform::ReadWholeFile(file, bytes)) {
    std::fprintf(stderr, "kvz-combat: cannot read %s\n", file);
    return 1;
  }
  AttackPayload p;
  std::string reason;
  if (!DecodeAttackPayload(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p, &reason)) {
    std::printf("refused: %s\n", reason.c_str());
    return 1;
  }
  std::printf("flight %f\n", p.flightTime);
  std::printf("start %f\n", p.startTime);
  std::printf("attacker 0x%08x\n", p.attacker);
  std::printf("kind %d\n", p.attackKind);
  std::printf("impact %f %f %f\n", p.impact[0], p.impact[1], p.impact[2]);
  std::printf("direction %d\n", p.fireDirection);
  std::printf("turn_ap %d\n", p.turnCostActionPoints);
  std::printf("turn_energy %d\n", p.turnCostEnergy);
  std::printf("shot %d\n", p.shotId);
  std::printf("targets %d\n", static_cast<int>(p.targets.size()));
  for (size_t i = 0; i < p.targets.size(); ++i) std::printf("target 0x%08x %d\n", p.targets[i], p.damages[i]);
  if (resave != nullptr) {
    const std::vector<uint8_t> out = EncodeAttackPayload(p);
    if (!platform::WriteFileAtomic(resave, std::string(out.begin(), out.end()))) {
      std::fprintf(stderr, "kvz-combat: cannot write %s\n", resave);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const std::vector<const char*> args(argv + 2, argv + argc);
  if (command == "tables") return args.empty() ? Tables() : Usage();
  if (command == "weight") return PrintEach("weight", args, ParseInt, CombatMath::HitWeight);
  if (command == "direction") return PrintEach("direction", args, ParseFloat, CombatMath::NearestDirection);
  if (command == "side") return PrintEach("side", args, ParseFloat, CombatMath::AttackSideFromCosine);
  if (command == "payload") return Payload(args);
  return Usage();
}
