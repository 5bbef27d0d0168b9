// The canvas: panels, buttons, sliders, images, the spinner and labels, laid out in the 1080x1920 reference and
// scaled to the window's height. A label's picture is made with the font once for each text, size, box and
// alignment and kept while it is drawn; a wrapped label keeps its alignment on every line.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Time.h"
#include "platform/gl/GlRenderer.h"
#include "platform/input/Input.h"
#include "platform/render/Confetti.h"

namespace tb::gl {

namespace {

// The text with its lines broken between words so that each fits `width` pixels (a word longer than that
// stands on a line of its own). The font's own wrapping would keep the space at the end of a line, which
// pulls a centred line off the centre.
std::string WrapToWidth(TTF_Font* font, const std::string& text, int width) {
    auto fits = [&](const std::string& s) {
        int w = 0;
        return TTF_SizeUTF8(font, s.c_str(), &w, nullptr) != 0 || w <= width;
    };
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = fits(paragraph) ? paragraph.size() : 0;  // a line that fits stays as it is written
        if (i) line = paragraph;
        while (i < paragraph.size()) {
            size_t j = paragraph.find(' ', i);
            std::string word = paragraph.substr(i, j == std::string::npos ? std::string::npos : j - i);
            i = j == std::string::npos ? paragraph.size() : j + 1;
            if (word.empty()) continue;
            if (line.empty() || fits(line + " " + word)) {
                line = line.empty() ? word : line + " " + word;
            } else {
                out += line + "\n";
                line = word;
            }
        }
        out += line;
        if (end == std::string::npos) break;
        out += "\n";
        start = end + 1;
    }
    return out;
}

// The canvas's height above the screen's bottom while it is drawn (the safe area's, or a narrow screen's
// margin below the reference); zero on the desktop.
float gCanvasLift = 0;

}  // namespace

void GlRenderer::FillRect(float x, float y, float w, float h, const Color& c, GpuTexture* tex, int texMode,
                          float radius, float gradient, Vector4 uv, float angle, float border) {
    radius = std::min(radius, std::min(w, h) * 0.5f);
    // A plain rectangle is the white picture tinted: the shapes' program is only for corners, gradients and rims.
    const bool shape = !tex && (radius > 0 || gradient != 0);
    if (!tex && !shape) tex = TextureFor("white");
    const Program& p = shape ? uiShape_ : texMode == 2 ? uiText_ : uiPicture_;
    if (p.id != uiBound_) {
        glUseProgram(p.id);
        uiBound_ = p.id;
    }
    glUniform4f(p["uRect"], x, y + gCanvasLift, w, h);
    glUniform4f(p["uColor"], c.r, c.g, c.b, c.a);
    glUniform4fv(p["uUv"], 1, &uv[0]);
    glUniform1f(p["uAngle"], angle);
    if (shape) {
        glUniform2f(p["uHalf"], w * 0.5f, h * 0.5f);
        glUniform1f(p["uRadius"], radius);
        glUniform1f(p["uGradient"], gradient);
        glUniform1f(p["uBorder"], border);
    }
    if (tex) glBindTexture(GL_TEXTURE_2D, tex->id);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
}

