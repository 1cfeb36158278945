// The main window's displays, as the core drives them.
#include "application/CTarvexCore.h"
#include "ui/CBoxStatusButton.h"
#include "ui/CDetectionsModel.h"
#include "ui/CLinkButton.h"
#include "ui/CLogModel.h"
#include "ui/CSummaryModel.h"
#include "ui/CTarvexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void CTarvexDlg::AppendLogLine(const std::string& line) {
    m_logModel->Append(Text(line));
    m_logScrollPending = true;
    ScheduleScroll();
}

void CTarvexDlg::RemoveFirstLogLines(int count) { m_logModel->RemoveFirst(count); }

void CTarvexDlg::ClearLogLines() { m_logModel->Clear(); }

void CTarvexDlg::SelectLogLevel(int choiceIndex) { m_logLevel->setCurrentIndex(choiceIndex); }

void CTarvexDlg::ShowDayIndicator(const std::string& text) {
    m_dayIndicator->setText(Text(text));
    m_dayIndicator->setVisible(!text.empty());
    m_dayCompanion->setVisible(!text.empty());
}

void CTarvexDlg::ShowCount(const std::string& label) { m_count->setText(Text(label)); }

void CTarvexDlg::ShowVersion(const std::string& text) { m_version->setText(Text(text)); }

// The row itself is read from the core's view when the list draws it.
void CTarvexDlg::AppendDetectionRow(const std::string&) {
    m_updatingDetections = true;
    m_detectionsModel->RowsAppended();
    m_updatingDetections = false;
}

void CTarvexDlg::RemoveFirstDetectionRows(int count) {
    m_updatingDetections = true;
    m_detectionsModel->FirstRowsRemoved(count);
    m_updatingDetections = false;
}

void CTarvexDlg::ClearDetectionRows() {
    m_updatingDetections = true;
    m_detectionsModel->Reset();
    m_updatingDetections = false;
    m_pendingDetectionsTop = -1;
}

void CTarvexDlg::ScrollDetectionRows(int topIndex) {
    m_pendingDetectionsTop = topIndex;
    ScheduleScroll();
}

void CTarvexDlg::RefreshDetectionRows() {
    m_detectionsModel->AllRowsChanged(CDetectionsModel::kRemovedRole);
}

void CTarvexDlg::ShowDetectionOptions(bool logDetections, bool scroll) {
    m_logDetections->setChecked(logDetections);
    m_scroll->setChecked(scroll);
}

void CTarvexDlg::AppendSummaryRow(const CSummaryItem&) {
    m_summaryModel->RowsAppended();
    m_summaryScrollPending = true;
    ScheduleScroll();
}

void CTarvexDlg::RemoveFirstSummaryRows(int count) { m_summaryModel->FirstRowsRemoved(count); }

void CTarvexDlg::ClearSummaryRows() { m_summaryModel->Reset(); }

void CTarvexDlg::ShowBoxState(int number, const std::string& label, EBoxState state) {
    if (number < 1 || number > 4) return;
    m_boxStates[number - 1]->SetState(label, state);
    // A box connected or given up on its own moves the toggle too: it shows
    // whether the boxes acquire.
    if (m_core) ShowAcquiring(m_core->IsAcquiring());
}

void CTarvexDlg::ShowAcquiring(bool acquiring) { m_connect->setChecked(acquiring); }

void CTarvexDlg::ShowRunner(const std::string& name, const std::string& time,
                            const std::string& ranks) {
    m_runnerName->setText(Text(name));
    m_runnerTime->setText(Text(time));
    m_runnerRank->setText(Text(ranks));
}

void CTarvexDlg::ShowLinkLook(ELinkLook look) {
    m_link->SetLook(look);
    SyncLinkButton();
}

void CTarvexDlg::ShowLinkNotice(const std::string& title, const std::string& text) {
    SyncLinkButton();
    m_link->ShowNotice(Text(title), Text(text));
}

void CTarvexDlg::BringToFront() {
    // A second start means the operator looks for the window: a minimised
    // one comes back too.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void CTarvexDlg::ScheduleScroll() {
    if (!m_scrollTimer.isActive()) m_scrollTimer.start();
}

void CTarvexDlg::ApplyScrolls() {
    const int top = std::exchange(m_pendingDetectionsTop, -1);
    if (top >= 0 && top < m_detectionsModel->rowCount())
        m_detectionsList->scrollTo(m_detectionsModel->index(top), QAbstractItemView::PositionAtTop);
    if (std::exchange(m_summaryScrollPending, false)) m_summaryList->scrollToBottom();
    if (std::exchange(m_logScrollPending, false)) m_logList->scrollToBottom();
}

void CTarvexDlg::OnDetectionsScrolled(int topRow) {
    // The operator's own scrolling tells the core where he looks, so that a
    // purge keeps the same rows in sight.
    if (!m_updatingDetections) m_core->DetectionsView().SetTopIndex(topRow);
}
