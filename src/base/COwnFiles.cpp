#include "base/COwnFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

struct SOwnFile {
    uint64_t id;
    std::string path;
    std::string what;
};

std::mutex g_mutex;
std::vector<SOwnFile> g_files;
uint64_t g_lastId = 0;

// Where writing `path` lands once every symbolic link on the way is followed,
// the last one included: a link to a file not made yet still names its place.
std::string Destination(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return path;
    // As many links as the kernel follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error) break;
        const fs::path target = fs::read_symlink(current, error);
        if (error) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(current, error);
    return (error ? current.lexically_normal() : resolved).string();
}

// The same file: one inode (a hard link, a symbolic link, another spelling
// of the path), or one place once links are resolved (a file not made yet).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return Destination(a) == Destination(b);
}

void Unregister(uint64_t id) {
    if (id == 0) return;
    const std::lock_guard lock(g_mutex);
    std::erase_if(g_files, [id](const SOwnFile& file) { return file.id == id; });
}

}  // namespace

COwnFiles::CRegistration::~CRegistration() { Unregister(m_id); }

COwnFiles::CRegistration::CRegistration(CRegistration&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)) {}

COwnFiles::CRegistration& COwnFiles::CRegistration::operator=(CRegistration&& other) noexcept {
    if (this != &other) {
        Unregister(m_id);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

COwnFiles::CRegistration COwnFiles::Register(const std::string& path, const std::string& what) {
    const std::lock_guard lock(g_mutex);
    g_files.push_back({++g_lastId, path, what});
    return CRegistration(g_lastId);
}

std::optional<std::string> COwnFiles::Refusal(const std::string& target) {
    std::vector<SOwnFile> files;
    {
        // Copied: the checks touch the disk, and an owner may register
        // meanwhile.
        const std::lock_guard lock(g_mutex);
        files = g_files;
    }
    for (const SOwnFile& file : files)
        if (SameFile(target, file.path))
            return "File\n" + target + "\nis " + file.what + " (" + file.path +
                   "), which Tarvex writes itself: choose another file.";
    return std::nullopt;
}
