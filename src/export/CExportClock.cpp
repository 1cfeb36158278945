#include "export/CExportClock.h"

bool CExportClock::Tick(bool enabled, int periodMinutes, TimePoint now) {
    if (!enabled) {
        // Switched on again later, the export waits a whole period first.
        m_last.reset();
        return false;
    }
    if (!m_last) {
        m_last = now;
        return false;
    }
    if (now <= *m_last + Period(periodMinutes)) return false;
    m_last = now;
    return true;
}
