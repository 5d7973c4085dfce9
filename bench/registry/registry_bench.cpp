// Read time of the registry store at several sizes: a store file of N keys (one text value each) is written,
// then one value is read through the public interface, which reads and parses the whole file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/registry.h"
#include "platform/runtime_paths.h"

namespace {

void WriteStore(const std::string& file, int keys) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "# launcher registry store\n";
    for (int i = 0; i < keys; ++i) {
        out << "key \"SOFTWARE\\\\Bench\\\\Key" << i << "\"\n";
        out << "value \"Name\" sz \"value of key " << i << "\"\n";
    }
}

double ReadSeconds(int keys) {
    const auto start = std::chrono::steady_clock::now();
    auto key =
        platform::RegistryKey::Open("SOFTWARE\\Bench\\Key" + std::to_string(keys - 1), platform::RegistryAccess::Read);
    if (!key || !key->GetValue("Name")) {
        std::fprintf(stderr, "key %d not read back\n", keys - 1);
        std::exit(1);
    }
    // Open and GetValue each read the store once.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2;
}

}  // namespace

// Usage: bench_registry [keys...]   (default 2000 20000 40000)
int main(int argc, char** argv) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("registry_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "registry.txt").string();
    setenv("LAUNCHER_REGISTRY_FILE", file.c_str(), 1);
    std::vector<int> sizes = {2000, 20000, 40000};
    if (argc > 1) sizes.assign(argc - 1, 0);
    for (int i = 1; i < argc; ++i) sizes[static_cast<size_t>(i - 1)] = std::atoi(argv[i]);
    for (int keys : sizes) {
        WriteStore(file, keys);
        std::printf("%6d keys  %9.4f s per read  (%ju bytes)\n", keys, ReadSeconds(keys),
                    static_cast<uintmax_t>(std::filesystem::file_size(file)));
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
