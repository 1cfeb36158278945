#pragma once

#include "base/CHost.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

class CScrollLockLed;
class CSoundBoard;
class QTimer;

// The host services on the Qt event loop. Posted tasks are queued onto the
// window object, so they run on the window thread and are dropped with the
// window if it is gone. Sounds and speech go through the sound board.
class CQtHost final : public QObject, public CHost {
    Q_OBJECT
public:
    // `speechForced` (--speech): Scroll Lock counts as on whatever the keyboard shows.
    explicit CQtHost(bool speechForced);
    ~CQtHost() override;

    // Null (the default): the window is silent and has no voice. The board
    // must stay alive while the core may still play through the host.
    void SetSoundBoard(CSoundBoard* board) { m_board = board; }

    // The window that message boxes belong to and that posted tasks run on.
    void SetWindow(QWidget* window) { m_window = window; }

    void Post(std::function<void()> task) override;
    void StartTimer(ETimer id, int periodMs) override;
    void StopTimer(ETimer id) override;
    void ShowMessage(const std::string& text, EIcon icon) override;
    bool AskQuestion(const std::string& text) override;
    void PlaySound(ESound sound) override;
    bool CreateVoice() override;
    void Speak(const std::string& text) override;
    bool IsCtrlHeld() override;
    bool IsScrollLockOn() override;

private:
    const bool m_speechForced;
    CSoundBoard* m_board = nullptr;
    // Opened on the first question, on X11 only.
    bool m_scrollLockTried = false;
    std::unique_ptr<CScrollLockLed> m_scrollLock;
    QPointer<QWidget> m_window;
    std::map<ETimer, QTimer*> m_timers;
};
