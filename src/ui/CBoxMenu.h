#pragma once

#include <QMenu>

class CHost;
class CTarvexCore;

// The command menu of one box slot: connect or disconnect it, and the raw
// box commands while it is active. Built for the box's state at the moment
// it opens; offered only for a declared box.
class CBoxMenu final : public QMenu {
    Q_OBJECT
public:
    // `index`: the slot, 0 to 3. `host` gives the clock SETTIME sends.
    CBoxMenu(CTarvexCore& core, CHost& host, int index, QWidget* parent);

private:
    void AddCommand(QMenu& menu, const QString& text, const std::string& command, bool active);

    CTarvexCore& m_core;
    CHost& m_host;
    const int m_index;
};
