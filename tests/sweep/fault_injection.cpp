/*
 * Drives a preloaded fault library through environment variables. A FaultInjection sets them on
 * construction, so launcher processes started while it lives inherit them. The library shares a
 * binary counter file, appends each counted call to a log, and records what a power cut took back
 * in a journal folder, which Calls, Count and LostPaths read. CallSite and CoarseSite turn a call
 * into a label that stays the same across runs.
 */
#include "tests/sweep/fault_injection.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace sweep {

namespace {

// These are the variables either constructor may set; the destructor unsets them all, so none
// carry over to later launches from this process.
constexpr const char* kVariables[] = {
    "LD_PRELOAD",          "FAULT_SHIM_DIRS",       "FAULT_SHIM_SKIP",       "FAULT_SHIM_COUNTER",
    "FAULT_SHIM_AT",       "FAULT_SHIM_POINT_KIND", "FAULT_SHIM_POINT_NTH",  "FAULT_SHIM_POINT_PATH",
    "FAULT_SHIM_ACTION",   "FAULT_SHIM_PERSIST",    "FAULT_SHIM_JOURNAL",    "FAULT_SHIM_LOG",
    "FAULT_SHIM_PROGRAMS"};

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const char* ActionName(FaultAction action) {
    switch (action) {
        case FaultAction::None: return "count";
        case FaultAction::Enospc: return "enospc";
        case FaultAction::Eio: return "eio";
        case FaultAction::Kill: return "kill";
        case FaultAction::Power: return "power";
        case FaultAction::LostBytes: return "lostbytes";
    }
    return "?";
}

std::string CallSite(const CountedCall& call, const fs::path& root) {
    std::string path = call.path;
    if (path.rfind(root.string(), 0) == 0) path = path.substr(root.string().size());
    std::string site = call.kind + " ";
    // Each run of digits collapses to one '#': "write /L/update/a.tmp.812.3" becomes "write
    // /L/update/a.tmp.#.#".
    for (size_t i = 0; i < path.size(); ++i) {
        const bool digit = path[i] >= '0' && path[i] <= '9';
        if (!digit) site += path[i];
        else if (i == 0 || path[i - 1] < '0' || path[i - 1] > '9') site += '#';
    }
    return site;
}

std::string CoarseSite(const CountedCall& call, const fs::path& root) {
    // The prefixes are tried in order and the first match wins, so "L/update/predownload" comes
    // before "L/update", and the bare "L" comes last.
    static const std::vector<std::pair<std::string, std::string>> places = {
        {"fonts", "fonts"},     {"state", "registry"},      {"L/save", "save"}, {"L/update/predownload", "predownload"},
        {"L/update", "update"}, {"L/Varneth Game", "game"}, {"L", "launcher"}};
    // This drops the kind, its space and the path's leading slash: "rename /L/save/x" leaves
    // "L/save/x", which matches "L/save".
    const std::string relative = CallSite(call, root).substr(call.kind.size() + 2);
    for (const auto& [prefix, name] : places) {
        // A prefix matches the whole path or up to a folder boundary, so "L/savefile" falls to
        // "launcher", not "save".
        if (relative == prefix || relative.rfind(prefix + "/", 0) == 0) return call.kind + " " + name;
    }
    return call.kind + " elsewhere";
}

FaultInjection::FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                               const fs::path& workFolder, int64_t at, FaultAction action)
    : counter_(workFolder / "fault_counter"), log_(workFolder / "fault_calls.txt"), journal_(workFolder / "journal") {
    Prepare(watched, skipped, action);
    // With no action the fault index is 0, so no call is faulted even when at is given.
    setenv("FAULT_SHIM_AT", std::to_string(action == FaultAction::None ? 0 : at).c_str(), 1);
}

FaultInjection::FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                               const fs::path& workFolder, const CallName& point, FaultAction action,
                               bool persistent)
    : counter_(workFolder / "fault_counter"), log_(workFolder / "fault_calls.txt"), journal_(workFolder / "journal") {
    Prepare(watched, skipped, action);
    if (action == FaultAction::None) return;
    setenv("FAULT_SHIM_POINT_KIND", point.kind.c_str(), 1);
    setenv("FAULT_SHIM_POINT_NTH", std::to_string(point.nth).c_str(), 1);
    setenv("FAULT_SHIM_POINT_PATH", point.path.c_str(), 1);
    setenv("FAULT_SHIM_PERSIST", persistent ? "1" : "0", 1);
}

