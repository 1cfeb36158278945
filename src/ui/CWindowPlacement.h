#pragma once

#include <string>

class QWidget;

// The remembered rectangle of a resizable window, kept in the configuration
// file under the keys "<prefix>.save_state", "<prefix>.zoomed" and
// "<prefix>.rect" of `section`. Restore before the window first shows; save
// when it closes.
void RestoreWindowPlacement(QWidget& window, const std::string& section,
                            const std::string& prefix = "Window");
void SaveWindowPlacement(const QWidget& window, const std::string& section,
                         const std::string& prefix = "Window");
