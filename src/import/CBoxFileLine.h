#pragma once

#include <cstdint>
#include <string_view>

// One line of a box file, classified. Views point into the text classified.
//
// A detection line has eight or more ';'-separated fields (an empty last field
// after a final ';' does not count): field 2 is the first part of the chip key,
// field 3 the chip code, field 4 the date YYYY-MM-DD and field 5 the time of
// day H:M:S.mmm (or HHMMSS.mmm; the fraction is thousandths as written and may
// be left out). A marker line is "TQark-", YYYYMMDD, HHMMSS, one character
// that is not read, then the label. Anything else is invalid, and so is a line
// that a box cannot have written: control bytes, bytes that are not UTF-8, a
// line longer than a box writes, a date or time that does not exist.
struct CBoxFileLine {
    enum class EKind { Invalid, Detection, Marker };

    static constexpr std::string_view kMarkerPrefix = "TQark-";

    // `overlong`: the reader cut the line; it is invalid whatever it holds.
    static CBoxFileLine Classify(std::string_view line, bool overlong);

    EKind kind = EKind::Invalid;
    // The line without the line feeds, carriage returns and blanks at its end.
    std::string_view text;

    // Detection.
    std::string_view keyPrefix;
    std::string_view chip;
    int32_t date = 0;  // YYYYMMDD
    int32_t seconds = 0;
    uint16_t milliseconds = 0;

    // Marker (its time in `seconds`).
    std::string_view markerDate;
    std::string_view markerTime;
    std::string_view label;
};
