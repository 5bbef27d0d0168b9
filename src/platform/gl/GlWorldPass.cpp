// One camera's view of the scene: opaque meshes front to back (so that the depth test spares hidden pixels their
// shading), the sky only where nothing was drawn, then see-through meshes back to front, the trails and the
// lines. Meshes
// wholly outside the view are not drawn.
#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"
#include "platform/gl/GlRenderer.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Mesh.h"

namespace tb::gl {

namespace {

// The light of a bright afternoon: sun high behind the shooter's right shoulder.
const Vector3 kSunDir = glm::normalize(Vector3(0.35f, 0.85f, -0.4f));
const Vector3 kSunColor(0.62f, 0.60f, 0.55f);
const Vector3 kAmbient(0.66f, 0.69f, 0.74f);
const Vector3 kFog(0.74f, 0.80f, 0.88f);

// Goes by the shader's name, case and all: "Transparent..." at the start or "/Transparent"
// anywhere counts, so "Unlit/Transparent" is see-through.
bool IsTransparent(const Material& m) {
    const std::string& s = m.shader;
    return s.rfind("Transparent", 0) == 0 || s.find("Particles") != std::string::npos ||
           s.find("Sprites") != std::string::npos || s.find("/Transparent") != std::string::npos;
}
bool IsLit(const Material& m) {
    const std::string& s = m.shader;
    return s.find("Unlit") == std::string::npos && s.find("Particles") == std::string::npos;
}
bool IsPitch(const Material& m) { return m.shader == "Pitch"; }
// A "_TintColor" entry replaces the material's own colour altogether, alpha included. DrawCamera's
// test for faded meshes and DrawItem's tint both read it here, so they agree.
Color ColorOf(const Material& m) {
    auto it = m.colors.find("_TintColor");
    return it != m.colors.end() ? it->second : m.color;
}

// False when the world box lies wholly beyond one side of the view.
bool InView(const Bounds& b, const Matrix4& viewProj) {
    // One flag for each side of the view, true while all corners so far lie beyond that side. A
    // box near the view's edge may be outside and still clear all six flags: it is then drawn for
    // nothing, but a visible one is not lost.
    bool outside[6] = {true, true, true, true, true, true};
    for (int i = 0; i < 8; ++i) {
        Vector3 corner = b.center + Vector3((i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                                            (i & 4) ? b.extents.z : -b.extents.z);
        // Compared with w instead of divided by it, so corners behind the camera need no special
        // case. With w = 10, a box whose corners run from x = 12 to 15 keeps the right side's flag
        // and is dropped.
        Vector4 c = viewProj * Vector4(corner, 1.f);
        outside[0] = outside[0] && c.x < -c.w;
        outside[1] = outside[1] && c.x > c.w;
        outside[2] = outside[2] && c.y < -c.w;
        outside[3] = outside[3] && c.y > c.w;
        outside[4] = outside[4] && c.z < -c.w;
        outside[5] = outside[5] && c.z > c.w;
    }
    for (bool o : outside)
        if (o) return false;
    return true;
}

// The scale from the mesh as stored to the renderer's size. A capsule takes its width on all axes
// because MeshFor has built its proportions into the mesh: 0.5 wide and 2 high picks the mesh of
// ratio 4. Flat shapes keep 1 across their thickness, so that DrawItem can invert the matrix.
Vector3 MeshScale(const Renderer& r) {
    switch (r.mesh) {
        case MeshKind::Sphere: return Vector3(r.size.x);
        case MeshKind::Capsule: return Vector3(r.size.x);
        case MeshKind::Plane: return Vector3(r.size.x, 1, r.size.z);
        case MeshKind::Quad: return Vector3(r.size.x, r.size.y, 1);
        case MeshKind::Custom: return Vector3(1.f);
        default: return r.size;
    }
}

}  // namespace

void GlRenderer::DrawCamera(Camera& cam, const std::vector<Renderer*>& renderers, bool first) {
    // A later camera draws over the picture so far: the colours stay, but the earlier depths would
    // wrongly hide its meshes.
    if (!first) glClear(GL_DEPTH_BUFFER_BIT);
    const Matrix4 viewProj = cam.ProjectionMatrix() * cam.ViewMatrix();
    const Vector3 camPos = cam.transform().position();

    std::vector<Item> opaque, transparent;
    for (auto* r : renderers) {
        const Material* m = r->sharedMaterial.get();
        bool clear = IsTransparent(*m);
        // Faded to about half a step of 8-bit colour (0.002 * 255 = 0.51): not worth a draw.
        // Opaque meshes are drawn unblended, so their alpha is not asked.
        if (clear && ColorOf(*m).a <= 0.002f) continue;
        Bounds b = r->bounds();
        if (!InView(b, viewProj)) continue;
        (clear ? transparent : opaque).push_back({r, m, glm::length(b.center - camPos)});
    }
    // Whole meshes are ordered by the distance to the centre of their bounds. For opaque ones a
    // wrong order costs only time; for see-through ones it changes the blended result.
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.dist < b.dist; });
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.dist > b.dist; });

    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so something drawn at the cleared depth itself can still show, which
    // GL_LESS would refuse.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the world frame is left-handed (y up, z into the screen)
    glUseProgram(mesh_.id);
    glUniformMatrix4fv(mesh_["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(mesh_["uLightDir"], 1, &kSunDir[0]);
    glUniform3fv(mesh_["uLightColor"], 1, &kSunColor[0]);
    glUniform3fv(mesh_["uAmbient"], 1, &kAmbient[0]);
    glUniform3fv(mesh_["uCameraPos"], 1, &camPos[0]);
    glUniform3fv(mesh_["uFogColor"], 1, &kFog[0]);
    // Mirrors the GL culling switch so that it is touched only on a change. Code that sets the
    // switch directly must set this too.
    bool culling = false;
    glDisable(GL_CULL_FACE);
    auto draw = [&](const Item& it, bool cull) {
        cull = cull && !it.m->twoSided;
        if (cull != culling) {
            if (cull) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            culling = cull;
        }
        DrawItem(it, mesh_);
    };
    for (auto& it : opaque) draw(it, true);

    // After the opaque meshes, whose depths hide it, and before the see-through ones, which leave
    // no depth and would be painted over.
    DrawSky(viewProj, camPos, first);

    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage is not worn down: 0.5 over an opaque
    // 1 gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // See-through meshes, trails and lines are still tested against the opaque depths but do not
    // hide one another.
    glDepthMask(GL_FALSE);
    glUseProgram(mesh_.id);  // the sky's was bound
    // DrawSky has turned culling off behind the mirror's back. The uniforms set above belong to
    // the program and still hold.
    culling = false;
    glDisable(GL_CULL_FACE);
    for (auto& it : transparent) {
        // Solid see-through shapes show their near faces only; flat ones both sides.
        bool flat = it.r->mesh == MeshKind::Plane || it.r->mesh == MeshKind::Quad;
        draw(it, !flat);
    }
    glDisable(GL_CULL_FACE);
    DrawTrails(viewProj, camPos);
    DrawLines(viewProj, camPos);
    // glClear obeys the depth mask: left off, the next camera's depth clear would do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Needs the program bound and its camera and light uniforms set, as DrawCamera does; this sets
// what differs from mesh to mesh.
void GlRenderer::DrawItem(const Item& item, const Program& p) {
    const Renderer& r = *item.r;
    const Material& m = *item.m;
    const Vector3 scale = MeshScale(r);
    Matrix4 model = r.transform().LocalToWorld() * glm::scale(Matrix4(1.f), scale);
    // The inverse transpose keeps normals at right angles to a surface stretched unevenly: a scale
    // of 2 along x multiplies a normal's x by 0.5.
    glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(p["uModel"], 1, GL_FALSE, &model[0][0]);
    glUniformMatrix3fv(p["uNormalMat"], 1, GL_FALSE, &normalMat[0][0]);
    glUniform3fv(p["uSize"], 1, &scale[0]);
    const std::string& texName = m.mainTexture ? m.mainTexture->name : std::string();
    glUniform1f(p["uTile"], texName == "net" ? 0.5f : 0.f);
    glUniform1f(p["uLit"], IsLit(m) ? 1.f : 0.f);
    Color c = ColorOf(m);
    // The pitch's grass repeats every 4 m across and 20 m (four mowing stripes) along; its picture is kept
    // 1/1.06 as bright as the light stripes, so as not to clip the brightest blades, and given back here.
    const bool pitch = IsPitch(m);
    // Repeats per metre: 1 / 4 = 0.25 across and 1 / 20 = 0.05 along; zeros for other materials.
    glUniform2f(p["uGroundTile"], pitch ? 0.25f : 0.f, pitch ? 0.05f : 0.f);
    if (pitch) c = {c.r * 1.06f, c.g * 1.06f, c.b * 1.06f, c.a};
    glUniform3f(p["uTint"], c.r, c.g, c.b);
    glUniform1f(p["uAlpha"], c.a);
    // May upload the picture, which binds textures of its own, so the bind comes after it. MeshFor
    // likewise leaves no vertex array bound after an upload.
    GpuTexture* tex = m.mainTexture ? TextureFor(*m.mainTexture) : TextureFor("white");
    glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
    const GpuMesh& mesh = MeshFor(r);
    // A custom renderer without a mesh gets an empty one, with nothing to draw or count.
    if (!mesh.count) return;
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
}

void GlRenderer::DrawSky(const Matrix4& viewProj, const Vector3& camPos, bool first) {
    glUseProgram(color_.id);
    // The dome is centred on the camera, so moving never brings its surface nearer.
    Matrix4 m = viewProj * glm::translate(Matrix4(1.f), camPos) * glm::scale(Matrix4(1.f), Vector3(100.f));
    glUniformMatrix4fv(color_["uViewProj"], 1, GL_FALSE, &m[0][0]);
    glUniform1f(color_["uFar"], 1.f);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The upper half's indices must come first in the dome's buffer, since the shorter draw simply
    // stops after skyUpperCount_ of them.
    glBindVertexArray(skyDome_.vao);
    // The first camera's view was cleared to the horizon's colour: only the dome's upper half is drawn. A later
    // camera's view lies over another, which its whole dome covers.
    glDrawElements(GL_TRIANGLES, first ? skyUpperCount_ : skyDome_.count, GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    glDepthMask(GL_TRUE);
}

// Builds a ribbon facing the camera for each trail with at least two points, anew on each call, as
// a strip of two vertices a point.
void GlRenderer::DrawTrails(const Matrix4& viewProj, const Vector3& camPos) {
    std::vector<float> v;
    glUseProgram(color_.id);
    glUniformMatrix4fv(color_["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    glUniform1f(color_["uFar"], 0.f);
    glBindVertexArray(trailVao_);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    for (auto& e : DrawLists::trails().entries()) {
        const TrailPath* path = PathOf(e.id);
        if (!path || path->points.size() < 2) continue;
        const TrailRenderer* trail = e.item;
        const auto& pts = path->points;
        v.clear();
        const double now = Time::time;
        for (size_t i = 0; i < pts.size(); ++i) {
            // The last point has no next one and takes the direction of the stretch before it.
            Vector3 dir = i + 1 < pts.size() ? pts[i + 1].p - pts[i].p : pts[i].p - pts[i - 1].p;
            Vector3 side = glm::cross(Normalized(dir), Normalized(camPos - pts[i].p));
            side = Normalized(side);
            // Age as a share of the trail's life, with a floor on the time against dividing by
            // zero. The subtraction is done in double, before narrowing to float.
            float age = static_cast<float>((now - pts[i].t) / std::max(1e-3f, trail->time));
            float k = std::clamp(1 - age, 0.f, 1.f);
            // Halfway through its life (k = 0.5) a point has 0.65 of the width and 0.25 of the
            // alpha; at the end it is 0.3 wide but fully clear.
            float hw = trail->width * 0.5f * (0.3f + 0.7f * k);
            Color c = trail->color;
            for (int s : {-1, 1}) {
                Vector3 p = pts[i].p + side * (hw * s);
                v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a * k * k});
            }
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        // Seven floats a vertex, position then RGBA, which must match the attributes set in
        // trailVao_.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(v.size() / 7));
        ++drawCalls_;
    }
}

// Borrows the trails' vertex array, buffer and layout. Separate triangles, not a strip, allow gaps
// between stretches.
void GlRenderer::DrawLines(const Matrix4& viewProj, const Vector3& camPos) {
    std::vector<float> v;
    glUseProgram(color_.id);
    glUniformMatrix4fv(color_["uViewProj"], 1, GL_FALSE, &viewProj[0][0]);
    glUniform1f(color_["uFar"], 0.f);
    glBindVertexArray(trailVao_);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    for (auto& e : DrawLists::lines().entries()) {
        const LineRenderer& line = *e.item;
        const auto& pts = line.points;
        if (pts.size() < 2) continue;
        v.clear();
        const Color c = line.color;
        const float hw = line.width * 0.5f;
        const float last = static_cast<float>(pts.size() - 1);
        // Two triangles a stretch: a dotted line leaves out every other one.
        for (size_t i = 0; i + 1 < pts.size(); i += line.dotted ? 2 : 1) {
            Vector3 ends[2] = {pts[i], pts[i + 1]};
            // One sideways direction serves both ends, which keeps the stretch a flat
            // four-cornered piece turned to the camera.
            Vector3 side = Normalized(glm::cross(Normalized(ends[1] - ends[0]), Normalized(camPos - ends[0])));
            float alpha[2];
            // Alpha runs from full at the first point to endAlpha at the last, by point number and
            // not by length: with 5 points and endAlpha 0, point 2 has half.
            for (int k = 0; k < 2; ++k)
                alpha[k] = c.a * (1 + (line.endAlpha - 1) * static_cast<float>(i + k) / last);
            const Vector3 q[4] = {ends[0] - side * hw, ends[0] + side * hw, ends[1] - side * hw, ends[1] + side * hw};
            const float qa[4] = {alpha[0], alpha[0], alpha[1], alpha[1]};
            // Two triangles sharing the diagonal from corner 1 to corner 2.
            for (int k : {0, 1, 2, 2, 1, 3})
                v.insert(v.end(), {q[k].x, q[k].y, q[k].z, c.r, c.g, c.b, qa[k]});
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 7));
        ++drawCalls_;
    }
}

}  // namespace tb::gl
