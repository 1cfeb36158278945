#include "export/CZipPacker.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace ZipPacker {

namespace {

std::atomic<unsigned> g_tempCounter{0};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Closes the archive (writing its central directory) and removes the
// temporary file unless it was renamed into place.
class CArchive final {
public:
    explicit CArchive(std::string tempPath)
        : m_temp(std::move(tempPath)), m_zip(zipOpen64(m_temp.c_str(), APPEND_STATUS_CREATE)) {}
    ~CArchive() {
        if (m_zip) zipClose(m_zip, nullptr);
        if (!m_renamed) ::unlink(m_temp.c_str());
    }
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    zipFile Zip() const { return m_zip; }
    bool Close() {
        const int rc = zipClose(m_zip, nullptr);
        m_zip = nullptr;
        return rc == ZIP_OK;
    }
    bool RenameTo(const std::string& path) {
        m_renamed = ::rename(m_temp.c_str(), path.c_str()) == 0;
        return m_renamed;
    }

private:
    std::string m_temp;
    zipFile m_zip;
    bool m_renamed = false;
};

bool AddMember(zipFile zip, const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, CFileCloser> in(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    if (!in || ::fstat(fileno(in.get()), &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    zip_fileinfo fileInfo{};
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    fileInfo.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    fileInfo.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    fileInfo.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    fileInfo.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    fileInfo.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    fileInfo.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    const std::string name = BaseName(path);
    if (zipOpenNewFileInZip64(zip, name.c_str(), &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                              info.st_size >= 0xFFFFFFFFLL ? 1 : 0) != ZIP_OK) {
        error = "cannot add " + name + " to the archive";
        return false;
    }
    char buffer[8192];
    bool ok = true;
    for (size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
        ok = zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(got)) == ZIP_OK;
    if (ok && std::ferror(in.get())) {
        error = "cannot read " + path;
        zipCloseFileInZip(zip);
        return false;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK || !ok) {
        error = "cannot write " + name + " into the archive";
        return false;
    }
    return true;
}

}  // namespace

bool Pack(const std::vector<std::string>& files, const std::string& archive, std::string& error) {
    const size_t slash = archive.find_last_of('/');
    const std::string tempPath =
        (slash == std::string::npos ? std::string() : archive.substr(0, slash + 1)) + "." +
        BaseName(archive) + "." + std::to_string(::getpid()) + "." +
        std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
    CArchive zip(tempPath);
    if (!zip.Zip()) {
        // The archive's name, not its temporary one: the text is the same at
        // every attempt, so a background export that keeps failing says it once.
        error = "cannot create the archive " + archive + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& file : files)
        if (!AddMember(zip.Zip(), file, error)) return false;
    if (!zip.Close()) {
        error = "cannot finish the archive " + archive;
        return false;
    }
    if (!zip.RenameTo(archive)) {
        error = "cannot rename over " + archive + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ZipPacker
