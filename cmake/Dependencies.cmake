# Libraries from Debian packages (installed by scripts/deps). Each later layer adds its own here.
set(KVZ_ENGINE_DEPS "")
set(KVZ_BENCH_DEPS "")

find_package(ZLIB REQUIRED)           # benchmarks compare the archive unpacker with inflate
list(APPEND KVZ_BENCH_DEPS ZLIB::ZLIB)

# Graphics device layer: SDL2 windows and contexts, OpenGL 3.3 core (functions loaded at run
# time, headers from GL), EGL for windowless contexts on Mesa.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
list(APPEND KVZ_ENGINE_DEPS PkgConfig::SDL2 PkgConfig::GL PkgConfig::EGL)
