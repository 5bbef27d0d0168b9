#pragma once
// The renderer's GLSL ES 3.00 programs.

namespace tb::gl::shaders {

// Meshes lit by one sun and the sky, with colour and main texture; light and haze are worked out per vertex.
extern const char* kMeshVertex;
extern const char* kMeshFragment;
// Untextured coloured vertices in world space: trails and the sky dome.
extern const char* kColorVertex;
extern const char* kColorFragment;
// The user interface: rectangles in pixels. Three fragment programs share the vertex one, so that a label or a
// picture (most of the canvas's pixels) does not pay for the rounded corners and gradients of the shapes.
extern const char* kUiVertex;
extern const char* kUiShapeFragment;
extern const char* kUiPictureFragment;
extern const char* kUiTextFragment;
// The world drawn off screen, scaled up to the window.
extern const char* kCopyVertex;
extern const char* kCopyFragment;

}  // namespace tb::gl::shaders
