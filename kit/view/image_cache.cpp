/*
 * Decodes skin PNGs and keeps one decoded image per archive entry in a single process-wide cache,
 * so an entry is read and decoded at most once until Clear. Before decoding, Get checks the size
 * the PNG's header gives against a running total. Clear empties the images and resets that total.
 */
#include "kit/view/image_cache.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "kit/model/image_budget.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace kit {

QImage DecodeSkinPng(std::string_view bytes) {
    // fromRawData does not copy, so the reader works on `bytes` directly, and they must outlive
    // the read below.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    // PNG alone, whatever the bytes look like: its header tells what it decodes to before it is decoded.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

ImageCache& ImageCache::Instance() {
    static ImageCache cache;
    return cache;
}

const QImage& ImageCache::Get(const Skin& skin, const std::string& entry) {
    auto found = images_.find(entry);
    if (found != images_.end()) return found->second;
    QImage image;
    if (auto bytes = skin.Archive().Read(entry)) {
        const std::optional<std::uint64_t> size = PngDecodedBytes(*bytes);
        if (size && *size <= kMaxDecodedImageBytes && decodedBytes_ + *size <= kMaxDecodedImageBytes) {
            image = DecodeSkinPng(*bytes);
            decodedBytes_ += *size;
        }
    }
    // A null image is kept as well, so a missing, undecodable or over-budget entry is not read
    // again. The returned reference stays valid until Clear.
    return images_.emplace(entry, std::move(image)).first->second;
}

void ImageCache::Clear() {
    images_.clear();
    decodedBytes_ = 0;
}

}  // namespace kit
