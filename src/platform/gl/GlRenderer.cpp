// The frame: takes what is listed for drawing, works out whether any of it changed since the last picture (an idle
// screen is not drawn again), starts the pictures the frame needs on workers, then draws the cameras' views at
// the world's resolution and the canvas at the window's.
#include "platform/gl/GlRenderer.h"

#include "platform/render/Confetti.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/gl/Shaders.h"
#include "platform/input/Input.h"
#include "platform/render/Mesh.h"
#include "platform/gl/Picture.h"
#include "platform/render/Confetti.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Pictures.h"

namespace tb::gl {

namespace {

// Serves twice, as the foot of the dome and as the clear colour in Draw and DrawEmpty. The two
// must stay equal, or a seam shows where the first camera's sky leaves the cleared background
// bare.
const Color kHorizon{0.80f, 0.87f, 0.95f, 1};
const Color kZenith{0.28f, 0.50f, 0.86f, 1};

// FNV-1a over plain values, for the frame's signature.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the object's raw bytes, so it suits plain values only. A pointer counts as an
    // address, not as what it points to, and a type that owns memory needs an overload of its own,
    // as std::string has.
    template <class T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
        // hashes differently from "a" then "bc".
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    void Add(const Color& c) { Bytes(&c, sizeof c); }
};

void DeleteMesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    // Zeroed names make a second call on the same mesh harmless.
    m = {};
}

}  // namespace

GlRenderer::GlRenderer() = default;

// Needs the GL context still current. Zero names and a null font are skipped, so a renderer whose
// Init stopped half-way can be destroyed too.
GlRenderer::~GlRenderer() {
    // Pictures still being made are waited for: their workers must not outlive the renderer.
    for (auto& [k, f] : pending_)
        if (f.valid()) f.wait();
    for (auto& [k, f] : generating_)
        if (f.valid()) f.wait();
    for (auto& m : unitMeshes_) DeleteMesh(m);
    for (auto& [k, m] : capsules_) DeleteMesh(m);
    for (auto& [k, m] : customMeshes_) DeleteMesh(m.gpu);
    DeleteMesh(skyDome_);
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
    for (auto& [k, t] : texts_) glDeleteTextures(1, &t.id);
    if (worldFbo_) glDeleteFramebuffers(1, &worldFbo_);
    if (worldColor_) glDeleteTextures(1, &worldColor_);
    if (worldDepth_) glDeleteRenderbuffers(1, &worldDepth_);
    if (uiQuadVao_) glDeleteVertexArrays(1, &uiQuadVao_);
    if (uiQuadVbo_) glDeleteBuffers(1, &uiQuadVbo_);
    if (trailVao_) glDeleteVertexArrays(1, &trailVao_);
    if (trailVbo_) glDeleteBuffers(1, &trailVbo_);
    for (Program* p : {&mesh_, &color_, &uiShape_, &uiPicture_, &uiText_, &copy_})
        if (p->id) glDeleteProgram(p->id);
    if (font_) TTF_CloseFont(font_);
}

// A limit of zero or less means no limit. The 5% slack spares a window just over the limit the
// extra pass: at 1.1e6 the bound is 1,155,000, so 720x1600 (1,152,000) is drawn directly and
// 1080x1920 (2,073,600) is not. The product is taken in floats, which cannot overflow as ints
// could.
bool GlRenderer::WorldDrawnInWindow(int w, int h, float maxWorldPixels) {
    return maxWorldPixels <= 0 || static_cast<float>(w) * static_cast<float>(h) <= maxWorldPixels * 1.05f;
}

