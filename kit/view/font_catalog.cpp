#include "kit/view/font_catalog.h"

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include "kit/view/ui_application.h"

namespace kit {

FontCatalog& FontCatalog::Instance() {
    // Built on first use; every caller shares the same instance.
    static FontCatalog catalog;
    return catalog;
}

void FontCatalog::SetFaces(const std::array<QString, 6>& faces, bool antiAlias) {
    faces_ = faces;
    antiAlias_ = antiAlias;
}

QString FontCatalog::FallbackFace() const {
    // Chosen once and kept in the mutable member, so fonts installed after the first call do not
    // change it.
    if (fallback_.isEmpty()) {
        const QStringList families = QFontDatabase::families();
        for (const char* candidate : {"Noto Sans", "DejaVu Sans", "Liberation Sans"}) {
            if (families.contains(QString::fromLatin1(candidate))) {
                fallback_ = QString::fromLatin1(candidate);
                break;
            }
        }
        if (fallback_.isEmpty()) fallback_ = QApplication::font().family();
    }
    return fallback_;
}

QString FontCatalog::ResolveFace(const std::string& name, bool bold, bool italic) const {
    int base;
    // "system" uses slots 0 to 2 and "button" slots 3 to 5; within each, bold adds 1 and wins over
    // italic, which adds 2. A bold italic "button" takes slot 4. Any other non-empty name is used
    // as a family as it stands.
    if (name == "system") base = 0;
    else if (name == "button") base = 3;
    else return name.empty() ? FallbackFace() : QString::fromStdString(name);
    int slot = base + (bold ? 1 : (italic ? 2 : 0));
    return faces_[slot].isEmpty() ? FallbackFace() : faces_[slot];
}

QFont FontCatalog::FontFor(const FontInfo* font) const {
    QFont qfont;
    if (font == nullptr) {
        qfont.setFamily(FallbackFace());
        qfont.setPixelSize(12);
    } else {
        qfont.setFamily(ResolveFace(font->name, font->bold, font->italic));
        // A size of 0 or below falls back to 12 pixels.
        qfont.setPixelSize(font->size > 0 ? font->size : 12);
        qfont.setBold(font->bold);
        qfont.setUnderline(font->underline);
        qfont.setItalic(font->italic);
    }
    qfont.setStyleStrategy(antiAlias_ ? QFont::PreferAntialias : QFont::NoAntialias);
    return qfont;
}

void InstallUiFonts(const UiFontSettings& settings, const std::vector<EmbeddedFontFile>& embedded) {
    // Embedded faces by their face names, resolved to the families their files really carry.
    std::vector<std::pair<std::string, QString>> loaded;
    for (const EmbeddedFontFile& file : embedded) {
        if (file.bytes.empty()) continue;
        // The bytes are the executable's own for the whole run: Qt reads them where they lie, no copy.
        int id = QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())));
        // A negative id means Qt rejected the data.
        if (id < 0) continue;
        QStringList families = QFontDatabase::applicationFontFamilies(id);
        // Only the first family a file carries is kept.
        if (!families.isEmpty()) loaded.emplace_back(file.faceName, families.front());
    }
    const QStringList installed = QFontDatabase::families();
    std::array<QString, 6> faces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::string& face = settings.overrideFaces[i];
        if (face.empty()) continue;
        // No break: when several embedded files share a face name, the last one wins.
        for (const auto& [name, family] : loaded) {
            if (name == face) faces[i] = family;
        }
        // An installed family of that name is used only when no embedded file matched.
        if (faces[i].isEmpty() && installed.contains(QString::fromStdString(face)))
            faces[i] = QString::fromStdString(face);
    }
    FontCatalog::Instance().SetFaces(faces, settings.textAntiAlias);
}

}  // namespace kit
