#include "export/CExportClock.h"

bool CExportClock::Tick(bool enabled, int periodMinutes, TimePoint now) {
    // Switched off and on again, the export keeps its last time: the next one
    // comes a period after it, not a whole period after switching on.
    if (!enabled) return false;
    if (!m_last) {
        m_last = now;
        return false;
    }
    if (now <= *m_last + Period(periodMinutes)) return false;
    m_last = now;
    return true;
}