// Call once with the context current, before the first Draw. On false, what was already made stays
// in the members for the destructor to free.
bool GlRenderer::Init(const std::string& assetsDir, std::string& error, const std::string& cacheDir) {
    assetsDir_ = assetsDir;
    {
        // GL_DEPTH_BITS describes the framebuffer bound at the time, so the window's own is bound
        // before asking.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        windowDepth_ = depthBits > 0;
        // Anisotropic filtering where the GPU has it; a software rasteriser (llvmpipe has it) pays two to three
        // times the frame for it, so there the pitch keeps to its mip levels.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                           std::strstr(renderer, "SwiftShader"));
        if (!software && extensions && std::strstr(extensions, "GL_EXT_texture_filter_anisotropic")) {
            GLfloat most = 1;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            // The smaller of the driver's limit and ours: a driver offering 16 gives 4, one
            // offering 2 gives 2. Where this branch is not taken the field stays at 1.
            groundAnisotropy_ = std::min(most, kGroundAnisotropy);
        }
    }
    if (!BuildPrograms(cacheDir, error)) return false;

    // The slot is the MeshKind's number, so this loop, the array's size and the enum have to
    // change together.
    for (int k = 0; k < 6; ++k) unitMeshes_[k] = Upload(MakeMesh(static_cast<MeshKind>(k)));

    // The sky: a dome of vertex colours from the horizon to the zenith.
    {
        MeshData sky = MakeSphere(24, 12);
        std::vector<float> v;
        for (auto& vert : sky.vertices) {
            // Normals at or below the horizon clamp to 0, and from 0.625 upwards the colour is
            // fully the zenith's. The square root makes the blue come in quickly: a normal.y of
            // 0.25 gives 0.4, then about 0.63 of the way to the zenith.
            float t = std::clamp(vert.normal.y * 1.6f, 0.f, 1.f);
            t = std::sqrt(t);
            v.insert(v.end(), {vert.position.x * 2, vert.position.y * 2, vert.position.z * 2,
                               kHorizon.r + (kZenith.r - kHorizon.r) * t, kHorizon.g + (kZenith.g - kHorizon.g) * t,
                               kHorizon.b + (kZenith.b - kHorizon.b) * t, 1});
        }
        glGenVertexArrays(1, &skyDome_.vao);
        glBindVertexArray(skyDome_.vao);
        glGenBuffers(1, &skyDome_.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, skyDome_.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Seven floats a vertex, position then RGBA, so the colour starts 12 bytes into a stride
        // of 28. This has to match the order in which v was filled.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        // Below the horizon the dome is the horizon's colour, which the frame is cleared to: its upper half comes
        // first, so that the first camera's sky need not cover the whole view.
        std::vector<uint16_t> upper, lower;
        for (size_t t = 0; t + 2 < sky.indices.size(); t += 3) {
            bool above = true;
            // The small tolerance keeps triangles that rest on the horizon in the upper half when
            // rounding puts a corner a hair below zero. One corner clearly below sends the whole
            // triangle to the lower half.
            for (size_t k = 0; k < 3; ++k) above = above && sky.vertices[sky.indices[t + k]].normal.y > -1e-3f;
            (above ? upper : lower).insert((above ? upper : lower).end(), &sky.indices[t], &sky.indices[t] + 3);
        }
        // Taken before the lower half is appended; afterwards the size would cover the whole dome.
        skyUpperCount_ = static_cast<GLsizei>(upper.size());
        upper.insert(upper.end(), lower.begin(), lower.end());
        glGenBuffers(1, &skyDome_.ibo);
        // The index buffer binding is recorded in the bound vertex array, so this must happen
        // while the dome's is still bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyDome_.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(upper.size() * 2), upper.data(), GL_STATIC_DRAW);
        skyDome_.count = static_cast<GLsizei>(upper.size());
    }
    // UI: one unit quad drawn as a strip.
    {
        // In strip order the four corners make two triangles sharing the edge from (1,0) to (0,1).
        // Draw uses the same quad to copy the world to the window.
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
        // Only the layout is set here, the same seven floats as the dome's; the buffer gets no
        // storage yet. The attributes remember the buffer's name, so it can be refilled later
        // without setting them again.
        glGenVertexArrays(1, &trailVao_);
        glBindVertexArray(trailVao_);
        glGenBuffers(1, &trailVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    // Unbound so that a later index buffer binding does not end up in the trails' vertex array.
    glBindVertexArray(0);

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

// Drops the pressed button while its address still belongs to it, so that no later object at the
// same address is taken for it.
void GlRenderer::OnObjectDestroyed(GameObject* go) {
    for (auto& c : go->components())
        if (c.get() == pressedButton) pressedButton = nullptr;
    // What was on screen may have gone with it.
    invalid_ = true;
}

// Leaves the frame counters and frameChanged as the last Draw set them.
void GlRenderer::DrawEmpty() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, Screen::width, Screen::height);
    glClearColor(kHorizon.r, kHorizon.g, kHorizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    invalid_ = true;  // the game's picture is gone from the buffer
}

// True means the world goes into the off-screen target, now bound, and the caller must copy it to
// the window. False means it goes straight into the window. Either way ww and wh receive the size
// to draw at.
bool GlRenderer::BindWorldTarget(int w, int h, int& ww, int& wh) {
    ww = w;
    wh = h;
    const float pixels = static_cast<float>(w) * h;
    if (noWorldTarget_ || (windowDepth_ && WorldDrawnInWindow(w, h, maxWorldPixels))) return false;
    // Without depth in the window the world is always drawn off screen, at full size where it is small.
    float k = WorldDrawnInWindow(w, h, maxWorldPixels) ? 1.f : std::sqrt(maxWorldPixels / pixels);
    // Scaling both sides by the root keeps the shape and brings the area to the limit: 1080x2400
    // at 1.1e6 gives k of about 0.651, hence 703x1563, or 1,098,789 pixels. Rounding down stays
    // within the limit, and the floor of 1 keeps a very thin window from asking for an empty
    // texture.
    ww = std::max(1, static_cast<int>(w * k));
    wh = std::max(1, static_cast<int>(h * k));
    // The three names are made once and kept; only their storage is made again when the size
    // changes.
    if (ww != worldW_ || wh != worldH_ || !worldFbo_) {
        if (!worldFbo_) glGenFramebuffers(1, &worldFbo_);
        if (!worldColor_) glGenTextures(1, &worldColor_);
        if (!worldDepth_) glGenRenderbuffers(1, &worldDepth_);
        // The colour is a texture, scaled up by drawing it (a blit would have the driver compile a program of
        // its own before the first frame).
        glBindTexture(GL_TEXTURE_2D, worldColor_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ww, wh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The texture has a single level, and GL's default minifying filter expects mipmaps,
        // without which sampling it would not work.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindRenderbuffer(GL_RENDERBUFFER, worldDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, ww, wh);
        glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, worldColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, worldDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Debug::LogWarning("Renderer: no off-screen target; drawing at full resolution");
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            maxWorldPixels = 0;
            // Remembered so that later frames do not try again.
            noWorldTarget_ = true;
            ww = w;
            wh = h;
            return false;
        }
        worldW_ = ww;
        worldH_ = wh;
    }
    // Needed when the size is unchanged, as the block above, which also binds it, was then
    // skipped.
    glBindFramebuffer(GL_FRAMEBUFFER, worldFbo_);
    return true;
}

void GlRenderer::UpdateTrails() {
    // Trails follow their objects in game time.
    for (auto& e : DrawLists::trails().entries()) {
        TrailPath& path = trails_[e.id];
        // The stamp is what the sweep below goes by, so Draw must advance frame_ before calling
        // this.
        path.seen = frame_;
        auto& pts = path.points;
        if (e.item->time <= 0) {
            pts.clear();
            continue;
        }
        Vector3 p = e.item->transform().position();
        // A point is added only after a move of more than 0.01, so a still object does not pile up
        // points while its old ones run out. With a trail time of 0.5 at game time 10, points from
        // before 9.5 are dropped from the front.
        if (pts.empty() || glm::length(pts.back().p - p) > 0.01f) pts.push_back({p, Time::time});
        while (!pts.empty() && Time::time - pts.front().t > e.item->time) pts.pop_front();
    }
    // The paths of trails no longer listed go with them.
    for (auto it = trails_.begin(); it != trails_.end();)
        it = it->second.seen == frame_ ? std::next(it) : trails_.erase(it);
}

// Looks up without adding, unlike operator[]; null for a trail that has no path yet.
const GlRenderer::TrailPath* GlRenderer::PathOf(uint64_t id) const {
    auto it = trails_.find(id);
    return it == trails_.end() ? nullptr : &it->second;
}

// Whatever new state the drawing comes to read must be added here too, or a change to it stays off
// the screen until something else changes. Call it after UpdateTrails, since it reads the paths.
uint64_t GlRenderer::Signature(const Scene& scene) {
    // Everything the drawing reads, so that equal signatures mean equal pictures.
    Hasher h;
    h.Add(Screen::width);
    h.Add(Screen::height);
    h.Add(maxWorldPixels);
    auto texture = [&](const Texture* t) {
        // An absent picture still adds a value, so that taking one away changes the hash.
        if (!t) return h.Add(0);
        h.Add(t->name);
        // The name alone would miss a picture remade or downloaded again under the same name,
        // hence the versions.
        h.Add(Pictures::Version(t->name));
        if (auto enc = DownloadedPictures::Get(t->name)) h.Add(enc->version);
    };
    for (Camera* c : scene.cameras) {
        Matrix4 vp = c->ProjectionMatrix() * c->ViewMatrix();
        h.Add(vp);
        h.Add(c->depth);
    }
    for (Renderer* r : scene.renderers) {
        // Dereferenced unchecked: Draw has already left out renderers without a material.
        const Material& m = *r->sharedMaterial;
        h.Add(r);
        h.Add(r->transform().LocalToWorld());
        h.Add(r->mesh);
        h.Add(r->size);
        // Counted by address, so a new shape has to come as a new MeshData to be noticed.
        h.Add(r->customMesh.get());
        h.Add(&m);
        h.Add(m.shader);
        h.Add(m.color);
        for (auto& [k, c] : m.colors) h.Add(c);
        texture(m.mainTexture.get());
        for (auto& [k, t] : m.textures) texture(t.get());
        for (auto& [k, v] : m.vectors) h.Add(v);
        h.Add(m.twoSided);
    }
    for (auto& e : DrawLists::trails().entries()) {
        const TrailPath* path = PathOf(e.id);
        // A path too short to form a segment adds nothing, so that the clock below does not keep
        // an idle screen redrawing.
        if (!path || path->points.size() < 2) continue;
        // A trail fades with game time even when its object has stopped.
        h.Add(Time::time);
        h.Add(path->points.back().p);
        h.Add(path->points.size());
        h.Add(e.item->width);
        h.Add(e.item->color);
    }
    for (auto& e : DrawLists::lines().entries()) {
        const LineRenderer* line = e.item;
        h.Add(line->points.size());
        for (const Vector3& p : line->points) h.Add(p);
        h.Add(line->width);
        h.Add(line->color);
        h.Add(line->endAlpha);
        h.Add(line->dotted);
    }
    h.Add(pressedButton);
    for (UiElement* el : scene.elements) {
        h.Add(el);
        h.Add(el->rect);
        h.Add(el->color);
        h.Add(el->order);
        // Climbs from the element itself to the nearest object with an enabled animation; those
        // further up are not looked at.
        for (GameObject* g = el->gameObject(); g; g = g->parent())
            if (auto* anim = g->GetComponent<UiAnimation>(); anim && anim->enabled()) {
                h.Add(anim->progress);
                break;
            }
        if (auto* t = As<Text>(el)) {
            h.Add(t->text());
            h.Add(t->fontSize);
            h.Add(t->align);
        } else if (auto* b = As<Button>(el)) {
            h.Add(b->interactable);
        } else if (auto* s = As<Slider>(el)) {
            h.Add(s->value());
            h.Add(s->minValue);
            h.Add(s->maxValue);
            h.Add(s->interactable);
        } else if (auto* cf = As<Confetti>(el)) {
            h.Add(cf->age());
        } else if (auto* sp = As<Spinner>(el)) {
            // Rounded down to whole steps so that a spinner asks for a new picture only when it
            // reaches the next one: a speed of 360 gives 12 pictures a second, not one every
            // frame.
            h.Add(std::floor(static_cast<float>(Time::unscaledTime) * sp->speed / 30.f));
        } else if (auto* im = As<Image>(el)) {
            // A sprite is just a name, so it is wrapped in a temporary Texture to go through the
            // same lambda.
            Texture t{im->sprite};
            texture(im->sprite.empty() ? nullptr : &t);
            h.Add(im->fillAmount);
        }
    }
    return h.h;
}

void GlRenderer::Draw() {
    ++frame_;
    const int W = Screen::width, H = Screen::height;
    Scene scene;
    // Without a current engine the scene stays empty, and the frame is the clear colour alone.
    if (Engine::HasCurrent()) {
        // What is listed for drawing, in the scene's order; the sorts keep that order among equals.
        UpdateTrails();
        for (auto& e : DrawLists::renderers().entries())
            if (e.item->sharedMaterial) scene.renderers.push_back(e.item);
        for (auto& e : DrawLists::cameras().entries()) scene.cameras.push_back(e.item);
        // Lower depth is drawn first, so later cameras go over earlier ones.
        std::stable_sort(scene.cameras.begin(), scene.cameras.end(),
                         [](Camera* a, Camera* b) { return a->depth < b->depth; });
        for (auto& e : DrawLists::elements().entries()) scene.elements.push_back(e.item);
        std::stable_sort(scene.elements.begin(), scene.elements.end(),
                         [](UiElement* a, UiElement* b) { return a->order < b->order; });
        bool pressedAlive = false;
        // Compares addresses only and never reads the button, which may have left the list since
        // it was pressed.
        for (auto* el : scene.elements) pressedAlive = pressedAlive || el == pressedButton;
        if (!pressedAlive) pressedButton = nullptr;
    }
    const uint64_t signature = Signature(scene);
    if (!invalid_ && signature == lastSignature_ && W == lastW_ && H == lastH_) {
        changed_ = false;
        ++unchanged_;
        return;
    }
    lastSignature_ = signature;
    lastW_ = W;
    lastH_ = H;
    // Cleared before drawing, so that an Invalidate arriving during the work below still holds for
    // the next frame.
    invalid_ = false;
    changed_ = true;
    ++drawn_;
    // Reset only when a picture is made; after a skipped frame the count is still that of the last
    // one drawn.
    drawCalls_ = 0;
    Prefetch(scene);

    int ww = W, wh = H;
    const bool scaled = BindWorldTarget(W, H, ww, wh);
    glViewport(0, 0, ww, wh);
    // glClear obeys the depth mask, so with writes left off by an earlier pass the old depths
    // would survive and hide the new picture.
    glDepthMask(GL_TRUE);
    glClearColor(kHorizon.r, kHorizon.g, kHorizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (size_t i = 0; i < scene.cameras.size(); ++i) DrawCamera(*scene.cameras[i], scene.renderers, i == 0);
    if (scaled) {
        // Up to the window, smoothly (bilinear, opaque); the interface then goes on at full resolution.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        // The world pass may leave these on, and the copy has to replace every pixel whatever its
        // depth, winding or alpha.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(copy_.id);
        glBindVertexArray(uiQuadVao_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, worldColor_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++drawCalls_;
        glBindVertexArray(0);
    }
    DrawUi(scene.elements);
    // frame_ counts skipped frames too, but they return before this point, so the clean-up runs
    // when a drawn frame falls on a multiple of 120.
    if (frame_ % 120 == 0) ForgetUnused();
}

}  // namespace tb::gl
