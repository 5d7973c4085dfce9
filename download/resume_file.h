#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One chunk record of a resume file: the next byte still to fetch and the chunk's last byte.
struct ResumeChunk {
    uint32_t index = 0;
    int64_t begin = 0;
    int64_t end = 0;
};

// The chunk layout of a file: one record per 32 MiB chunk, each from its start.
std::vector<ResumeChunk> ChunkLayout(int64_t size);

// The resume file of a data file: its whole name with ".cfg" appended.
std::string ResumeFilePath(const std::string& dataPath);

// Removes the data file's resume file. Empty when none is left, else what failed: a record left beside a
// finished file would have the next start take the file for unfinished.
std::string RemoveResumeFile(const std::string& dataPath);

// Writes the record to a temporary file and renames it over the resume file. Tries up to attempts times,
// 100 ms apart, while the file is busy (attempts of 1 or less: once). Failures are silent.
void WriteResumeFile(const std::string& dataPath, const std::string& md5, const std::vector<ResumeChunk>& chunks,
                     int attempts);

// True with the unfinished chunks when the record names md5 and fits the layout of a file of size bytes.
// A record that names another MD5 or breaks the layout deletes the data file. A missing or unparsable record,
// or one with every chunk finished (the data is then the caller's to check), changes nothing.
bool ReadResumeFile(const std::string& dataPath, const std::string& md5, int64_t size,
                    std::vector<ResumeChunk>& chunks);

// A readable record exists and names md5. Deletes nothing.
bool HasResumeFile(const std::string& dataPath, const std::string& md5);
