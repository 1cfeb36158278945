#pragma once

#include <cstdint>

// For tests only: sets the last identifier handed out by
// NextDetectionIdentifier(), so that the wrap past 0xFFFFFFFE can be reached
// without four billion detections.
void SetLastDetectionIdentifier(uint32_t value);
