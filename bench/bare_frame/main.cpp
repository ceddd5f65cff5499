// The least a program can do to show a frame here: the program's own libraries (linked as the
// game links them, so that its loading and the GL driver's symbol lookups meet the same global
// scope), SDL's video, a 640 x 480 window with an OpenGL 3.3 core context on it, one cleared frame
// presented, read back and written to FILE. Without FILE it says how to call it and ends at once:
// its floor, as the game's is the game in a folder without data. The program benchmarks time it
// beside the game's start (bench/program_bench.cpp): what the platform alone costs before a
// first frame, which no start of the game can undercut.
#include <SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvz_bare_frame FILE\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kvz_bare_frame: no video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  constexpr int kWidth = 640, kHeight = 480;
  SDL_Window* window = SDL_CreateWindow("kvz_bare_frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                        kHeight, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "kvz_bare_frame: no OpenGL 3.3 context: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int status = 0;
  if (std::FILE* out = std::fopen(argv[1], "wb")) {
    if (std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size()) status = 1;
    if (std::fclose(out) != 0) status = 1;
  } else {
    status = 1;
  }
  if (status != 0) std::fprintf(stderr, "kvz_bare_frame: could not write %s\n", argv[1]);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
