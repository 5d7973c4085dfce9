#pragma once

// Internal (Qt): the skin's fonts as real Qt fonts, through the font decision.

#include <QFont>
#include <QString>

#include <array>

#include "kit/model/skin_globals.h"

namespace kit {

class FontCatalog {
public:
    static FontCatalog& Instance();

    // The Qt font of a skin font (null: the fallback face at 12 pixels).
    QFont FontFor(const FontInfo* font) const;
    // The family a skin face name resolves to.
    QString ResolveFace(const std::string& name, bool bold, bool italic) const;
    bool TextAntiAlias() const { return antiAlias_; }
    QString FallbackFace() const;

    // Set by InstallUiFonts.
    void SetFaces(const std::array<QString, 6>& faces, bool antiAlias);

private:
    std::array<QString, 6> faces_;  // resolved families; empty when unavailable
    bool antiAlias_ = false;
    mutable QString fallback_;
};

}  // namespace kit
