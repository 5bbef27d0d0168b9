#pragma once
// Draws the render/ data and the user interface with OpenGL ES 3.0: every active camera's view of every active
// Renderer (procedural meshes, materials, one sun), the ball's trail, the stadium around a pitch, the sky, and
// the UI canvas scaled from the 1080x1920 reference. It is an engine system: the engine calls Draw once a
// frame after LateUpdate; the window swaps buffers afterwards. Needs a current GL ES 3.0 context.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/gl/Gl.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

typedef struct _TTF_Font TTF_Font;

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

    // Compiles the programs and loads the font from `assetsDir`/fonts. False with `error`.
    bool Init(const std::string& assetsDir, std::string& error);

    void Draw() override;
    void OnObjectDestroyed(GameObject* go) override;

    // Clears to the sky's colour and draws nothing else (the benchmark's empty frame).
    void DrawEmpty();

    // The button under a held pointer, drawn pressed.
    Button* pressedButton = nullptr;
    // The 3D world is drawn at most at this many pixels and scaled up to the window (a phone's render scale);
    // the interface is always drawn at the window's own resolution. 0: always full resolution.
    float maxWorldPixels = 1.1e6f;
    // The stadium around a pitch (a material whose texture is "pitch").
    bool drawStadium = true;

    int drawCallsLastFrame() const { return drawCalls_; }

private:
    struct TrailPoint {
        Vector3 p;
        double t;
    };
    struct Item {
        Renderer* r;
        const Material* m;
        float dist;
    };

    const GpuMesh& MeshFor(const Renderer& r);
    GpuMesh Upload(const struct MeshData& data);
    GpuTexture* TextureFor(const std::string& name);
    GpuTexture* TextTexture(const std::string& text, int pixelSize, int wrapWidth);
    bool LoadPictureFile(const std::string& name);
    void RegisterLettering(const std::string& name, const std::string& text, int px, Color color, int rim);
    void UploadRgba(GpuTexture& t, int w, int h, const uint8_t* rgba, int rowPixels, bool tiled);
    void BuildPitchLines();
    void BuildStadium();

    void DrawCamera(Camera& cam, const std::vector<Renderer*>& renderers, bool first);
    void DrawItem(const Item& item, const Matrix4& viewProj, const Vector3& camPos);
    void DrawTrails(const Matrix4& viewProj, const Vector3& camPos);
    void DrawSky(const Matrix4& viewProj, const Vector3& camPos);
    void DrawStadium(const Matrix4& viewProj, const Vector3& camPos);
    void DrawUi();
    void FillRect(float x, float y, float w, float h, const Color& c, GpuTexture* tex, int texMode, float radius = 0,
                float gradient = 0, Vector4 uv = Vector4(0, 0, 1, 1), float angle = 0, float border = 0);
    void DrawText(const Text& t, float scale, float offX, float pop, float alpha);

    bool BindWorldTarget(int w, int h, int& ww, int& wh);
    GLuint worldFbo_ = 0, worldColor_ = 0, worldDepth_ = 0;
    int worldW_ = 0, worldH_ = 0;
    GLuint meshProgram_ = 0, colorProgram_ = 0, uiProgram_ = 0;
    std::map<std::string, GLint> meshU_, colorU_, uiU_;
    GpuMesh unitMeshes_[6];
    std::map<int, GpuMesh> capsules_;  // by height/diameter ratio in hundredths
    GpuMesh skyDome_;
    GLuint uiQuadVao_ = 0, uiQuadVbo_ = 0;
    GLuint trailVao_ = 0, trailVbo_ = 0;
    std::map<std::string, GpuTexture> textures_;
    std::map<std::string, GpuTexture> texts_;
    std::map<std::string, bool> missingWarned_;
    std::map<std::string, int> decodedDownloads_;  // downloaded picture name -> version decoded
    GpuTexture linesTex_;
    Vector4 linesRect_{0.f};
    struct StadiumPart {
        GpuMesh mesh;
        std::string texture;
        Color color;
    };
    std::vector<StadiumPart> stadium_;
    bool stadiumBuilt_ = false;
    std::map<const TrailRenderer*, std::deque<TrailPoint>> trails_;
    TTF_Font* font_ = nullptr;
    std::string assetsDir_;
    long frame_ = 0;
    int drawCalls_ = 0;
};

}  // namespace tb::gl
