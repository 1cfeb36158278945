#include "base/CProfile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/CAtomicFile.h"
#include "base/CProfileDocument.h"
#include "base/FileBytes.h"
#include "base/NoFollowFiles.h"

namespace {

std::mutex& ProfileLock() {
    static std::mutex lock;
    return lock;
}

std::string& ProfilePath() {
    static std::string path;
    return path;
}

// Why `bytes` cannot be an ini file of this program, or nothing. Another
// encoding read as bytes gives no key, and a key written into it would be
// ASCII amid UTF-16.
std::optional<std::string> UnreadableContent(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return "it is encoded in UTF-16; save it as UTF-8 or ANSI text";
    if (bytes.find('\0') != std::string_view::npos)
        return "it holds NUL bytes, so it is not a text file (UTF-16 without a byte order mark?)";
    return std::nullopt;
}

// The file's bytes; an empty text for a missing file, nothing when it exists
// but cannot be read, with the reason in `reason` when given.
std::optional<std::string> LoadFile(const std::string& file, std::string* reason = nullptr) {
    const auto fail = [reason](std::string why) -> std::optional<std::string> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    if (file.empty()) return fail("no configuration file is set");
    int error = 0;
    std::optional<std::string> bytes = ReadFileBytes(file, error);
    if (!bytes) return fail(std::strerror(error));
    if (std::optional<std::string> why = UnreadableContent(*bytes)) return fail(*why);
    return bytes;
}

std::optional<std::string> Lookup(const std::string& file, std::string_view section,
                                  std::string_view key) {
    std::lock_guard<std::mutex> hold(ProfileLock());
    std::optional<std::string> bytes = LoadFile(file);
    if (!bytes) return std::nullopt;
    return CProfileDocument(*bytes).Value(section, key);
}

bool Store(const std::string& file, std::string_view section, std::string_view key,
           std::string_view value) {
    if (!CProfileDocument::IsValidName(section, true) ||
        !CProfileDocument::IsValidName(key, false)) {
        return false;
    }
    // A NUL byte would make the whole file unreadable (see UnreadableContent)
    // and so lose every other setting; a value longer than a read returns
    // would come back cut.
    constexpr std::string_view kNul("\0", 1);
    if (section.find(kNul) != std::string_view::npos || key.find(kNul) != std::string_view::npos ||
        value.find(kNul) != std::string_view::npos || value.size() > CProfile::kMaxTextLength) {
        return false;
    }
    std::string mended(value);
    for (char& c : mended) {
        if (c == '\r' || c == '\n') c = ' ';
    }

    std::lock_guard<std::mutex> hold(ProfileLock());
    std::optional<std::string> bytes = LoadFile(file);
    if (!bytes) return false;
    CProfileDocument document(*bytes);
    document.SetValue(section, key, mended);
    std::string updated = document.Serialize();
    // Start-up writes back every key it reads; most of those change nothing
    // and need not cost a flush to disk each. The file may hold passwords: a
    // copy that others could read is closed to them all the same.
    if (updated == *bytes) {
        SetModeNoFollow(file, CProfile::kFileMode);
        return true;
    }
    return CAtomicFile::ReplaceWithMode(file, updated, CProfile::kFileMode);
}

int ParseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops growing once past every int, so no digit count can overflow.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// "[%d,%d,%d,%d]" read as the C library's scanf would, blanks allowed before
// each number and separator, but with out-of-range numbers clamped instead of
// left undefined.
std::optional<CRect> ParseRect(std::string_view text) {
    auto skipBlanks = [&text] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
    };
    auto expect = [&](char c) {
        skipBlanks();
        if (text.empty() || text.front() != c) return false;
        text.remove_prefix(1);
        return true;
    };
    if (!expect('[')) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        skipBlanks();
        size_t digits = (!text.empty() && (text.front() == '+' || text.front() == '-')) ? 1 : 0;
        if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return std::nullopt;
        values[i] = ParseLeadingInt(text);
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        text.remove_prefix(digits);
        if (!expect(i < 3 ? ',' : ']')) return std::nullopt;
    }
    return CRect{values[0], values[1], values[2], values[3]};
}

}  // namespace

bool CProfile::CheckReadable(const std::string& file, std::string& reason) {
    std::lock_guard<std::mutex> hold(ProfileLock());
    reason.clear();
    return LoadFile(file, &reason).has_value();
}

void CProfile::SetProfileFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(ProfileLock());
    ProfilePath() = path;
}

std::string CProfile::ProfileFile() {
    std::lock_guard<std::mutex> hold(ProfileLock());
    return ProfilePath();
}

int CProfile::ReadInt(const std::string& file, std::string_view section, std::string_view key,
                      int def) {
    std::optional<std::string> value = Lookup(file, section, key);
    // As the platform's own reader does, an empty value counts as missing.
    if (!value || value->empty()) return def;
    return ParseLeadingInt(*value);
}

bool CProfile::ReadBool(const std::string& file, std::string_view section, std::string_view key,
                        bool def) {
    return ReadInt(file, section, key, def ? 1 : 0) != 0;
}

std::string CProfile::ReadText(const std::string& file, std::string_view section,
                               std::string_view key, std::string_view def) {
    std::string value = Lookup(file, section, key).value_or(std::string(def));
    if (value.size() > kMaxTextLength) value.resize(kMaxTextLength);
    return value;
}

CRect CProfile::ReadRect(const std::string& file, std::string_view section, std::string_view key) {
    return ParseRect(ReadText(file, section, key, "")).value_or(CRect{});
}

bool CProfile::WriteInt(const std::string& file, std::string_view section, std::string_view key,
                        int value) {
    return Store(file, section, key, std::to_string(value));
}

bool CProfile::WriteBool(const std::string& file, std::string_view section, std::string_view key,
                         bool value) {
    return Store(file, section, key, value ? "1" : "0");
}

bool CProfile::WriteText(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view text) {
    return Store(file, section, key, text);
}

bool CProfile::WriteRect(const std::string& file, std::string_view section, std::string_view key,
                         const CRect& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "[%d,%d,%d,%d]", rect.left, rect.top, rect.right, rect.bottom);
    return Store(file, section, key, text);
}

int CProfile::ReadInt(std::string_view section, std::string_view key, int def) {
    return ReadInt(ProfileFile(), section, key, def);
}

bool CProfile::ReadBool(std::string_view section, std::string_view key, bool def) {
    return ReadBool(ProfileFile(), section, key, def);
}

std::string CProfile::ReadText(std::string_view section, std::string_view key,
                               std::string_view def) {
    return ReadText(ProfileFile(), section, key, def);
}

std::optional<std::string> CProfile::ReadStored(std::string_view section, std::string_view key) {
    std::optional<std::string> value = Lookup(ProfileFile(), section, key);
    if (value && value->size() > kMaxTextLength) value->resize(kMaxTextLength);
    return value;
}

CRect CProfile::ReadRect(std::string_view section, std::string_view key) {
    return ReadRect(ProfileFile(), section, key);
}

bool CProfile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteInt(ProfileFile(), section, key, value);
}

bool CProfile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteBool(ProfileFile(), section, key, value);
}

bool CProfile::WriteText(std::string_view section, std::string_view key, std::string_view text) {
    return WriteText(ProfileFile(), section, key, text);
}

bool CProfile::WriteRect(std::string_view section, std::string_view key, const CRect& rect) {
    return WriteRect(ProfileFile(), section, key, rect);
}
