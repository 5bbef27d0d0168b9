#include "platform/gl/GlRenderer.h"

#include "platform/render/Pictures.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/gl/Mesh.h"
#include "platform/gl/Picture.h"
#include "platform/gl/Shaders.h"
#include "platform/input/Input.h"

namespace tb::gl {

namespace {

// The light of a bright afternoon: sun high behind the shooter's right shoulder.
const Vector3 kSunDir = glm::normalize(Vector3(0.35f, 0.85f, -0.4f));
const Vector3 kSunColor(0.62f, 0.60f, 0.55f);
const Vector3 kAmbient(0.66f, 0.69f, 0.74f);
const Color kHorizon{0.80f, 0.87f, 0.95f, 1};
const Color kZenith{0.28f, 0.50f, 0.86f, 1};
const Vector3 kFog(0.74f, 0.80f, 0.88f);

bool IsTransparent(const Material& m) {
    const std::string& s = m.shader;
    return s.rfind("Transparent", 0) == 0 || s.find("Particles") != std::string::npos || s.find("Sprites") != std::string::npos ||
           s.find("/Transparent") != std::string::npos;
}
bool IsLit(const Material& m) {
    const std::string& s = m.shader;
    return s.find("Unlit") == std::string::npos && s.find("Particles") == std::string::npos;
}
Color ColorOf(const Material& m) {
    auto it = m.colors.find("_TintColor");
    return it != m.colors.end() ? it->second : m.color;
}
bool Tiled(const std::string& name) {
    return name.rfind("pitch", 0) == 0 || name == "grass" || name == "net" || name == "crowd" || name.rfind("kit", 0) == 0 || name == "boards";
}

// Markings of a full-size pitch (105 x 68) whose goal line is z = 0, the goal centred on x = 0: distance of a
// ground point to the nearest line, in metres.
float MarkingDistance(float x, float z) {
    auto seg = [](float px, float pz, float ax, float az, float bx, float bz) {
        float dx = bx - ax, dz = bz - az;
        float h = std::clamp(((px - ax) * dx + (pz - az) * dz) / (dx * dx + dz * dz), 0.f, 1.f);
        float ex = px - ax - dx * h, ez = pz - az - dz * h;
        return std::sqrt(ex * ex + ez * ez);
    };
    auto circle = [](float px, float pz, float cx, float cz, float r) {
        return std::fabs(std::sqrt((px - cx) * (px - cx) + (pz - cz) * (pz - cz)) - r);
    };
    const float hw = 34.f, len = 105.f;
    float d = 1e9f;
    d = std::min(d, seg(x, z, -hw, 0, hw, 0));              // goal line
    d = std::min(d, seg(x, z, -hw, 0, -hw, -len));          // touchlines
    d = std::min(d, seg(x, z, hw, 0, hw, -len));
    d = std::min(d, seg(x, z, -hw, -len / 2, hw, -len / 2));  // halfway line
    d = std::min(d, circle(x, z, 0, -len / 2, 9.15f));
    d = std::min(d, std::sqrt(x * x + (z + len / 2) * (z + len / 2)) - 0.15f < 0 ? 0.f : 1e9f);
    const float pb = 20.16f, pd = 16.5f, gb = 9.16f, gd = 5.5f;
    d = std::min(d, seg(x, z, -pb, 0, -pb, -pd));           // penalty box
    d = std::min(d, seg(x, z, pb, 0, pb, -pd));
    d = std::min(d, seg(x, z, -pb, -pd, pb, -pd));
    d = std::min(d, seg(x, z, -gb, 0, -gb, -gd));           // goal area
    d = std::min(d, seg(x, z, gb, 0, gb, -gd));
    d = std::min(d, seg(x, z, -gb, -gd, gb, -gd));
    float spot = std::sqrt(x * x + (z + 11) * (z + 11));    // penalty spot
    d = std::min(d, std::max(0.f, spot - 0.16f));
    if (z < -pd) d = std::min(d, circle(x, z, 0, -11, 9.15f));  // the arc outside the box
    for (int s : {-1, 1})                                    // corner arcs
        if (z < 0 && s * x < hw) d = std::min(d, circle(x, z, s * hw, 0, 1.f));
    return d;
}

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
    auto del = [](GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
        m = {};
    };
    for (auto& m : unitMeshes_) del(m);
    for (auto& [k, m] : capsules_) del(m);
    del(skyDome_);
    for (auto& p : stadium_) del(p.mesh);
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
    for (auto& [k, t] : texts_) glDeleteTextures(1, &t.id);
    if (linesTex_.id) glDeleteTextures(1, &linesTex_.id);
    if (worldFbo_) glDeleteFramebuffers(1, &worldFbo_);
    if (worldColor_) glDeleteRenderbuffers(1, &worldColor_);
    if (worldDepth_) glDeleteRenderbuffers(1, &worldDepth_);
    if (uiQuadVao_) glDeleteVertexArrays(1, &uiQuadVao_);
    if (uiQuadVbo_) glDeleteBuffers(1, &uiQuadVbo_);
    if (trailVao_) glDeleteVertexArrays(1, &trailVao_);
    if (trailVbo_) glDeleteBuffers(1, &trailVbo_);
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (colorProgram_) glDeleteProgram(colorProgram_);
    if (uiProgram_) glDeleteProgram(uiProgram_);
    if (font_) TTF_CloseFont(font_);
}

bool GlRenderer::Init(const std::string& assetsDir, std::string& error) {
    assetsDir_ = assetsDir;
    meshProgram_ = BuildProgram(shaders::kMeshVertex, shaders::kMeshFragment, error);
    if (!meshProgram_) return false;
    colorProgram_ = BuildProgram(shaders::kColorVertex, shaders::kColorFragment, error);
    if (!colorProgram_) return false;
    uiProgram_ = BuildProgram(shaders::kUiVertex, shaders::kUiFragment, error);
    if (!uiProgram_) return false;
    auto collect = [](GLuint prog, std::map<std::string, GLint>& out) {
        GLint n = 0;
        glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &n);
        for (GLint i = 0; i < n; ++i) {
            char name[64];
            GLint size;
            GLenum type;
            glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
            out[name] = glGetUniformLocation(prog, name);
        }
    };
    collect(meshProgram_, meshU_);
    collect(colorProgram_, colorU_);
    collect(uiProgram_, uiU_);
    glUseProgram(meshProgram_);
    glUniform1i(meshU_["uTex"], 0);
    glUniform1i(meshU_["uLines"], 1);
    glUseProgram(uiProgram_);
    glUniform1i(uiU_["uTex"], 0);

