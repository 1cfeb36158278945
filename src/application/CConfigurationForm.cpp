/*
 * Holds the configuration dialog's editable fields and moves them between the settings, the box
 * table and the operator. The constructor fills the fields from the settings and each box's
 * transport, and stores each box's parameters in m_original. While the operator edits,
 * BoxFieldsChanged pushes every checkable row into its box through ApplyBox and CheckBox, then
 * reports Pelorus Classic compatibility. Accept checks the link fields and every idle box before
 * it changes anything, then applies the boxes, swaps any transport whose kind no longer fits its
 * host, and writes the settings. Cancel puts the stored parameters back into every idle box, while
 * busy boxes are left alone throughout.
 */
#include "application/CConfigurationForm.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CSettings.h"
#include "base/Text.h"
#include "boxes/CComBox.h"

#include <algorithm>
#include <cctype>

namespace {

// The first choice stands for Pelorus Classic's own detector; the others
// follow from 10 upwards.
constexpr int kClassicDetector = 31;
constexpr int kFirstNumberedDetector = 10;

}  // namespace

CConfigurationForm::CConfigurationForm(CTarvexCore& core)
    : CConfigurationForm(core.App().Settings(), core.Boxes(), core.App().Log()) {}

CConfigurationForm::CConfigurationForm(CSettings& settings, CBoxSlots& boxes, CLog& log)
    : advanced(settings), m_settings(settings), m_boxes(boxes), m_log(log) {
    fields.exportFile = settings.GMacshaExportFile;
    fields.linkHost = settings.Host;
    // Port and ReconnectSeconds are read with load(), so the fields start as their decimal text.
    fields.linkPort = std::to_string(settings.Port.load());
    fields.linkReconnectSeconds = std::to_string(settings.ReconnectSeconds.load());
    fields.ignoreUnknownTags = settings.GMacshaIgnoreUnknownTags;
    fields.beepDetections = settings.GMacshaBeepDetections;
    fields.beepWhenQuit = settings.GMacshaBeepWhenQuit;
    // A stored value that matches no entry shows entry 1, the 30-second choice.
    fields.reconnectChoice = ReconnectChoiceOf(settings.GBoxReconnectSeconds);
    // The day check keeps the value within the four event days; a value typed
    // into the file by hand matches no day, which the day check reads as day 0.
    const int days = settings.GDaysToAdd;
    fields.multiDayChoice = days >= 0 && days < kMultiDayChoiceCount ? days : 0;

    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        CBoxParameters& original = m_original[i];
        m_boxes.Box(i).Transport().GetParameters(original.detectorId, original.host, original.port);
        CBoxFields& row = fields.boxes[i];
        // A box with no host or a port of 0 keeps blank host and port fields rather than showing
        // "0".
        if (!original.host.empty() && original.port != 0) {
            row.host = original.host;
            row.port = std::to_string(original.port);
        }
        // An identifier that matches no choice gives -1, and CheckBox then keeps the transport's
        // own identifier.
        row.idChoice = ChoiceOfDetectorId(original.detectorId);
    }
}

std::string CConfigurationForm::BoxIdChoiceText(int index) {
    // Index 0 gives "31     CLASSIC" and index 1 gives "10     ".
    if (index == 0) return std::to_string(kClassicDetector) + "     CLASSIC";
    return DetectorIdOfChoice(index) + "     ";
}

std::string CConfigurationForm::DetectorIdOfChoice(int index) {
    if (index < 0 || index >= kBoxIdChoiceCount) return {};
    if (index == 0) return std::to_string(kClassicDetector);
    // The numbered choices run from index 1, which gives "10", to index 21, which gives "30".
    return std::to_string(kFirstNumberedDetector + index - 1);
}

int CConfigurationForm::ChoiceOfDetectorId(const std::string& detectorId) {
    for (int index = 0; index < kBoxIdChoiceCount; ++index)
        if (DetectorIdOfChoice(index) == detectorId) return index;
    return -1;
}

int CConfigurationForm::ReconnectChoiceOf(int seconds) {
    for (int index = 0; index < kReconnectChoiceCount; ++index)
        if (kReconnectChoices[index].seconds == seconds) return index;
    return 1;
}

std::string CConfigurationForm::ExportFileName(const std::string& chosen) {
    std::string upper = chosen;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The suffix test works on an upper-cased copy, but the name is returned as chosen. "race.KeP"
    // comes back unchanged, while "race" becomes "race.kep".
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".KEP") == 0) return chosen;
    return chosen + ".kep";
}

bool CConfigurationForm::IdChoiceEnabled(int index) const {
    const CBoxFields& row = fields.boxes.at(index);
    int port = 0;
    const std::string portText(Trim(row.port, kWhitespace));
    // A port that does not read as a number is not 0.
    if (!portText.empty() && !ParseIntegerInRange(portText, 0, kMaxTcpPort, port)) return true;
    // A blank host with an empty or "0" port disables the combo. A non-blank host or a non-zero
    // port enables it.
    return !Trim(row.host, kWhitespace).empty() || port != 0;
}

bool CConfigurationForm::IsBoxBusy(int index) const {
    const CIpicoBox& box = m_boxes.Box(index);
    return box.Transport().IsActive() || box.threadRunning.load();
}

