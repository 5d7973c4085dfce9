#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/message_loop.h"

namespace kit {

class Skin;

// The UI side of the process, on thread 0. StartUi creates the application object once (offscreen when
// there is no display); every other call here and every window needs it first. Web views need GL contexts
// shared from the start, which makes one at once: without `webViews` the browser runtime cannot start.
bool StartUi(int argc, char** argv, bool webViews = true);
bool IsUiStarted();
// Deletes the application object, once thread 0's loop has ended; windows left open lose their native
// windows. The web engine's threads end with it: left to the exit, they run on among the static destructors.
void StopUi();
// True when windows appear on a real display (not offscreen).
bool HasDisplay();

// The loop thread 0 runs when the UI runs: the application's event loop behind kit::MessageLoop. Return it
// from the UI thread's FrameworkThread::CreateLoop; it starts the UI first when that has not happened,
// unless `startUi` is false: the thread's Init then starts it, and tasks posted meanwhile wait in the loop.
std::unique_ptr<MessageLoop> CreateUiMessageLoop(bool startUi = true);
// Ends the UI thread's loop once the tasks already queued on thread 0 have run (a worker's last messages
// are not lost); tasks posted after this call do not run.
void QuitUiAfterQueuedTasks();

// Qt's own texts (the stock dialogs' buttons and labels) in the UI language `languageCode`, one of the
// launcher's codes, which are also the names of Qt's translations ("de", "pt_BR", "zh_TW"). A language Qt
// does not translate, or English, leaves them English. A later call with another language replaces the
// translation. The launcher's own windows keep their direction: they take it from the skin.
void UseQtTranslations(const std::string& languageCode);

// One embedded font file: the face name the font decision uses for it and the file's bytes, which stay
// valid for the whole run (the executable's own): the fonts are read where they lie.
struct EmbeddedFontFile {
    std::string faceName;
    std::string_view bytes;
};

// The font decision the skin's fonts resolve through: faces for "system" (regular, bold, italic) and
// "button" (regular, bold, italic); empty when not decided.
struct UiFontSettings {
    std::array<std::string, 6> overrideFaces;
    bool textAntiAlias = false;
};

// Loads the embedded fonts from memory and keeps the decision: a face that names an embedded file resolves
// to that file's real family name, another face is used when it exists here, and an empty or unusable one
// gives a fallback face that exists here (the platform's font fallback covers every script).
void InstallUiFonts(const UiFontSettings& settings, const std::vector<EmbeddedFontFile>& embedded);

// Reports a skin's load failures ("Failed to load xml file <name>"): logged, and shown in a box that does
// not block when there is a display.
void InstallSkinErrorReporter(Skin& skin);
void ReportUiError(const std::string& message);

}  // namespace kit
