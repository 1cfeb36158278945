#pragma once

#include "detections/CKepResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Where a recorded passage's line stands in the incoming detection file, so
// that a reader can find it there again later.
struct CIncomingLine {
    // The file's path, shared by every line of one opened file; null when the
    // passage was not written to a file (none open).
    std::shared_ptr<const std::string> path;
    // The line's first field.
    int sequence = 0;
    // Where the line begins in the file: every line before it, whether already
    // on disk or still waiting to be written, is counted.
    int64_t offset = 0;
};

// Where a recorded passage goes beyond the list: the race-software link.
// Called on the thread that recorded it (a box thread, or the window thread
// for a time inserted by hand), right after the list took it; must not block.
class CDetectionForwarder {
public:
    virtual ~CDetectionForwarder() = default;
    virtual void ForwardDetection(const CKepResult& record, const CIncomingLine& line) = 0;
    // The passages of one read, recorded together, in their order; `lines`
    // holds as many places as `records`. A forwarder that can take them at
    // once overrides it.
    virtual void ForwardGroup(std::span<const CKepResult> records,
                              std::span<const CIncomingLine> lines) {
        for (size_t i = 0; i < records.size(); ++i) ForwardDetection(records[i], lines[i]);
    }
};
