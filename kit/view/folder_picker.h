#pragma once

#include <functional>
#include <string>

namespace kit {

class Form;

// Receives the folder picker's result on the UI thread: (1, chosen folder) or (0, empty text).
using FolderResultCallback = std::function<void(int ok, const std::string& path)>;

// The kit's modal runner for the folder picker: shows a folder chooser modal to `owner` (neither the owner nor
// the windows it is a dialog of take input while it is open; it closes, cancelled, when the owner goes) and
// posts the result to the UI thread after the chooser has closed. It opens
// in `startFolder`, or in its nearest existing ancestor while that folder does not exist yet, ready to be
// chosen as it stands. It speaks the owner's UI language where Qt translates it, right to left for Arabic.
// Returns false (and posts nothing) when there is no owner window.
bool PickFolder(Form* owner, const std::string& title, const std::string& startFolder, FolderResultCallback onResult);

}  // namespace kit
