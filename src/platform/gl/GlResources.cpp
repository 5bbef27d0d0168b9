// The renderer's GL objects for the scenes' data: programs (through the shader cache), meshes, and textures from
// named, generated, described, decoded and lettered pictures. Pictures are made off the frame thread: every
// picture a frame will need is started on a worker before the frame draws, and the frame waits only for those
// not ready yet.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Threads.h"
#include "platform/gl/GlRenderer.h"
#include "platform/gl/MipLevels.h"
#include "platform/gl/Picture.h"
#include "platform/gl/Shaders.h"
#include "platform/render/Mesh.h"
#include "platform/render/Pictures.h"

namespace tb::gl {

namespace {

bool TiledByName(const std::string& name) {
    return name.rfind("pitch", 0) == 0 || name == "grass" || name == "net" || name == "crowd" ||
           name.rfind("kit", 0) == 0;
}

bool Tiled(const Texture& t) {
    if (t.wrap == Texture::Wrap::ByName) return TiledByName(t.name);
    return t.wrap == Texture::Wrap::Repeat;
}

// On a worker where the platform has threads; otherwise made when first waited for.
template <class F>
auto Launch(F&& f) {
    if (!WorkerThreadsAvailable()) return std::async(std::launch::deferred, f);
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) { return std::async(std::launch::deferred, f); }
}

// Names the renderer itself letters with the font rather than a picture generator.
bool Lettered(const std::string& name) { return name.rfind("number_", 0) == 0 || name.rfind("countdown_", 0) == 0; }

}  // namespace

bool GlRenderer::BuildProgram(Program& p, const char* vs, const char* fs, const std::string& cacheDir,
                              std::string& error) {
    bool fromCache = false;
    p.id = gl::BuildProgram(vs, fs, cacheDir, fromCache, error);
    if (!p.id) return false;
    if (fromCache) ++programsFromCache_;
    GLint n = 0;
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &n);
    for (GLint i = 0; i < n; ++i) {
        char name[64];
        GLint size;
        GLenum type;
        glGetActiveUniform(p.id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        p.u[name] = glGetUniformLocation(p.id, name);
    }
    return true;
}

bool GlRenderer::BuildPrograms(const std::string& cacheDir, std::string& error) {
    if (!BuildProgram(mesh_, shaders::kMeshVertex, shaders::kMeshFragment, cacheDir, error)) return false;
    if (!BuildProgram(color_, shaders::kColorVertex, shaders::kColorFragment, cacheDir, error)) return false;
    if (!BuildProgram(uiShape_, shaders::kUiVertex, shaders::kUiShapeFragment, cacheDir, error)) return false;
    if (!BuildProgram(uiPicture_, shaders::kUiVertex, shaders::kUiPictureFragment, cacheDir, error)) return false;
    if (!BuildProgram(uiText_, shaders::kUiVertex, shaders::kUiTextFragment, cacheDir, error)) return false;
    if (!BuildProgram(copy_, shaders::kCopyVertex, shaders::kCopyFragment, cacheDir, error)) return false;
    glUseProgram(copy_.id);
    glUniform1i(copy_["uTex"], 0);
    glUseProgram(mesh_.id);
    glUniform1i(mesh_["uTex"], 0);
    for (const Program* p : {&uiPicture_, &uiText_}) {
        glUseProgram(p->id);
        glUniform1i((*p)["uTex"], 0);
    }
    return true;
}

GpuMesh GlRenderer::Upload(const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    m.count = static_cast<GLsizei>(data.indices.size());
    glBindVertexArray(0);
    return m;
}

const GpuMesh& GlRenderer::MeshFor(const Renderer& r) {
    if (r.mesh == MeshKind::Custom) {
        static const GpuMesh none;
        if (!r.customMesh) return none;
        auto it = customMeshes_.find(r.customMesh.get());
        if (it == customMeshes_.end())
            it = customMeshes_.emplace(r.customMesh.get(), CustomMesh{r.customMesh, Upload(*r.customMesh), 0}).first;
        it->second.lastUsed = frame_;
        return it->second.gpu;
    }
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
    int level = 0;
    for (const MipLevel& m : MipChain(rgba, w, h, rowPixels))
        glTexImage2D(GL_TEXTURE_2D, ++level, GL_RGBA8, m.width, m.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m.rgba.data());
    t.width = w;
    t.height = h;
}

