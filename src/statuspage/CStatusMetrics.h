#pragma once

#include "statuspage/CStatusSnapshot.h"

#include <string>

// The status page's /metrics document, for Prometheus to scrape: the figures
// of the snapshot in the text exposition format, named tarvex_*, each box's
// series labelled with its slot and its label text.
std::string StatusMetrics(const CStatusSnapshot& snapshot);
