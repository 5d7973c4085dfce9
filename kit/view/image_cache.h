#pragma once

// Internal (Qt): decoded skin images by archive entry, until the next skin reload.

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kit {

class Skin;

// The PNG in the bytes, decoded for painting; a null image for anything else.
QImage DecodeSkinPng(std::string_view bytes);

class ImageCache {
public:
    static ImageCache& Instance();
    // A null image when the entry is missing, does not decode, or would take the images kept past
    // kMaxDecodedImageBytes.
    const QImage& Get(const Skin& skin, const std::string& entry);
    void Clear();

private:
    std::map<std::string, QImage> images_;
    std::uint64_t decodedBytes_ = 0;
};

}  // namespace kit
