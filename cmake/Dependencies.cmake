# Libraries from Debian packages (installed by scripts/deps). Each later layer adds its own here.
set(KVZ_ENGINE_DEPS "")
set(KVZ_BENCH_DEPS "")

find_package(ZLIB REQUIRED)           # benchmarks compare the archive unpacker with inflate
list(APPEND KVZ_BENCH_DEPS ZLIB::ZLIB)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)   # window, events, message boxes, GL context, audio
list(APPEND KVZ_ENGINE_DEPS PkgConfig::SDL2)
