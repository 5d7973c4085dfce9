#pragma once

#include <string>
#include <vector>

// The files a map is about to name, each made durable once before the map is put in place: a download the engine
// has flushed already needs only the folder that now holds it. Every call comes from the engine's thread.
class PlacedFiles {
public:
    // Waits for the engine's flushes of the files it reported complete.
    PlacedFiles();

    // A download that stays where it was fetched.
    void Keep(const std::string& path);
    // Moves the file into place. A rename on the same file system keeps a flushed file as it is; a copy, only
    // where the rename cannot be done, is flushed by the copy itself. False when it could not be moved.
    [[nodiscard]] bool Move(const std::string& source, const std::string& target);
    // Makes what was kept or moved since the last call durable, and the folders that hold it with the folder
    // above each, which may have just been made. False when one of them could not be flushed: a map must not
    // name them then.
    [[nodiscard]] bool Flush();

private:
    void Add(const std::string& path, bool durable);

    std::vector<std::string> unflushed_;
    std::vector<std::string> folders_;
};
