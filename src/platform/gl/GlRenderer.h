#pragma once
// Draws the render/ data and the user interface with OpenGL ES 3.0: every active camera's view of every active
// Renderer (the scenes' meshes and materials under one sun), the ball's trail, the sky, and the UI canvas scaled
// from the 1080x1920 reference. It draws what the scenes hold and nothing of its own, and does not search the
// scene for it: what is active and enabled is listed already (platform/render/DrawLists.h). It is an engine system: the
// engine calls Draw once a frame after LateUpdate; the window swaps buffers afterwards, and only when Draw made a
// new picture (an unchanged frame is not drawn again). Needs a current GL ES 3.0 context.
//
// The work is split by job: GlRenderer.cpp runs the frame, GlResources.cpp turns meshes, pictures and programs
// into GL objects, GlWorldPass.cpp draws the cameras' views and GlInterface.cpp the canvas and its text.
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/gl/Gl.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

typedef struct _TTF_Font TTF_Font;

namespace tb {
struct MeshData;
class Confetti;
}  // namespace tb

namespace tb::gl {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    uint64_t version = 0;
    long lastUsed = 0;
};

class GlRenderer : public EngineSystem {
public:
    GlRenderer();
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Builds the programs (from the shader cache in `cacheDir` when the driver allows; "" for no cache) and
    // loads the font from `assetsDir`/fonts. False with `error`.
    bool Init(const std::string& assetsDir, std::string& error, const std::string& cacheDir = "");

    void Draw() override;
    void OnObjectDestroyed(GameObject* go) override;

    // Clears to the sky's colour and draws nothing else (the benchmark's clear-and-swap frame).
    void DrawEmpty();

    // True when the last Draw made a new picture; false when nothing on screen had changed, so there is nothing
    // to swap.
    bool frameChanged() const { return changed_; }
    // The next Draw draws even if nothing changed (the window was exposed, a screenshot is wanted).
    void Invalidate() { invalid_ = true; }
    // Frames drawn and frames found unchanged since the start.
    long framesDrawn() const { return drawn_; }
    long framesUnchanged() const { return unchanged_; }

    // The button under a held pointer, drawn pressed.
    Button* pressedButton = nullptr;
    // The 3D world is drawn at most at this many pixels and scaled up to the window (a phone's render scale);
    // the interface is always drawn at the window's own resolution. 0: always full resolution.
    static constexpr float kMaxWorldPixels = 1.1e6f;
    // The most anisotropic filtering the pitch's pictures get (each step more costs texture reads).
    static constexpr float kGroundAnisotropy = 4.f;
    float maxWorldPixels = kMaxWorldPixels;
    // True when a window of w x h pixels has the world drawn straight into it, so that the window needs a depth
    // buffer of its own; a larger window draws the world off screen, with the target's depth, and scaling it up
    // needs none. A window made without depth always has the world drawn off screen.
    static bool WorldDrawnInWindow(int w, int h, float maxWorldPixels = kMaxWorldPixels);
    bool windowHasDepth() const { return windowDepth_; }

    int drawCallsLastFrame() const { return drawCalls_; }
    // Font work done for labels since the start (a label's texture made); unchanged labels cost none.
    long labelsRendered() const { return labelsRendered_; }
    // Programs taken from the shader cache rather than compiled.
    int programsFromCache() const { return programsFromCache_; }

private:
    struct TrailPoint {
        Vector3 p;
        double t;
    };
    struct TrailPath {
        std::deque<TrailPoint> points;
        long seen = 0;  // the frame it was last listed in
    };
    struct Item {
        Renderer* r;
        const Material* m;
        float dist;
    };
    struct Program {
        GLuint id = 0;
        std::map<std::string, GLint> u;
        GLint operator[](const std::string& name) const {
            auto it = u.find(name);
            return it == u.end() ? -1 : it->second;
        }
    };
    struct Scene {
        std::vector<Renderer*> renderers;
        std::vector<Camera*> cameras;
        std::vector<UiElement*> elements;
    };

    // GlRenderer.cpp: the frame.
    uint64_t Signature(const Scene& scene);
    bool BindWorldTarget(int w, int h, int& ww, int& wh);
    void UpdateTrails();
    const TrailPath* PathOf(uint64_t id) const;

