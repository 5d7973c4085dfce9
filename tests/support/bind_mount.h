#pragma once

#include <filesystem>
#include <string>

namespace test {

// A second name of a folder for one case: the folder bind-mounted over another (made when missing). Text
// cannot see through it, and a rename between the two names fails as between file systems. Mounting needs
// root; a case without it learns so from Mounted and Error.
class BindMount {
public:
    BindMount(const std::filesystem::path& folder, const std::filesystem::path& secondName);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return secondName_; }

private:
    std::filesystem::path secondName_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace test
