#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Why an attempt on a server failed.
enum class ServerFault {
    Silent,      // not a byte of a reply came within the time limit
    Refused,     // no connection, or an error reply
    Cut,         // the reply ended or fell silent before its end
    TooSlow,     // the reply stayed below the speed floor
    WrongBytes,  // the file came whole with another MD5
};

// What the engine learned about each file server, kept for the life of the engine so that what one task found
// out a later task does not pay for again. A server is left after failed attempts in a row from any tasks (a
// silent one at once) and skipped for a while; once the while has passed one transfer at a time tries it again,
// and a failure there leaves it again for twice as long. A reply that delivers makes it sound again.
// A server answering "busy" while it serves other transfers runs fewer at once.
class ServerRecords {
public:
    // How long a server is first left, and the longest it is left after failing again and again.
    static constexpr uint32_t kFirstLeaveMs = 120000;
    static constexpr uint32_t kLongestLeaveMs = 960000;
    // A server's room grows by one transfer after this many delivered replies in a row.
    static constexpr int kAnswersToGrow = 8;

    // Transfers running on a server at the moment.
    using RunningCount = std::function<int(const std::string& server)>;

    explicit ServerRecords(int failuresToLeave = 3) : failuresToLeave(failuresToLeave) {}
    void Clear() { records.clear(); }

    // The one rule of where a task whose turn is servers[from] goes: there, unless that server is avoided (left,
    // or tried again by another transfer right now) and a later one in the list's order is not; then the first
    // such. With every later server avoided too, servers[from] is tried all the same.
    size_t Choose(const std::vector<std::string>& servers, size_t from, uint32_t now,
                  const RunningCount& running) const;

    void Failed(const std::string& server, ServerFault why, uint32_t now);
    // A reply that delivered its range.
    void Answered(const std::string& server);
    // A "busy" reply while `alongside` other transfers ran on the server: it is given at most that many.
    void Busy(const std::string& server, int alongside);
    // Whether one more transfer may start on the server while `runningThere` run on it.
    bool HasRoom(const std::string& server, int runningThere) const;

    bool IsLeft(const std::string& server, uint32_t now) const;
    int Room(const std::string& server) const;  // transfers at once, 0 for no limit of its own

private:
    struct Record {
        int failuresInRow = 0;
        int leaves = 0;  // times left since it last delivered
        uint32_t leftAt = 0;
        uint32_t leaveMs = 0;
        int room = 0;
        int answersInRow = 0;
    };
    bool Avoided(const std::string& server, uint32_t now, const RunningCount& running) const;
    void Leave(Record& record, uint32_t now);

    int failuresToLeave;
    std::map<std::string, Record> records;
};
