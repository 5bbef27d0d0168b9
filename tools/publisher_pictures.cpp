// Draws the sample catalog's pictures: for every application of catalog.json an icon
// (icons/ID.png, 128x128) and a house-ad banner (app_banners/ID.png, 512x256). The pictures are
// flat shapes in colours taken from the identifier, so the same catalog always gives the same
// files. Usage: publisher_pictures CATALOG.json OUT_DIR
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns each entry of a catalog's apps array into two paletted PNG files, an icon and a banner.
// main checks the identifier, then draw_icon and draw_banner hash it; parts of that hash choose
// hues and small shifts in the drawing. Shapes are painted onto a Canvas that holds one palette
// index per pixel, so later shapes cover earlier ones. encode_png wraps palette and rows into PNG
// chunks, and write_file stores them. Errors travel as exceptions to main, which stops at the
// first one and leaves files already written in place.
struct Rgb {
  std::uint8_t r, g, b;
};

// An 8-bit paletted canvas.
struct Canvas {
  int w, h;
  // Palette indices row by row, pixel (x, y) at y * w + x. The zero fill means the first colour
  // registered.
  std::vector<std::uint8_t> px;
  std::vector<Rgb> palette;

  Canvas(int width, int height)
      : w(width), h(height), px(static_cast<std::size_t>(width * height), 0) {}

  // Equal colours share one index. Indices are bytes, so a canvas may hold at most 256 distinct
  // colours.
  std::uint8_t colour(Rgb c) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
      if (palette[i].r == c.r && palette[i].g == c.g && palette[i].b == c.b)
        return static_cast<std::uint8_t>(i);
    }
    palette.push_back(c);
    return static_cast<std::uint8_t>(palette.size() - 1);
  }
  // Pixels outside the canvas are dropped here, so rect and disc need no clipping of their own.
  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y * w + x)] = c;
  }
  // x1 and y1 are excluded, so neighbouring stripes can share an edge value without overlapping.
  void rect(int x0, int y0, int x1, int y1, std::uint8_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, c);
  }
  void disc(double cx, double cy, double r, std::uint8_t c) {
    // The box is one pixel wider on each side because the casts truncate. A pixel is filled when
    // its centre, at +0.5, lies within r.
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
          set(x, y, c);
  }
  // A ball: white disc with dark patches.
  void ball(double cx, double cy, double r, std::uint8_t white, std::uint8_t dark) {
    // Order matters: the white disc covers the dark one except for a rim a tenth of the radius
    // wide.
    disc(cx, cy, r, dark);
    disc(cx, cy, r * 0.9, white);
    disc(cx, cy, r * 0.32, dark);
    // Patches stand 72 degrees apart, the first at -90 degrees, which is the top because y grows
    // downward. They reach 0.78 + 0.2 = 0.98 of the radius, so they stay inside the ball.
    for (int k = 0; k < 5; ++k) {
      double a = k * 2 * M_PI / 5 - M_PI / 2;
      disc(cx + std::cos(a) * r * 0.78, cy + std::sin(a) * r * 0.78, r * 0.2, dark);
    }
  }
  // A goal frame: posts and crossbar, with a net of thin lines.
  void goal(int x0, int y0, int x1, int y1, int bar, std::uint8_t frame, std::uint8_t net) {
    // Net lines are one pixel wide; a bar of 4 puts them 8 pixels apart. The frame is drawn after
    // them and stays whole.
    for (int x = x0 + bar; x < x1 - bar; x += std::max(3, bar * 2))
      rect(x, y0 + bar, x + 1, y1, net);
    for (int y = y0 + bar; y < y1; y += std::max(3, bar * 2))
      rect(x0 + bar, y, x1 - bar, y + 1, net);
    rect(x0, y0, x1, y0 + bar, frame);
    rect(x0, y0, x0 + bar, y1, frame);
    rect(x1 - bar, y0, x1, y1, frame);
  }
};

