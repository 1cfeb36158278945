/*
 * Runs the core's host services on the Qt event loop. Posted tasks are queued onto the window, or
 * onto the host object until a window is set. Timers are created the first time their id starts
 * and are reused after that. Message boxes and questions belong to the window, and sounds and
 * speech go to the sound board only when one is set. The Scroll Lock reading is opened once, on
 * the first query, and only on the xcb platform.
 */
#include "ui/CQtHost.h"

#include "audio/CSoundBoard.h"
#include "ui/CScrollLockLed.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

CQtHost::CQtHost(bool speechForced) : m_speechForced(speechForced) {}

CQtHost::~CQtHost() = default;

void CQtHost::Post(std::function<void()> task) {
    // QPointer reads null both before SetWindow and after the window is destroyed, so in those
    // cases the task is queued on the host object instead.
    QObject* target = m_window ? static_cast<QObject*>(m_window.data()) : this;
    QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

void CQtHost::StartTimer(ETimer id, int periodMs) {
    // The reference into the map lets a new id insert a null entry that the branch below fills;
    // starting an existing id again only restarts its timer with the new period.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { FireTimer(id); });
    }
    timer->start(periodMs);
}

void CQtHost::StopTimer(ETimer id) {
    // Stopping an id that was never started does nothing; a stopped timer is kept for the next
    // StartTimer of that id.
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
        // Question shares the warning box here; AskQuestion is the path that returns the
        // operator's answer.
        case EIcon::Question:
            QMessageBox::warning(m_window, title, message);
            break;
    }
}

bool CQtHost::AskQuestion(const std::string& text) {
    return QMessageBox::question(m_window, QStringLiteral("Tarvex"), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CQtHost::PlaySound(ESound sound) {
    // The sound's enum value is passed on as the board's resource number.
    if (m_board) m_board->PlayResource(static_cast<int>(sound));
}

bool CQtHost::CreateVoice() { return m_board && m_board->CreateVoice(); }

void CQtHost::Speak(const std::string& text) {
    if (m_board) m_board->Speak(text);
}

bool CQtHost::IsCtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

// Only X11 lets a client read the keyboard lights; elsewhere (offscreen,
// Wayland) Scroll Lock counts as off unless --speech forced it.
bool CQtHost::IsScrollLockOn() {
    if (m_speechForced) return true;
    // The attempt is made once: if the platform is not xcb, m_scrollLock stays null and every
    // later call returns false without trying again.
    if (!m_scrollLockTried) {
        m_scrollLockTried = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_scrollLock = std::make_unique<CScrollLockLed>();
    }
    return m_scrollLock && m_scrollLock->IsOn();
}
