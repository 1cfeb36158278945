#pragma once

#include <QMenu>

class CTarvexCore;

// The command menu of one box slot: connect or disconnect it, and the raw
// box commands while it is active. Built for the box's state at the moment
// it opens; offered only for a declared box.
class CBoxMenu final : public QMenu {
    Q_OBJECT
public:
    // `index`: the slot, 0 to 3.
    CBoxMenu(CTarvexCore& core, int index, QWidget* parent);

private:
    void AddCommand(QMenu& menu, const QString& text, const std::string& command, bool active);

    CTarvexCore& m_core;
    const int m_index;
};
