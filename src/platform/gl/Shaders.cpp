/*
 * Holds the GLSL ES 3.00 sources for meshes, coloured vertices, the canvas and a full-screen copy,
 * and turns a vertex and fragment pair into a linked program. BuildProgram first looks for a
 * program binary in the cache folder, under a name hashed from both sources and the driver's
 * strings. If none loads, it compiles and links the sources, then stores the new binary for the
 * next start. A cache that can't be read or written costs time only; compile and link errors alone
 * make a build fail. These calls need a current GL context.
 */
#include "platform/gl/Shaders.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gl/Gl.h"

namespace tb::gl {

namespace shaders {

// Tint and haze are folded into vLight here, which leaves the pixel one multiply and one add. The
// haze starts at 70 m and stops growing at 157.5 m: at 120 m it is (120 - 70) / 250 = 0.2, so
// vLight keeps 0.8 of its strength. With uTile, the face's main normal axis picks the two other
// axes as texture coordinates, scaled by uSize so that a repeat keeps its length in metres on a
// stretched mesh. uLightDir must have unit length, or diffuse is scaled with it.
const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec3 uSize;        // the mesh's scale, for textures tiled in metres
uniform float uTile;       // metres per repeat of the texture; 0: the mesh's own uv
uniform vec2 uGroundTile;  // > 0: repeats per world metre along x and z (the pitch's grass), before uTile
uniform vec3 uLightDir;    // towards the sun
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uLit;        // 1 lit, 0 unlit
uniform vec3 uTint;        // the material's colour
uniform highp vec3 uCameraPos;
out vec2 vUv;
out vec3 vLight;           // the light on the material's colour, less the haze's share
out float vFog;            // the haze's share (over the far stands)
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vec3 n = normalize(uNormalMat * aNormal);
    float diffuse = max(dot(n, uLightDir), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vLight = mix(vec3(1.0), uAmbient * (0.75 + 0.25 * sky) + uLightColor * diffuse, uLit);
    if (uGroundTile.x > 0.0) {
        vUv = world.xz * uGroundTile;
    } else if (uTile > 0.0) {
        vec3 p = aPos * uSize;
        vec3 an = abs(aNormal);
        vec2 m = an.x > 0.5 ? p.zy : (an.y > 0.5 ? p.xz : p.xy);
        vUv = m / uTile;
    } else {
        vUv = aUv;
    }
    // Mixed in here rather than for every pixel: the pixel adds the haze's colour alone. A triangle that reaches
    // from under 70 m to beyond it is hazed a little nearer than the distance says.
    vFog = clamp((length(world.xyz - uCameraPos) - 70.0) / 250.0, 0.0, 0.35);
    vLight *= uTint * (1.0 - vFog);
    gl_Position = uViewProj * world;
}
)";

// vLight already carries the factor 1 - vFog, so adding uFogColor * vFog completes the mix;
// scaling by it again here would darken the far stands. Haze leaves alpha alone.
const char* kMeshFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec3 vLight;
in float vFog;
uniform sampler2D uTex;
uniform float uAlpha;      // the material's opacity
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
    fragColor = vec4(c.rgb * vLight + uFogColor * vFog, c.a * uAlpha);
}
)";

// Setting z from w makes the depth after the perspective divide 0.99999 whatever the distance. It
// stays just short of 1.0, so the sky isn't clipped at the far plane and still passes a "less"
// test against a depth buffer cleared to 1.
const char* kColorVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform float uFar;        // 1: put the vertices on the far plane (the sky)
out vec4 vColor;
void main() {
    vColor = aColor;
    vec4 p = uViewProj * vec4(aPos, 1.0);
    if (uFar > 0.5) p.z = p.w * 0.99999;
    gl_Position = p;
}
)";

const char* kColorFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// v is flipped, so uUv's v0 belongs to the rectangle's top edge. The angle turns the texture
// coordinates about (0.5, 0.5) while the rectangle itself stays put; that point is the rectangle's
// centre when uUv spans the whole picture.
const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;   // 0..1
uniform vec4 uRect;        // x, y (bottom-left) and width, height in pixels
uniform vec2 uScreen;
uniform vec4 uUv;          // u0, v0, u1, v1
uniform float uAngle;      // rotation of the picture about the rectangle's centre
out vec2 vUv;
out vec2 vLocal;           // pixels from the rectangle's centre
void main() {
    vLocal = (aCorner - 0.5) * uRect.zw;
    vec2 p = uRect.xy + aCorner * uRect.zw;
    vec2 uv = mix(uUv.xy, uUv.zw, vec2(aCorner.x, 1.0 - aCorner.y));
    if (uAngle != 0.0) {
        vec2 c = uv - 0.5;
        float s = sin(uAngle), k = cos(uAngle);
        uv = vec2(k * c.x - s * c.y, s * c.x + k * c.y) + 0.5;
    }
    vUv = uv;
    gl_Position = vec4(p / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The canvas's rounded rectangles and gradients, in colour alone (buttons, panels, slider bars).
const char* kUiShapeFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec2 vLocal;
uniform vec4 uColor;
uniform vec2 uHalf;        // half size in pixels
uniform float uRadius;     // corner radius in pixels
uniform float uGradient;   // lighter top, darker bottom
uniform float uBorder;     // width of a lighter rim in pixels
out vec4 fragColor;
void main() {
    vec4 c = uColor;
    if (uGradient != 0.0) c.rgb *= 1.0 + uGradient * (vLocal.y / max(uHalf.y, 1.0));
    if (uRadius > 0.0) {
        vec2 q = abs(vLocal) - (uHalf - vec2(uRadius));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
        if (uBorder > 0.0) c.rgb = mix(c.rgb, min(c.rgb * 1.6 + 0.15, vec3(1.0)), clamp(d + uBorder + 0.5, 0.0, 1.0));
    }
    fragColor = c;
}
)";

// A picture tinted by the colour; with the white picture, a plain rectangle.
const char* kUiPictureFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor * texture(uTex, vUv); }
)";

