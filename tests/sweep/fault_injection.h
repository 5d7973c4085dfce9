#pragma once

// The preload library's settings for the launcher runs of one point, and what it recorded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sweep {

namespace fs = std::filesystem;

// Power: the process dies at the call and what was not flushed is lost, as after a power cut. LostBytes: the
// same, but every name made, moved or removed stays, as a disk may write its folders before the files' bytes.
enum class FaultAction { None, Enospc, Eio, Kill, Power, LostBytes };

const char* ActionName(FaultAction action);

// One counted call: its number, process, kind ("open", "write", "rename", ...), path (a temporary's
// ".tmp.<pid>.<n>" as ".tmp.#") and which call of that kind on that path it is.
struct CountedCall {
    int64_t number = 0;
    int pid = 0;
    std::string kind;
    std::string path;
    int64_t nth = 0;
    bool faulted = false;  // the call that failed, killed or cut the power
};

// A path whose bytes, or else whose name, a power cut took back.
struct TakenBack {
    std::string path;  // absolute
    bool bytes = false;
};

// A call named by what it meets, the same in every run whatever the threads do.
struct CallName {
    std::string kind;
    std::string path;  // absolute
    int64_t nth = 0;
};

// Where a call is made: its kind and its path below root, with every run of digits as "#" (process ids and
// sequence numbers of temporaries).
std::string CallSite(const CountedCall& call, const fs::path& root);

// The same coarser, as CI meets the sites: its kind and its place (the fonts folder, "save", the pre-download
// folder, "update", the game folder, the launcher folder, the registry's folder).
std::string CoarseSite(const CountedCall& call, const fs::path& root);

// The settings live in this process's environment while the object lives, so that the launcher started
// meanwhile, and every program it starts, carry them; the count runs on across those processes.
class FaultInjection {
public:
    // Calls below `skipped` (inside a watched folder) are not counted. The call that faults is the at-th of
    // the whole sequence (0: none).
    FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                   const fs::path& workFolder, int64_t at, FaultAction action);
    // The call that faults is the named one; persistent: from it on, every call of its kind fails alike.
    FaultInjection(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped,
                   const fs::path& workFolder, const CallName& point, FaultAction action, bool persistent);
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // The calls counted so far, in their order.
    std::vector<CountedCall> Calls() const;
    int64_t Count() const;
    // What the runs so far did not make durable is lost now, as after a power cut.
    void CutPower() const;
    // What a power cut took back.
    std::vector<TakenBack> LostPaths() const;

private:
    void Prepare(const std::vector<fs::path>& watched, const std::vector<fs::path>& skipped, FaultAction action);

    fs::path counter_;
    fs::path log_;
    fs::path journal_;
    std::string previousAsanOptions_;
};

}  // namespace sweep
