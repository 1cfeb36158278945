#pragma once

#include <QPushButton>
#include <QString>

// A push button that Enter never presses: in Tarvex's windows Enter belongs to
// the field being typed in or to the dialog's own default button, never to
// whichever button last had the focus. `name`, the object name, is how the
// tests find it. `caption` is UTF-8.
inline QPushButton* MakeDialogButton(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}
