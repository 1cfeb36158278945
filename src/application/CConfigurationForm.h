#pragma once

#include "application/CConfigAdvancedForm.h"
#include "base/SettingsTable.h"
#include "boxes/CBoxSlots.h"

#include <array>
#include <string>

class CLog;
class CTarvexCore;
struct CSettings;

// The configuration dialog without its widgets: what its fields start with,
// the choices of its combos, the checks of the box fields and of OK, and what
// OK and Cancel change. The Qt dialog only shows these fields and forwards the
// operator's edits.
//
// Box fields reach the box table as they are edited, so that the Pelorus
// Classic caution follows them; a box whose link is open, being opened or
// still served by its thread is never touched. Everything else reaches the
// settings only on OK, and Cancel puts the edited boxes back as they were.
// Window thread only.
class CConfigurationForm final {
public:
    static constexpr int kBoxSlots = CBoxSlots::kSlots;
    static constexpr int kBoxIdChoiceCount = 22;
    static constexpr int kReconnectChoiceCount = 5;
    static constexpr int kMultiDayChoiceCount = 4;
    static constexpr int kSerialSpeed = 9600;

    struct CReconnectChoice {
        const char* text;
        int seconds;
    };
    static constexpr std::array<CReconnectChoice, kReconnectChoiceCount> kReconnectChoices{{
        {"Just issue a sound alert", 0},
        {"Try to reconnect for 30 seconds", 30},
        {"Try to reconnect for 1 minute", 60},
        {"Try to reconnect for 1 minute 30s", 90},
        {"Try to reconnect for 2 minutes", 120},
    }};
    static constexpr const char* kReconnectToolTip =
        "In cas of a loss of connection to a box, you may configure Marlow to try to reconnect "
        "to the box automatically ASAP.";
    static constexpr std::array<const char*, kMultiDayChoiceCount> kMultiDayChoices{
        "Use today times", "Add 24 hours to times", "Add 48 hours to times",
        "Add 72 hours to times"};

    static constexpr const char* kInvalidPortMessage = "Invalid TCP/IP port number !!!!";
    static constexpr const char* kSerialSpeedMessage = "COM speed should be 9600...";
    static constexpr const char* kCautionText =
        "Caution !\nThis configuration is incompatible with Pelorus Classic !";
    static constexpr int kMaxTcpPort = Ini::General::Port.key.maximum;
    static constexpr int kMaxLinkReconnectSeconds = Ini::General::ReconnectSeconds.key.maximum;

    // One box row as the operator sees it: texts as typed, and the index of
    // the selected id choice (-1: the box's identifier is none of the choices,
    // and it is kept as it is).
    struct CBoxFields {
        std::string host;
        std::string port;
        int idChoice = 0;
    };

    // Every field of the dialog.
    struct CFields {
        std::array<CBoxFields, kBoxSlots> boxes;
        std::string exportFile;
        std::string linkHost;
        std::string linkPort;
        std::string linkReconnectSeconds;
        int reconnectChoice = 1;
        int multiDayChoice = 0;
        bool ignoreUnknownTags = false;
        bool beepDetections = true;
        bool beepWhenQuit = true;
    };

    // Fills the fields from the settings and the box table, and remembers the
    // boxes' parameters for Cancel.
    CConfigurationForm(CSettings& settings, CBoxSlots& boxes, CLog& log);
    // The same over the core's settings, boxes and log.
    explicit CConfigurationForm(CTarvexCore& core);

    CFields fields;
    // The advanced dialog's values, applied with OK.
    CConfigAdvancedForm advanced;

    // "31     CLASSIC", "10     ", ... "30     ".
    static std::string BoxIdChoiceText(int index);
    // "31", "10", ... "30"; empty out of range.
    static std::string DetectorIdOfChoice(int index);
    // The choice that stands for `detectorId`, or -1.
    static int ChoiceOfDetectorId(const std::string& detectorId);
    // The entry whose seconds equal `seconds`, otherwise entry 1.
    static int ReconnectChoiceOf(int seconds);
    // The export chooser's rule: ".kep" is appended unless the name ends with
    // it (in any case).
    static std::string ExportFileName(const std::string& chosen);

    // Whether box `index`'s id combo is enabled: unless its host is empty and
    // its port 0.
    bool IdChoiceEnabled(int index) const;
    // Whether box `index` is out of the operator's reach: its link is open or
    // being opened, or its thread still runs.
    bool IsBoxBusy(int index) const;

    // A box field was edited: applies the four rows to the box table without
    // any message (a row that fails its check is left out). Returns whether
    // the configuration is still compatible with Pelorus Classic.
    bool BoxFieldsChanged();
    // Compatible unless some declared box stands for a detector other than
    // "31" and "C31".
    bool IsCompatible() const;

    // OK: checks every field; on failure changes nothing else and gives the
    // message to show. On success applies the boxes (with a transport of the
    // kind each host calls for) and the settings.
    bool Accept(std::string& message);
    // Cancel: the boxes take back the parameters they had when the form was
    // made.
    void Cancel();

private:
    struct CBoxParameters {
        std::string detectorId;
        std::string host;
        int port = 0;
    };

    // Checks row `index` and, when it passes, stores it into the box.
    bool ApplyBox(int index, std::string& message);
    bool CheckBox(int index, CBoxParameters& parameters, std::string& message) const;
    bool CheckLink(int& port, int& reconnectSeconds, std::string& message) const;
    void MatchTransport(int index);

    CSettings& m_settings;
    CBoxSlots& m_boxes;
    CLog& m_log;
    std::array<CBoxParameters, CBoxSlots::kSlots> m_original;
};
