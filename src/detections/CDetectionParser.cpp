#include "detections/CDetectionParser.h"

#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "chiptable/CChipTable.h"

#include <algorithm>
#include <charconv>

namespace {

// Box dates and chip keys are short; these buffers keep the common line off
// the heap. Longer texts fall back to a string.
constexpr size_t kDateBufferSize = 32;
constexpr size_t kKeyBufferSize = 128;

constexpr int kFieldPrefix = 1;
constexpr int kFieldChip = 2;
constexpr int kFieldDate = 3;
constexpr int kFieldClock = 4;
constexpr int kMinimumFields = 8;

// Whether `field` with its hyphens removed is exactly `stamp`.
bool MatchesStamp(std::string_view field, std::string_view stamp) {
    size_t s = 0;
    for (char c : field) {
        if (c == '-') continue;
        if (s >= stamp.size() || stamp[s] != c) return false;
        ++s;
    }
    return s == stamp.size();
}

// `field` with its hyphens removed, cut to what the buffer holds: the date
// reader looks at its first eight digits only, and the stamp comparison is
// made on the whole field by MatchesStamp.
std::string_view RemoveHyphens(std::string_view field, char (&buffer)[kDateBufferSize]) {
    size_t length = 0;
    for (char c : field) {
        if (c == '-') continue;
        if (length == kDateBufferSize) break;
        buffer[length++] = c;
    }
    return std::string_view(buffer, length);
}

// The day of the event whose stamp the box date matches, or -1.
int EventDay(std::string_view dateField, const CDayStamps& dayStamps) {
    for (int day = 0; day < CDayStamps::kDays; ++day)
        if (MatchesStamp(dateField, dayStamps.Stamp(day))) return day;
    return -1;
}

// The chip table's key of a detection: prefix, '-', chip.
bool TranslateChip(std::string_view prefix, std::string_view chip, const CChipTable& chipTable,
                   int& bib, std::string& keyOut) {
    char buffer[kKeyBufferSize];
    std::string_view key;
    std::string longKey;
    const size_t length = prefix.size() + 1 + chip.size();
    if (length <= sizeof buffer) {
        std::copy(prefix.begin(), prefix.end(), buffer);
        buffer[prefix.size()] = '-';
        std::copy(chip.begin(), chip.end(), buffer + prefix.size() + 1);
        key = std::string_view(buffer, length);
    } else {
        longKey.reserve(length);
        longKey.append(prefix).append(1, '-').append(chip);
        key = longKey;
    }
    if (chipTable.LookupBib(key, bib)) return true;
    keyOut.assign(key);
    return false;
}

// Below 0x20 (the tab included) or DEL: no chip code holds one, and recorded
// it would reach the detection files and the operator's terminal.
bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

int SplitBoxFields(std::string_view line, std::array<std::string_view, 8>& fields) {
    int count = 0;
    size_t start = 0;
    while (true) {
        const size_t separator = line.find(';', start);
        const std::string_view field =
            line.substr(start, separator == std::string_view::npos ? separator : separator - start);
        if (separator == std::string_view::npos) {
            // An empty text after the last separator (or an empty line) is no field.
            if (!field.empty()) {
                if (count < static_cast<int>(fields.size())) fields[count] = field;
                ++count;
            }
            return count;
        }
        if (count < static_cast<int>(fields.size())) fields[count] = field;
        ++count;
        start = separator + 1;
    }
}

int CountBoxFields(std::string_view line) {
    if (line.empty()) return 0;
    const int separators = static_cast<int>(std::count(line.begin(), line.end(), ';'));
    return line.back() == ';' ? separators : separators + 1;
}

bool ParseDetectionLine(std::string_view line, const CDayStamps& dayStamps,
                        const CChipTable& chipTable, const CSettings& settings, CLog& log,
                        CParsedDetection& detection, std::string& error) {
    error.clear();
    std::array<std::string_view, 8> fields;
    if (SplitBoxFields(line, fields) < kMinimumFields || HasControlByte(fields[kFieldChip])) {
        error.reserve(line.size() + 32);
        error.append("Invalid detection format: [").append(line).append("]");
        return false;
    }

    const std::string_view clock = fields[kFieldClock];
    char dateBuffer[kDateBufferSize];
    const std::string_view date = RemoveHyphens(fields[kFieldDate], dateBuffer);
    CChrono absoluteTime;
    CChrono raceTime;
    // The caller words this failure itself, with the whole line.
    if (!absoluteTime.SetFromDateAndClock(date, clock) || !raceTime.ParseMilliseconds(clock))
        return false;

    const int day = EventDay(fields[kFieldDate], dayStamps);
    if (day > 0) {
        raceTime = CChrono::Sum(raceTime, CChrono(day * 24 * 3600, 0));
    } else if (day < 0) {
        // Still accepted: a box whose clock was never set must not lose the
        // passages it reads.
        log.Log(0, "### Caution: Box and Computer dates seem incompatible!");
    }

    const std::string_view chip = fields[kFieldChip];
    if (settings.GMacshaSendNumbers.load() && chipTable.ChipTableCount() > 0) {
        int bib = 0;
        std::string key;
        if (TranslateChip(fields[kFieldPrefix], chip, chipTable, bib, key)) {
            char digits[16];
            const auto result =
                std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(bib));
            detection.chip.assign(digits, result.ptr);
        } else if (settings.GMacshaIgnoreUnknownTags.load()) {
            error.append("## Unknown chip [").append(key).append("]. Detection discarded");
            return false;
        } else {
            detection.chip.assign(chip.data(), chip.size());
        }
    } else {
        detection.chip.assign(chip.data(), chip.size());
    }
    detection.absoluteTime = absoluteTime;
    detection.raceTime = raceTime;
    return true;
}
