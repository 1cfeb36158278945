/*
 * Holds a fixed table of help lines. Each line pairs a command as typed with a short account of
 * what it does; placeholders are in upper case, alternatives are split by | and optional words are
 * in brackets. ConsoleHelpEntries hands out a span over that table. The span and every string_view
 * in it point at static storage, so they stay valid for the whole run and need no copy.
 */
#include "console/ConsoleHelp.h"

namespace {

// The span keeps this array's order. The box row says N runs from 1 to 4, and the loglevel row
// lists its five levels; those ranges are only text here, and nothing in this file checks them.
constexpr CConsoleHelpEntry kEntries[] = {
    {"connect", "connect to the boxes and start them"},
    {"disconnect", "disconnect from the boxes"},
    {"box N connect|disconnect", "connect or disconnect box N (1 to 4) alone"},
    {"box N START|STOP|GETTIME|SETTIME|PUSHTAGS;true|PUSHTAGS;false|SETBOUNCE;SECONDS",
     "send that command to box N"},
    {"sync", "set the boxes' clocks to this computer's"},
    {"clocks", "show the boxes' clocks"},
    {"link on|off", "open or close the direct link to the race software"},
    {"export", "write every recorded detection to the detection file"},
    {"forget", "forget every recorded detection"},
    {"insert BIB TIME DETECTOR [CORRECTION]",
     "record a time by hand (CORRECTION: 0 to 3, the day's time correction)"},
    {"reload", "read the chip table again"},
    {"loglevel N", "show log lines up to level N (0, 25, 50, 75 or 100)"},
    {"logdetections on|off", "add each detection to the detections list, or not"},
    {"scroll on|off", "follow the newest detection, or not"},
    {"clear log|detections|summary", "empty that window"},
    {"status", "print the count, every box's state and the link's"},
    {"set SECTION KEY VALUE", "store one setting in Tarvex.ini"},
    {"get SECTION KEY", "print one setting of Tarvex.ini"},
    {"lines [GAP]", "the detection lines per detector, repeats within GAP left out"},
    {"lines export", "export the detection lines now, with the stored settings"},
    {"lines handicap DET TIME|reset",
     "set detector DET's handicap from a passage time, or reset it"},
    {"ftp list", "list the FTP servers"},
    {"ftp add LABEL SITE USER PASSWORD [DIRECTORY]", "add an FTP server, or update LABEL"},
    {"ftp remove LABEL", "remove an FTP server"},
    {"ftp files LABEL", "list the box files on that server"},
    {"ftp download LABEL FILE [FOLDER]", "download a box file"},
    {"import FILE DATE FROM TO [verbose]", "read the detections of a box file in a time range"},
    {"import merge DETECTOR [CORRECTION]", "record the detections that import found"},
    {"import save DETECTOR OUTPUT [CORRECTION]", "save the detections that import found to a file"},
    {"page", "print the address of the live status page"},
    {"help", "print this list"},
    {"quit", "exit"},
};

}  // namespace

// The array converts to a span over all its rows, with its size fixed at compile time.
std::span<const CConsoleHelpEntry> ConsoleHelpEntries() { return kEntries; }
