#pragma once

// Data linked into the executable at build time: the skin archive (a standard ZIP whose entries all lie
// under "resources/") and the four font files the launcher installs.

#include <span>
#include <string_view>

// The whole skin archive as stored in the executable.
std::span<const unsigned char> EmbeddedSkinArchive();

// The content of one embedded font file by its file name ("LomaN.ttf", "LomaB.ttf",
// "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf"); empty for any other name.
std::span<const unsigned char> EmbeddedFont(std::string_view fileName);
