/*
 * Hands out function-local statics built on first call; the skin's first call also builds both
 * archives it reads through.
 */
#include "kit/model/global_skin.h"

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace kit {

ResourceArchive& GlobalArchive() {
    static ResourceArchive archive(".");
    return archive;
}

ResourceArchive& BuiltInArchive() {
    static ResourceArchive archive(".");
    return archive;
}

Skin& GlobalSkin() {
    static Skin skin(GlobalArchive(), LanguageTable::Current(), &BuiltInArchive());
    // The comma expression runs MakeCurrent once, when the static is initialised.
    static const bool madeCurrent = (skin.MakeCurrent(), true);
    (void)madeCurrent;
    return skin;
}

}  // namespace kit
