// The version probe; see directx_probe.h.
#include "app/directx_probe.h"

#include <SDL.h>

#include "platform/window/display.h"

namespace kvz {

void DetectDirectXVersion(uint32_t& version, uint32_t& platformId) {
  version = 0;
  platformId = 0;
  if (!platform::InitVideo()) return;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context != nullptr) {
    version = 0x700;
    platformId = 2;
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
}

}  // namespace kvz