void GlRenderer::DrawText(const Text& t, float scale, float offX, float pop, float alpha) {
    if (t.text().empty()) return;
    int px = std::max(6, static_cast<int>(std::lround(t.fontSize * scale * pop)));
    int box = static_cast<int>(t.rect.w * scale * pop);
    GpuTexture* tex = TextTexture(t.text(), px, box, t.align);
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

GpuTexture* GlRenderer::TextTexture(const std::string& text, int px, int box, Text::Align align) {
    // Looked up by what decides the picture, before any font work: an unchanged label costs one map look-up.
    std::string key =
        std::to_string(px) + "|" + std::to_string(box) + "|" + std::to_string(static_cast<int>(align)) + "|" + text;
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    if (!font_ || text.empty()) return nullptr;
    TTF_SetFontSize(font_, std::max(4, px));
    // Broken onto the box's width only when it does not fit; every line keeps the label's alignment.
    std::string lines = WrapToWidth(font_, text, box);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = nullptr;
    if (lines.find('\n') != std::string::npos) {
        TTF_SetFontWrappedAlign(font_, align == Text::Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                       : align == Text::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                     : TTF_WRAPPED_ALIGN_CENTER);
        s = TTF_RenderUTF8_Blended_Wrapped(font_, lines.c_str(), white, 0);
    } else {
        s = TTF_RenderUTF8_Blended(font_, lines.c_str(), white);
    }
    if (!s) return nullptr;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return nullptr;
    ++labelsRendered_;
    // Text is drawn by its coverage alone (tinted by the label's colour), so only the alpha is kept: a quarter of
    // the memory of the rendered colour picture.
    std::vector<uint8_t> alpha(static_cast<size_t>(c->w) * c->h);
    for (int y = 0; y < c->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch;
        for (int x = 0; x < c->w; ++x) alpha[static_cast<size_t>(y) * c->w + x] = row[x * 4 + 3];
    }
    GpuTexture& t = texts_[key];
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, c->w, c->h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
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

void GlRenderer::DrawConfetti(const Confetti& c, float s, float offX, float alpha) {
    if (!c.bursting()) return;
    // Every piece is a pure function of the seed, its index and the burst's age: thrown up and out from a
    // point of the rectangle's lower edge, slowed by the air, pulled down, swaying and turning as paper does.
    static const Color kColours[] = {{1.f, 0.84f, 0.16f, 1},   {0.96f, 0.27f, 0.33f, 1}, {0.25f, 0.62f, 1.f, 1},
                                     {0.36f, 0.86f, 0.42f, 1}, {1.f, 1.f, 1.f, 1},       {0.86f, 0.42f, 0.96f, 1}};
    auto unit = [&](int i, int k) {
        uint32_t x =
            c.seed * 0x9e3779b9u ^ static_cast<uint32_t>(i) * 0x85ebca6bu ^ static_cast<uint32_t>(k) * 0xc2b2ae35u;
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return static_cast<float>(x & 0xffffff) / 16777215.f;
    };
    const float t = c.age();
    const float fade = std::clamp((c.duration - t) / (0.35f * c.duration), 0.f, 1.f) * alpha;
    const UiRect& r = c.rect;
    const float drag = 1.6f, gravity = 900.f;  // reference pixels, per second and per second squared
    const float slow = (1 - std::exp(-drag * t)) / drag;
    for (int i = 0; i < c.pieces; ++i) {
        const float delay = 0.25f * unit(i, 0);
        if (t < delay) continue;
        const float x0 = r.x + (unit(i, 1) - 0.5f) * r.w, y0 = r.y - r.h / 2 + unit(i, 2) * 0.2f * r.h;
        const float angle0 = (unit(i, 3) - 0.5f) * 1.9f;  // from straight up
        const float speed = 900.f + 900.f * unit(i, 4);
        const float vx = std::sin(angle0) * speed, vy = std::cos(angle0) * speed;
        // Falling paper stops at its own small terminal speed; before that it goes as thrown.
        const float fall = gravity * (t - slow) / drag;
        const float px = x0 + vx * slow + 40.f * std::sin(6.f * t + 7.f * unit(i, 5));
        const float py = y0 + vy * slow - fall;
        const float pw = 16.f + 10.f * unit(i, 6), ph = 9.f + 6.f * unit(i, 7);
        // The tumble shows as the piece narrowing and widening.
        const float turn = std::fabs(std::cos((3.f + 5.f * unit(i, 8)) * t + 6.f * unit(i, 9)));
        Color col = kColours[static_cast<int>(unit(i, 10) * 5.999f)];
        col.a *= fade;
        const float w = pw * s, h = ph * s * (0.25f + 0.75f * turn);
        FillRect(offX + px * s - w / 2, py * s - h / 2, w, h, col, nullptr, 0, 0, 0, Vector4(0, 0, 1, 1),
                 (unit(i, 11) - 0.5f) * 6.f + (unit(i, 12) - 0.5f) * 8.f * t);
    }
}

void GlRenderer::DrawUi(const std::vector<UiElement*>& elements) {
    if (elements.empty()) return;

    const float W = static_cast<float>(Screen::width), H = static_cast<float>(Screen::height);
    const UiFrame frame = CurrentUiFrame();
    const float s = frame.scale;
    const float offX = frame.x;
    gCanvasLift = frame.y;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Program* p : {&uiShape_, &uiPicture_, &uiText_}) {
        glUseProgram(p->id);
        glUniform2f((*p)["uScreen"], W, H);
    }
    uiBound_ = uiText_.id;
    glBindVertexArray(uiQuadVao_);
    glActiveTexture(GL_TEXTURE0);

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
        // Off the desktop, what covers the whole reference (a backdrop, the fade) covers the whole screen,
        // the margins and the insets too.
        if (!frame.plain && pop == 1) {
            if (r.w >= 1080 && std::fabs(r.x - 540) < 1) {
                x = 0;
                w = W;
            }
            if (r.h >= 1920 && std::fabs(r.y - 960) < 1) {
                y = -frame.y;
                h = H;
            }
        }
        auto faded = [alpha](Color c) {
            c.a *= alpha;
            return c;
        };
        if (auto* t = As<Text>(el)) {
            DrawText(*t, s, offX, pop, alpha);
        } else if (auto* b = As<Button>(el)) {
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
        } else if (auto* sl = As<Slider>(el)) {
            // A bar filled in the element's colour; a slider the player drags also has a handle.
            float range = sl->maxValue - sl->minValue;
            float f = range != 0 ? std::clamp((sl->value() - sl->minValue) / range, 0.f, 1.f) : 0.f;
            float th = sl->interactable ? h * 0.4f : h;
            float ty = y + (h - th) / 2;
            FillRect(x - 3 * s, ty - 3 * s, w + 6 * s, th + 6 * s, Color{0.05f, 0.07f, 0.1f, 0.7f * alpha}, nullptr, 0,
                     th / 2 + 3 * s);
            if (f > 0) FillRect(x, ty, std::max(th, w * f), th, faded(el->color), nullptr, 0, th / 2, 0.25f);
            if (sl->interactable) FillRect(x + w * f - h / 2, y, h, h, Color{1, 1, 1, alpha}, nullptr, 0, h / 2, 0.2f);
        } else if (auto* sp = As<Spinner>(el)) {
            float step = 2 * 3.14159265f / 12;
            float a = -std::floor(static_cast<float>(Time::unscaledTime) * sp->speed / 30.f) * step;
            FillRect(x, y, w, h, faded(el->color), TextureFor("spinner"), 1, 0, 0, Vector4(0, 0, 1, 1), a);
        } else if (auto* cf = As<Confetti>(el)) {
            DrawConfetti(*cf, s, offX, alpha);
        } else if (auto* im = As<Image>(el)) {
            float fill = std::clamp(im->fillAmount, 0.f, 1.f);
            if (fill <= 0) continue;
            GpuTexture* tex = im->sprite.empty() ? nullptr : TextureFor(im->sprite);
            if (!tex) {  // a plain rectangle, perhaps far larger than the window (the fade)
                float x1 = std::min(x + w * fill, W + 1), y1 = std::min(y + h, H + 1 - frame.y);
                x = std::max(x, -1.f);
                y = std::max(y, -1.f - frame.y);
                FillRect(x, y, x1 - x, y1 - y, faded(el->color), nullptr, 0);
            } else {
                FillRect(x, y, w * fill, h, faded(el->color), tex, 1, 0, 0, Vector4(0, 0, fill, 1));
            }
        } else {
            // A plain panel.
            FillRect(x, y, w, h, faded(el->color), nullptr, 0, std::min(w, h) * 0.06f);
        }
    }
    gCanvasLift = 0;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

}  // namespace tb::gl
