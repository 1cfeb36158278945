#pragma once

#include "core/CHost.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>

class QTimer;

// The host services on the Qt event loop. Posted tasks are queued onto the
// window object, so they run on the window thread and are dropped with the
// window if it is gone.
class CQtHost final : public QObject, public CHost {
    Q_OBJECT
public:
    explicit CQtHost(bool speechForced) : m_speechForced(speechForced) {}

    // The window that message boxes belong to and that posted tasks run on.
    void SetWindow(QWidget* window) { m_window = window; }

    void Post(std::function<void()> task) override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void ShowMessage(const std::string& text, EIcon icon) override;
    bool AskQuestion(const std::string& text) override;
    void PlaySound(int resource) override;
    void Speak(const std::string& text) override;
    bool IsCtrlHeld() override;
    bool IsScrollLockOn() override;

private:
    const bool m_speechForced;
    QPointer<QWidget> m_window;
    std::map<int, QTimer*> m_timers;
};
