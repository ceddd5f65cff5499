// The OpenGL 3.3 core functions the graphics back end calls, loaded at run time from the
// context's own loader (SDL or EGL), so that no particular GL library is linked in.
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace kvz::platform::gfx::detail {

// One table names the OpenGL functions and is expanded twice: in GlApi it declares a null pointer
// for each entry, and in GlApi::Load it fills them in the same order, so the two cannot drift
// apart. X(PFNGLCLEARPROC, Clear), for example, becomes the member Clear here and a lookup of
// "glClear" there. GlContext holds a GlApi, loads it through SDL's or EGL's lookup once its
// context is made, and hands it out through gl(). Load must succeed before a call is made through
// a member. An entry added after the last one needs a backslash on the line before it.
#define KVZ_GL_FUNCTIONS(X)                                        \
  X(PFNGLGETSTRINGPROC, GetString)                                 \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                             \
  X(PFNGLGETERRORPROC, GetError)                                   \
  X(PFNGLENABLEPROC, Enable)                                       \
  X(PFNGLDISABLEPROC, Disable)                                     \
  X(PFNGLVIEWPORTPROC, Viewport)                                   \
  X(PFNGLSCISSORPROC, Scissor)                                     \
  X(PFNGLCLEARCOLORPROC, ClearColor)                               \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                               \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                           \
  X(PFNGLCLEARPROC, Clear)                                         \
  X(PFNGLCOLORMASKPROC, ColorMask)                                 \
  X(PFNGLDRAWBUFFERPROC, DrawBuffer)                               \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                               \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                 \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                 \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                               \
  X(PFNGLSTENCILFUNCPROC, StencilFunc)                             \
  X(PFNGLSTENCILOPPROC, StencilOp)                                 \
  X(PFNGLSTENCILMASKPROC, StencilMask)                             \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                 \
  X(PFNGLCULLFACEPROC, CullFace)                                   \
  X(PFNGLFRONTFACEPROC, FrontFace)                                 \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                             \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                     \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                             \
  X(PFNGLREADPIXELSPROC, ReadPixels)                               \
  X(PFNGLFINISHPROC, Finish)                                       \
  X(PFNGLGENTEXTURESPROC, GenTextures)                             \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                       \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                             \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                               \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                         \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                         \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                         \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                             \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                       \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                             \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                 \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                 \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)               \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)               \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                     \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)     \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)       \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                     \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                   \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)             \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                   \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)             \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                               \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                         \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                               \
  X(PFNGLBUFFERDATAPROC, BufferData)                               \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                         \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                       \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                             \
  X(PFNGLFENCESYNCPROC, FenceSync)                                 \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                       \
  X(PFNGLDELETESYNCPROC, DeleteSync)                               \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)               \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                     \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)     \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                               \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)       \
  X(PFNGLCREATESHADERPROC, CreateShader)                           \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                           \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                         \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                             \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                   \
  X(PFNGLDELETESHADERPROC, DeleteShader)                           \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                         \
  X(PFNGLATTACHSHADERPROC, AttachShader)                           \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                             \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                 \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                         \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                               \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)               \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                 \
  X(PFNGLUNIFORM2IPROC, Uniform2i)                                 \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                 \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                 \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                               \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                   \
  X(PFNGLGENQUERIESPROC, GenQueries)                               \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries)                         \
  X(PFNGLBEGINQUERYPROC, BeginQuery)                               \
  X(PFNGLENDQUERYPROC, EndQuery)                                   \
  X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv)

// The pointers start null and are usable only after Load has returned true. A failed first Load
// leaves the entries before the missing one set and that one and those after it null, so the
// object must not be used for drawing then. Load may run again on the same object: when the hidden
// window's context is turned down, GlContext::Create goes on to EGL, and the second Load
// overwrites the pointers with those EGL's lookup gives. Success says only that each name was
// found; the version is checked afterwards, in GlContext::LoadAndCheck, through the GetIntegerv
// just loaded.
struct GlApi {
// Turns one table entry into a data member whose name is the entry's second argument; Load builds
// the string to look up from that same token, so a misspelt name compiles if its type exists and
// shows only at run time, as a missing function. The helper is undefined right after its use to
// keep it out of the files that include this header, while the table itself stays defined because
// gl_api.cpp expands it again.
#define KVZ_GL_DECLARE(type, name) type name = nullptr;
  // No semicolon follows, as each expanded entry brings its own. Table order decides which name is
  // reported when several are absent: without GenSamplers and GenQueries, Load stops at the first,
  // sets *missing to "glGenSamplers" and never looks up the second. Every entry is required, so
  // adding a function that a 3.3 core context may lack would make Load fail there, and
  // GlContext::Create would refuse a context that is otherwise good enough.
  KVZ_GL_FUNCTIONS(KVZ_GL_DECLARE)
#undef KVZ_GL_DECLARE

  // Loads every function through `lookup` (given "glGetString" and so on). False, with the
  // first missing name in *missing, when one is not there.
  bool Load(void* (*lookup)(const char* name), std::string* missing);
};

}  // namespace kvz::platform::gfx::detail
