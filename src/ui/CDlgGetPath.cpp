/*
 * Shows the computer's folders in a tree, lets the operator pick one or make a new one inside the
 * selected folder, and returns the pick from GetPath. The tree's current index is the only
 * selection state. SelectedPath reads it, and SelectPath sets it, scrolls to it and expands it,
 * both at start and after a folder is made. CreateFolder asks for a name through CDlgGetLabel and
 * passes it to CreateFolderNamed, which shows a warning when nothing can be made. The window
 * rectangle is restored at start and saved in done.
 */
#include "ui/CDlgGetPath.h"

#include "ui/CDlgGetLabel.h"
#include "ui/CWindowPlacement.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

CDlgGetPath::CDlgGetPath(const QString& startPath, QWidget* parent)
    : QDialog(parent), m_model(new QFileSystemModel(this)), m_tree(new QTreeView(this)) {
    setWindowTitle(QStringLiteral("Select Directory"));
    setSizeGripEnabled(true);
    // Lists folders and drives only, without the . and .. entries.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_tree->setObjectName(QStringLiteral("folders"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Only the names: size, kind and date say nothing about a folder to pick.
    for (int column = 1; column < m_model->columnCount(); ++column) m_tree->hideColumn(column);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* newFolder = new QPushButton(QStringLiteral("New directory..."), this);
    newFolder->setObjectName(QStringLiteral("newDirectory"));
    // This keeps the button from becoming the default one when it has focus, so Enter still goes
    // to OK.
    newFolder->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgGetPath::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(newFolder, &QPushButton::clicked, this, [this] { CreateFolder(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(newFolder);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(bottom);
    resize(420, 480);
    // The saved rectangle replaces the size set just above.
    RestoreWindowPlacement(*this, kPlacementSection);
    SelectPath(startPath);
}

CDlgGetPath::~CDlgGetPath() = default;

QString CDlgGetPath::SelectedPath() const {
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

void CDlgGetPath::SelectPath(const QString& path) {
    // Empty text, or anything that is not an existing folder, leaves the selection as it is.
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    // The model is searched by the cleaned absolute path; a path it cannot find gives an invalid
    // index, and nothing changes.
    const QModelIndex index = m_model->index(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!index.isValid()) return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    m_tree->expand(index);
}

void CDlgGetPath::Refuse(const char* text) {
    QMessageBox::warning(this, windowTitle(), QString::fromLatin1(text));
}

bool CDlgGetPath::CreateFolder() {
    // Checked before the prompt, so no name is asked for when there is nowhere to put it.
    if (SelectedPath().isEmpty()) {
        Refuse(kCannotCreate);
        return false;
    }
    QString name;
    if (!CDlgGetLabel::GetLabel(this, QString::fromLatin1(kNewFolderTitle),
                                QString::fromLatin1(kNewFolderPrompt), name))
        return false;
    return CreateFolderNamed(name);
}

bool CDlgGetPath::CreateFolderNamed(const QString& typed) {
    const QString parentPath = SelectedPath();
    const QString name = typed.trimmed();
    // Surrounding spaces are trimmed, so " logs " under /data makes /data/logs; a name of only
    // spaces is dropped without a warning.
    if (name.isEmpty()) return false;
    // One level inside the selected folder, nowhere else: a name with a
    // separator or a dot-name would reach another folder.
    if (parentPath.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".") ||
        name == QStringLiteral("..")) {
        Refuse(kCannotCreate);
        return false;
    }
    const QString path = QDir(parentPath).filePath(name);
    // exists is also true for a file of that name, which is refused the same way.
    if (QFileInfo::exists(path)) {
        Refuse(kFolderExists);
        return false;
    }
    if (!QDir(parentPath).mkdir(name)) {
        Refuse(kCannotCreate);
        return false;
    }
    // The new folder becomes the selection, so OK returns it.
    SelectPath(path);
    return true;
}

void CDlgGetPath::accept() {
    // OK without a folder chosen would hand back nothing, as Cancel does.
    if (SelectedPath().isEmpty()) return;
    QDialog::accept();
}

void CDlgGetPath::done(int result) {
    SaveWindowPlacement(*this, kPlacementSection);
    QDialog::done(result);
}

QString CDlgGetPath::GetPath(QWidget* parent, const QString& startPath) {
    CDlgGetPath dialog(startPath, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    // accept closes only with a selection, so OK always gives a non-empty path.
    return dialog.SelectedPath();
}
