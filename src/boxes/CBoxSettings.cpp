/*
 * Reads one slot's host, port and detector id from section "IpicoBoxes", with defaults for missing
 * keys, and builds its short label.
 */
#include "boxes/CBoxSettings.h"

#include "core/CProfile.h"

namespace {
// The host is cut to this many characters before the label takes its tail.
constexpr size_t kMaxHostLength = 255;
}

CBoxSettings CBoxSettings::Load(int index) {
    const std::string n = std::to_string(index);
    CBoxSettings box;
    box.host = CProfile::ReadText("IpicoBoxes", "BoxHost" + n, "");
    box.port = CProfile::ReadInt("IpicoBoxes", "BoxPort" + n, 0);
    box.detectorId = CProfile::ReadText("IpicoBoxes", "BoxIdDetector" + n, "31");
    return box;
}

std::string CBoxSettings::Label() const {
    const std::string shown = host.substr(0, kMaxHostLength);
    const size_t dot = shown.rfind('.');
    // A host with no '.' is shown whole; "a.b.c" on port 3601 gives "[c:3601 31]".
    const std::string tail = dot == std::string::npos ? shown : shown.substr(dot + 1);
    return "[" + tail + ":" + std::to_string(port) + " " + detectorId + "]";
}
