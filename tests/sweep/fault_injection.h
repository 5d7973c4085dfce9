#pragma once

// The preload library's settings for the launcher runs of one point, and what it recorded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sweep {

namespace fs = std::filesystem;

enum class FaultAction { None, Enospc, Eio, Kill };

const char* ActionName(FaultAction action);

// One counted call: its number, process, kind ("open", "write", "rename", ...) and path.
struct CountedCall {
    int64_t number = 0;
    int pid = 0;
    std::string kind;
    std::string path;
    bool faulted = false;  // the call that failed or killed
};

// Where a call is made: its kind and its path below root, with every run of digits as "#" (process ids and
// sequence numbers of temporaries).
std::string CallSite(const CountedCall& call, const fs::path& root);

// The same coarser, as CI meets the sites: its kind and its place (the fonts folder, "save", the pre-download
// folder, "update", the game folder, the launcher folder).
std::string CoarseSite(const CountedCall& call, const fs::path& root);

// The settings live in this process's environment while the object lives, so that the launcher started
// meanwhile, and every program it starts, carry them; the count runs on across those processes.
class FaultInjection {
public:
    // Calls below `skipped` (inside a watched folder) are not counted.
    FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                   const fs::path& workFolder, int64_t at, FaultAction action);
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // The calls counted so far, in their order.
    std::vector<CountedCall> Calls() const;
    int64_t Count() const;

private:
    fs::path counter_;
    fs::path log_;
    std::string previousAsanOptions_;
};

}  // namespace sweep
