// Draws the game's application icon: a goal seen from the front on a pitch-green tile, with the
// ball nestled in the top corner of the net. Written as RGBA PNGs into the hicolor theme layout,
// OUT_DIR/<N>x<N>/apps/topbins.png for every size asked for. The drawing is plain geometry
// sampled 4x4 per pixel, so the same sizes always give the same bytes.
// Usage: topbins_icon OUT_DIR SIZE [SIZE...]
//        topbins_icon --web OUT_DIR
// The second writes the web page's icons: icon-192.png, icon-512.png, and two full squares whose
// drawing keeps inside the middle 80% a phone's mask may leave, the home screen's
// apple-touch-icon.png (180) and icon-maskable-512.png.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;
};

// Painter's model over the unit square (x right, y down): each layer says whether a point is
// inside it and which colour it has there.
Rgba over(Rgba top, Rgba under) {
  const double a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

bool in_rounded_square(double x, double y, double inset, double radius) {
  const double lo = inset + radius, hi = 1 - inset - radius;
  const double dx = x < lo ? lo - x : (x > hi ? x - hi : 0);
  const double dy = y < lo ? lo - y : (y > hi ? y - hi : 0);
  return x >= inset && x <= 1 - inset && y >= inset && y <= 1 - inset &&
         dx * dx + dy * dy <= radius * radius;
}

// The tile's picture at a point of the unit square, without the tile's rounded clip.
Rgba scene(double x, double y) {
  const Rgba white{0.97, 0.97, 0.95, 1};
  const Rgba dark{0.10, 0.12, 0.14, 1};
  // Sky above, pitch below with mown stripes.
  Rgba c = y < 0.70 ? Rgba{0.13 + 0.10 * y, 0.36 + 0.12 * y, 0.62 + 0.10 * y, 1}
                    : (static_cast<int>((x + 0.6 * (y - 0.7)) * 7) % 2 ? Rgba{0.17, 0.56, 0.22, 1}
                                                                       : Rgba{0.21, 0.63, 0.26, 1});

  // The goal: posts, crossbar, and a net of thin lines between them.
  const double left = 0.14, right = 0.86, top = 0.22, ground = 0.72, post = 0.045;
  if (x > left && x < right && y > top && y < ground) {
    const double cell = 0.064;
    const double nx = std::fmod(x - left, cell), ny = std::fmod(y - top, cell);
    const double line = 0.010;
    if (nx < line || ny < line) c = over({1, 1, 1, 0.55}, c);
  }
  const bool left_post = x >= left - post && x <= left && y >= top - post && y <= ground;
  const bool right_post = x >= right && x <= right + post && y >= top - post && y <= ground;
  const bool bar = y >= top - post && y <= top && x >= left - post && x <= right + post;
  if (left_post || right_post || bar) c = white;

  // The ball in the top corner ("top bins"): white with dark patches, a soft shadow on the net.
  const double bx = 0.72, by = 0.36, r = 0.115;
  const double sx = x - (bx + 0.02), sy = y - (by + 0.03);
  if (sx * sx + sy * sy <= r * r) c = over({0, 0, 0, 0.28}, c);
  const double dx = x - bx, dy = y - by, d2 = dx * dx + dy * dy;
  if (d2 <= r * r) {
    Rgba ball = white;
    if (d2 <= (0.36 * r) * (0.36 * r)) ball = dark;
    for (int k = 0; k < 5; ++k) {
      const double a = k * 2 * M_PI / 5 - M_PI / 2;
      const double px = bx + std::cos(a) * r * 0.86, py = by + std::sin(a) * r * 0.86;
      if ((x - px) * (x - px) + (y - py) * (y - py) <= (0.24 * r) * (0.24 * r)) ball = dark;
    }
    // A little light from the top left.
    const double shade = 1 - 0.25 * std::clamp((dx + dy) / (2 * r) + 0.3, 0.0, 1.0);
    c = {ball.r * shade, ball.g * shade, ball.b * shade, 1};
  }
  if (d2 > r * r && d2 <= (r + 0.012) * (r + 0.012)) c = dark;
  return c;
}

Rgba sample(double x, double y) {
  const Rgba clear{0, 0, 0, 0};
  if (!in_rounded_square(x, y, 0.03, 0.17)) return clear;
  return scene(x, y);
}

// The maskable icon: the tile's drawing shrunk into the middle 80%, its sky and striped pitch going
// on to the square's edges, so that any mask (circle, squircle) cuts only background.
Rgba sample_maskable(double x, double y) {
  constexpr double kSafe = 0.8;
  return scene((x - 0.5) / kSafe + 0.5, (y - 0.5) / kSafe + 0.5);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

std::string encode_png(int n, const std::vector<std::uint8_t>& rgba) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(n));
  put_u32(ihdr, static_cast<std::uint32_t>(n));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  chunk(out, "IHDR", ihdr);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(n) * (4 * n + 1));
  for (int y = 0; y < n; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<std::size_t>(y) * 4 * n,
               static_cast<std::size_t>(4 * n));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK)
    return {};
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

std::vector<std::uint8_t> draw(int n, Rgba (*sampler)(double, double)) {
  constexpr int kSub = 4;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba c = sampler((x + (sx + 0.5) / kSub) / n, (y + (sy + 0.5) / kSub) / n);
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + x) * 4];
      p[0] = byte(a > 0 ? r / a : 0), p[1] = byte(a > 0 ? g / a : 0),
      p[2] = byte(a > 0 ? b / a : 0);
      p[3] = byte(a / (kSub * kSub));
    }
  return px;
}

bool write_png(const std::filesystem::path& path, int n, Rgba (*sampler)(double, double)) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::string png = encode_png(n, draw(n, sampler));
  std::ofstream f(path, std::ios::binary);
  if (png.empty() || !(f << png) || !f.flush()) {
    std::fprintf(stderr, "topbins_icon: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--web") {
    const std::filesystem::path out_dir = argv[2];
    const bool ok = write_png(out_dir / "icon-192.png", 192, sample) &&
                    write_png(out_dir / "icon-512.png", 512, sample) &&
                    write_png(out_dir / "apple-touch-icon.png", 180, sample_maskable) &&
                    write_png(out_dir / "icon-maskable-512.png", 512, sample_maskable);
    return ok ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: topbins_icon OUT_DIR SIZE [SIZE...] | topbins_icon --web OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 16 || n > 1024) {
      std::fprintf(stderr, "topbins_icon: size %s is not between 16 and 1024\n", argv[i]);
      return 2;
    }
    const std::string sz = std::to_string(n) + "x" + std::to_string(n);
    if (!write_png(out_dir / sz / "apps" / "topbins.png", n, sample)) return 1;
  }
  return 0;
}
