#pragma once

#include "base/CChrono.h"

#include <cstddef>
#include <string>
#include <string_view>

// One line of a detection file (.kep), as every reader of the format expects
// it: "N\tDETECTOR\tBIB\t1\tTIME\tKIND\r\n", where N counts the lines from 1,
// KIND is 1 for a race time ("HH:MM:SS.hh") and 2 for the absolute clock
// (AbsoluteTime()). The race software's AddKepClock command carries the
// same fields up to the time, with N = 1.
//
// Two fields come from outside (a box's chip, a detector typed by the
// operator). Each field is cut to kMaxField bytes and the time to kMaxTime,
// which bounds the line, so it is formatted on the stack with no allocation:
// the detection list does so for every detection, under its lock. A tab or a
// line break inside a field would split the line for every reader, and other
// control bytes (a NUL) have no place in a text file; each is written as a
// blank.
namespace KepLine {

inline constexpr size_t kMaxField = 255;
inline constexpr size_t kMaxTime = 63;
inline constexpr size_t kMaxLength = 3 * 12 + 2 * kMaxField + kMaxTime + 16;
using CBuffer = char[kMaxLength];

// The fields up to the time: "N\tDETECTOR\tBIB\t1\tTIME". Returns the length.
size_t FormatFields(CBuffer& line, int sequence, std::string_view detectorId,
                    std::string_view bibOrChip, std::string_view timeText);

// The whole line, CR LF included. Returns the length.
size_t Format(CBuffer& line, int sequence, std::string_view detectorId, std::string_view bibOrChip,
              std::string_view timeText, bool absoluteClock);
void Append(std::string& out, int sequence, std::string_view detectorId, std::string_view bibOrChip,
            std::string_view timeText, bool absoluteClock);

// The time field of the absolute clock: the epoch seconds, a point and the
// hundredths as a whole number, unpadded, the milliseconds cut (not rounded).
// 5 hundredths give ".5": the digits after the point count hundredths; they
// are no decimal fraction.
std::string AbsoluteTime(const CChrono& time);

}  // namespace KepLine
