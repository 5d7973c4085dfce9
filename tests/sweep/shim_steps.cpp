// The file steps the preload library's power cuts are tried on, in a folder, one per argument group:
//   durable NAME TEXT   the file written and flushed, then its folder flushed
//   write NAME TEXT     the file written (made or emptied first), nothing flushed
//   rename FROM TO      the name moved, nothing flushed
//   touch NAME          an empty file made (the call a cut is put at)
// Exits 0 when every step ran, 1 at the first that failed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool WriteText(const std::string& path, const char* text, bool flush) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const size_t size = std::strlen(text);
    bool done = ::write(fd, text, size) == static_cast<ssize_t>(size) && (!flush || ::fsync(fd) == 0);
    done = ::close(fd) == 0 && done;
    return done;
}

bool FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::fsync(fd) == 0;
    ::close(fd);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string folder = argv[1];
    const auto at = [&](const char* name) { return folder + "/" + name; };
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        bool done = false;
        if (step == "durable" && i + 2 < argc) {
            done = WriteText(at(argv[i + 1]), argv[i + 2], true) && FlushFolder(folder);
            i += 2;
        } else if (step == "write" && i + 2 < argc) {
            done = WriteText(at(argv[i + 1]), argv[i + 2], false);
            i += 2;
        } else if (step == "rename" && i + 2 < argc) {
            done = ::rename(at(argv[i + 1]).c_str(), at(argv[i + 2]).c_str()) == 0;
            i += 2;
        } else if (step == "touch" && i + 1 < argc) {
            done = WriteText(at(argv[i + 1]), "", false);
            i += 1;
        }
        if (!done) {
            std::fprintf(stderr, "shim_steps: %s failed\n", step.c_str());
            return 1;
        }
    }
    return 0;
}
