#pragma once

// A folder that this process cannot write while the object lives, made in the first way the process
// may: a user's write bits taken from the folder and all below it; for root, whom write bits do not
// stop, a read-only bind mount in a mount namespace of this thread's own, or, without the right to
// mount, in a user namespace of its own in which it may. Where none works, reason() says why.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ferlio::testing {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool made() const { return way_ != Way::None; }
    const std::string &reason() const { return reason_; }
    // The folder is writable again.
    void restore();

private:
    enum class Way { None, Modes, Mount };

    bool takeWriteBits();
    bool mountReadOnly();

    std::string folder_;
    Way way_ = Way::None;
    std::string reason_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> modes_;
};

} // namespace ferlio::testing
