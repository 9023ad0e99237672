#pragma once

// A fresh folder under the temporary directory, removed with everything in
// it when dropped.

#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
public:
    // The folder's name starts with `prefix`, which helps to tell whose a
    // folder left behind by a crashed test is.
    explicit TempDir(const std::string& prefix = "kestrum-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace test_support
