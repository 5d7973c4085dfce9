#pragma once

#include <string>
#include <string_view>

namespace kit {
class Label;
}

// A text a dialog shows: a language string id, looked up when the dialog shows it, or a text shown as
// it stands, cut by ShownDetail.
struct DialogText {
    std::string text;
    bool isId = false;

    // The key as an id when it is set, else the plain text.
    static DialogText KeyOrText(const std::string& key, const std::string& plain);

    void ShowIn(kit::Label& label) const;
};

// A plain text as a dialog shows it. The detail of an error (a path, a request's URL, a server's reply) can be
// as long as the system allows; a run without blanks longer than a box's two lines keeps its start and its end
// (the file, the last folder) around "…", and a text longer than a box holds keeps its start and its end so.
std::string ShownDetail(std::string_view text);
