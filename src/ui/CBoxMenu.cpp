/*
 * Builds a box slot's menu once, from the core's IsBoxActive at construction. Connect is enabled
 * only when the slot is inactive; Disconnect and every command only when it is active. Each action
 * holds a lambda that calls the core with the slot index. The command actions send their raw text
 * through SendBoxCommand. The menu does not change if the box's state changes while it is open.
 */
#include "ui/CBoxMenu.h"

#include "application/CTarvexCore.h"

#include <array>

namespace {

// One SETBOUNCE entry: the label the menu shows and the seconds the command sends.
struct CBounceChoice {
    const char* text;
    int seconds;
};
// Each label sits beside its seconds. For example, the item "5mn" sends "SETBOUNCE;300".
constexpr std::array<CBounceChoice, 8> kBounceChoices = {{{"5s", 5},
                                                          {"15s", 15},
                                                          {"30s", 30},
                                                          {"1mn", 60},
                                                          {"5mn", 300},
                                                          {"15mn", 900},
                                                          {"30mn", 1800},
                                                          {"1h", 3600}}};

}  // namespace

CBoxMenu::CBoxMenu(CTarvexCore& core, int index, QWidget* parent)
    : QMenu(parent), m_core(core), m_index(index) {
    setObjectName(QStringLiteral("boxMenu"));
    const bool active = core.IsBoxActive(index);
    QAction* connectAction = addAction(QStringLiteral("Connect"));
    connectAction->setEnabled(!active);
    connect(connectAction, &QAction::triggered, this, [this] { m_core.ConnectBox(m_index); });
    QAction* disconnectAction = addAction(QStringLiteral("Disconnect"));
    disconnectAction->setEnabled(active);
    connect(disconnectAction, &QAction::triggered, this, [this] { m_core.DisconnectBox(m_index); });
    addSeparator();
    // Each command is shown with a "macsha:" prefix but sent bare, so the item "macsha:START"
    // sends "START".
    for (const char* command :
         {"START", "STOP", "GETTIME", "SETTIME", "PUSHTAGS;true", "PUSHTAGS;false"})
        AddCommand(*this, QStringLiteral("macsha:") + QString::fromLatin1(command), command,
                   active);
    QMenu* bounce = addMenu(QStringLiteral("macsha:SETBOUNCE"));
    // Both the submenu and each of its actions follow `active`.
    bounce->setEnabled(active);
    for (const CBounceChoice& choice : kBounceChoices)
        AddCommand(*bounce, QString::fromLatin1(choice.text),
                   "SETBOUNCE;" + std::to_string(choice.seconds), active);
}

void CBoxMenu::AddCommand(QMenu& menu, const QString& text, const std::string& command,
                          bool active) {
    QAction* action = menu.addAction(text);
    action->setEnabled(active);
    // The lambda captures command by value, so each action keeps its own copy after this call
    // returns.
    connect(action, &QAction::triggered, this,
            [this, command] { m_core.SendBoxCommand(m_index, command); });
}
