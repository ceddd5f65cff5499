// Owners of the SDL handles of the window layer, so no path leaks a window, cursor or surface.
#pragma once

#include <memory>

struct SDL_Window;
struct SDL_Cursor;
struct SDL_Surface;

namespace kvz::platform {

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const;
};
using SdlWindowHandle = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

struct SdlCursorDeleter {
  void operator()(SDL_Cursor* cursor) const;
};
using SdlCursorHandle = std::unique_ptr<SDL_Cursor, SdlCursorDeleter>;

struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* surface) const;
};
using SdlSurfaceHandle = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

}  // namespace kvz::platform
