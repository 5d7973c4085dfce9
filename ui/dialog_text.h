#pragma once

#include <string>

namespace kit {
class Label;
}

// A text a dialog shows: a language string id, looked up when the dialog shows it, or a text shown as
// it stands.
struct DialogText {
    std::string text;
    bool isId = false;

    // The key as an id when it is set, else the plain text.
    static DialogText KeyOrText(const std::string& key, const std::string& plain);

    void ShowIn(kit::Label& label) const;
};
