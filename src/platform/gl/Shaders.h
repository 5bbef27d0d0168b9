#pragma once
// The renderer's GLSL ES 3.00 programs.

namespace tb::gl::shaders {

// Meshes lit by one sun and the sky (per vertex), with colour, main texture and the pitch's look.
extern const char* kMeshVertex;
extern const char* kMeshFragment;
// Untextured coloured vertices in world space: trails and the sky dome.
extern const char* kColorVertex;
extern const char* kColorFragment;
// The user interface: rectangles in pixels with rounded corners, pictures, text and gradients.
extern const char* kUiVertex;
extern const char* kUiFragment;

}  // namespace tb::gl::shaders
