#pragma once

#include <QDialog>
#include <chrono>

class CTarvexCore;
class QComboBox;
class QLabel;
class QLineEdit;

// "Manual bib number input": a runner's bib, time and detector typed by the
// operator and recorded as if a box had read them. OK runs the core's
// checks; a failure shows its message and keeps the dialog open with the
// input (except a bib that was not a bib), success records and closes.
// Open it only after CTarvexCore::CanInsertDetection().
class CDlgInsertTimeNew final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCorrections[] = {"Use today times", "Add 24 hours to times",
                                                   "Add 48 hours to times",
                                                   "Add 72 hours to times"};

    // `opened`: the moment the operator asked for the dialog; its heading
    // and the time field start from it.
    CDlgInsertTimeNew(CTarvexCore& core, std::chrono::system_clock::time_point opened,
                      QWidget* parent);

public slots:
    // OK.
    void accept() override;

private:
    void ShowOffset(int correction);

    CTarvexCore& m_core;
    QLabel* m_heading;
    QLineEdit* m_time;
    QLineEdit* m_bib;
    QComboBox* m_detector;
    QComboBox* m_correction;
    QLabel* m_offset;
};
