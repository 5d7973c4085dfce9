#pragma once

// Internal (Qt): decoded skin images by archive entry, until the next skin reload.

#include <QImage>

#include <map>
#include <string>

namespace kit {

class Skin;

class ImageCache {
public:
    static ImageCache& Instance();
    // A null image when the entry is missing or does not decode.
    const QImage& Get(const Skin& skin, const std::string& entry);
    void Clear() { images_.clear(); }

private:
    std::map<std::string, QImage> images_;
};

}  // namespace kit
