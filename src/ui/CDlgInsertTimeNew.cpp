/*
 * Builds the manual insertion dialog. The constructor fills the heading and the time field from
 * the moment the dialog was asked for, lists the core's detectors and the four correction choices,
 * and preselects the core's defaults. Choosing a correction redraws the red offset badge. OK packs
 * the fields into a CManualInput and hands it to the core, and the dialog closes only when the
 * insertion succeeds.
 */
#include "ui/CDlgInsertTimeNew.h"

#include "application/CTarvexCore.h"
#include "base/CChrono.h"
#include "detections/CManualInsertion.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Splits the moment into whole seconds since the epoch and the remaining milliseconds; 1234567 ms
// gives 1234 s and 567 ms.
CChrono AbsoluteTime(std::chrono::system_clock::time_point moment) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    return CChrono(static_cast<int32_t>(milliseconds / 1000),
                   static_cast<uint16_t>(milliseconds % 1000));
}

}  // namespace

CDlgInsertTimeNew::CDlgInsertTimeNew(CTarvexCore& core,
                                     std::chrono::system_clock::time_point opened, QWidget* parent)
    : QDialog(parent),
      m_core(core),
      m_heading(new QLabel(this)),
      m_time(new QLineEdit(this)),
      m_bib(new QLineEdit(this)),
      m_detector(new QComboBox(this)),
      m_correction(new QComboBox(this)),
      m_offset(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Manual bib number input"));
    const CChrono openedAt = AbsoluteTime(opened);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setText(QStringLiteral("Insert time: ") +
                       QString::fromStdString(openedAt.FormatClockHundredths()));
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setText(QString::fromStdString(openedAt.FormatClock()));
    m_bib->setObjectName(QStringLiteral("bib"));
    m_detector->setObjectName(QStringLiteral("detector"));
    for (const std::string& detector : core.DetectorList())
        m_detector->addItem(QString::fromStdString(detector));
    // The core's default index is applied only when there is a detector to select; with an empty
    // list the combo keeps no selection.
    if (m_detector->count() > 0) m_detector->setCurrentIndex(core.DefaultDetector());
    m_correction->setObjectName(QStringLiteral("correction"));
    for (const char* text : kCorrections) m_correction->addItem(QString::fromLatin1(text));
    m_offset->setObjectName(QStringLiteral("offset"));
    m_offset->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: #c00000; font-weight: bold; padding: 1px 4px; }"));

    auto* correctionRow = new QHBoxLayout;
    correctionRow->addWidget(m_correction, 1);
    correctionRow->addWidget(m_offset);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Time to insert:"), m_time);
    form->addRow(QStringLiteral("Bib number:"), m_bib);
    form->addRow(QStringLiteral("Detector :"), m_detector);
    form->addRow(QStringLiteral("Time correction:"), correctionRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgInsertTimeNew::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgInsertTimeNew::reject);
    // Connected before the default correction is chosen, so choosing it also updates the badge.
    connect(m_correction, &QComboBox::currentIndexChanged, this, &CDlgInsertTimeNew::ShowOffset);

    const int correction = core.DefaultCorrection();
    // A default outside the listed choices falls back to 0, "Use today times".
    m_correction->setCurrentIndex(correction >= 0 && correction < m_correction->count() ? correction
                                                                                        : 0);
    // Called by hand because setCurrentIndex emits nothing when the index does not change, as with
    // a default of 0 on a combo already at 0.
    ShowOffset(m_correction->currentIndex());
    m_bib->setFocus();
}

void CDlgInsertTimeNew::ShowOffset(int correction) {
    // Each choice adds another 24 hours: index 2 shows "+48h", and index 0 hides the badge.
    m_offset->setText(QStringLiteral("+%1h").arg(24 * correction));
    m_offset->setVisible(correction > 0);
}

void CDlgInsertTimeNew::accept() {
    CManualInput input;
    input.bib = m_bib->text().toStdString();
    input.time = m_time->text().toStdString();
    input.detectorIndex = m_detector->currentIndex();
    // currentIndex is -1 when nothing is selected, which is sent as 0, no correction.
    input.correction = std::max(0, m_correction->currentIndex());
    std::string failure;
    if (m_core.InsertDetection(input, &failure)) {
        QDialog::accept();
        return;
    }
    // Only an invalid bib clears that field and puts the focus back on it; any other failure
    // leaves every field as typed.
    if (failure == CManualInsertion::kInvalidBibMessage) {
        m_bib->clear();
        m_bib->setFocus();
    }
}
