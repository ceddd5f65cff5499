// Loading of the OpenGL functions the graphics back end calls.
#include "platform/gfx/gl_api.h"

namespace kvz::platform::gfx::detail {

bool GlApi::Load(void* (*lookup)(const char* name), std::string* missing) {
#define KVZ_GL_LOAD(type, name)                                  \
  name = reinterpret_cast<type>(lookup("gl" #name));             \
  if (!name) {                                                   \
    if (missing) *missing = "gl" #name;                          \
    return false;                                                \
  }
  KVZ_GL_FUNCTIONS(KVZ_GL_LOAD)
#undef KVZ_GL_LOAD
  return true;
}

}  // namespace kvz::platform::gfx::detail