    for (int k = 0; k < 6; ++k) unitMeshes_[k] = Upload(MakeMesh(static_cast<MeshKind>(k)));

    // The sky: a dome of vertex colours from the horizon to the zenith.
    {
        MeshData sky = MakeSphere(24, 12);
        std::vector<float> v;
        for (auto& vert : sky.vertices) {
            float t = std::clamp(vert.normal.y * 1.6f, 0.f, 1.f);
            t = std::sqrt(t);
            v.insert(v.end(), {vert.position.x * 2, vert.position.y * 2, vert.position.z * 2, kHorizon.r + (kZenith.r - kHorizon.r) * t,
                               kHorizon.g + (kZenith.g - kHorizon.g) * t, kHorizon.b + (kZenith.b - kHorizon.b) * t, 1});
        }
        glGenVertexArrays(1, &skyDome_.vao);
        glBindVertexArray(skyDome_.vao);
        glGenBuffers(1, &skyDome_.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, skyDome_.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glGenBuffers(1, &skyDome_.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyDome_.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sky.indices.size() * 2), sky.indices.data(), GL_STATIC_DRAW);
        skyDome_.count = static_cast<GLsizei>(sky.indices.size());
    }
    // UI: one unit quad drawn as a strip.
    {
        const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glGenVertexArrays(1, &uiQuadVao_);
        glBindVertexArray(uiQuadVao_);
        glGenBuffers(1, &uiQuadVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, uiQuadVbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    {
        glGenVertexArrays(1, &trailVao_);
        glBindVertexArray(trailVao_);
        glGenBuffers(1, &trailVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    glBindVertexArray(0);
    BuildPitchLines();

    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("text: ") + TTF_GetError();
        return false;
    }
    std::string fontPath = assetsDir + "/fonts/DejaVuSans-Bold.ttf";
    font_ = TTF_OpenFont(fontPath.c_str(), 48);
    if (!font_) {
        fontPath = assetsDir + "/fonts/DejaVuSans.ttf";
        font_ = TTF_OpenFont(fontPath.c_str(), 48);
    }
    if (!font_) {
        error = "font " + assetsDir + "/fonts/DejaVuSans-Bold.ttf cannot be opened: " + TTF_GetError();
        return false;
    }
    return true;
}

GpuMesh GlRenderer::Upload(const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)), data.indices.data(), GL_STATIC_DRAW);
    m.count = static_cast<GLsizei>(data.indices.size());
    glBindVertexArray(0);
    return m;
}

const GpuMesh& GlRenderer::MeshFor(const Renderer& r) {
    if (r.mesh == MeshKind::Capsule) {
        float ratio = r.size.x > 1e-4f ? std::max(1.f, r.size.y / r.size.x) : 2.f;
        int key = static_cast<int>(std::round(ratio * 100));
        auto it = capsules_.find(key);
        if (it == capsules_.end()) it = capsules_.emplace(key, Upload(MakeCapsule(key / 100.f))).first;
        return it->second;
    }
    return unitMeshes_[static_cast<int>(r.mesh)];
}

void GlRenderer::UploadRgba(GpuTexture& t, int w, int h, const uint8_t* rgba, int rowPixels, bool tiled) {
    if (!t.id) glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLint wrap = tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Bilinear within the nearest mip level: a third of the cost of trilinear in a software rasteriser.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glGenerateMipmap(GL_TEXTURE_2D);
    t.width = w;
    t.height = h;
}

