// The limit program of the window benchmarks: an SDL window with an OpenGL ES 3.0 context made with the window
// options SDL chooses by itself (the EGL path on X11 only with --egl), that draws `frames` frames and exits.
//   --mode clear  clear and swap (the default)
//   --mode quad   clear, one full-screen quad with a 256x256 mip-mapped texture and a one-line fragment shader,
//                 swap: the fill-rate limit of a frame that covers the screen once
//   --from N      prints "frame_ms X" and "cpu_ms Y": the mean wall time and CPU time (every thread of the
//                 process, the driver's too) of frames N+1..frames (start-up and warm-up left out)
// Its start-up time and resident memory are what any window of this kind costs on this machine.
#include <SDL.h>
#include <sys/resource.h>
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

GLuint Shader(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
}

struct Quad {
    GLuint program = 0, texture = 0, vao = 0, vbo = 0;

    bool Init() {
        const char* vs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() { vUv = aPos * 0.5 + 0.5; gl_Position = vec4(aPos, 0.0, 1.0); }
)";
        const char* fs = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";
        GLuint v = Shader(GL_VERTEX_SHADER, vs), f = Shader(GL_FRAGMENT_SHADER, fs);
        if (!v || !f) return false;
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) return false;
        std::vector<unsigned char> pixels(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                unsigned char* p = &pixels[(y * 256 + x) * 4];
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = static_cast<unsigned char>(((x / 16) ^ (y / 16)) & 1 ? 200 : 60);
                p[3] = 255;
            }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glGenerateMipmap(GL_TEXTURE_2D);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glUseProgram(program);
        return true;
    }
    void Draw() const { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }
};

double CpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1080, height = 1920;
    long frames = 1, from = -1;
    bool quad = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--size") && more) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--frames") && more) frames = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--from") && more) from = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--mode") && more) quad = !std::strcmp(argv[++i], "quad");
        else if (!std::strcmp(argv[i], "--egl")) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!c) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    Quad q;
    if (quad && !q.Init()) {
        std::fprintf(stderr, "bare_window: the quad's program or texture failed\n");
        return 1;
    }
    glViewport(0, 0, width, height);
    glClearColor(0.8f, 0.87f, 0.95f, 1);
    double start = 0, startCpu = 0;
    for (long f = 0; f < frames; ++f) {
        if (f == from) {
            start = Now();
            startCpu = CpuMs();
        }
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (quad) q.Draw();
        SDL_GL_SwapWindow(w);
    }
    if (from >= 0 && from < frames) {
        const double n = static_cast<double>(frames - from);
        std::printf("frame_ms %.4f\ncpu_ms %.4f\n", (Now() - start) / n, (CpuMs() - startCpu) / n);
    }
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
