# Libraries from Debian packages (installed by scripts/deps). Each later layer adds its own here.
set(KVZ_ENGINE_DEPS "")
set(KVZ_BENCH_DEPS "")
set(KVZ_DATAKIT_DEPS "")

find_package(ZLIB REQUIRED)           # benchmarks compare the archive unpacker with inflate
list(APPEND KVZ_BENCH_DEPS ZLIB::ZLIB)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)   # window, events, message boxes, GL context, audio
list(APPEND KVZ_ENGINE_DEPS PkgConfig::SDL2)
# Graphics device layer: OpenGL 3.3 core (functions loaded at run time, headers from GL) and
# EGL for windowless contexts on Mesa.
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
list(APPEND KVZ_ENGINE_DEPS PkgConfig::GL PkgConfig::EGL)

# The data writers rasterise TrueType faces into the game's bitmap fonts; the engine itself never
# reads TrueType.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
list(APPEND KVZ_DATAKIT_DEPS PkgConfig::FREETYPE)
# Audio layer: music streams, MP3 sample files and encoders of the data writers (FFmpeg).
pkg_check_modules(FFMPEG_AUDIO REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
# Cut-scenes: FFmpeg as above, and its picture conversion.
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
# The engine opens FFmpeg's libraries at their first use (platform/audio/ffmpeg_library.h), so
# that a start does not link them: it takes their headers only. The data writers link them.
add_library(kvz_ffmpeg_headers INTERFACE)
target_include_directories(kvz_ffmpeg_headers INTERFACE ${FFMPEG_AUDIO_INCLUDE_DIRS} ${SWSCALE_INCLUDE_DIRS})
target_compile_options(kvz_ffmpeg_headers INTERFACE ${FFMPEG_AUDIO_CFLAGS_OTHER} ${SWSCALE_CFLAGS_OTHER})
target_link_libraries(kvz_ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
list(APPEND KVZ_ENGINE_DEPS kvz_ffmpeg_headers)
list(APPEND KVZ_DATAKIT_DEPS PkgConfig::FFMPEG_AUDIO PkgConfig::SWSCALE)
# Pictures of the exit slide show (libjpeg-turbo with the IJG 6b interface).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
list(APPEND KVZ_ENGINE_DEPS PkgConfig::JPEG)
# Crash reports: source lines from the program's own debug information.
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
list(APPEND KVZ_ENGINE_DEPS PkgConfig::LIBDW)
# The setup sheet's window: Dear ImGui with its SDL2 and OpenGL 3 back ends (stb for its fonts).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
list(APPEND KVZ_ENGINE_DEPS PkgConfig::IMGUI)
