/*
 * Describes each Tarvex.ini key as a compile-time CSettingKey. Small constexpr builders in Detail
 * fill the fields for an integer, flag, text or rectangle key, and Indexed marks keys that repeat.
 * Each section's namespace then wraps one built key in a typed setting: CIntSetting, CBoolSetting,
 * CTextSetting or CRectSetting. The builders check nothing, so a default outside its range or a
 * first above last is stored as given. kAll lists each setting's key by address, so a setting
 * added to a namespace must also be added there to be seen by whole-table checks.
 */
#pragma once

#include "base/CSettingKey.h"

#include <array>

// Every key of Tarvex.ini that the program reads or writes: its section, name,
// type, default, range, when a change takes effect and the words that refuse
// a value. Code reads and writes a setting through its entry here
// (CSettingsRegistry), never through a section and key of its own.
namespace Ini {

namespace Detail {

using enum ESettingApply;

// Sets only the fields an integer key uses. Index, first, last, accepts and textDefault keep
// whatever CSettingKey gives them by default, and only Indexed changes the first three.
constexpr CSettingKey IntKey(std::string_view section, std::string_view name, int def, int minimum,
                             int maximum, ESettingApply apply, std::string_view refusal) {
    CSettingKey key;
    key.section = section;
    key.name = name;
    key.type = ESettingType::Int;
    key.apply = apply;
    key.intDefault = def;
    key.minimum = minimum;
    key.maximum = maximum;
    key.refusal = refusal;
    return key;
}

// A flag is an integer key of range [0, 1] retyped as Bool. A default of true is stored as
// intDefault 1 and false as 0, so the same range and refusal serve both.
constexpr CSettingKey BoolKey(std::string_view section, std::string_view name, bool def,
                              ESettingApply apply, std::string_view refusal) {
    CSettingKey key = IntKey(section, name, def ? 1 : 0, 0, 1, apply, refusal);
    key.type = ESettingType::Bool;
    return key;
}

// `accepts` and `refusal` for a text that not every value suits.
constexpr CSettingKey TextKey(std::string_view section, std::string_view name, std::string_view def,
                              ESettingApply apply, bool (*accepts)(std::string_view) = nullptr,
                              std::string_view refusal = {}) {
    // No minimum or maximum is set for text. With `accepts` left null no test function is
    // attached, and `refusal` is then an empty view.
    CSettingKey key;
    key.section = section;
    key.name = name;
    key.type = ESettingType::Text;
    key.apply = apply;
    key.textDefault = def;
    key.accepts = accepts;
    key.refusal = refusal;
    return key;
}

constexpr CSettingKey RectKey(std::string_view section, std::string_view name, ESettingApply apply,
                              std::string_view refusal) {
    // A rectangle is stored as a text key with an empty default and no test function, then retyped
    // as Rect. The refusal words show the expected form.
    CSettingKey key = TextKey(section, name, {}, apply, nullptr, refusal);
    key.type = ESettingType::Rect;
    return key;
}

// Takes the key by value and returns a changed copy, so it nests around a builder call. First and
// last stay 0 when not given, as for the Word and Window kinds here.
constexpr CSettingKey Indexed(CSettingKey key, ESettingIndex index, int first = 0, int last = 0) {
    key.index = index;
    key.first = first;
    key.last = last;
    return key;
}

// A detector's handicap as the export stores it ("-00:00:00.50" included).
bool IsStoredHundredths(std::string_view text);

}  // namespace Detail

// [Settings] and [DirectConnection]: loaded at start-up into CSettings, whose
// configuration dialog changes the values in force.
namespace General {
using namespace Detail;
// One namespace covers two sections. Port, Host and ReconnectSeconds go to kDirect, and every
// other key here goes to kSection.
constexpr std::string_view kSection = "Settings";
constexpr std::string_view kDirect = "DirectConnection";

// Default 50, within [0, 5000]. NextStart is the apply kind of every key in this namespace, unlike
// the Now of the export, FTP, download and import keys.
inline constexpr CIntSetting GMacshaIgnoreInputMsDelta{
    IntKey(kSection, "GMacshaIgnoreInputMsDelta", 50, 0, 5000, NextStart,
           "the repeat window is a whole number of milliseconds from 0 to 5000")};
// Unlike the input window, its floor is 50 rather than 0, so a stored 0 falls outside the range.
inline constexpr CIntSetting GMacshaIgnoreOutputMsDelta{
    IntKey(kSection, "GMacshaIgnoreOutputMsDelta", 300, 50, 5000, NextStart,
           "the output delay is a whole number of milliseconds from 50 to 5000")};
// The default 1 is also the minimum, so 0 is refused.
inline constexpr CIntSetting GMacshaReadMsDelta{
    IntKey(kSection, "GMacshaReadMsDelta", 1, 1, 20, NextStart,
           "the pause between two reads of a box is a whole number of milliseconds from 1 to 20")};
// Counted in seconds, unlike the millisecond keys above; the default 2 lies in [1, 300].
inline constexpr CIntSetting GMacshaConnectionTimeout{
    IntKey(kSection, "GMacshaConnectionTimeout", 2, 1, 300, NextStart,
           "the time-out of a connection to a box is a whole number of seconds from 1 to 300")};
// No test function, so any text is taken; the default is the single character -.
inline constexpr CTextSetting GMacshaEmptyDetectionsActions{
    TextKey(kSection, "GMacshaEmptyDetectionsActions", "-", NextStart)};
// The documents folder's "Tarvex.kep" when absent: the reader gives it.
inline constexpr CTextSetting GMacshaExportFile{
    TextKey(kSection, "GMacshaExportFile", "", NextStart)};
inline constexpr CBoolSetting GMacshaSendNumbers{
    BoolKey(kSection, "GMacshaSendNumbers", true, NextStart,
            "1 translates chips into bib numbers, 0 keeps the chip codes")};
inline constexpr CBoolSetting GMacshaIgnoreUnknownTags{
    BoolKey(kSection, "GMacshaIgnoreUnknownTags", false, NextStart,
            "1 drops detections of chips missing from the chip table, 0 keeps them")};
// The three pauses share one range, [0, 60000] ms, and one refusal text. Their defaults differ:
// 3000, 3000 and 2000.
inline constexpr CIntSetting SleepMilliAfterLeadingStart{
    IntKey(kSection, "SleepMilliAfterLeadingStart", 3000, 0, 60000, NextStart,
           "the pause is a whole number of milliseconds from 0 to 60000")};
inline constexpr CIntSetting SleepMilliAfterLeadingStop{
    IntKey(kSection, "SleepMilliAfterLeadingStop", 3000, 0, 60000, NextStart,
           "the pause is a whole number of milliseconds from 0 to 60000")};
inline constexpr CIntSetting SleepMilliAfterSetTime{
    IntKey(kSection, "SleepMilliAfterSetTime", 2000, 0, 60000, NextStart,
           "the pause is a whole number of milliseconds from 0 to 60000")};
// A whole day, 86400 seconds, is the ceiling and 0 is within range, the same bounds as
// ReconnectSeconds below.
inline constexpr CIntSetting GBoxReconnectSeconds{
    IntKey(kSection, "GBoxReconnectSeconds", 30, 0, 86400, NextStart,
           "the reconnection time of a box is a whole number of seconds from 0 to 86400")};
// Only four values, 0 to 3, are allowed, and the refusal text lists them all.
inline constexpr CIntSetting GDaysToAdd{
    IntKey(kSection, "GDaysToAdd", 0, 0, 3, NextStart, "the event day is 0, 1, 2 or 3")};
inline constexpr CBoolSetting GDurableIncoming{
    BoolKey(kSection, "GDurableIncoming", true, NextStart,
            "1 syncs the incoming detection file to the disk, 0 leaves it to the system")};
// 0 is within range and, per its refusal text, means no check; the ceiling 1440 is one day in
// minutes.
inline constexpr CIntSetting GClockCheckMinutes{
    IntKey(kSection, "GClockCheckMinutes", 10, 0, 1440, NextStart,
           "the minutes between two checks of a box clock are 0 (never) to 1440")};
// Its floor is 1, so unlike the check period this limit cannot be 0.
inline constexpr CIntSetting GClockWarnMs{IntKey(kSection, "GClockWarnMs", 100, 1, 60000, NextStart,
                                                 "the clock warning limit is 1 to 60000 ms")};
inline constexpr CBoolSetting GMacshaBeepDetections{
    BoolKey(kSection, "GMacshaBeepDetections", true, NextStart,
            "1 beeps on each detection, 0 keeps quiet")};
inline constexpr CBoolSetting GMacshaBeepWhenQuit{BoolKey(
    kSection, "GMacshaBeepWhenQuit", true, NextStart, "1 plays a sound at exit, 0 does not")};
// Default false; the only other General flag that starts off is GMacshaIgnoreUnknownTags.
inline constexpr CBoolSetting BAbsClock{
    BoolKey(kSection, "BAbsClock", false, NextStart,
            "1 records detections on the absolute clock, 0 on the race day's")};
// The window and file log levels share the range [0, 100] and the refusal text, but default to 50
// and 75.
inline constexpr CIntSetting LogWinLevel{IntKey(kSection, "LogWinLevel", 50, 0, 100, NextStart,
                                                "the log level is a number from 0 to 100")};
inline constexpr CIntSetting LogFileLevel{IntKey(kSection, "LogFileLevel", 75, 0, 100, NextStart,
                                                 "the log level is a number from 0 to 100")};
inline constexpr CBoolSetting BLogDetections{
    BoolKey(kSection, "BLogDetections", true, NextStart,
            "1 shows each detection in the Detections window, 0 does not")};
inline constexpr CBoolSetting BScrollDetections{
    BoolKey(kSection, "BScrollDetections", true, NextStart,
            "1 scrolls the Detections window to each new line, 0 does not")};

// Named Port like StatusPage::Port. The namespaces tell them apart in code, and the sections,
// DirectConnection and StatusPage, tell them apart in the file.
inline constexpr CIntSetting Port{IntKey(kDirect, "Port", 8283, 0, 65535, NextStart,
                                         "the port is a whole number from 0 to 65535")};
// Default localhost; as a text key with no test function, any host text is taken here.
inline constexpr CTextSetting Host{TextKey(kDirect, "Host", "localhost", NextStart)};
inline constexpr CIntSetting ReconnectSeconds{
    IntKey(kDirect, "ReconnectSeconds", 15, 0, 86400, NextStart,
           "the reconnection time of the link is a whole number of seconds from 0 to 86400")};
}  // namespace General

// [IpicoBoxes]: the four box slots, keys numbered 0 to 3, read when the boxes
// are set up at start-up.
namespace Boxes {
using namespace Detail;
// Indexed keys carry this section plus the range kFirst..kLast through ESettingIndex::Number,
// giving four slots in all.
constexpr std::string_view kSection = "IpicoBoxes";
constexpr int kFirst = 0;
constexpr int kLast = 3;

inline constexpr CTextSetting BoxHost{
    Indexed(TextKey(kSection, "BoxHost", "", NextStart), ESettingIndex::Number, kFirst, kLast)};
inline constexpr CIntSetting BoxPort{
    Indexed(IntKey(kSection, "BoxPort", 0, 0, 65535, NextStart,
                   "the port of a box is a whole number from 0 to 65535"),
            ESettingIndex::Number, kFirst, kLast)};
// The detector id is kept as text with default "31", not as an integer key.
inline constexpr CTextSetting BoxIdDetector{Indexed(
    TextKey(kSection, "BoxIdDetector", "31", NextStart), ESettingIndex::Number, kFirst, kLast)};
}  // namespace Boxes

// The export dialog's keys, read each time an export runs.
namespace Export {
using namespace Detail;
// These two sections are const char* where the others are string_view, and they convert when
// passed to the builders. kBackground's name begins with kSection's.
constexpr const char* kSection = "ExportDetectionLines";
constexpr const char* kBackground = "ExportDetectionLines.BackgroundExport";

// Every export key takes effect Now. The text keys here accept any value except Handicap, which
// has a test function.
inline constexpr CTextSetting Delta{TextKey(kSection, "Delta", "", Now)};
// The program's or the documents folder when absent: the reader gives it.
inline constexpr CTextSetting ExportPath{TextKey(kSection, "ExportPath", "", Now)};
inline constexpr CTextSetting GenericFilename{TextKey(kSection, "GenericFilename", "export", Now)};
inline constexpr CBoolSetting BFtpExport{
    BoolKey(kSection, "BFtpExport", false, Now, "1 uploads the exported files, 0 does not")};
inline constexpr CBoolSetting BZip{
    BoolKey(kSection, "BZip", false, Now, "1 zips the exported files, 0 does not")};
// Three display types, 0 to 2, with default 0.
inline constexpr CIntSetting DisplayDetectionType{
    IntKey(kSection, "DisplayDetectionType", 0, 0, 2, Now, "the display type is 0, 1 or 2")};
inline constexpr CTextSetting FtpServersList{TextKey(kSection, "FtpServersList", "", Now)};
// "Handicap-" + the detector.
inline constexpr CTextSetting Handicap{
    Indexed(TextKey(kSection, "Handicap-", "00:00:00.00", Now, IsStoredHundredths,
                    "a handicap is a time hh:mm:ss.cc"),
            ESettingIndex::Word)};

// Stored in kBackground, not kSection. The period is at least one minute, so 0 is refused.
inline constexpr CIntSetting ExportPeriodMinutes{
    IntKey(kBackground, "ExportPeriodMinutes", 2, 1, 1440, Now,
           "the export period is a whole number of minutes from 1 to 1440")};
inline constexpr CBoolSetting BExport{
    BoolKey(kBackground, "BExport", false, Now, "1 exports in the background, 0 does not")};
}  // namespace Export

// [FtpSettings]: read by each transfer.
namespace Ftp {
using namespace Detail;
// Every FTP key takes effect Now. The six text keys accept any value and default to empty; the
// three passive-mode flags default to true.
constexpr std::string_view kSection = "FtpSettings";

inline constexpr CTextSetting SiteLabel{TextKey(kSection, "SiteLabel", "", Now)};
inline constexpr CTextSetting Site{TextKey(kSection, "Site", "", Now)};
inline constexpr CTextSetting User{TextKey(kSection, "User", "", Now)};
inline constexpr CTextSetting Password{TextKey(kSection, "Password", "", Now)};
inline constexpr CTextSetting Directory{TextKey(kSection, "Directory", "", Now)};
inline constexpr CBoolSetting BPutInPassiveMode{BoolKey(
    kSection, "BPutInPassiveMode", true, Now, "1 uploads in passive mode, 0 in active mode")};
inline constexpr CBoolSetting BGetInPassiveMode{BoolKey(
    kSection, "BGetInPassiveMode", true, Now, "1 downloads in passive mode, 0 in active mode")};
inline constexpr CBoolSetting BGetFileListInPassiveMode{
    BoolKey(kSection, "BGetFileListInPassiveMode", true, Now,
            "1 lists a server's files in passive mode, 0 in active mode")};
// The certificate authorities that a TLS server is checked against; the
// system's when empty.
inline constexpr CTextSetting CaFile{TextKey(kSection, "CaFile", "", Now)};
}  // namespace Ftp

// The download dialog's keys, read as it opens.
namespace Download {
using namespace Detail;
constexpr std::string_view kSection = "DownloadMacsha";

// Any row from 0 up to INT_MAX passes the range; whether that row exists is not known here.
inline constexpr CIntSetting CurrentServer{
    IntKey(kSection, "CurrentServer", 0, 0, INT_MAX, Now,
           "the current server is a row number from 0 of the server list")};
// The documents folder's "MACSHA" when absent: the reader gives it.
inline constexpr CTextSetting DownloadMacshaPath{TextKey(kSection, "DownloadMacshaPath", "", Now)};
inline constexpr CBoolSetting BOnlyDetectionFiles{
    BoolKey(kSection, "BOnlyDetectionFiles", true, Now,
            "1 lists only the detection files of a server, 0 every file")};
}  // namespace Download

// The import dialog's folders, read as it opens.
namespace Import {
using namespace Detail;
constexpr std::string_view kSection = "ImportDetections";

// Both folders default to empty text, with no test function.
inline constexpr CTextSetting CurrentParseDir{TextKey(kSection, "CurrentParseDir", "", Now)};
inline constexpr CTextSetting CurrentSaveDir{TextKey(kSection, "CurrentSaveDir", "", Now)};
}  // namespace Import

// [StatusPage]: read when the page starts, at start-up.
namespace StatusPage {
using namespace Detail;
constexpr std::string_view kSection = "StatusPage";

// Default 0, which the refusal text marks as off.
inline constexpr CIntSetting Port{IntKey(kSection, "Port", 0, 0, 65535, NextStart,
                                         "the port is a whole number from 0 (off) to 65535")};
// Default loopback address; Hosts below defaults to empty.
inline constexpr CTextSetting Address{TextKey(kSection, "Address", "127.0.0.1", NextStart)};
inline constexpr CTextSetting Hosts{TextKey(kSection, "Hosts", "", NextStart)};
}  // namespace StatusPage

// [Application]: written at every start for other programs of the family.
namespace Application {
using namespace Detail;
// Its section is written inline rather than through a kSection constant.
inline constexpr CTextSetting SoftwareLocation{
    TextKey("Application", "SoftwareLocation", "", NextStart)};
}  // namespace Application

// The remembered place of each resizable window, in the window's own section,
// read as the window opens.
namespace Window {
using namespace Detail;
// Unlike the other sections, these are const char* and are gathered in kSections, three in all.
constexpr const char* kMain = "TarvexDlg";
constexpr const char* kGetLabel = "GetLabelBox";
constexpr const char* kGetPath = "GetPathBox";
// The window keys carry an empty section and the Window index kind; these are the three window
// sections.
inline constexpr std::array<std::string_view, 3> kSections{kMain, kGetLabel, kGetPath};

// Named Window.save_state with a dot, like the other two window keys, and defaults to remembering
// the place.
inline constexpr CBoolSetting SaveState{Indexed(
    BoolKey("", "Window.save_state", true, NextStart, "1 remembers the window's place, 0 does not"),
    ESettingIndex::Window)};
inline constexpr CBoolSetting Zoomed{
    Indexed(BoolKey("", "Window.zoomed", false, NextStart, "1 for a maximised window, 0 otherwise"),
            ESettingIndex::Window)};
// Built through RectKey, so its default is empty text and it has no test function; the refusal
// words give the form.
inline constexpr CRectSetting Rect{
    Indexed(RectKey("", "Window.rect", NextStart,
                    "a window's place is [left,top,right,bottom] in whole pixels"),
            ESettingIndex::Window)};
}  // namespace Window

// Every entry, for the console and for checks over the whole table.
inline constexpr std::array kAll{
    &General::GMacshaIgnoreInputMsDelta.key,
    &General::GMacshaIgnoreOutputMsDelta.key,
    &General::GMacshaReadMsDelta.key,
    &General::GMacshaConnectionTimeout.key,
    &General::GMacshaEmptyDetectionsActions.key,
    &General::GMacshaExportFile.key,
    &General::GMacshaSendNumbers.key,
    &General::GMacshaIgnoreUnknownTags.key,
    &General::SleepMilliAfterLeadingStart.key,
    &General::SleepMilliAfterLeadingStop.key,
    &General::SleepMilliAfterSetTime.key,
    &General::GBoxReconnectSeconds.key,
    &General::GDaysToAdd.key,
    &General::GDurableIncoming.key,
    &General::GClockCheckMinutes.key,
    &General::GClockWarnMs.key,
    &General::GMacshaBeepDetections.key,
    &General::GMacshaBeepWhenQuit.key,
    &General::BAbsClock.key,
    &General::LogWinLevel.key,
    &General::LogFileLevel.key,
    &General::BLogDetections.key,
    &General::BScrollDetections.key,
    &General::Port.key,
    &General::Host.key,
    &General::ReconnectSeconds.key,
    &Boxes::BoxHost.key,
    &Boxes::BoxPort.key,
    &Boxes::BoxIdDetector.key,
    &Export::Delta.key,
    &Export::ExportPath.key,
    &Export::GenericFilename.key,
    &Export::BFtpExport.key,
    &Export::BZip.key,
    &Export::DisplayDetectionType.key,
    &Export::FtpServersList.key,
    &Export::Handicap.key,
    &Export::ExportPeriodMinutes.key,
    &Export::BExport.key,
    &Ftp::SiteLabel.key,
    &Ftp::Site.key,
    &Ftp::User.key,
    &Ftp::Password.key,
    &Ftp::Directory.key,
    &Ftp::BPutInPassiveMode.key,
    &Ftp::BGetInPassiveMode.key,
    &Ftp::BGetFileListInPassiveMode.key,
    &Ftp::CaFile.key,
    &Download::CurrentServer.key,
    &Download::DownloadMacshaPath.key,
    &Download::BOnlyDetectionFiles.key,
    &Import::CurrentParseDir.key,
    &Import::CurrentSaveDir.key,
    &StatusPage::Port.key,
    &StatusPage::Address.key,
    &StatusPage::Hosts.key,
    &Application::SoftwareLocation.key,
    &Window::SaveState.key,
    &Window::Zoomed.key,
    &Window::Rect.key,
};

}  // namespace Ini