bool GlRenderer::LoadPictureFile(const std::string& name) {
    for (const std::string& path : {assetsDir_ + "/" + name, assetsDir_ + "/" + name + ".png"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        if (Pictures::Decode(name, ss.str(), error)) return true;
        Debug::LogWarning("picture " + path + ": " + error);
    }
    return false;
}

GpuTexture* GlRenderer::TextureFor(const std::string& name) {
    // Pictures downloaded at run time arrive encoded: each new arrival is decoded once, which also makes the
    // cached texture of that name stale.
    if (auto enc = DownloadedPictures::Get(name); enc && decodedDownloads_[name] != enc->version) {
        decodedDownloads_[name] = enc->version;
        std::string error;
        if (!Pictures::Decode(name, std::string(enc->bytes.begin(), enc->bytes.end()), error))
            Debug::LogWarning("Renderer: picture " + name + " cannot be decoded (" + error + "); drawn plain");
    }
    auto it = textures_.find(name);
    uint64_t version = Pictures::Version(name);
    if (it != textures_.end() && (version == 0 || version == it->second.version)) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    auto pic = Pictures::Find(name);
    if (!pic && font_ && (name.rfind("number_", 0) == 0 || name.rfind("countdown_", 0) == 0)) {
        // Figures drawn with the font: a shirt number (white with a dark rim) or a count-down picture (gold).
        bool countdown = name[0] == 'c';
        RegisterLettering(name, name.substr(countdown ? 10 : 7), countdown ? 220 : 96,
                          countdown ? Color{1, 0.82f, 0.15f, 1} : Color{1, 1, 1, 1}, countdown ? 10 : 4);
        pic = Pictures::Find(name);
    }
    if (!pic && LoadPictureFile(name)) pic = Pictures::Find(name);
    if (!pic) {
        if (!missingWarned_[name]) {
            missingWarned_[name] = true;
            Debug::LogWarning("Renderer: no picture named " + name + "; drawn plain");
        }
        pic = Pictures::Find("white");
        if (!pic) return nullptr;
    }
    GpuTexture& t = textures_[name];
    UploadRgba(t, pic->width, pic->height, pic->rgba.data(), pic->width, Tiled(name));
    t.version = Pictures::Version(name);
    t.lastUsed = frame_;
    return &t;
}

void GlRenderer::RegisterLettering(const std::string& name, const std::string& text, int px, Color color, int rim) {
    TTF_SetFontSize(font_, px);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(font_, text.c_str(), white);
    if (!s) return;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return;
    Picture p;
    p.width = c->w + 2 * rim;
    p.height = c->h + 2 * rim;
    p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
    auto* src = static_cast<const uint8_t*>(c->pixels);
    auto at = [&](int sx, int sy) { return sx < 0 || sy < 0 || sx >= c->w || sy >= c->h ? 0 : src[sy * c->pitch + sx * 4 + 3]; };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int inner = at(x - rim, y - rim), outer = 0;
            for (int dy = -rim; dy <= rim && outer < 255; dy += std::max(1, rim / 3))
                for (int dx = -rim; dx <= rim; dx += std::max(1, rim / 3))
                    if (dx * dx + dy * dy <= rim * rim) outer = std::max(outer, at(x - rim + dx, y - rim + dy));
            float a = inner / 255.f;
            uint8_t* d = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            // The letter's colour over a dark rim.
            d[0] = static_cast<uint8_t>(255 * color.r * a + 25 * (1 - a));
            d[1] = static_cast<uint8_t>(255 * color.g * a + 25 * (1 - a));
            d[2] = static_cast<uint8_t>(255 * color.b * a + 35 * (1 - a));
            d[3] = static_cast<uint8_t>(std::max(inner, outer));
        }
    SDL_FreeSurface(c);
    Pictures::Register(name, std::move(p));
}

GpuTexture* GlRenderer::TextTexture(const std::string& text, int px, int wrap) {
    std::string key = std::to_string(px) + "|" + std::to_string(wrap) + "|" + text;
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    if (!font_ || text.empty()) return nullptr;
    TTF_SetFontSize(font_, std::max(4, px));
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = text.find('\n') != std::string::npos || wrap > 0
                         ? TTF_RenderUTF8_Blended_Wrapped(font_, text.c_str(), white, static_cast<Uint32>(std::max(0, wrap)))
                         : TTF_RenderUTF8_Blended(font_, text.c_str(), white);
    if (!s) return nullptr;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return nullptr;
    GpuTexture& t = texts_[key];
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, c->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c->w, c->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, c->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    t.width = c->w;
    t.height = c->h;
    t.lastUsed = frame_;
    SDL_FreeSurface(c);
    return &t;
}

