#pragma once

#include "base/SettingsTable.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// A one-line text input: a title text above one edit field, OK and Cancel.
// Its rectangle is remembered under "GetLabelBox".
class CDlgGetLabel final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPlacementSection = Ini::Window::kGetLabel;

    CDlgGetLabel(const QString& windowTitle, const QString& titleText, const QString& text = {},
                 QWidget* parent = nullptr);
    ~CDlgGetLabel() override;

    QString Text() const;

    // Runs the dialog modally; true on OK, with `text` holding what was typed
    // (it also gives the text the field starts with).
    static bool GetLabel(QWidget* parent, const QString& windowTitle, const QString& titleText,
                         QString& text);

public slots:
    void done(int result) override;

private:
    QLabel* m_title;
    QLineEdit* m_edit;
};
