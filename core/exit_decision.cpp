#include "core/exit_decision.h"

#include <mutex>

#include "core/launcher_data.h"
#include "core/pending_work.h"
#include "core/second_stage.h"
#include "util/fonts.h"
#include "util/paths.h"
#include "util/process.h"

namespace {

struct RestartRecord {
    std::mutex lock;
    bool recorded = false;
    std::string program;
    bool takeNewExecutable = false;
    // A recorded restart that no second stage took.
    std::string owedProgram;
};

RestartRecord& Restart() {
    static RestartRecord record;
    return record;
}

}  // namespace

void RecordLauncherRestart(const std::string& program, bool takeNewExecutable) {
    RestartRecord& record = Restart();
    std::lock_guard<std::mutex> hold(record.lock);
    record.recorded = true;
    record.program = program;
    record.takeNewExecutable = record.takeNewExecutable || takeNewExecutable;
}

void StartPendingSecondStage() {
    const PendingWork& work = LauncherData::Instance().pendingWork;
    const PendingFlags pending = work.Flags();
    RestartRecord& record = Restart();
    std::string program;
    bool restart;
    // The worker has ended: a quit before the start's check leaves the executable to be judged here.
    bool exePending = pending.launcherExe || (!work.LauncherExeWasJudged() && LauncherExeWaitsInUpdate());
    {
        std::lock_guard<std::mutex> hold(record.lock);
        restart = record.recorded;
        program = record.program;
        exePending = exePending || record.takeNewExecutable;
        record.recorded = false;
        record.program.clear();
        record.takeNewExecutable = false;
    }
    if (!exePending && !pending.cefFiles && !pending.fonts && !restart) return;
    if (!ReplaceLauncher(program, exePending)) {
        // The pending files wait for a later exit; the fonts stay installed, and the player gets the launcher back.
        std::lock_guard<std::mutex> hold(record.lock);
        record.owedProgram = program;
        return;
    }
    // The second stage waits for this process to end before it puts new fonts in place.
    if (pending.fonts) UninstallFonts(LauncherMapCheck());
}

void RunOwedRestart() {
    RestartRecord& record = Restart();
    std::string program;
    {
        std::lock_guard<std::mutex> hold(record.lock);
        program.swap(record.owedProgram);
    }
    if (!program.empty()) RunProgram("\"" + program + "\"", "", NormalizePath(GetBaseDir(), false));
}
