#pragma once
// Pictures that arrive at run time (icons and banners from the web), by name, still encoded. An Image whose
// sprite names one shows it: the window's renderer decodes the bytes when it first draws them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tb {

struct EncodedPicture {
    std::vector<uint8_t> bytes;  // encoded (PNG or JPEG)
    int width = 0, height = 0;   // known once decoded; 0 before
    int version = 0;             // grows with every replacement
};

class DownloadedPictures {
public:
    static void Put(const std::string& name, std::vector<uint8_t> bytes) {
        auto& p = Map()[name];
        if (!p) p = std::make_shared<EncodedPicture>();
        p->bytes = std::move(bytes);
        p->width = p->height = 0;
        p->version++;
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
