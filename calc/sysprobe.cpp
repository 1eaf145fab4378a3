// What the system says about memory, disks and file handles.
#include "calc/sysprobe.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>

namespace quib::sysprobe {

namespace {

// A "Key:   123 kB" line of a /proc status file, in bytes.
bool procValue(const char *file, const std::string &key, std::uint64_t &bytes)
{
    // A file that cannot be opened yields no lines, so the result is false and bytes is left
    // unchanged.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The key must be followed at once by ':', so VmSize does not match a longer key that
        // starts with it.
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        std::uint64_t v = 0;
        std::string unit;
        fields >> v >> unit;
        // Only a kB unit is scaled: "MemAvailable:  2048 kB" gives 2097152. A line with no unit is
        // taken as bytes.
        bytes = unit == "kB" ? v * 1024 : v;
        return true;
    }
    return false;
}

}  // namespace

MemoryStatus memoryStatus()
{
    MemoryStatus m;
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        m.totalPhys = std::uint64_t(si.totalram) * unit;
        m.availPhys = std::uint64_t(si.freeram) * unit;
        m.totalPage = m.totalPhys + std::uint64_t(si.totalswap) * unit;
        m.availPage = std::uint64_t(si.freeswap) * unit;
    }
    std::uint64_t avail;
    if (procValue("/proc/meminfo", "MemAvailable", avail))
        m.availPhys = avail;
    // Available page space is free swap plus the available memory chosen above.
    m.availPage += m.availPhys;
    if (m.totalPhys)
        m.load = int((m.totalPhys - std::min(m.availPhys, m.totalPhys)) * 100 / m.totalPhys);
    struct rlimit rl {};
    // Without a limit the bound is the 47-bit user address space.
    m.totalVirtual = (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ? rl.rlim_cur : (1ull << 47);
    std::uint64_t used = 0;
    procValue("/proc/self/status", "VmSize", used);
    // If VmSize cannot be read, used stays 0 and the whole bound counts as free.
    m.availVirtual = m.totalVirtual > used ? m.totalVirtual - used : 0;
    return m;
}

bool freeDiskBytes(const std::string &path, double &bytes)
{
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0)
        return false;
    // Available blocks times fragment size, computed in double so the product is not bounded by an
    // integer type.
    bytes = double(st.f_bavail) * double(st.f_frsize);
    return true;
}

int fileHandleLimit(int n)
{
    struct rlimit rl {};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return -1;
    if (n > 0) {
        rlim_t want = rlim_t(n);
        // A request above the hard limit is lowered to it. If setrlimit fails, the old limit is
        // what gets reported.
        if (rl.rlim_max != RLIM_INFINITY && want > rl.rlim_max)
            want = rl.rlim_max;
        struct rlimit next = rl;
        next.rlim_cur = want;
        if (setrlimit(RLIMIT_NOFILE, &next) == 0)
            rl = next;
    }
    return rl.rlim_cur == RLIM_INFINITY ? -1 : int(rl.rlim_cur);
}

}  // namespace quib::sysprobe
