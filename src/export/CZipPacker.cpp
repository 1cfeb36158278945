#include "export/CZipPacker.h"

#include "base/CAtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace ZipPacker {

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// minizip opens files by name; the archive goes instead into the temporary
// file CAtomicFile made (created anew, never through a link), through a
// stdio stream of its own on a copy of the descriptor. `opaque` points to
// the descriptor.
voidpf OpenDescriptor(voidpf opaque, const void* /*name*/, int /*mode*/) {
    const int copy = ::dup(*static_cast<const int*>(opaque));
    if (copy < 0) return nullptr;
    std::FILE* stream = ::fdopen(copy, "wb");
    if (!stream) ::close(copy);
    return stream;
}

// Closes the archive (writing its central directory) unless Close() did.
class CArchive final {
public:
    explicit CArchive(int fd) : m_fd(fd) {
        zlib_filefunc64_def functions{};
        fill_fopen64_filefunc(&functions);
        functions.zopen64_file = OpenDescriptor;
        functions.opaque = &m_fd;
        m_zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    }
    ~CArchive() {
        if (m_zip) zipClose(m_zip, nullptr);
    }
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    zipFile Zip() const { return m_zip; }
    bool Close() {
        const int rc = zipClose(m_zip, nullptr);
        m_zip = nullptr;
        return rc == ZIP_OK;
    }

private:
    int m_fd;
    zipFile m_zip = nullptr;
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
    // Made again at every export, as the passage files it packs: no wait for
    // the disk.
    CAtomicFile output(archive, 0666, CAtomicFile::EMode::KeepExisting, CAtomicFile::EFlush::Skip);
    CArchive zip(output.Fd());
    if (!output.IsOpen() || !zip.Zip()) {
        // The archive's name, not its temporary one: the text is the same at
        // every attempt, so a background export that keeps failing says it once.
        error = "cannot create the archive " + archive + ": " +
                std::strerror(output.IsOpen() ? errno : output.Errno());
        return false;
    }
    for (const std::string& file : files)
        if (!AddMember(zip.Zip(), file, error)) return false;
    if (!zip.Close()) {
        error = "cannot finish the archive " + archive;
        return false;
    }
    if (!output.Commit()) {
        error = "cannot rename over " + archive + ": " + std::strerror(output.Errno());
        return false;
    }
    return true;
}

}  // namespace ZipPacker