void GlRenderer::FilterAsGround(const std::string& name) {
    // The pitch's pictures are seen at a grazing angle: sampled along the view as well as across it where the
    // driver can, so the far grass and lines are not blurred to the coarser of the two directions.
    if (groundAnisotropy_ > 1 && name.rfind("pitch", 0) == 0)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, groundAnisotropy_);
}

void GlRenderer::UploadRed(GpuTexture& t, const TexturePixels& p, bool tiled) {
    // A distance map: one channel, no mip levels (its shader smooths by the screen's own rate of change).
    std::vector<uint8_t> red(static_cast<size_t>(p.width) * p.height);
    for (size_t i = 0; i < red.size(); ++i) red[i] = p.rgba[i * 4];
    if (!t.id) glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, p.width, p.height, 0, GL_RED, GL_UNSIGNED_BYTE, red.data());
    GLint wrap = tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    t.width = p.width;
    t.height = p.height;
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

void GlRenderer::StartPicture(const Texture& texture) {
    const std::string& name = texture.name;
    if (name.empty() || textures_.count(name)) return;
    if (texture.generate) {
        if (pending_.count(name)) return;
        auto generate = texture.generate;
        pending_[name] = Launch([generate] {
            auto p = std::make_shared<TexturePixels>();
            generate(*p);
            return p;
        });
        return;
    }
    // A generated picture by name: made into the picture registry on a worker. Anything else (a file, a
    // download, lettering) is done on the frame thread when first drawn.
    if (generating_.count(name) || Lettered(name) || Pictures::Version(name) != 0 || DownloadedPictures::Get(name))
        return;
    generating_[name] = Launch([name] { (void)Pictures::Find(name); });
}

void GlRenderer::Prefetch(const Scene& scene) {
    for (Renderer* r : scene.renderers) {
        const Material& m = *r->sharedMaterial;
        if (m.mainTexture) StartPicture(*m.mainTexture);
        for (auto& [key, t] : m.textures)
            if (t) StartPicture(*t);
    }
    for (UiElement* el : scene.elements)
        if (auto* im = As<Image>(el); im && !im->sprite.empty()) StartPicture(Texture{im->sprite});
}

