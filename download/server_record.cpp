/*
 * Keeps one record per server, made by its first Failed, Answered or Busy call, that Choose and
 * HasRoom read before a transfer starts. Failed counts failures in a row and calls Leave, which
 * stamps leftAt and sets a wait that doubles with each earlier leave. Answered clears the leave
 * count, so the server is sound again, and grows a room that Busy set. Times are uint32
 * milliseconds compared by unsigned difference.
 */
#include "download/server_record.h"

#include <algorithm>

size_t ServerRecords::Choose(const std::vector<std::string>& servers, size_t from, uint32_t now,
                             const RunningCount& running) const {
    for (size_t i = from; i < servers.size(); ++i) {
        if (!Avoided(servers[i], now, running)) return i;
    }
    // With every later server avoided as well, the task keeps its own turn instead of being
    // dropped.
    return from;
}

// A server whose while has passed is tried by one transfer at a time until it delivers.
bool ServerRecords::Avoided(const std::string& server, uint32_t now, const RunningCount& running) const {
    auto it = records.find(server);
    if (it == records.end() || it->second.leaves == 0) return false;
    // Once its while has passed, a left server stays avoided while any transfer runs on it, so
    // only one transfer tries it.
    return IsLeft(server, now) || running(server) > 0;
}

bool ServerRecords::IsLeft(const std::string& server, uint32_t now) const {
    auto it = records.find(server);
    if (it == records.end() || it->second.leaves == 0) return false;
    // Unsigned subtraction gives the elapsed time even across a wrap: leftAt 4294967000 and now
    // 704 give 1000.
    return static_cast<uint32_t>(now - it->second.leftAt) < it->second.leaveMs;
}

void ServerRecords::Failed(const std::string& server, ServerFault why, uint32_t now) {
    Record& record = records[server];
    record.answersInRow = 0;
    // Transfers that were under way when it was left tell nothing new.
    if (IsLeft(server, now)) return;
    ++record.failuresInRow;
    // Tried again after being left, or silent: one failure is enough.
    const bool onTrial = record.leaves > 0 && !IsLeft(server, now);
    // With failuresToLeave 3, Refused failures count 1 and 2 and the third leaves the server; a
    // Silent one leaves it at once.
    if (onTrial || why == ServerFault::Silent || record.failuresInRow >= failuresToLeave) Leave(record, now);
}

void ServerRecords::Leave(Record& record, uint32_t now) {
    // Leaves 0, 1, 2 give 120000, 240000, 480000 ms, and 3 or more hit the 960000 cap; capping the
    // shift at 8 keeps it from overflowing.
    record.leaveMs = std::min<uint32_t>(kFirstLeaveMs << std::min(record.leaves, 8), kLongestLeaveMs);
    ++record.leaves;
    record.leftAt = now;
    record.failuresInRow = 0;
}

void ServerRecords::Answered(const std::string& server) {
    Record& record = records[server];
    record.failuresInRow = 0;
    record.leaves = 0;
    // Room 0 means no limit, so only a room that Busy set grows: room 2 becomes 3 after eight
    // deliveries in a row.
    if (record.room == 0 || ++record.answersInRow < kAnswersToGrow) return;
    ++record.room;
    record.answersInRow = 0;
}

void ServerRecords::Busy(const std::string& server, int alongside) {
    Record& record = records[server];
    const int room = std::max(1, alongside);
    // The first busy reply sets the room, and later ones only lower it, never below 1: room 4,
    // then 2 alongside, gives 2.
    record.room = record.room == 0 ? room : std::min(record.room, room);
    record.answersInRow = 0;
}

bool ServerRecords::HasRoom(const std::string& server, int runningThere) const {
    const int room = Room(server);
    return room == 0 || runningThere < room;
}

int ServerRecords::Room(const std::string& server) const {
    auto it = records.find(server);
    return it == records.end() ? 0 : it->second.room;
}
