#include "chiptable/CChipTableFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// The white space of scanf's %s in the C locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next run of non-space characters at or after `pos`; empty at the end.
std::string_view NextToken(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !IsSpace(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

std::string_view CutTo(std::string_view text, std::size_t length) {
    return text.substr(0, std::min(text.size(), length));
}

std::string_view CutAtLast(std::string_view text, char separator) {
    std::size_t pos = text.rfind(separator);
    return pos == std::string_view::npos ? text : text.substr(0, pos);
}

// Optional sign then at least one digit, like %ld; what follows the digits is
// ignored. A value outside 32 bits is refused rather than clamped or wrapped.
bool ReadSignedNumber(std::string_view text, std::int64_t& value) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos >= text.size() || !IsDigit(text[pos])) return false;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit) return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ParseFixed(std::string_view line, CKepItem& item) {
    std::size_t pos = 0;
    std::string_view chip = NextToken(line, pos);
    if (chip.empty()) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    std::int64_t number = 0;
    if (!ReadSignedNumber(line.substr(pos), number)) return false;
    item.chip.assign(CutTo(chip, CKepItem::kMaxChipLength));
    // Conversion to an unsigned type keeps the low 16 bits: -1 gives 65535.
    item.bib = static_cast<std::uint16_t>(number);
    return true;
}

bool ParseGeneral(std::string_view line, CKepItem& item) {
    std::size_t pos = 0;
    std::string_view a = NextToken(line, pos);
    std::string_view b = NextToken(line, pos);
    if (a.empty()) return false;
    if (b.empty()) {
        // A single run of text: the fields may be separated by a semicolon.
        std::size_t semicolon = a.find(';');
        if (semicolon == std::string_view::npos) return false;
        b = a.substr(semicolon + 1);
        a = a.substr(0, semicolon);
        if (a.empty() || b.empty()) return false;
    }
    a = CutTo(a, CChipTableFile::kMaxFieldLength);
    b = CutTo(b, CChipTableFile::kMaxFieldLength);

    int numberA = 0;
    int numberB = 0;
    const bool aIsNumber = CChipTableFile::NumberTest(a, numberA);
    const bool bIsNumber = CChipTableFile::NumberTest(b, numberB);
    std::string_view chip;
    if (aIsNumber) {
        // Also when both are numbers: a numeric chip code follows the bib.
        chip = b;
        item.bib = numberA;
    } else if (bIsNumber) {
        chip = a;
        item.bib = numberB;
    } else {
        return false;
    }
    item.chip.assign(CutTo(chip, CKepItem::kMaxChipLength));
    return true;
}

}  // namespace

CChipTableFile::ELayout CChipTableFile::LayoutFor(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name == "KEPTABLE.DTB" ? ELayout::Fixed : ELayout::General;
}

bool CChipTableFile::NumberTest(std::string_view field, int& value) {
    value = 0;
    while (!field.empty() && field.front() == '"') field.remove_prefix(1);
    while (!field.empty() && field.back() == '"') field.remove_suffix(1);
    field = CutAtLast(field, ',');
    field = CutAtLast(field, '.');
    field = CutAtLast(field, ';');
    if (field.empty()) return false;
    std::int64_t number = 0;
    for (char c : field) {
        if (!IsDigit(c)) return false;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int>::max()) return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool CChipTableFile::ParseLine(std::string_view line, ELayout layout, CKepItem& item) {
    // A NUL ends the line's text, as it would for any C-string reader of the file.
    line = line.substr(0, line.find('\0'));
    return layout == ELayout::Fixed ? ParseFixed(line, item) : ParseGeneral(line, item);
}

bool CChipTableFile::Read(const std::string& path, std::vector<CKepItem>& entries,
                          std::string& reason) {
    std::error_code ignored;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ignored)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        reason = "Error opening file: " + path;
        return false;
    }

    char mark[3] = {};
    in.read(mark, sizeof mark);
    if (in.gcount() < 3) {
        reason = "Error empty file, or nearly empty: " + path;
        return false;
    }
    const auto byte = [&mark](int i) { return static_cast<unsigned char>(mark[i]); };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
        reason = "Error file encoding (UTF16): " + path;
        return false;
    }
    if (!(byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)) in.seekg(0);

    const ELayout layout = LayoutFor(path);
    std::string line;
    CKepItem item;
    while (std::getline(in, line)) {
        if (ParseLine(line, layout, item)) entries.push_back(item);
    }
    if (in.bad()) {
        // A read that broke off midway would pass for a shorter table.
        reason = "Error opening file: " + path;
        return false;
    }
    return true;
}
