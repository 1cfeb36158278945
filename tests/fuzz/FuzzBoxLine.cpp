// A line from a box: classification, then, for a detection, parsing and the
// whole processing into the detection list (repeat filter, day correction,
// chip translation).
#include "FuzzSupport.h"

#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "boxes/CBoxProtocol.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionParser.h"
#include "detections/CDetectionProcessor.h"
#include "detections/CLastBoxDetectionList.h"

namespace {

class CNoOutput final : public CDetectionOutput, public CDetectionForwarder {
public:
    void ForwardDetection(const CKepResult&, const CIncomingLine&) override {}
    void DetectionCountChanged() override {}
    void PlayDetectionSound() override {}
    void AddDetectionRow(const CKepResult&, std::string_view, const CChrono&) override {}
};

// Members are constructed in declaration order, and later members take references to earlier ones
// (list to log, processor to list and the rest, protocol to processor), so reordering the fields
// would hand out references to unconstructed objects.
struct CWorld {
    // The log writes to /dev/null, so every logging call runs without output piling up over
    // millions of inputs.
    CWorld() : log("/dev/null", [] { return std::chrono::system_clock::now(); }) {
        log.SetLevel(100);
        dayStamps.Compute(std::chrono::system_clock::now(), 0);
    }
    CLog log;
    CSettings settings;
    CDayStamps dayStamps;
    CChipTable chipTable;
    CDetectionList list{log};
    CNoOutput output;
    CDetectionProcessor processor{list, chipTable, dayStamps, settings, log, output, output};
    CBoxProtocol protocol{log, settings, processor};
    CLastBoxDetectionList lastDetections;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CWorld world;
    // The world is static and built once per process, so the list is cleared to keep detections
    // from earlier inputs from accumulating; the other members keep their state from one input to
    // the next.
    world.list.Clear();
    const CDetectionSource source{"Box 1", "127.0.0.1:10000", "31", world.lastDetections};
    CDetectionStats stats;
    ForEachLine(AsText(data, size), [&](std::string_view line) {
        std::string response;
        BoxLineKind kind = BoxLineKind::Rejected;
        // A line goes further only when the protocol accepts it and classifies it as a detection;
        // the response it fills is the detection text used below.
        if (!world.protocol.ParseBoxLine(line, response, kind) || kind != BoxLineKind::Detection)
            return;
        CParsedDetection detection;
        std::string error;
        // The parse result and error are ignored: the standalone parser is run for its own sake,
        // then the same response goes through the whole processor.
        ParseDetectionLine(response, world.dayStamps, world.chipTable, world.settings, world.log,
                           detection, error);
        world.processor.ProcessDetectionLine(source, response, stats);
    });
    return 0;
}
