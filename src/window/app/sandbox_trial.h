#pragma once

// Whether bubblewrap can build its sandbox on this machine. Containers
// without user namespaces, kernels that forbid them to unprivileged users
// and a missing bwrap all make it fail; a page process started in such a
// sandbox would die at once, every time.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace window {

// The programs a sandbox needs.
struct SandboxTools {
    std::filesystem::path bwrap;
    std::filesystem::path dbus_proxy; // filters the page process's D-Bus
};

struct SandboxTrial {
    bool usable = false;
    std::string reason; // why not, when not usable: one line of plain text
};

// Checks that both tools are there, then runs `bwrap` once with the
// namespaces a sandboxed process gets (user where needed, mount, pid,
// network, IPC, UTS, with /proc and /dev of its own), and `writable` bound
// read-write as WebKit binds its folders, around `true`. A run that takes
// longer than `limit` is killed and counts as failed. Blocks for the run:
// call it off the UI thread.
SandboxTrial try_sandbox(const SandboxTools& tools, std::chrono::milliseconds limit,
    const std::vector<std::filesystem::path>& writable = {});

} // namespace window
