// The server list file: loaded as the program loads it, then written and read
// again. A list the program saves must read back as the same servers, and
// every line that gave no server must still be in the file, byte for byte.
#include "FuzzSupport.h"

#include "ftp/CFtpServerDocument.h"
#include "ftp/CFtpServerFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The unread lines without their line ends (a save may end a last line that
// had none), in an order that does not depend on where a save put them.
std::vector<std::string> KeptLines(std::string_view bytes) {
    const CFtpServerDocument document(bytes);
    std::vector<std::string> lines;
    for (const auto& line : document.UnreadLines()) {
        std::string_view text = line.bytes;
        if (text.ends_with('\n')) text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
        lines.emplace_back(text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int fd = memfd_create("FtpServers.dat", 0);
    if (fd < 0) return 0;
    CFtpServerList servers;
    std::string error;
    const bool loaded =
        write(fd, data, size) == static_cast<ssize_t>(size) &&
        CFtpServerFile::Load("/proc/self/fd/" + std::to_string(fd), servers, error) == 0;
    close(fd);
    if (!loaded) return 0;

    if (!servers.empty()) CFtpServerFile::Find(servers, servers.front().label);
    const std::string path = SaveFolder() + "/FtpServers.dat";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    if (CFtpServerFile::Save(servers, path, error) != 0) return 0;
    CFtpServerList again;
    if (CFtpServerFile::Load(path, again, error) != 0 || again != servers) std::abort();
    std::ostringstream saved;
    saved << std::ifstream(path, std::ios::binary).rdbuf();
    if (KeptLines(saved.str()) != KeptLines(input)) std::abort();
    return 0;
}
