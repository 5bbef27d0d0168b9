#pragma once
// Pictures that arrive at run time (icons and banners from the web), by name, encoded and (when the download
// decoded them off the main loop) as pixels. An Image whose sprite names one shows it: the window's renderer
// takes the pixels, or decodes the bytes, when it first draws them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tb {

struct EncodedPicture {
    std::vector<uint8_t> bytes;  // encoded (PNG or JPEG)
    std::vector<uint8_t> rgba;   // decoded already (width x height, RGBA8), until the renderer takes it
    int width = 0, height = 0;   // known once decoded; 0 before
    int version = 0;             // grows with every replacement
};

class DownloadedPictures {
public:
    static void Put(const std::string& name, std::vector<uint8_t> bytes) {
        auto& p = Map()[name];
        if (!p) p = std::make_shared<EncodedPicture>();
        p->bytes = std::move(bytes);
        p->rgba.clear();
        p->width = p->height = 0;
        p->version++;
    }
    static void Put(const std::string& name, std::vector<uint8_t> bytes, int width, int height,
                    std::vector<uint8_t> rgba) {
        Put(name, std::move(bytes));
        auto& p = Map()[name];
        if (rgba.size() != static_cast<size_t>(width) * height * 4) return;
        p->rgba = std::move(rgba);
        p->width = width;
        p->height = height;
    }
    static std::shared_ptr<EncodedPicture> Get(const std::string& name) {
        auto it = Map().find(name);
        return it == Map().end() ? nullptr : it->second;
    }
    static void Remove(const std::string& name) { Map().erase(name); }

private:
    static std::map<std::string, std::shared_ptr<EncodedPicture>>& Map() {
        static std::map<std::string, std::shared_ptr<EncodedPicture>> m;
        return m;
    }
};

}  // namespace tb