void GlRenderer::BuildPitchLines() {
    // World x -48..48, z -112..24 at 12.5 cm a texel; distance in metres, 1 m at most.
    const float x0 = -48, z0 = -112, w = 96, d = 136, step = 0.125f;
    const int nx = static_cast<int>(w / step), nz = static_cast<int>(d / step);
    std::vector<uint8_t> dist(static_cast<size_t>(nx) * nz);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            float x = x0 + (i + 0.5f) * step, z = z0 + (j + 0.5f) * step;
            float m = std::min(1.f, MarkingDistance(x, z));
            dist[static_cast<size_t>(j) * nx + i] = static_cast<uint8_t>(m * 255 + 0.5f);
        }
    glGenTextures(1, &linesTex_.id);
    glBindTexture(GL_TEXTURE_2D, linesTex_.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, nx, nz, 0, GL_RED, GL_UNSIGNED_BYTE, dist.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    linesRect_ = Vector4(x0, z0, 1.f / w, 1.f / d);
}

void GlRenderer::BuildStadium() {
    for (auto& p : stadium_) {
        glDeleteVertexArrays(1, &p.mesh.vao);
        glDeleteBuffers(1, &p.mesh.vbo);
        glDeleteBuffers(1, &p.mesh.ibo);
    }
    stadium_.clear();
    // Around a full-size pitch (105 x 68) whose goal line is z = 0, as the markings are.
    const Vector3 lo(-38, 0, -109), hi(38, 0, 5);
    const float top = 0;
    // One quad, uv in tiles of `tileU` by `tileV` metres along its two edges.
    auto quad = [](MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, float tileU, float tileV) {
        Vector3 n = glm::normalize(glm::cross(b - a, d - a));
        float lu = glm::length(b - a) / tileU, lv = glm::length(d - a) / tileV;
        auto base = static_cast<uint16_t>(m.vertices.size());
        m.vertices.push_back({a, n, {0, 0}});
        m.vertices.push_back({b, n, {lu, 0}});
        m.vertices.push_back({c, n, {lu, lv}});
        m.vertices.push_back({d, n, {0, lv}});
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    };
    MeshData crowd, boards, concrete, roof;
    const float gap = 4.f, rise = 7.f, depth = 18.f, wall = 1.2f, roofH = 1.f;
    // Each stand as seen from the pitch: inner edge p0..p1 (left to right), rising away along `out`.
    auto stand = [&](Vector3 p0, Vector3 p1, Vector3 out) {
        Vector3 up(0, 1, 0);
        Vector3 a = p0 + up * wall, b = p1 + up * wall;
        Vector3 c = p1 + out * depth + up * (wall + rise), d = p0 + out * depth + up * (wall + rise);
        quad(crowd, a, b, c, d, 32.f, 14.f);
        quad(concrete, p0, p1, b, a, 8.f, 8.f);                             // front wall
        quad(roof, d, c, c + up * roofH, d + up * roofH, 8.f, 8.f);  // the rim at the back of the stand
    };
    const float y = top;
    stand(Vector3(lo.x - 10, y, hi.z + gap), Vector3(hi.x + 10, y, hi.z + gap), Vector3(0, 0, 1));     // behind the goal
    stand(Vector3(hi.x + 10, y, lo.z - gap), Vector3(lo.x - 10, y, lo.z - gap), Vector3(0, 0, -1));   // far end
    stand(Vector3(hi.x + gap, y, hi.z + 10), Vector3(hi.x + gap, y, lo.z - 10), Vector3(1, 0, 0));     // right side
    stand(Vector3(lo.x - gap, y, lo.z - 10), Vector3(lo.x - gap, y, hi.z + 10), Vector3(-1, 0, 0));    // left side
    // Advertising boards a few metres behind the goal line and along the touchlines.
    const float bh = 0.9f, bz = 4.5f, bx = 37.f;
    auto board = [&](Vector3 p0, Vector3 p1) { quad(boards, p0 + Vector3(0, y, 0), p1 + Vector3(0, y, 0), p1 + Vector3(0, y + bh, 0), p0 + Vector3(0, y + bh, 0), 8.f, bh); };
    board(Vector3(-bx, 0, bz), Vector3(bx, 0, bz));
    board(Vector3(bx, 0, bz), Vector3(bx, 0, lo.z + 5));
    board(Vector3(-bx, 0, lo.z + 5), Vector3(-bx, 0, bz));

    auto add = [&](MeshData& m, const std::string& tex, Color c) { stadium_.push_back({Upload(m), tex, c}); };
    add(crowd, "crowd", {0.9f, 0.9f, 0.9f, 1});
    add(boards, "boards", {1, 1, 1, 1});
    add(concrete, "white", {0.55f, 0.56f, 0.6f, 1});
    add(roof, "white", {0.32f, 0.34f, 0.38f, 1});

    // The boards' picture: the game's name in white on blue, then an orange panel.
    if (!Pictures::Find("boards") && font_) {
        Picture p;
        p.width = 512;
        p.height = 64;
        p.rgba.assign(512 * 64 * 4, 0);
        for (int yy = 0; yy < 64; ++yy)
            for (int xx = 0; xx < 512; ++xx) {
                uint8_t* d = &p.rgba[(static_cast<size_t>(yy) * 512 + xx) * 4];
                bool blue = xx < 256;
                d[0] = blue ? 20 : 240;
                d[1] = blue ? 70 : 120;
                d[2] = blue ? 170 : 20;
                d[3] = 255;
            }
        TTF_SetFontSize(font_, 40);
        SDL_Color white{255, 255, 255, 255};
        const char* words[] = {"TOPBINS", "FREE KICK"};
        for (int k = 0; k < 2; ++k) {
            SDL_Surface* s = TTF_RenderUTF8_Blended(font_, words[k], white);
            if (!s) continue;
            SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (!c) continue;
            int ox = k * 256 + (256 - c->w) / 2, oy = (64 - c->h) / 2;
            for (int yy = 0; yy < c->h; ++yy)
                for (int xx = 0; xx < c->w; ++xx) {
                    int tx = ox + xx, ty = oy + yy;
                    if (tx < 0 || ty < 0 || tx >= 512 || ty >= 64) continue;
                    const uint8_t* s4 = static_cast<const uint8_t*>(c->pixels) + yy * c->pitch + xx * 4;
                    uint8_t* d = &p.rgba[(static_cast<size_t>(ty) * 512 + tx) * 4];
                    float a = s4[3] / 255.f;
                    for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(d[ch] * (1 - a) + 255 * a);
                }
            SDL_FreeSurface(c);
        }
        Pictures::Register("boards", std::move(p));
    }
    stadiumBuilt_ = true;
}

