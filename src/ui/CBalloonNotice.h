#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// A small frameless notice with a bold title and a text, shown under the
// control it concerns and gone by itself after a few seconds: the operator
// may be away from the mouse when the event happens, and a tool-tip would
// need the pointer over the control.
class CBalloonNotice final : public QFrame {
    Q_OBJECT
public:
    explicit CBalloonNotice(QWidget* anchor);

    // Shows (or replaces) the notice for `durationMs`.
    void ShowNotice(const QString& title, const QString& text, int durationMs);

    QString Title() const;
    QString Text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_anchor;
    QLabel* m_title;
    QLabel* m_text;
    QTimer m_hideTimer;
};
