/*
 * Shows the servers of a server file in a one-column list, with five text fields below for the
 * selected server, and passes every list, field and button action to a CFtpServerEditor. The
 * editor holds the rows, the selection and the edit state. After each action the dialog reads that
 * state back, either redrawing everything with Rebuild or refreshing only the form and buttons
 * with ShowFields. In choosing mode each row has a check box whose state goes to the editor, and
 * OK stores the editor's Accept result for ChosenLabels.
 */
#include "ui/CDlgFtpServers.h"

#include "ui/DialogButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgFtpServers::CDlgFtpServers(const std::string& serverFile, EMode mode,
                               const std::vector<std::string>& chosenLabels, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_editor(serverFile, chosenLabels),
      m_list(new QTreeWidget(this)),
      m_update(MakeDialogButton(this, "Update", "update")),
      m_validate(MakeDialogButton(this, "Validate update", "validate")),
      m_cancelUpdate(MakeDialogButton(this, "Cancel update", "cancelUpdate")),
      m_remove(MakeDialogButton(this, "Remove", "remove")) {
    setWindowTitle(QStringLiteral("FTP Servers"));
    setSizeGripEnabled(true);
    m_list->setObjectName(QStringLiteral("servers"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Servers")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    // This order must match CFtpServerEditor's EField values, because the loop below casts each
    // index to an EField, and kPassword and kLabel index m_fields the same way.
    static const std::array<std::pair<const char*, const char*>, CFtpServerEditor::kFieldCount>
        kFields = {{{"Label:", "label"},
                    {"Site:", "site"},
                    {"User:", "user"},
                    {"Password:", "password"},
                    {"Destination directory:", "directory"}}};
    auto* form = new QFormLayout;
    for (int i = 0; i < CFtpServerEditor::kFieldCount; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QString::fromLatin1(kFields[i].second));
        form->addRow(QString::fromUtf8(kFields[i].first), m_fields[i]);
        // textEdited fires only when the operator types, not for setText in ShowFields, so filling
        // the form never writes back into the editor.
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_editor.SetField(static_cast<CFtpServerEditor::EField>(i), text.toStdString());
        });
    }
    m_fields[CFtpServerEditor::kPassword]->setEchoMode(QLineEdit::Password);

    auto* add = MakeDialogButton(this, "Add", "add");
    connect(add, &QPushButton::clicked, this, [this] {
        m_editor.Add();
        Rebuild();
        m_fields[CFtpServerEditor::kLabel]->setFocus();
    });
    connect(m_update, &QPushButton::clicked, this, [this] {
        // The fields are refilled and enabled only when the editor accepts the start of an update;
        // the label field is then selected so that typing replaces it.
        if (m_editor.Update()) ShowFields();
        m_fields[CFtpServerEditor::kLabel]->setFocus();
        m_fields[CFtpServerEditor::kLabel]->selectAll();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        // click() does nothing on a disabled button, so a double-click starts an update only when
        // Update is enabled, that is with a row selected.
        if (!m_editor.IsEditing()) m_update->click();
    });
    connect(m_validate, &QPushButton::clicked, this, [this] { Validate(); });
    connect(m_cancelUpdate, &QPushButton::clicked, this, [this] {
        m_editor.CancelUpdate();
        ShowFields();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_editor.Remove();
        Rebuild();
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
        // Rebuild clears and refills the list, which emits this signal for passing items (a null
        // current item gives index -1); the guard keeps those from moving the editor's selection.
        if (m_rebuilding) return;
        m_editor.Select(m_list->indexOfTopLevelItem(m_list->currentItem()));
        ShowFields();
    });
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_rebuilding) return;
        // Only choosing-mode rows are checkable, so this in effect reports a check box toggle as
        // row index and state.
        m_editor.SetChecked(m_list->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgFtpServers::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* actions = new QVBoxLayout;
    for (QPushButton* button : {add, m_update, m_remove, m_validate, m_cancelUpdate})
        actions->addWidget(button);
    actions->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(actions);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(480, 420);
    // Fills the list and sets the first field and button states.
    Rebuild();
}

CDlgFtpServers::~CDlgFtpServers() = default;

void CDlgFtpServers::Rebuild() {
    m_rebuilding = true;
    m_list->clear();
    for (const CFtpServerEditor::CRow& row : m_editor.Rows()) {
        auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(row.server.label)});
        // Editing mode shows plain labels; choosing mode adds a check box seeded from the editor's
        // row.
        if (m_mode == EMode::Choosing) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Puts back the editor's selection after clear(); -1 means none, and the list then has no
    // current item.
    if (m_editor.Selected() >= 0) m_list->setCurrentItem(m_list->topLevelItem(m_editor.Selected()));
    m_rebuilding = false;
    // Runs after the guard is lowered, so the form and buttons show the editor's state.
    ShowFields();
}

void CDlgFtpServers::ShowFields() {
    const bool editing = m_editor.IsEditing();
    for (int i = 0; i < CFtpServerEditor::kFieldCount; ++i) {
        m_fields[i]->setText(QString::fromStdString(m_editor.Fields()[i]));
        // The fields take input only while an add or update is open; otherwise they only show the
        // selected server.
        m_fields[i]->setEnabled(editing);
    }
    m_validate->setEnabled(editing);
    m_cancelUpdate->setEnabled(editing);
    // Update needs a selected row and no edit under way, while Remove needs only a selected row.
    m_update->setEnabled(!editing && m_editor.Selected() >= 0);
    m_remove->setEnabled(m_editor.Selected() >= 0);
}

void CDlgFtpServers::Validate() {
    CFtpServerEditor::CRefusal refusal;
    // On refusal the editor names the field at fault, which gets the focus with its text selected,
    // and the edit stays open.
    if (!m_editor.Validate(refusal)) {
        QMessageBox::warning(this, QStringLiteral("Tarvex"),
                             QString::fromStdString(refusal.message), QMessageBox::Ok);
        m_fields[refusal.field]->setFocus();
        m_fields[refusal.field]->selectAll();
        return;
    }
    // A validated edit can change a label, so the whole list is redrawn.
    Rebuild();
}

void CDlgFtpServers::accept() {
    // A failed save is not reported: the operator's choice still stands.
    m_chosen = m_editor.Accept();
    QDialog::accept();
}