bool CConfigurationForm::CheckBox(int index, CBoxParameters& parameters,
                                  std::string& message) const {
    const CBoxFields& row = fields.boxes.at(index);
    parameters.host = Trim(row.host, kWhitespace);
    const std::string portText(Trim(row.port, kWhitespace));
    // Reset first so that an empty port text yields port 0 and not a value left from an earlier
    // call.
    parameters.port = 0;
    // Only a whole number that a TCP port can be: "%d" would take "80x" as 80
    // and let 70000 wrap round to another port.
    if (!portText.empty() && !ParseIntegerInRange(portText, 0, kMaxTcpPort, parameters.port)) {
        message = kInvalidPortMessage;
        return false;
    }
    // The serial rule is the one the box slots apply when they choose the
    // transport, so that what is checked here is what gets opened.
    if (IsSerialHost(parameters.host) && parameters.port != kSerialSpeed) {
        message = kSerialSpeedMessage;
        return false;
    }
    // With choice -1, the identifier the transport already holds is kept.
    parameters.detectorId = row.idChoice >= 0 ? DetectorIdOfChoice(row.idChoice)
                                              : m_boxes.Box(index).Transport().DetectorId();
    return true;
}

bool CConfigurationForm::ApplyBox(int index, std::string& message) {
    // A busy box counts as applied but stays untouched, so callers do not report an error for it.
    if (IsBoxBusy(index)) return true;
    CBoxParameters parameters;
    if (!CheckBox(index, parameters, message)) return false;
    m_boxes.Box(index).Transport().SetParameters(parameters.detectorId, parameters.host,
                                                 parameters.port);
    return true;
}

bool CConfigurationForm::BoxFieldsChanged() {
    std::string ignored;
    // Messages are dropped, and a row that fails its check leaves its box as it was.
    for (int i = 0; i < CBoxSlots::kSlots; ++i) ApplyBox(i, ignored);
    return IsCompatible();
}

bool CConfigurationForm::IsCompatible() const {
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        const CComBox& transport = m_boxes.Box(i).Transport();
        // Boxes that are not declared never make the configuration incompatible.
        if (!transport.IsDeclared()) continue;
        const std::string id = transport.DetectorId();
        if (id != "31" && id != "C31") return false;
    }
    return true;
}

bool CConfigurationForm::CheckLink(int& port, int& reconnectSeconds, std::string& message) const {
    // The first failing check supplies the message: the port is checked before the reconnect
    // delay.
    if (!ParseIntegerInRange(fields.linkPort, 0, kMaxTcpPort, port)) {
        message = CConfigAdvancedForm::RangeMessage(0, kMaxTcpPort);
        return false;
    }
    if (!ParseIntegerInRange(fields.linkReconnectSeconds, 0, kMaxLinkReconnectSeconds,
                             reconnectSeconds)) {
        message = CConfigAdvancedForm::RangeMessage(0, kMaxLinkReconnectSeconds);
        return false;
    }
    return true;
}

void CConfigurationForm::MatchTransport(int index) {
    CIpicoBox& box = m_boxes.Box(index);
    CBoxParameters parameters;
    box.Transport().GetParameters(parameters.detectorId, parameters.host, parameters.port);
    // When the host's kind already matches the transport's kind, the transport stays.
    if (IsSerialHost(parameters.host) == box.Transport().IsSerial()) return;
    // A transport is replaced only once no thread of its box is left: a thread
    // that ended is still to be joined.
    m_boxes.StopBoxThread(box);
    box.ReplaceTransport(MakeTransportFor(parameters.host, m_log, m_settings));
    // The parameters read from the old transport are set on the new one, so the box keeps its
    // identifier, host and port.
    box.Transport().SetParameters(parameters.detectorId, parameters.host, parameters.port);
}

bool CConfigurationForm::Accept(std::string& message) {
    // Everything is checked before anything is applied: a refused OK leaves
    // the settings as they were.
    int linkPort = 0;
    int linkReconnectSeconds = 0;
    if (!CheckLink(linkPort, linkReconnectSeconds, message)) return false;
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        CBoxParameters unused;
        // Busy boxes are skipped here because the apply loop skips them too. Only the verdict
        // matters, so the checked parameters are discarded.
        if (!IsBoxBusy(i) && !CheckBox(i, unused, message)) return false;
    }

    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        if (IsBoxBusy(i)) continue;
        // ApplyBox runs before MatchTransport so that the transport kind is matched against the
        // edited host. The row already passed its check, so the result is not looked at.
        ApplyBox(i, message);
        MatchTransport(i);
    }
    m_settings.GMacshaExportFile = fields.exportFile;
    m_settings.Host = Trim(fields.linkHost, kWhitespace);
    m_settings.Port = linkPort;
    m_settings.ReconnectSeconds = linkReconnectSeconds;
    // A choice index out of range leaves the stored seconds unchanged; the day choice below
    // follows the same rule.
    if (fields.reconnectChoice >= 0 && fields.reconnectChoice < kReconnectChoiceCount)
        m_settings.GBoxReconnectSeconds = kReconnectChoices[fields.reconnectChoice].seconds;
    m_settings.GMacshaBeepWhenQuit = fields.beepWhenQuit;
    m_settings.GMacshaBeepDetections = fields.beepDetections;
    m_settings.GMacshaIgnoreUnknownTags = fields.ignoreUnknownTags;
    if (fields.multiDayChoice >= 0 && fields.multiDayChoice < kMultiDayChoiceCount)
        m_settings.GDaysToAdd = fields.multiDayChoice;
    // The advanced dialog's values are written last, after the main settings.
    advanced.Apply(m_settings);
    return true;
}

void CConfigurationForm::Cancel() {
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        // A box that became busy keeps its current parameters. Only the box table needs restoring,
        // because the other settings change only in Accept.
        if (IsBoxBusy(i)) continue;
        const CBoxParameters& original = m_original[i];
        m_boxes.Box(i).Transport().SetParameters(original.detectorId, original.host, original.port);
    }
}