std::uint32_t fnv1a(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    // Xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^32.
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

Rgb hue(std::uint32_t h, double sat, double val) {
  // HSV to RGB: the hash modulo 360 is the angle, i its 60-degree sector and f the position within
  // it. With h = 90, sat 0.65 and val 0.85, i is 1 and f is 0.5, which gives (146, 217, 76).
  double hh = (h % 360) / 60.0;
  int i = static_cast<int>(hh);
  double f = hh - i, p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
  double r, g, b;
  switch (i) {
    case 0:
      r = val;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = val;
      b = p;
      break;
    case 2:
      r = p;
      g = val;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = val;
      break;
    case 4:
      r = t;
      g = p;
      b = val;
      break;
    default:
      r = val;
      g = p;
      b = q;
      break;
  }
  auto c = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {c(r), c(g), c(b)};
}

void put_u32(std::string& out, std::uint32_t v) {
  // PNG integers are big-endian, so the high byte goes first.
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum covers type and data together.
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

std::string encode_png(const Canvas& c) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(c.w));
  put_u32(ihdr, static_cast<std::uint32_t>(c.h));
  ihdr += '\x08';  // bit depth
  ihdr += '\x03';  // paletted
  ihdr += std::string(3, '\0');
  chunk(out, "IHDR", ihdr);
  std::string plte;
  // A colour's position here is the index the pixels use, and PLTE has to come before IDAT.
  for (const auto& p : c.palette) {
    plte += static_cast<char>(p.r);
    plte += static_cast<char>(p.g);
    plte += static_cast<char>(p.b);
  }
  chunk(out, "PLTE", plte);
  std::string raw;
  for (int y = 0; y < c.h; ++y) {
    raw += '\0';  // no filter: flat colours compress well as they are
    raw.append(reinterpret_cast<const char*>(&c.px[static_cast<std::size_t>(y * c.w)]),
               static_cast<std::size_t>(c.w));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK)
    throw std::runtime_error("zlib failed");
  // compress2 has replaced the worst-case size with the real one; without the trim, padding would
  // end up in IDAT.
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

Canvas draw_icon(const std::string& id) {
  std::uint32_t h = fnv1a(id);
  Canvas c(128, 128);
  auto bg = c.colour(hue(h, 0.65, 0.85));
  auto deep = c.colour(hue(h, 0.8, 0.45));
  auto white = c.colour({250, 250, 250});
  auto dark = c.colour({30, 30, 36});
  auto grass = c.colour({46, 150, 70});
  auto grass2 = c.colour({38, 128, 60});
  c.rect(0, 0, 128, 128, bg);
  // Rounded corners in the deep colour.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // Distance outside the inner square from 18 to 109, zero within it. Pixel (0, 0) gives 18
      // and 18, beyond the radius, and turns deep; (0, 64) gives 18 and 0 and keeps bg.
      double dx = std::max(0.0, std::max(18.0 - x, x - 109.0)),
             dy = std::max(0.0, std::max(18.0 - y, y - 109.0));
      if (dx * dx + dy * dy > 18.0 * 18.0) c.set(x, y, deep);
    }
  // Three to five stripes, 12, 9 or 7 pixels high after integer division.
  int stripes = 3 + static_cast<int>((h >> 8) % 3);
  for (int s = 0; s < stripes; ++s)
    c.rect(8, 84 + s * (36 / stripes), 120, 84 + (s + 1) * (36 / stripes), s % 2 ? grass2 : grass);
  c.goal(22, 34, 106, 86, 4, white, deep);
  // The hash moves the ball's centre between x 44 and 83, which keeps it between the posts.
  c.ball(44 + static_cast<double>((h >> 16) % 40), 92, 13, white, dark);
  return c;
}

Canvas draw_banner(const std::string& id) {
  std::uint32_t h = fnv1a(id);
  Canvas c(512, 256);
  auto sky = c.colour(hue(h, 0.45, 0.95));
  // Adding 40 turns the hue by 40 degrees; 350 becomes 30.
  auto band = c.colour(hue(h + 40, 0.7, 0.7));
  auto white = c.colour({250, 250, 250});
  auto dark = c.colour({30, 30, 36});
  auto grass = c.colour({46, 150, 70});
  auto grass2 = c.colour({38, 128, 60});
  auto net = c.colour({205, 215, 225});
  c.rect(0, 0, 512, 256, sky);
  c.rect(0, 0, 512, 28, band);
  // Eight stripes of 14 from y 150 would end at 262; set cuts off the excess.
  for (int s = 0; s < 8; ++s)
    c.rect(0, 150 + s * 14, 512, 150 + (s + 1) * 14, s % 2 ? grass2 : grass);
  c.rect(0, 256 - 14, 512, 256, grass2);
  c.goal(170, 60, 470, 160, 8, white, net);
  // The ball's flight: a dotted bend toward the top corner.
  double bend = 40.0 + static_cast<double>((h >> 12) % 60);
  for (int k = 0; k <= 14; ++k) {
    // t runs from 0 at (70, 220) to 1 at (410, 80). The sine is zero at both ends, so bend lifts
    // only the middle, by 20 to 49.5 pixels.
    double t = k / 14.0;
    double x = 70 + t * 340, y = 220 - t * 140 - std::sin(t * M_PI) * bend * 0.5;
    c.disc(x, y, 2.5 + t * 2, white);
  }
  c.ball(70, 220, 20, white, dark);
  c.ball(420, 86, 12, white, dark);
  return c;
}

void write_file(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // A failed open also leaves the stream in a failed state, so it is caught here too.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: publisher_pictures CATALOG.json OUT_DIR\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An unreadable catalog arrives as empty text, which makes parse throw.
    auto doc = nlohmann::json::parse(text.str());
    std::filesystem::path out = argv[2];
    for (const auto& app : doc.at("apps")) {
      std::string id = app.at("identifier").get<std::string>();
      // The catalog is ours, but the name still becomes a path: plain identifiers only.
      if (id.empty() ||
          id.find_first_not_of(
              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
              std::string::npos ||
          id.find("..") != std::string::npos || id[0] == '.')
        throw std::runtime_error("not a plain identifier: " + id);
      write_file(out / "icons" / (id + ".png"), encode_png(draw_icon(id)));
      write_file(out / "app_banners" / (id + ".png"), encode_png(draw_banner(id)));
      std::printf("%s\n", id.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "publisher_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