    // GlResources.cpp: GL objects for the scene's data.
    bool BuildPrograms(const std::string& cacheDir, std::string& error);
    bool BuildProgram(Program& p, const char* vs, const char* fs, const std::string& cacheDir, std::string& error);
    const GpuMesh& MeshFor(const Renderer& r);
    GpuMesh Upload(const MeshData& data);
    GpuTexture* TextureFor(const std::string& name);
    GpuTexture* TextureFor(const Texture& texture);
    void Prefetch(const Scene& scene);
    void StartPicture(const Texture& texture);
    void StampText(TexturePixels& p, const std::vector<TextStamp>& stamps);
    bool LoadPictureFile(const std::string& name);
    void RegisterLettering(const std::string& name, const std::string& text, int px, Color color, int rim);
    void UploadRgba(GpuTexture& t, int w, int h, const uint8_t* rgba, int rowPixels, bool tiled);
    void UploadRed(GpuTexture& t, const TexturePixels& p, bool tiled);
    void FilterAsGround(const std::string& name);  // on the bound texture, just uploaded
    void ForgetUnused();

    // GlWorldPass.cpp: the cameras' views.
    void DrawCamera(Camera& cam, const std::vector<Renderer*>& renderers, bool first);
    void DrawItem(const Item& item, const Program& prog);
    void DrawTrails(const Matrix4& viewProj, const Vector3& camPos);
    void DrawLines(const Matrix4& viewProj, const Vector3& camPos);
    void DrawSky(const Matrix4& viewProj, const Vector3& camPos, bool first);

    // GlInterface.cpp: the canvas.
    void DrawUi(const std::vector<UiElement*>& elements);
    void FillRect(float x, float y, float w, float h, const Color& c, GpuTexture* tex, int texMode, float radius = 0,
                  float gradient = 0, Vector4 uv = Vector4(0, 0, 1, 1), float angle = 0, float border = 0);
    void DrawText(const Text& t, float scale, float offX, float pop, float alpha);
    void DrawConfetti(const Confetti& c, float scale, float offX, float alpha);
    GpuTexture* TextTexture(const std::string& text, int pixelSize, int boxWidth, Text::Align align);

    GLuint worldFbo_ = 0, worldColor_ = 0, worldDepth_ = 0;
    int worldW_ = 0, worldH_ = 0;
    Program mesh_, color_, uiShape_, uiPicture_, uiText_, copy_;
    GLuint uiBound_ = 0;  // the canvas's program in use while it is drawn
    GpuMesh unitMeshes_[6];
    std::map<int, GpuMesh> capsules_;  // by height/diameter ratio in hundredths
    struct CustomMesh {
        std::shared_ptr<const MeshData> data;  // held so that the key cannot be reused while uploaded
        GpuMesh gpu;
        long lastUsed = 0;
    };
    std::map<const MeshData*, CustomMesh> customMeshes_;
    GpuMesh skyDome_;
    GLsizei skyUpperCount_ = 0;  // the dome's indices above the horizon, which come first
    GLuint uiQuadVao_ = 0, uiQuadVbo_ = 0;
    GLuint trailVao_ = 0, trailVbo_ = 0;
    std::map<std::string, GpuTexture> textures_;
    std::map<std::string, std::future<std::shared_ptr<TexturePixels>>> pending_;  // described pictures being made
    std::map<std::string, std::future<void>> generating_;                         // named pictures being generated
    std::map<std::string, GpuTexture> texts_;
    std::map<std::string, bool> missingWarned_;
    std::map<std::string, int> decodedDownloads_;  // downloaded picture name -> version decoded
    // The path behind each listed trail, by its stay in the list (DrawLists): a trail that stops being drawn
    // loses its path, one that comes back starts a new one.
    std::map<uint64_t, TrailPath> trails_;
    TTF_Font* font_ = nullptr;
    std::string assetsDir_;
    long frame_ = 0;
    int drawCalls_ = 0;
    uint64_t lastSignature_ = 0;
    bool invalid_ = true, changed_ = false;
    long drawn_ = 0, unchanged_ = 0, labelsRendered_ = 0;
    int programsFromCache_ = 0;
    bool windowDepth_ = true;     // the window's own framebuffer has a depth buffer
    float groundAnisotropy_ = 1;  // the pitch's pictures' anisotropic filtering (1: the driver has none)
    bool noWorldTarget_ = false;  // the driver cannot make the off-screen target: the world goes into the window
    int lastW_ = 0, lastH_ = 0;
};

}  // namespace tb::gl
