#include "ui/CQtHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

void CQtHost::Post(std::function<void()> task) {
    QObject* target = m_window ? static_cast<QObject*>(m_window.data()) : this;
    QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

void CQtHost::StartTimer(int id, int periodMs) {
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { FireTimer(id); });
    }
    timer->start(periodMs);
}

void CQtHost::StopTimer(int id) {
    if (auto it = m_timers.find(id); it != m_timers.end()) it->second->stop();
}

void CQtHost::ShowMessage(const std::string& text, EIcon icon) {
    const QString message = QString::fromStdString(text);
    const QString title = QStringLiteral("Tarvex");
    switch (icon) {
        case EIcon::Information:
            QMessageBox::information(m_window, title, message);
            break;
        case EIcon::Error:
            QMessageBox::critical(m_window, title, message);
            break;
        case EIcon::Exclamation:
        case EIcon::Question:
            QMessageBox::warning(m_window, title, message);
            break;
    }
}

bool CQtHost::AskQuestion(const std::string& text) {
    return QMessageBox::question(m_window, QStringLiteral("Tarvex"), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The embedded sounds and the voice are not part of this build: a sound is
// the desktop's beep, and nothing is spoken.
void CQtHost::PlaySound(int) { QApplication::beep(); }

void CQtHost::Speak(const std::string&) {}

bool CQtHost::IsCtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool CQtHost::IsScrollLockOn() { return m_speechForced; }
