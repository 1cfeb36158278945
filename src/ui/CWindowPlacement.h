#pragma once

#include <QRect>
#include <string_view>

class QWidget;

// The remembered rectangle of a resizable window, kept in the configuration
// file under the keys of Ini::Window in `section`, one of Ini::Window's
// sections. Restore before the window first shows; save when it closes.
void RestoreWindowPlacement(QWidget& window, std::string_view section);
void SaveWindowPlacement(const QWidget& window, std::string_view section);

// The part of the screen that holds `window` (the primary screen before it
// shows) left to windows: the screen less its panels.
QRect WorkArea(const QWidget& window);

// Shrinks `window` to the work area, room for the frame the window manager
// adds included (never below the window's minimum size), and centres it
// there when `centre` (a dialog is centred over its parent as it shows): for
// a window that has nothing remembered, which would otherwise open larger
// than a small screen with its edges out of reach.
void FitInWorkArea(QWidget& window, bool centre = true);
