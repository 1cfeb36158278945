/*
 * Turns the text of an FTP directory listing into descriptions of plain files, and matches names
 * against wildcard masks. ParseFtpListing cuts the text into lines and drops a trailing CR from
 * each. It hands every non-empty line to the MLSD parser or, for LIST output, to the Unix parser,
 * falling back to the DOS parser when the Unix one refuses the line. Only lines a parser accepts
 * are appended. The parsers share NextWord, which walks a position over blanks and then one word.
 * MatchesFtpMask stands apart from the parsing and compares letters without case.
 */
#include "ftp/CFtpListing.h"

#include <cctype>

namespace {

bool ParseSize(std::string_view text, int64_t& size) {
    // Empty text is refused. At most 18 digits keeps the value below 10^18, inside int64_t, so the
    // loop cannot overflow; "0019" gives 19.
    if (text.empty() || text.size() > 18) return false;
    int64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    // `size` is written only on success, so a refused text leaves the caller's value as it was.
    size = value;
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The next blank-separated word of `line` from `pos`, moving `pos` past it.
std::string_view NextWord(std::string_view line, size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // When only blanks remain, the result is empty; callers test for that.
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

bool ParseMachineLine(std::string_view line, CFtpFileDesc& file) {
    const size_t space = line.find(' ');
    // The facts end at the first blank and the name is the rest. For "type=file;size=12; a b.csv"
    // the facts are "type=file;size=12;" and the name is "a b.csv"; a line ending at its first
    // blank is refused.
    if (space == std::string_view::npos || space + 1 >= line.size()) return false;
    std::string_view facts = line.substr(0, space);
    bool isFile = false, hasSize = false;
    while (!facts.empty()) {
        const size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        // A trailing ';' leaves the facts empty and ends the loop; a fact without '=' is passed
        // over below.
        facts = end == std::string_view::npos ? std::string_view{} : facts.substr(end + 1);
        const size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = Lower(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        // Keys and the type value are compared in lower case, so "Type=FILE" counts; a later
        // duplicate fact overrides an earlier one.
        if (key == "type") isFile = Lower(value) == "file";
        if (key == "size") hasSize = ParseSize(value, file.size);
    }
    file.name = std::string(line.substr(space + 1));
    // The name is set even when the line is refused; the caller uses a fresh CFtpFileDesc per
    // line, so it does not carry over. Folders and entries without a readable size are left out.
    return isFile && hasSize;
}

bool ParseUnixLine(std::string_view line, CFtpFileDesc& file) {
    size_t pos = 0;
    const std::string_view mode = NextWord(line, pos);
    // A link ("link.csv -> 0001.csv") is fetched as the file it points to,
    // under its own name; its size is the link's, as the server lists it.
    const bool link = mode.size() >= 10 && mode[0] == 'l';
    // Only regular files ('-') and links pass; a first word shorter than 10 characters, such as
    // "total", refuses the line.
    if (mode.size() < 10 || (mode[0] != '-' && !link)) return false;
    NextWord(line, pos);  // links
    const std::string_view owner = NextWord(line, pos);
    const std::string_view second = NextWord(line, pos);
    const std::string_view third = NextWord(line, pos);
    // Some servers leave the group out: the size then comes second and the
    // month third.
    int64_t size = 0;
    // "-rw-r--r-- 1 own grp 120 Jan 5 10:00 a.csv" parses "120" as the third word and skips the
    // month. "-rw-r--r-- 1 own 120 Jan 5 10:00 a.csv" fails on "Jan", takes "120" from the second
    // word, and "Jan" has then already been read as the month.
    if (ParseSize(third, size)) {
        NextWord(line, pos);  // month
    } else if (!ParseSize(second, size)) {
        return false;
    }
    const std::string_view day = NextWord(line, pos);
    const std::string_view timeOrYear = NextWord(line, pos);
    // `pos` stands on the blank after the time or year; the name starts one past it, so any
    // further blanks belong to the name.
    if (owner.empty() || day.empty() || timeOrYear.empty() || pos + 1 >= line.size()) return false;
    std::string_view name = line.substr(pos + 1);
    // The name is cut at the first " -> ": "a.csv -> b.csv" gives "a.csv".
    if (link) name = name.substr(0, name.find(" -> "));
    if (name.empty()) return false;
    file.name = std::string(name);
    file.size = size;
    return true;
}

bool ParseDosLine(std::string_view line, CFtpFileDesc& file) {
    size_t pos = 0;
    const std::string_view date = NextWord(line, pos);
    const std::string_view time = NextWord(line, pos);
    const std::string_view sizeOrDir = NextWord(line, pos);
    // Only the shape is checked: a date of at least 8 characters with '-' third, and a time of at
    // least 6 with ':' third, such as "10:00AM".
    if (date.size() < 8 || date[2] != '-' || time.size() < 6 || time[2] != ':') return false;
    if (sizeOrDir == "<DIR>") return false;
    if (!ParseSize(sizeOrDir, file.size)) return false;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) return false;
    file.name = std::string(line.substr(pos));
    return true;
}

}  // namespace

void ParseFtpListing(std::string_view text, bool machine, std::vector<CFtpFileDesc>& files) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        CFtpFileDesc file;
        const bool parsed = machine ? ParseMachineLine(line, file)
                                    : (ParseUnixLine(line, file) || ParseDosLine(line, file));
        if (parsed) files.push_back(std::move(file));
    }
}

// `starMask` is the latest '*' and `starName` the name position it was last tried from. On a
// mismatch the star takes one more character. For name "ab.csv" and mask "*.csv", '.' fails
// against 'a' and then 'b', and ".csv" matches from position 2.
bool MatchesFtpMask(std::string_view name, std::string_view mask) {
    // Iterative glob with one backtracking point.
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        // A star is a wildcard first, even over a name's own '*'.
        if (m < mask.size() && mask[m] == '*') {
            // A later star replaces the earlier backtracking point.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}
