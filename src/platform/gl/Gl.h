#pragma once
// OpenGL ES 3.0 (the same API on phones and on desktop Mesa).
#include <GLES3/gl3.h>

#include <string>

namespace tb::gl {

// Compiles and links a program from GLSL ES 3.00 sources; 0 with `error` on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace tb::gl
