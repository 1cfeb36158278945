#pragma once

// moc cannot parse the C++20 headers the time values use.
#ifndef Q_MOC_RUN
#include "export/CHandicapAdjustment.h"
#endif

#include <QDialog>

class CHost;
class QLineEdit;

// "Recalage de handicap": the operator types what the passage time of the
// detector's first detection should be; OK derives the handicap from it, or
// says the time is invalid and stays open. "Annuler" changes nothing.
class CDlgRecalage final : public QDialog {
    Q_OBJECT
public:
    CDlgRecalage(CHost& host, const CHandicapAdjustment& adjustment, QWidget* parent);

    // After OK: the new handicap.
    const CHandicapAdjustment& Adjustment() const { return m_adjustment; }

public slots:
    void accept() override;

private:
    CHost& m_host;
    CHandicapAdjustment m_adjustment;
    QLineEdit* m_passageTime;
};
