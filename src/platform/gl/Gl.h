#pragma once
// OpenGL ES 3.0 (the same API on phones and on desktop Mesa).
#include <GLES3/gl3.h>

// GL_EXT_texture_filter_anisotropic, where the driver has it.
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

#include <cstdint>
#include <string>

namespace tb::gl {

// Compiles and links a program from GLSL ES 3.00 sources; 0 with `error` on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);
// The same, taking the linked binary from `cacheDir` when the driver can hand binaries back and one was kept for
// these sources on this driver (`fromCache`), and keeping it there otherwise. "" for no cache.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, const std::string& cacheDir, bool& fromCache,
                    std::string& error);
// FNV-1a over the bytes of `s`, continuing from `h`.
uint64_t Fnv1a(uint64_t h, const std::string& s);

}  // namespace tb::gl
