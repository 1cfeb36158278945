#pragma once

#include "application/CConfigurationForm.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// One box slot's row of the configuration dialog: host, port and detector
// choice. Its children are named "boxHost<n>", "boxPort<n>" and "boxId<n>"
// with the box number n (1 to 4).
class CBoxFieldsRow final : public QWidget {
    Q_OBJECT
public:
    CBoxFieldsRow(int number, QWidget* parent = nullptr);
    ~CBoxFieldsRow() override;

    void SetFields(const CConfigurationForm::CBoxFields& fields);
    CConfigurationForm::CBoxFields Fields() const;
    void SetIdEnabled(bool enabled);

signals:
    // The operator changed the host, the port or the detector.
    void Edited();

private:
    QLineEdit* m_host;
    QLineEdit* m_port;
    QComboBox* m_id;
};
