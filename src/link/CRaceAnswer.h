#pragma once

#include <string>
#include <string_view>

// One result the race software returned for a detection.
struct CRaceResult {
    int pass = 0;
    double distance = 0;
    std::string nation;
    std::string race;
    int overallRank = 0;   // CLT-GAL; 0: none
    int categoryRank = 0;  // CLT-CAT
    int sexRank = 0;       // CLT-SEX
    int bib = 0;           // NUMBER
    std::string lastName;
    std::string firstName;
    std::string sex;
    std::string subCategory;  // SCAT
    std::string category;     // CAT
    std::string team;
    std::string time;  // "00:00:00": none
    int status = 0;
};

// An answer line of the race software, read apart.
struct CRaceAnswer {
    enum class EKind {
        Error,        // "ERR:<status>"
        Information,  // "NFO:<command>[ text]"
        Result,       // "RES:1..." or a tq04/tq05/tq06 line
        Undecodable,  // a result line that matches no layout
        Unreadable,   // "ERR:" or "NFO:" without a number
    };
    EKind kind = EKind::Undecodable;
    int code = 0;      // the status of an error, the command of an information
    std::string text;  // an information's text (after its first blank)
    bool hasText = false;
    CRaceResult result;
    // For an undecodable line: the fields the tq06 layout converted.
    int convertedFields = 0;
};

// Reads one answer line (without its line feed). Never reads or writes past
// a field: text fields longer than their limit are cut; a "RES:1" line with
// fewer than 19 fields after its prefix is undecodable.
CRaceAnswer DecodeRaceAnswer(std::string_view line);
// The same into `answer`, all of whose members it sets: a caller that reads
// answer after answer reuses the texts' storage.
void DecodeRaceAnswer(std::string_view line, CRaceAnswer& answer);

// The status text of a result or error code ("unknown status" when unknown).
std::string RaceStatusText(int code);
// The name of an information's command code ("unknown command" when unknown).
std::string RaceCommandName(int code);
// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "111th"; 0
// gives "?th".
std::string Ordinal(int n);
// The same appended to `out`, for a caller that builds a longer text.
void AppendOrdinal(std::string& out, int n);
// The version text "%d.%d%c" of the four numbers of a version answer
// ("4,4,0,0" gives "4.40_", "4,5,2,1" gives "4.52a"); false when the text
// does not hold four numbers.
bool RaceVersionText(std::string_view text, std::string& version);
// Whether the version "a,b,c,d" is older than 4.40_, compared as numbers (a,
// then b × 10 + c, then d), so that 10.00_ is newer.
bool IsRaceVersionTooOld(std::string_view text);
// The AddKepClock command of a recorded detection:
// "AddKepClock(1\t<detector>\t<bib or chip>\t1\t<time text>)", the fields
// as a detection file's line holds them (KepLine), so that a command sent
// from the list and one read back from the incoming file are the same.
std::string AddKepClockCommand(std::string_view detectorId, std::string_view bibOrChip,
                               std::string_view timeText);
// The same command appended to `out`, for a caller that reuses its buffer.
void AppendAddKepClockCommand(std::string& out, std::string_view detectorId,
                              std::string_view bibOrChip, std::string_view timeText);
