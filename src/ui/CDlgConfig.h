#pragma once

#include "application/CConfigurationForm.h"

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class CBoxFieldsRow;
class CTarvexCore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// "Tarvex Configuration": the four boxes, the export file, the direct link,
// the reconnection policy, the multi-day offset, the sounds and the unknown
// chips. Box fields reach the box table as they are edited (boxes with an open
// link excepted); everything else reaches the settings only on OK. The caller
// runs it with exec() and then hands the outcome to
// CTarvexCore::ConfigurationClosed().
//
// The rules live in CConfigurationForm; this dialog shows its fields, forwards
// the edits and blinks the Pelorus Classic caution.
class CDlgConfig final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCautionBlinkMs = 800;  // timer 7445
    static constexpr int kTopmostMs = 7500;      // timer 5889

    // Asks for an export file name, starting from the current one; an empty
    // text when the operator gave none.
    using CFileChooser = std::function<QString(QWidget* parent, const QString& current)>;

    explicit CDlgConfig(CTarvexCore& core, QWidget* parent = nullptr);
    ~CDlgConfig() override;

    // Replaces the file dialog of the "..." button (tests).
    void SetExportFileChooser(CFileChooser chooser) { m_chooser = std::move(chooser); }

    // Whether the dialog still stays above other windows.
    bool IsTopmost() const;

public slots:
    void accept() override;
    void reject() override;

private:
    void CreateControls();
    QWidget* BoxesFrame();
    QWidget* ExportFrame();
    QWidget* LinkFrame();
    QWidget* OtherFrame();
    void ShowFields();
    void CollectFields();

    void OnBoxFieldEdited();
    void OnLinkFieldEdited();
    void CheckCompatibility();
    void BlinkCaution();
    void DropTopmost();
    void ChooseExportFile();
    void OpenAdvanced();
    void ViewLogFolder();

    CTarvexCore& m_core;
    CConfigurationForm m_form;
    CFileChooser m_chooser;
    std::array<CBoxFieldsRow*, CConfigurationForm::kBoxSlots> m_boxRows{};
    QLineEdit* m_exportFile = nullptr;
    QLineEdit* m_linkHost = nullptr;
    QLineEdit* m_linkPort = nullptr;
    QLineEdit* m_linkReconnect = nullptr;
    QComboBox* m_boxReconnect = nullptr;
    QComboBox* m_daysToAdd = nullptr;
    QCheckBox* m_ignoreUnknown = nullptr;
    QCheckBox* m_beepDetections = nullptr;
    QCheckBox* m_beepWhenQuit = nullptr;
    QLabel* m_cautionIcon = nullptr;
    QLabel* m_cautionText = nullptr;
    QTimer m_blinkTimer;
    QTimer m_topmostTimer;
};
