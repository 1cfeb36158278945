// The server list file: loaded as the program loads it, then written and read
// again. A list the program saves must read back as the same servers.
#include "FuzzSupport.h"

#include "ftp/CFtpServerFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// One folder for the whole run: the save goes through a temporary name and a
// rename, which an anonymous file cannot take.
const std::string& SaveFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-ftp-servers-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("FtpServers.dat", 0);
    if (fd < 0) return 0;
    CFtpServerList servers;
    std::string error;
    const bool loaded = write(fd, data, size) == static_cast<ssize_t>(size) &&
                        CFtpServerFile::Load("/proc/self/fd/" + std::to_string(fd), servers,
                                             error) == 0;
    close(fd);
    if (!loaded) return 0;

    if (!servers.empty()) CFtpServerFile::Find(servers, servers.front().label);
    const std::string path = SaveFolder() + "/FtpServers.dat";
    if (CFtpServerFile::Save(servers, path, error) != 0) return 0;
    CFtpServerList again;
    if (CFtpServerFile::Load(path, again, error) != 0 || again != servers) std::abort();
    return 0;
}
