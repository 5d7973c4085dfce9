/*
 * The failure screen of the game road. On entry it marks that an error awaits the player's answer,
 * refreshes the main window's texts, reports the composed error as an "exception" launcher step
 * and shows a cancel/retry box. The box's answer reaches LauncherData::AnswerErrorBox through
 * OnUpdateErrorClosed. ComposeExceptionMessage builds the text, and ComposeExceptionReport
 * shortens it only when the detail is a raw server reply.
 */
#include "update/exception_state.h"

#include <utility>

#include "core/launcher_data.h"
#include "core/telemetry_events.h"
#include "core/window_messages.h"
#include "kit/model/language_table.h"
#include "update/road.h"

namespace {

constexpr std::size_t kReportedReplyBytes = 128;

// The failures of the game road whose detail is the server's reply body.
bool DetailIsReplyBody(const std::string& error) {
    // rfind from position 0 only tests whether error starts with head: "Parse Failed:bad json"
    // matches, "X Parse Failed:" does not.
    for (const char* head : {"Parse Failed:", "Load Failed:", "Invalid DlcAddr"}) {
        if (error.rfind(head, 0) == 0) return true;
    }
    return false;
}

}  // namespace

ExceptionState::ExceptionState(std::string error, std::string detail)
    : State(Road::Game().mode), errorText(std::move(error)), detailText(std::move(detail)) {}

std::string ComposeExceptionMessage(const std::string& languageText, const std::string& error,
                                    const std::string& detail) {
    std::string message = languageText + ":" + error;
    if (!detail.empty()) message += "(" + detail + ")";
    return message;
}

std::string ComposeExceptionReport(const std::string& languageText, const std::string& error,
                                   const std::string& detail) {
    if (!DetailIsReplyBody(error)) return ComposeExceptionMessage(languageText, error, detail);
    // Only a reply body is cut, through CutAtUtf8Boundary with 128. Any other detail, a URL or a
    // list of file names, is kept whole.
    return ComposeExceptionMessage(languageText, error, CutAtUtf8Boundary(detail, kReportedReplyBytes));
}

void ExceptionState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    // Until the player answers, a start request would run a road under a box that still tells of this failure.
    data.errorAwaitsAnswer = true;
    // The texts are refreshed before the box opens, so the main window shows them while the box
    // waits.
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    const std::string languageText = kit::LanguageTable::Current().GetText("STRING_ERROR_UPDATE");
    data.ReportLauncherStep(ComposeExceptionReport(languageText, errorText, detailText), "", "", "exception", "", true);
    data.ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "",
                      ComposeExceptionReport(languageText, errorText, detailText), "STRING_CANCEL",
                      "STRING_ERROR_RETRY", "", "", OnUpdateErrorClosed);
}

void OnUpdateErrorClosed(int result) {
    // Any result other than 0 counts as retry, so AnswerErrorBox gets true. Cancel (0) gets false.
    LauncherData::Instance().AnswerErrorBox(result != 0);
}