GpuTexture* GlRenderer::TextureFor(const Texture& texture) {
    if (!texture.generate || texture.name.empty())
        return TextureFor(texture.name.empty() ? std::string("white") : texture.name);
    auto it = textures_.find(texture.name);
    if (it != textures_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    StartPicture(texture);
    auto job = pending_.find(texture.name);
    std::shared_ptr<TexturePixels> pic = job->second.get();
    pending_.erase(job);
    if (!texture.stamps.empty()) StampText(*pic, texture.stamps);
    GpuTexture& t = textures_[texture.name];
    if (pic->empty()) {
        Debug::LogWarning("Renderer: picture " + texture.name + " came out empty; drawn plain");
        const uint8_t white[4] = {255, 255, 255, 255};
        UploadRgba(t, 1, 1, white, 1, false);
    } else if (texture.singleChannel) {
        UploadRed(t, *pic, Tiled(texture));
    } else {
        UploadRgba(t, pic->width, pic->height, pic->rgba.data(), pic->width, Tiled(texture));
        FilterAsGround(texture.name);
    }
    // Described pictures never change, so they are kept on the GPU only.
    t.version = 0;
    t.lastUsed = frame_;
    return &t;
}

GpuTexture* GlRenderer::TextureFor(const std::string& name) {
    // Pictures downloaded at run time arrive decoded (or, failing that, encoded: decoded here once); each new
    // arrival makes the cached texture of that name stale.
    if (auto enc = DownloadedPictures::Get(name); enc && decodedDownloads_[name] != enc->version) {
        decodedDownloads_[name] = enc->version;
        std::string error;
        if (!enc->rgba.empty()) {
            Picture p;
            p.width = enc->width;
            p.height = enc->height;
            p.rgba = std::move(enc->rgba);
            enc->rgba.clear();
            Pictures::Register(name, std::move(p));
        } else if (!Pictures::Decode(name, std::string(enc->bytes.begin(), enc->bytes.end()), error)) {
            Debug::LogWarning("Renderer: picture " + name + " cannot be decoded (" + error + "); drawn plain");
        }
    }
    auto it = textures_.find(name);
    uint64_t version = Pictures::Version(name);
    if (it != textures_.end() && (version == 0 || version == it->second.version)) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    if (auto job = generating_.find(name); job != generating_.end()) {
        job->second.get();
        generating_.erase(job);
    }
    auto pic = Pictures::Find(name);
    if (!pic && font_ && Lettered(name)) {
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
    UploadRgba(t, pic->width, pic->height, pic->rgba.data(), pic->width, TiledByName(name));
    FilterAsGround(name);
    t.version = Pictures::Version(name);
    t.lastUsed = frame_;
    // A generated picture never changes: once uploaded, its pixels are not kept a second time in memory. Its
    // version goes to 0, which the cached texture takes as unchanged.
    Pictures::ForgetGenerated(name);
    if (Pictures::Version(name) == 0) t.version = 0;
    return &t;
}

void GlRenderer::StampText(TexturePixels& p, const std::vector<TextStamp>& stamps) {
    if (!font_ || p.empty()) return;
    SDL_Color white{255, 255, 255, 255};
    for (const TextStamp& st : stamps) {
        TTF_SetFontSize(font_, std::max(4, st.pixelSize));
        SDL_Surface* s = TTF_RenderUTF8_Blended(font_, st.text.c_str(), white);
        if (!s) continue;
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!c) continue;
        int ox = static_cast<int>(st.centre.x) - c->w / 2, oy = static_cast<int>(st.centre.y) - c->h / 2;
        for (int yy = 0; yy < c->h; ++yy)
            for (int xx = 0; xx < c->w; ++xx) {
                int tx = ox + xx, ty = oy + yy;
                if (tx < 0 || ty < 0 || tx >= p.width || ty >= p.height) continue;
                const uint8_t* s4 = static_cast<const uint8_t*>(c->pixels) + yy * c->pitch + xx * 4;
                uint8_t* d = &p.rgba[(static_cast<size_t>(ty) * p.width + tx) * 4];
                float a = s4[3] / 255.f * st.color.a;
                const float rgb[3] = {st.color.r, st.color.g, st.color.b};
                for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(d[ch] * (1 - a) + 255 * rgb[ch] * a);
            }
        SDL_FreeSurface(c);
    }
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
    // The letters' coverage with a clear margin of twice the rim all round, so that the rim's search reads it
    // without bounds checks, and the offsets of the rim's disc as steps in that plane.
    const int pad = 2 * rim, cw = c->w + 2 * pad, ch = c->h + 2 * pad;
    std::vector<uint8_t> cover(static_cast<size_t>(cw) * ch, 0);
    // Rows with nothing drawn on them add nothing to the rim: skipped (the surface has the font's whole line
    // height, much of it empty).
    std::vector<uint8_t> rowInked(static_cast<size_t>(ch), 0);
    for (int sy = 0; sy < c->h; ++sy)
        for (int sx = 0; sx < c->w; ++sx) {
            uint8_t v = static_cast<const uint8_t*>(c->pixels)[sy * c->pitch + sx * 4 + 3];
            cover[static_cast<size_t>(sy + pad) * cw + sx + pad] = v;
            if (v) rowInked[sy + pad] = 1;
        }
    struct Offset {
        int dy;
        long step;
    };
    std::vector<Offset> disc;
    for (int dy = -rim; dy <= rim; dy += std::max(1, rim / 3))
        for (int dx = -rim; dx <= rim; dx += std::max(1, rim / 3))
            if (dx * dx + dy * dy <= rim * rim) disc.push_back({dy, static_cast<long>(dy) * cw + dx});
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Pixel (x, y) of the picture is (x - rim, y - rim) of the letters, (x + rim, y + rim) of the plane.
            const long at = static_cast<long>(y + rim) * cw + x + rim;
            int inner = cover[at], outer = 0;
            // The rim only shows where the letter is not opaque: its alpha is the larger of the two.
            if (inner < 255)
                for (const Offset& o : disc) {
                    if (!rowInked[y + rim + o.dy]) continue;
                    outer = std::max<int>(outer, cover[at + o.step]);
                    if (outer == 255) break;
                }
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

void GlRenderer::ForgetUnused() {
    // Labels and scene meshes not drawn for a while (a scene that has gone).
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > 300) {
            glDeleteTextures(1, &it->second.id);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = customMeshes_.begin(); it != customMeshes_.end();) {
        if (frame_ - it->second.lastUsed > 300 && it->second.data.use_count() == 1) {
            GpuMesh& m = it->second.gpu;
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
            it = customMeshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tb::gl
