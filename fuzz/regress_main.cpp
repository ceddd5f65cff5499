// Runs a fuzz target over every file of its seed corpus, so the corpus is a regression test in
// every build (the libFuzzer driver is only built with clang). One program holds every target:
// the build renames each target's entry point after its file and lists them in
// fuzz_targets.inc.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define KVZ_FUZZ_TARGET(name) extern "C" int kvz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef KVZ_FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

const Target kTargets[] = {
#define KVZ_FUZZ_TARGET(name) {#name, kvz_##name},
#include "fuzz_targets.inc"
#undef KVZ_FUZZ_TARGET
};

}  // namespace

int main(int argc, char** argv) {
  const Target* target = nullptr;
  for (const Target& t : kTargets) {
    if (argc >= 2 && std::strcmp(argv[1], t.name) == 0) target = &t;
  }
  if (argc < 3 || target == nullptr) {
    std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR|FILE...\ntargets:", argv[0]);
    for (const Target& t : kTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  size_t runs = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i])) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
    } else {
      files.emplace_back(argv[i]);
    }
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      target->run(data.data(), data.size());
      ++runs;
    }
  }
  std::printf("%zu inputs ran\n", runs);
  return runs > 0 ? 0 : 1;
}
