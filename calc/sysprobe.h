// What the system says about memory, disks and file handles.
#pragma once

#include <cstdint>
#include <string>

namespace quib::sysprobe {

struct MemoryStatus {
    int load = 0;  // percent of physical memory in use
    std::uint64_t totalPhys = 0, availPhys = 0;
    std::uint64_t totalPage = 0, availPage = 0;  // memory plus swap
    std::uint64_t totalVirtual = 0, availVirtual = 0;  // address space of this process
};

MemoryStatus memoryStatus();

// Bytes free for an unprivileged user on the file system holding path.
bool freeDiskBytes(const std::string &path, double &bytes);

// Raises the soft limit of open files towards n (within the hard limit);
// returns the limit now in force.
int fileHandleLimit(int n);

}  // namespace quib::sysprobe
