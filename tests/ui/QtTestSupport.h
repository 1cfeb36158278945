#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// The one QApplication of a Qt test program (offscreen platform in CI). It is
// never destroyed: a static one would outlive Qt's own globals and crash the
// program at exit once keys were simulated or theme icons loaded.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Runs `action` on the next modal window once it shows. Message boxes and
// questions run an event loop of their own, so a test cannot answer them
// after the call: it arranges the answer before. Gives up after `timeoutMs`.
inline void WhenModalShows(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, action, started, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal->isVisible();
        if (!shown && started->elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        if (shown) action(modal);
    });
    poll->start(10);
}

// Answers the next message box or question with `button`, keeping its text.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    WhenModalShows([button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        if (text) *text = box->text();
        if (QAbstractButton* answer = box->button(button))
            answer->click();
        else
            box->reject();
    });
}
