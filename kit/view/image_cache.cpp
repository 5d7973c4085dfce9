#include "kit/view/image_cache.h"

#include <QByteArray>

#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace kit {

ImageCache& ImageCache::Instance() {
    static ImageCache cache;
    return cache;
}

const QImage& ImageCache::Get(const Skin& skin, const std::string& entry) {
    auto found = images_.find(entry);
    if (found != images_.end()) return found->second;
    QImage image;
    if (auto bytes = skin.Archive().Read(entry)) {
        image.loadFromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
        if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return images_.emplace(entry, std::move(image)).first->second;
}

}  // namespace kit
