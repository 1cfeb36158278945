// The end of the configuration dialog.
#include "application/CTarvexCore.h"

#include "application/CTarvexApp.h"
#include "base/CHost.h"

void CTarvexCore::ConfigurationClosed(bool accepted) {
    if (accepted) {
        CSettings& settings = m_app.Settings();
        settings.SaveConfigurationSettings();
        // The operator may have said which event day today is: the race day
        // moves with it, as at start-up.
        m_app.DayStamps().Compute(m_host.Now(), settings.GDaysToAdd);
        for (int i = 0; i < CBoxSlots::kSlots; ++i) m_boxes.SaveBoxConfiguration(i);
    }
    RefreshCount();
    ShowDayIndicator();
    // Box fields are applied as they are edited: the labels may have changed
    // even when the dialog was cancelled.
    RefreshBoxStates();
}
