#include "tests/sweep/fault_injection.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace sweep {

namespace {

constexpr const char* kVariables[] = {"LD_PRELOAD",    "FAULT_SHIM_DIRS",   "FAULT_SHIM_SKIP", "FAULT_SHIM_COUNTER",
                                      "FAULT_SHIM_AT", "FAULT_SHIM_ACTION", "FAULT_SHIM_LOG",  "FAULT_SHIM_PROGRAMS"};

}  // namespace

const char* ActionName(FaultAction action) {
    switch (action) {
        case FaultAction::None: return "count";
        case FaultAction::Enospc: return "enospc";
        case FaultAction::Eio: return "eio";
        case FaultAction::Kill: return "kill";
    }
    return "?";
}

std::string CallSite(const CountedCall& call, const fs::path& root) {
    std::string path = call.path;
    if (path.rfind(root.string(), 0) == 0) path = path.substr(root.string().size());
    // "./" inside a path is the launcher's own relative spelling of the same place.
    for (size_t at = path.find("/./"); at != std::string::npos; at = path.find("/./")) path.erase(at, 2);
    std::string site = call.kind + " ";
    for (size_t i = 0; i < path.size(); ++i) {
        const bool digit = path[i] >= '0' && path[i] <= '9';
        if (!digit) site += path[i];
        else if (i == 0 || path[i - 1] < '0' || path[i - 1] > '9') site += '#';
    }
    return site;
}

std::string CoarseSite(const CountedCall& call, const fs::path& root) {
    static const std::vector<std::pair<std::string, std::string>> places = {
        {"fonts", "fonts"},     {"L/save", "save"},         {"L/update/predownload", "predownload"},
        {"L/update", "update"}, {"L/Varneth Game", "game"}, {"L", "launcher"}};
    const std::string relative = CallSite(call, root).substr(call.kind.size() + 2);
    for (const auto& [prefix, name] : places) {
        if (relative == prefix || relative.rfind(prefix + "/", 0) == 0) return call.kind + " " + name;
    }
    return call.kind + " elsewhere";
}

FaultInjection::FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                               const fs::path& workFolder, int64_t at, FaultAction action)
    : counter_(workFolder / "fault_counter"), log_(workFolder / "fault_calls.txt") {
    fs::create_directories(workFolder);
    std::ofstream(counter_, std::ios::binary | std::ios::trunc) << std::string(4096, '\0');
    std::ofstream(log_, std::ios::trunc).flush();
    const char* asan = std::getenv("ASAN_OPTIONS");
    previousAsanOptions_ = asan ? asan : "";
    // The launcher's sanitizer runtime wants to be the first library; the shim passes its calls on to it.
    setenv("ASAN_OPTIONS", (previousAsanOptions_ + ":verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", FAULT_SHIM_LIBRARY, 1);
    const auto joined = [](const std::vector<fs::path>& folders) {
        std::string text;
        for (const fs::path& folder : folders) text += (text.empty() ? "" : ":") + folder.string();
        return text;
    };
    setenv("FAULT_SHIM_DIRS", joined(watched).c_str(), 1);
    setenv("FAULT_SHIM_SKIP", joined(skipped).c_str(), 1);
    setenv("FAULT_SHIM_COUNTER", counter_.c_str(), 1);
    setenv("FAULT_SHIM_AT", std::to_string(action == FaultAction::None ? 0 : at).c_str(), 1);
    setenv("FAULT_SHIM_ACTION", ActionName(action), 1);
    setenv("FAULT_SHIM_LOG", log_.c_str(), 1);
    setenv("FAULT_SHIM_PROGRAMS", "launcher.exe:launcher_temp.exe", 1);
}

FaultInjection::~FaultInjection() {
    for (const char* name : kVariables) unsetenv(name);
    if (previousAsanOptions_.empty()) unsetenv("ASAN_OPTIONS");
    else setenv("ASAN_OPTIONS", previousAsanOptions_.c_str(), 1);
}

std::vector<CountedCall> FaultInjection::Calls() const {
    std::vector<CountedCall> calls;
    std::istringstream lines(test::TempDir::Read(log_));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        CountedCall call;
        if (!(fields >> call.number >> call.pid >> call.kind)) continue;
        fields.get();
        std::getline(fields, call.path);
        for (const char* mark : {" FAULT", " KILL"}) {
            const std::string suffix = mark;
            if (call.path.size() > suffix.size() &&
                call.path.compare(call.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                call.path.resize(call.path.size() - suffix.size());
                call.faulted = true;
            }
        }
        calls.push_back(call);
    }
    return calls;
}

int64_t FaultInjection::Count() const {
    std::ifstream in(counter_, std::ios::binary);
    int64_t count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
}

}  // namespace sweep
