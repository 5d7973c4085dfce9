#include "ui/dialog_text.h"

#include "kit/model/text_controls.h"

DialogText DialogText::KeyOrText(const std::string& key, const std::string& plain) {
    return key.empty() ? DialogText{plain, false} : DialogText{key, true};
}

void DialogText::ShowIn(kit::Label& label) const {
    if (isId) label.SetTextId(text);
    else label.SetText(text);
}
