/*
 * Keeps at most one QProgressDialog open. Begin replaces any open one with a busy window, Step
 * updates its text and reports whether Stop was pressed, and End closes and deletes it.
 */
#include "ui/CImportProgressWindow.h"

CImportProgressWindow::CImportProgressWindow(QWidget* parent) : m_parent(parent) {}

CImportProgressWindow::~CImportProgressWindow() { End(); }

void CImportProgressWindow::Begin(const std::string& title, const std::string& text) {
    End();
    m_dialog = new QProgressDialog(m_parent);
    m_dialog->setObjectName(QStringLiteral("importProgress"));
    m_dialog->setWindowTitle(QString::fromStdString(title));
    m_dialog->setLabelText(QString::fromStdString(text));
    m_dialog->setCancelButtonText(QStringLiteral("Stop"));
    // A range of 0 to 0 shows a busy bar with no percentage, and a minimum duration of 0 shows the
    // window at once.
    m_dialog->setRange(0, 0);
    m_dialog->setMinimumDuration(0);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->show();
}

bool CImportProgressWindow::Step(const std::string& text) {
    // With no window open, the work goes on.
    if (!m_dialog) return true;
    m_dialog->setLabelText(QString::fromStdString(text));
    return !m_dialog->wasCanceled();
}

void CImportProgressWindow::End() {
    if (m_dialog) {
        m_dialog->close();
        // The QPointer turns null after the delete, so a later End, such as the destructor's, does
        // nothing.
        delete m_dialog.data();
    }
}
