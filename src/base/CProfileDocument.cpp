/*
 * Holds an ini file as a list of lines without their endings, so that one value can be read or
 * changed while every other line, comment and blank line stays as it was. The constructor splits
 * the bytes once and remembers a UTF-8 byte order mark. Value and SetValue both locate their line
 * through Find. Serialize joins the lines again with CRLF. Names compare case-insensitively for
 * ASCII letters only.
 */
#include "base/CProfileDocument.h"

#include "base/Text.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// "[name]" with blanks allowed around the whole line and around the name.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    // The last ']' ends the name, so "[a]b]" names "a]b", and text after the last ']' is ignored.
    size_t close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct SKeyLine {
    std::string_view key;
    std::string_view value;
};

// "key=value"; a comment or a line without '=' holds no key.
std::optional<SKeyLine> KeyLine(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    // The first '=' splits the line, so "k=a=b" holds the value "a=b".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return SKeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

}  // namespace

CProfileDocument::CProfileDocument(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) {
        m_byteOrderMark = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Dropping a CR before LF makes CRLF and LF files parse alike. A final newline adds no
        // empty line, since the loop stops once the bytes run out.
        if (line.ends_with('\r')) line.remove_suffix(1);
        m_lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
}

CProfileDocument::SFound CProfileDocument::Find(std::string_view section,
                                                std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    SFound found;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (std::optional<std::string_view> name = SectionName(m_lines[i])) {
            // Later sections of the same name are never searched: their keys read as missing, and
            // SetValue writes into the first section.
            if (found.header) break;  // the first section of that name ends here
            if (SameName(*name, section)) found.header = i;
            continue;
        }
        if (!found.header) continue;
        if (std::optional<SKeyLine> keyLine = KeyLine(m_lines[i])) {
            // A new key is placed after the section's last key line, so comments or blank lines
            // that follow it stay after it.
            found.lastKey = i;
            if (!found.key && SameName(keyLine->key, key)) found.key = i;
        }
    }
    return found;
}

std::optional<std::string> CProfileDocument::Value(std::string_view section,
                                                   std::string_view key) const {
    SFound found = Find(section, key);
    if (!found.key) return std::nullopt;
    std::string_view value = KeyLine(m_lines[*found.key])->value;
    // Only one pair of matching quotes is stripped: 'x' reads x, but 'x keeps its quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

void CProfileDocument::SetValue(std::string_view section, std::string_view key,
                                std::string_view value) {
    SFound found = Find(section, key);
    if (found.key) {
        std::string& line = m_lines[*found.key];
        line = std::string(KeyLine(line)->key) + "=" + std::string(value);
        return;
    }
    std::string newLine = std::string(key) + "=" + std::string(value);
    if (found.header) {
        // When the section has no key yet, the new line goes right after its header.
        size_t after = found.lastKey.value_or(*found.header) + 1;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after), std::move(newLine));
        return;
    }
    // A missing section is added at the end, under the section name as the caller gave it, without
    // trimming.
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(std::move(newLine));
}

std::string CProfileDocument::Serialize() const {
    std::string out;
    if (m_byteOrderMark) out += kByteOrderMark;
    for (const std::string& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool CProfileDocument::IsValidName(std::string_view name, bool forSection) {
    // A name must hold more than blanks. A key also must not split at '=' or read back as a
    // comment or a section header.
    if (Trim(name).empty()) return false;
    if (name.find_first_of("\r\n") != std::string_view::npos) return false;
    if (forSection) return true;
    return name.find('=') == std::string_view::npos && Trim(name).front() != ';' &&
           Trim(name).front() != '[';
}
