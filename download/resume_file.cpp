#include "download/resume_file.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <json/json.h>

#include "platform/atomic_file.h"
#include "util/files.h"
#include "util/json.h"

namespace {

constexpr int64_t kChunkBytes = 33554432;

bool ReadRecord(const std::string& dataPath, Json::Value& record) {
    std::string text;
    std::string errors;
    if (!ReadTextFile(ResumeFilePath(dataPath), text)) return false;
    return ParseJson(text, record, errors);
}

bool NamesMd5(const Json::Value& record, const std::string& md5) {
    if (!record.isObject()) return false;
    const Json::Value& value = record["md5"];
    return value.isString() && value.asString() == md5;
}

// Appends the unfinished chunks of a record that fits the layout; false when any element breaks it.
bool TakeChunks(const Json::Value& list, const std::vector<ResumeChunk>& layout, std::vector<ResumeChunk>& chunks) {
    int64_t previousIndex = -1;
    for (const Json::Value& element : list) {
        if (!element.isObject()) return false;
        const Json::Value& index = element["index"];
        const Json::Value& begin = element["begin"];
        const Json::Value& end = element["end"];
        if (!index.isInt64() || !begin.isInt64() || !end.isInt64()) return false;
        const int64_t i = index.asInt64();
        if (i <= previousIndex || i >= static_cast<int64_t>(layout.size())) return false;
        const ResumeChunk& expected = layout[static_cast<size_t>(i)];
        const int64_t b = begin.asInt64();
        const int64_t e = end.asInt64();
        if (e != expected.end || b < expected.begin || b > e + 1) return false;
        previousIndex = i;
        if (e >= b) chunks.push_back({static_cast<uint32_t>(i), b, e});
    }
    return true;
}

// The once-a-second rewrite during a transfer: a temporary file renamed over the record, not forced to disk.
// Forcing it would also force out the data file's pending writes and stall the transfers; a record that a
// power loss leaves ahead of the data only costs the whole-file MD5 retry.
void WriteReplacing(const std::string& path, const std::string& text) {
    platform::AtomicWriteOptions options;
    options.durability = platform::Durability::None;
    options.mode = 0644;
    // A failed rewrite leaves the older record, which lists less as done: the resume only fetches more.
    (void)platform::WriteFileAtomically(path, text, options);
}

}  // namespace

std::vector<ResumeChunk> ChunkLayout(int64_t size) {
    std::vector<ResumeChunk> layout;
    if (size <= 0) return layout;
    uint32_t index = 0;
    for (int64_t begin = 0; begin < size; begin += kChunkBytes, ++index) {
        layout.push_back({index, begin, std::min(begin + kChunkBytes, size) - 1});
    }
    return layout;
}

std::string ResumeFilePath(const std::string& dataPath) { return dataPath + ".cfg"; }

std::string RemoveResumeFile(const std::string& dataPath) {
    const std::string record = ResumeFilePath(dataPath);
    if (DeleteFileAt(record)) return {};
    return "delete:(" + record + ") failed,errno:" + std::to_string(errno);
}

void WriteResumeFile(const std::string& dataPath, const std::string& md5, const std::vector<ResumeChunk>& chunks,
                     int attempts) {
    Json::Value record(Json::objectValue);
    record["md5"] = md5;
    Json::Value& list = record["infoList"] = Json::Value(Json::arrayValue);
    for (const ResumeChunk& chunk : chunks) {
        Json::Value element(Json::objectValue);
        element["index"] = Json::Value(static_cast<Json::UInt>(chunk.index));
        element["begin"] = Json::Value(static_cast<Json::Int64>(chunk.begin));
        element["end"] = Json::Value(static_cast<Json::Int64>(chunk.end));
        list.append(element);
    }
    const std::string path = ResumeFilePath(dataPath);
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty()) CreateDirectories(parent);
    const std::string text = JsonToText(record);
    if (attempts <= 1) {
        WriteReplacing(path, text);
        return;
    }
    for (int i = 0; i < attempts; ++i) {
        if (WriteFileAtomic(path, text)) return;
        if (i + 1 < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool ReadResumeFile(const std::string& dataPath, const std::string& md5, int64_t size,
                    std::vector<ResumeChunk>& chunks) {
    Json::Value record;
    if (!ReadRecord(dataPath, record)) return false;
    chunks.clear();
    const bool usable = NamesMd5(record, md5) && record["infoList"].isArray() &&
                        TakeChunks(record["infoList"], ChunkLayout(size), chunks);
    if (usable && !chunks.empty()) return true;
    chunks.clear();
    // Every chunk in: the process may have ended during the final check, which the caller makes again.
    if (!usable) DeleteFileAt(dataPath);
    return false;
}

bool HasResumeFile(const std::string& dataPath, const std::string& md5) {
    Json::Value record;
    return ReadRecord(dataPath, record) && NamesMd5(record, md5);
}
