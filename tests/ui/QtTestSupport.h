#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// The one QApplication of a Qt test program (offscreen platform in CI). It
// goes when the test run ends, before the program's static objects: a static
// application would outlive Qt's own globals and crash at exit, and one never
// destroyed leaves fontconfig's caches for the leak checker to report.
inline QApplication& TestApplication() {
    static QApplication* application = nullptr;
    if (!application) {
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        struct CApplicationEnd final : ::testing::Environment {
            void TearDown() override {
                delete application;
                application = nullptr;
            }
        };
        ::testing::AddGlobalTestEnvironment(new CApplicationEnd);
    }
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
