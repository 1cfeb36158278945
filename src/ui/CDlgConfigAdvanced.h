#pragma once

#include "application/CConfigAdvancedForm.h"

#include <QDialog>
#include <array>

class QSpinBox;

// The three timing values of the configuration: the box repeat window, the
// pause between two sends to the race software and the box polling pause.
// OK keeps them in the form; they reach the settings with the configuration
// dialog's OK.
class CDlgConfigAdvanced final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgConfigAdvanced(CConfigAdvancedForm& form, QWidget* parent = nullptr);
    ~CDlgConfigAdvanced() override;

public slots:
    void accept() override;
    // "Restore factory settings".
    void RestoreFactorySettings();

private:
    CConfigAdvancedForm& m_form;
    std::array<QSpinBox*, CConfigAdvancedForm::kFieldCount> m_fields{};
};
