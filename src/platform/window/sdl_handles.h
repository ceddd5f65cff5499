// Owners of the SDL handles of the window layer, so no path leaks a window.
#pragma once

#include <memory>

struct SDL_Window;

namespace kvz::platform {

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const;
};
using SdlWindowHandle = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

}  // namespace kvz::platform