// A label: the colour where the letters' coverage is.
const char* kUiTextFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = vec4(uColor.rgb, uColor.a * texture(uTex, vUv).a); }
)";

// The unit square is stretched over the whole viewport: corner 0 goes to -1 and corner 1 to +1.
// Unlike the canvas and mesh shaders it doesn't flip v, so the texture's v = 0 lands at the
// bottom.
const char* kCopyVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;   // 0..1
out vec2 vUv;
void main() {
    vUv = aCorner;
    gl_Position = vec4(aCorner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kCopyFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";

}  // namespace shaders

namespace {
// Returns a shader the caller must delete, or 0 with the driver's log in `error`. The extra byte
// in the log buffer keeps it terminated even when the driver reports a length of 0.
GLuint Compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(len) + 1);
        glGetShaderInfoLog(s, len, nullptr, log.data());
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

// Takes the running hash as `h`, so calls can be nested to hash several strings as one. The
// unsigned char keeps bytes above 127 from being sign-extended, and the multiplication wraps
// modulo 2^64.
uint64_t Fnv1a(uint64_t h, const std::string& s) {
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

namespace {
// glGetString returns null on an error, and a std::string must not be built from null.
std::string GlString(GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// Pass a null `error` where a failed link is an expected outcome, as with a cached binary; the log
// is then not fetched.
bool Linked(GLuint p, std::string* error) {
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok || !error) return ok != 0;
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len) + 1);
    glGetProgramInfoLog(p, len, nullptr, log.data());
    *error = std::string("link: ") + log.data();
    return false;
}
}  // namespace

// The empty folder name switches the cache off.
GLuint BuildProgram(const char* vs, const char* fs, std::string& error) {
    bool fromCache = false;
    return BuildProgram(vs, fs, "", fromCache, error);
}

// Returns a program the caller owns, or 0 with `error` set. `fromCache` is true only when the
// stored binary was accepted.
GLuint BuildProgram(const char* vs, const char* fs, const std::string& cacheDir, bool& fromCache, std::string& error) {
    fromCache = false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    const bool cached = !cacheDir.empty() && formats > 0;
    std::string path;
    if (cached) {
        // The binary is only good for the same sources on the same driver.
        uint64_t key = Fnv1a(
            Fnv1a(Fnv1a(Fnv1a(Fnv1a(1469598103934665603ull, vs), fs), GlString(GL_VENDOR)), GlString(GL_RENDERER)),
            GlString(GL_VERSION));
        // 16 hex digits, ".bin" and the terminator take 21 of the 32 bytes.
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
        path = cacheDir + "/" + name;
        std::ifstream in(path, std::ios::binary);
        GLenum format = 0;
        // The file is the binary's format followed by its bytes; a missing file or one too short
        // for the format falls through to the build.
        if (in.read(reinterpret_cast<char*>(&format), sizeof format)) {
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            GLuint p = glCreateProgram();
            glProgramBinary(p, format, bytes.data(), static_cast<GLsizei>(bytes.size()));
            if (!bytes.empty() && Linked(p, nullptr)) {
                fromCache = true;
                return p;
            }
            glDeleteProgram(p);  // stale or refused: built again below, and the file replaced
        }
    }
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // The hint takes effect at the next link, so it must come before glLinkProgram.
    if (cached) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them once the program is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    if (!Linked(p, &error)) {
        glDeleteProgram(p);
        return 0;
    }
    if (cached) {
        GLint length = 0;
        glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
        std::vector<char> bytes(static_cast<size_t>(std::max(0, length)));
        GLenum format = 0;
        GLsizei got = 0;
        if (length > 0) glGetProgramBinary(p, length, &got, &format, bytes.data());
        if (got > 0) {
            // Written aside and renamed, so that a program started at the same time never reads half a file.
            std::error_code ec;
            // A failure here needs no check of its own: the file below then can't be opened, and
            // the write test catches it.
            std::filesystem::create_directories(cacheDir, ec);
            std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
            {
                std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(&format), sizeof format);
                out.write(bytes.data(), got);
                if (!out) {
                    out.close();
                    std::filesystem::remove(tmp, ec);
                    return p;
                }
            }
            // The inner block has closed the stream by now. Both names are in one folder, so the
            // rename replaces an older file in one step.
            std::filesystem::rename(tmp, path, ec);
            if (ec) std::filesystem::remove(tmp, ec);
        }
    }
    return p;
}

}  // namespace tb::gl