void FaultInjection::Prepare(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                             FaultAction action) {
    fs::create_directories(counter_.parent_path());
    // Emptying the journal means LostPaths reports only this object's cuts.
    fs::remove_all(journal_);
    fs::create_directories(journal_);
    // The counter starts as 4096 zero bytes; Count reads its first eight bytes.
    std::ofstream(counter_, std::ios::binary | std::ios::trunc) << std::string(4096, '\0');
    // The log is truncated so that Calls lists only the calls of this object's runs.
    std::ofstream(log_, std::ios::trunc).flush();
    const char* asan = std::getenv("ASAN_OPTIONS");
    previousAsanOptions_ = asan ? asan : "";
    // The launcher's sanitizer runtime wants to be the first library; the shim passes its calls on to it.
    setenv("ASAN_OPTIONS", (previousAsanOptions_ + ":verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", FAULT_SHIM_LIBRARY, 1);
    const auto joined = [](const std::vector<fs::path>& folders) {
        std::string text;
        // Folders are joined with ':': {a, b} gives "a:b", and an empty list gives "".
        for (const fs::path& folder : folders) text += (text.empty() ? "" : ":") + folder.string();
        return text;
    };
    setenv("FAULT_SHIM_DIRS", joined(watched).c_str(), 1);
    setenv("FAULT_SHIM_SKIP", joined(skipped).c_str(), 1);
    setenv("FAULT_SHIM_COUNTER", counter_.c_str(), 1);
    setenv("FAULT_SHIM_ACTION", ActionName(action), 1);
    setenv("FAULT_SHIM_JOURNAL", journal_.c_str(), 1);
    setenv("FAULT_SHIM_LOG", log_.c_str(), 1);
    // This limits the shim to these program names; a case may override it after construction.
    setenv("FAULT_SHIM_PROGRAMS", "launcher.exe:launcher_temp.exe", 1);
}

FaultInjection::~FaultInjection() {
    for (const char* name : kVariables) unsetenv(name);
    // An empty previous value is treated as unset, so an ASAN_OPTIONS that was set but empty comes
    // back unset.
    if (previousAsanOptions_.empty()) unsetenv("ASAN_OPTIONS");
    else setenv("ASAN_OPTIONS", previousAsanOptions_.c_str(), 1);
}

std::vector<CountedCall> FaultInjection::Calls() const {
    std::vector<CountedCall> calls;
    std::istringstream lines(test::TempDir::Read(log_));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        CountedCall call;
        // Each line reads "<number> <pid> <kind> <path> <nth>[ FAULT| KILL| POWER]"; lines short
        // of the first three fields are skipped.
        if (!(fields >> call.number >> call.pid >> call.kind)) continue;
        // This skips the single space before the path, which may itself hold spaces.
        fields.get();
        std::getline(fields, call.path);
        for (const char* mark : {" FAULT", " KILL", " POWER"}) {
            if (EndsWith(call.path, mark)) {
                call.path.resize(call.path.size() - std::string(mark).size());
                call.faulted = true;
            }
        }
        // nth is the last token: "/t/L/a 3" gives path "/t/L/a" and nth 3; std::stoll throws if
        // that token is not a number.
        const size_t last = call.path.rfind(' ');
        if (last == std::string::npos) continue;
        call.nth = std::stoll(call.path.substr(last + 1));
        call.path.resize(last);
        calls.push_back(call);
    }
    return calls;
}

int64_t FaultInjection::Count() const {
    // Reads eight bytes in native byte order; a missing file leaves 0.
    std::ifstream in(counter_, std::ios::binary);
    int64_t count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
}

std::vector<TakenBack> FaultInjection::LostPaths() const {
    std::vector<TakenBack> lost;
    if (!fs::exists(journal_ / "lost.txt")) return lost;
    std::istringstream lines(test::TempDir::Read(journal_ / "lost.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        // Each line is "<word> <path>"; "bytes" marks lost contents and any other word a lost
        // name; lines without a space are skipped.
        if (space != std::string::npos) lost.push_back({line.substr(space + 1), line.compare(0, space, "bytes") == 0});
    }
    return lost;
}

void FaultInjection::CutPower() const {
    // The shim's own rule, loaded beside this process's calls without taking them over.
    void* shim = dlopen(FAULT_SHIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!shim) throw std::runtime_error(dlerror());
    // The symbol is looked up only in the shim's own scope; if it is missing, the call throws
    // before anything is cut.
    auto* cut = reinterpret_cast<void (*)()>(dlsym(shim, "fault_shim_cut_power"));
    if (!cut) throw std::runtime_error("the fault shim has no power cut");
    cut();
    dlclose(shim);
}

}  // namespace sweep
