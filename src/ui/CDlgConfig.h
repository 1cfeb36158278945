#pragma once

#include <QDialog>

class CTarvexCore;

// "Tarvex Configuration": the four boxes, the export file, the direct link,
// the reconnection policy, the multi-day offset, the sounds and the unknown
// chips. Box fields reach the box table as they are edited (boxes with an open
// link excepted); everything else reaches the settings only on OK. The caller
// runs it with exec() and then hands the outcome to
// CTarvexCore::ConfigurationClosed().
class CDlgConfig final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgConfig(CTarvexCore& core, QWidget* parent = nullptr);
    ~CDlgConfig() override;
};