void GlRenderer::OnObjectDestroyed(GameObject* go) {
    for (auto& c : go->components())
        if (auto* t = dynamic_cast<TrailRenderer*>(c.get())) trails_.erase(t);
    for (auto& c : go->components())
        if (c.get() == pressedButton) pressedButton = nullptr;
}

void GlRenderer::DrawEmpty() {
    glViewport(0, 0, Screen::width, Screen::height);
    glClearColor(kHorizon.r, kHorizon.g, kHorizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool GlRenderer::BindWorldTarget(int w, int h, int& ww, int& wh) {
    ww = w;
    wh = h;
    const float pixels = static_cast<float>(w) * h;
    if (maxWorldPixels <= 0 || pixels <= maxWorldPixels * 1.05f) return false;
    float k = std::sqrt(maxWorldPixels / pixels);
    ww = std::max(1, static_cast<int>(w * k));
    wh = std::max(1, static_cast<int>(h * k));
    if (ww != worldW_ || wh != worldH_ || !worldFbo_) {
        if (!worldFbo_) glGenFramebuffers(1, &worldFbo_);
        if (!worldColor_) glGenRenderbuffers(1, &worldColor_);
        if (!worldDepth_) glGenRenderbuffers(1, &worldDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, worldColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, ww, wh);
        glBindRenderbuffer(GL_RENDERBUFFER, worldDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, ww, wh);
        glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, worldColor_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, worldDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Debug::LogWarning("Renderer: no off-screen target; drawing at full resolution");
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            maxWorldPixels = 0;
            ww = w;
            wh = h;
            return false;
        }
        worldW_ = ww;
        worldH_ = wh;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
    return true;
}

void GlRenderer::Draw() {
    ++frame_;
    drawCalls_ = 0;
    const int W = Screen::width, H = Screen::height;
    int ww = W, wh = H;
    const bool scaled = BindWorldTarget(W, H, ww, wh);
    glViewport(0, 0, ww, wh);
    glDepthMask(GL_TRUE);
    glClearColor(kHorizon.r, kHorizon.g, kHorizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!Engine::HasCurrent()) {
        if (scaled) glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    Engine& e = Engine::Current();

    // Trails follow their objects in game time.
    std::vector<TrailRenderer*> trails = e.FindObjectsOfType<TrailRenderer>();
    for (auto* t : trails) {
        auto& pts = trails_[t];
        if (!t->enabled() || t->time <= 0) {
            pts.clear();
            continue;
        }
        Vector3 p = t->transform().position();
        if (pts.empty() || glm::length(pts.back().p - p) > 0.01f) pts.push_back({p, Time::time});
        while (!pts.empty() && Time::time - pts.front().t > t->time) pts.pop_front();
    }

    std::vector<Renderer*> renderers;
    for (auto* r : e.FindObjectsOfType<Renderer>())
        if (r->enabled() && r->sharedMaterial) renderers.push_back(r);

    std::vector<Camera*> cams;
    for (auto* c : e.FindObjectsOfType<Camera>())
        if (c->enabled()) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < cams.size(); ++i) DrawCamera(*cams[i], renderers, i == 0);

    if (scaled) {
        // Up to the window, smoothly; the interface then goes on at full resolution.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, worldFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, ww, wh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
    }
    DrawUi();

    // Forget pictures and labels not drawn for a while.
    if (frame_ % 120 == 0) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.lastUsed > 300) {
                glDeleteTextures(1, &it->second.id);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void GlRenderer::DrawCamera(Camera& cam, const std::vector<Renderer*>& renderers, bool first) {
    if (!first) glClear(GL_DEPTH_BUFFER_BIT);
    const Matrix4 viewProj = cam.ProjectionMatrix() * cam.ViewMatrix();
    const Vector3 camPos = cam.transform().position();

    std::vector<Item> opaque, transparent;
    const Renderer* pitch = nullptr;
    for (auto* r : renderers) {
        const Material* m = r->sharedMaterial.get();
        float dist = glm::length(r->bounds().center - camPos);
        if (m->mainTexture && m->mainTexture->name.rfind("pitch", 0) == 0) pitch = r;
        bool clear = IsTransparent(*m);
        if (clear && ColorOf(*m).a <= 0.002f) continue;
        (clear ? transparent : opaque).push_back({r, m, dist});
    }
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.dist < b.dist; });
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.dist > b.dist; });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the world frame is left-handed (y up, z into the screen)
    glUseProgram(meshProgram_);
    glUniformMatrix4fv(meshU_["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(meshU_["uLightDir"], 1, &kSunDir[0]);
    glUniform3fv(meshU_["uLightColor"], 1, &kSunColor[0]);
    glUniform3fv(meshU_["uAmbient"], 1, &kAmbient[0]);
    glUniform3fv(meshU_["uCameraPos"], 1, &camPos[0]);
    glUniform3fv(meshU_["uFogColor"], 1, &kFog[0]);
    glUniform4fv(meshU_["uLinesRect"], 1, &linesRect_[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, linesTex_.id);
    glActiveTexture(GL_TEXTURE0);
    for (auto& it : opaque) DrawItem(it, viewProj, camPos);

    if (pitch && drawStadium) {
        if (!stadiumBuilt_) BuildStadium();
        DrawStadium(viewProj, camPos);
    }
    DrawSky(viewProj, camPos);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(meshProgram_);
    for (auto& it : transparent) {
        // Solid see-through shapes show their near faces only; flat ones both sides.
        bool flat = it.r->mesh == MeshKind::Plane || it.r->mesh == MeshKind::Quad;
        if (flat) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        DrawItem(it, viewProj, camPos);
    }
    glDisable(GL_CULL_FACE);
    DrawTrails(viewProj, camPos);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void GlRenderer::DrawItem(const Item& item, const Matrix4& /*viewProj*/, const Vector3& /*camPos*/) {
    const Renderer& r = *item.r;
    const Material& m = *item.m;
    Vector3 scale = r.size;
    switch (r.mesh) {
        case MeshKind::Sphere: scale = Vector3(r.size.x); break;
        case MeshKind::Capsule: scale = Vector3(r.size.x); break;
        case MeshKind::Plane: scale = Vector3(r.size.x, 1, r.size.z); break;
        case MeshKind::Quad: scale = Vector3(r.size.x, r.size.y, 1); break;
        default: break;
    }
    Matrix4 model = r.transform().LocalToWorld() * glm::scale(Matrix4(1.f), scale);
    glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(meshU_["uModel"], 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(meshU_["uNormalMat"], 1, GL_FALSE, &normalMat[0][0]);
    glUniform3fv(meshU_["uSize"], 1, &scale[0]);
    const std::string texName = m.mainTexture ? m.mainTexture->name : "white";
    glUniform1f(meshU_["uTile"], texName == "net" ? 0.5f : 0.f);
    glUniform1i(meshU_["uMode"], texName.rfind("pitch", 0) == 0 ? 1 : 0);
    glUniform1f(meshU_["uLit"], IsLit(m) ? 1.f : 0.f);
    Color c = ColorOf(m);
    glUniform4f(meshU_["uColor"], c.r, c.g, c.b, c.a);
    GpuTexture* tex = TextureFor(texName.empty() ? "white" : texName);
    glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
    const GpuMesh& mesh = MeshFor(r);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
}

void GlRenderer::DrawStadium(const Matrix4& /*viewProj*/, const Vector3& /*camPos*/) {
    Matrix4 model(1.f);
    glm::mat3 nm(1.f);
    glUniformMatrix4fv(meshU_["uModel"], 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(meshU_["uNormalMat"], 1, GL_FALSE, &nm[0][0]);
    glUniform1f(meshU_["uTile"], 0.f);
    glUniform1i(meshU_["uMode"], 0);
    glUniform1f(meshU_["uLit"], 1.f);
    glDisable(GL_CULL_FACE);
    for (auto& p : stadium_) {
        glUniform4f(meshU_["uColor"], p.color.r, p.color.g, p.color.b, p.color.a);
        GpuTexture* tex = TextureFor(p.texture);
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
        glBindVertexArray(p.mesh.vao);
        glDrawElements(GL_TRIANGLES, p.mesh.count, GL_UNSIGNED_SHORT, nullptr);
        ++drawCalls_;
    }
    glEnable(GL_CULL_FACE);
}

void GlRenderer::DrawSky(const Matrix4& viewProj, const Vector3& camPos) {
    glUseProgram(colorProgram_);
    Matrix4 m = viewProj * glm::translate(Matrix4(1.f), camPos) * glm::scale(Matrix4(1.f), Vector3(100.f));
    glUniformMatrix4fv(colorU_["uViewProj"], 1, GL_FALSE, &m[0][0]);
    glUniform1f(colorU_["uFar"], 1.f);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyDome_.vao);
    glDrawElements(GL_TRIANGLES, skyDome_.count, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void GlRenderer::DrawTrails(const Matrix4& viewProj, const Vector3& camPos) {
    std::vector<float> v;
    glUseProgram(colorProgram_);
    glUniformMatrix4fv(colorU_["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    glUniform1f(colorU_["uFar"], 0.f);
    glBindVertexArray(trailVao_);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    for (auto& [trail, pts] : trails_) {
        if (pts.size() < 2 || !trail->isActiveAndEnabled()) continue;
        v.clear();
        const double now = Time::time;
        for (size_t i = 0; i < pts.size(); ++i) {
            Vector3 dir = i + 1 < pts.size() ? pts[i + 1].p - pts[i].p : pts[i].p - pts[i - 1].p;
            Vector3 side = glm::cross(Normalized(dir), Normalized(camPos - pts[i].p));
            side = Normalized(side);
            float age = static_cast<float>((now - pts[i].t) / std::max(1e-3f, trail->time));
            float k = std::clamp(1 - age, 0.f, 1.f);
            float hw = trail->width * 0.5f * (0.3f + 0.7f * k);
            Color c = trail->color;
            for (int s : {-1, 1}) {
                Vector3 p = pts[i].p + side * (hw * s);
                v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a * k * k});
            }
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(v.size() / 7));
        ++drawCalls_;
    }
    glUseProgram(meshProgram_);
}

// ---- user interface ----

void GlRenderer::FillRect(float x, float y, float w, float h, const Color& c, GpuTexture* tex, int texMode, float radius,
                        float gradient, Vector4 uv, float angle, float border) {
    glUniform4f(uiU_["uRect"], x, y, w, h);
    glUniform4f(uiU_["uColor"], c.r, c.g, c.b, c.a);
    glUniform4fv(uiU_["uUv"], 1, &uv[0]);
    glUniform1i(uiU_["uTexMode"], tex ? texMode : 0);
    glUniform2f(uiU_["uHalf"], w * 0.5f, h * 0.5f);
    glUniform1f(uiU_["uRadius"], std::min(radius, std::min(w, h) * 0.5f));
    glUniform1f(uiU_["uGradient"], gradient);
    glUniform1f(uiU_["uAngle"], angle);
    glUniform1f(uiU_["uBorder"], border);
    if (tex) glBindTexture(GL_TEXTURE_2D, tex->id);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
}

void GlRenderer::DrawText(const Text& t, float scale, float offX, float pop, float alpha) {
    if (t.text().empty()) return;
    int px = std::max(6, static_cast<int>(std::lround(t.fontSize * scale * pop)));
    int wrap = static_cast<int>(t.rect.w * scale * pop);
    int oneLineWidth = 0;
    TTF_SetFontSize(font_, px);
    if (TTF_SizeUTF8(font_, t.text().c_str(), &oneLineWidth, nullptr) == 0 && oneLineWidth <= wrap && t.text().find('\n') == std::string::npos)
        wrap = 0;
    GpuTexture* tex = TextTexture(t.text(), px, wrap);
    if (!tex) return;
    float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    float cx = offX + t.rect.x * scale, cy = t.rect.y * scale, rw = t.rect.w * scale * pop;
    float x = cx - w / 2;
    if (t.align == Text::Align::Left) x = cx - rw / 2;
    if (t.align == Text::Align::Right) x = cx + rw / 2 - w;
    float y = cy - h / 2;
    x = std::round(x);
    y = std::round(y);
    float shadow = std::max(1.f, std::round(3 * scale));
    Color c = t.color;
    c.a *= alpha;
    FillRect(x + shadow, y - shadow, w, h, Color{0, 0, 0, 0.45f * c.a}, tex, 2);
    FillRect(x, y, w, h, c, tex, 2);
}

void GlRenderer::DrawUi() {
    Engine& e = Engine::Current();
    std::vector<UiElement*> elements;
    for (auto* el : e.FindObjectsOfType<UiElement>())
        if (el->enabled()) elements.push_back(el);
    if (elements.empty()) return;
    std::stable_sort(elements.begin(), elements.end(), [](UiElement* a, UiElement* b) { return a->order < b->order; });

    const float W = static_cast<float>(Screen::width), H = static_cast<float>(Screen::height);
    const float s = H / 1920.f;
    const float offX = (W - 1080.f * s) / 2;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiProgram_);
    glUniform2f(uiU_["uScreen"], W, H);
    glBindVertexArray(uiQuadVao_);
    glActiveTexture(GL_TEXTURE0);

    bool pressedAlive = false;
    for (auto* el : elements)
        if (el == pressedButton) pressedAlive = true;
    if (!pressedAlive) pressedButton = nullptr;

    for (auto* el : elements) {
        // A canned animation on the element or above it pops it in and fades it out; finished, it hides it.
        float pop = 1, alpha = 1;
        for (GameObject* g = el->gameObject(); g; g = g->parent()) {
            if (auto* anim = g->GetComponent<UiAnimation>(); anim && anim->enabled()) {
                float p = anim->progress;
                if (p >= 1) alpha = 0;
                float in = std::min(1.f, p / 0.2f);
                pop = 1 + 0.5f * (1 - in) * (1 - in);
                if (p > 0.75f) alpha *= std::max(0.f, 1 - (p - 0.75f) / 0.25f);
                break;
            }
        }
        if (alpha <= 0.002f) continue;
        const UiRect& r = el->rect;
        float w = r.w * s * pop, h = r.h * s * pop;
        float x = offX + r.x * s - w / 2, y = r.y * s - h / 2;
        auto faded = [alpha](Color c) {
            c.a *= alpha;
            return c;
        };
        if (auto* t = dynamic_cast<Text*>(el)) {
            DrawText(*t, s, offX, pop, alpha);
        } else if (auto* b = dynamic_cast<Button*>(el)) {
            Color c = b->color;
            if (c == Color{}) c = Color{0.10f, 0.42f, 0.86f, 1};
            bool pressed = b == pressedButton;
            if (pressed) {
                c.r *= 0.72f;
                c.g *= 0.72f;
                c.b *= 0.72f;
                float k = 0.04f;
                x += w * k / 2;
                y += h * k / 2;
                w *= 1 - k;
                h *= 1 - k;
            }
            if (!b->interactable) c = Color{c.r * 0.55f + 0.2f, c.g * 0.55f + 0.2f, c.b * 0.55f + 0.2f, c.a};
            c = faded(c);
            float radius = std::min(w, h) * 0.22f;
            FillRect(x + 2 * s, y - 6 * s, w, h, Color{0, 0, 0, 0.3f * c.a}, nullptr, 0, radius);
            FillRect(x, y, w, h, c, nullptr, 0, radius, pressed ? -0.15f : 0.22f, Vector4(0, 0, 1, 1), 0, 3 * s);
        } else if (auto* sl = dynamic_cast<Slider*>(el)) {
            // A bar filled in the element's colour; a slider the player drags also has a handle.
            float range = sl->maxValue - sl->minValue;
            float f = range != 0 ? std::clamp((sl->value() - sl->minValue) / range, 0.f, 1.f) : 0.f;
            float th = sl->interactable ? h * 0.4f : h;
            float ty = y + (h - th) / 2;
            FillRect(x - 3 * s, ty - 3 * s, w + 6 * s, th + 6 * s, Color{0.05f, 0.07f, 0.1f, 0.7f * alpha}, nullptr, 0, th / 2 + 3 * s);
            if (f > 0) FillRect(x, ty, std::max(th, w * f), th, faded(el->color), nullptr, 0, th / 2, 0.25f);
            if (sl->interactable) FillRect(x + w * f - h / 2, y, h, h, Color{1, 1, 1, alpha}, nullptr, 0, h / 2, 0.2f);
        } else if (auto* sp = dynamic_cast<Spinner*>(el)) {
            float step = 2 * 3.14159265f / 12;
            float a = -std::floor(static_cast<float>(Time::unscaledTime) * sp->speed / 30.f) * step;
            FillRect(x, y, w, h, faded(el->color), TextureFor("spinner"), 1, 0, 0, Vector4(0, 0, 1, 1), a);
        } else if (auto* im = dynamic_cast<Image*>(el)) {
            float fill = std::clamp(im->fillAmount, 0.f, 1.f);
            if (fill <= 0) continue;
            GpuTexture* tex = im->sprite.empty() ? nullptr : TextureFor(im->sprite);
            if (!tex) {  // a plain rectangle, perhaps far larger than the window (the fade)
                float x1 = std::min(x + w * fill, W + 1), y1 = std::min(y + h, H + 1);
                x = std::max(x, -1.f);
                y = std::max(y, -1.f);
                FillRect(x, y, x1 - x, y1 - y, faded(el->color), nullptr, 0);
            } else {
                FillRect(x, y, w * fill, h, faded(el->color), tex, 1, 0, 0, Vector4(0, 0, fill, 1));
            }
        } else {
            // A plain panel.
            FillRect(x, y, w, h, faded(el->color), nullptr, 0, std::min(w, h) * 0.06f);
        }
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

}  // namespace tb::gl
