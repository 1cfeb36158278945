#pragma once

#include "base/SettingsTable.h"

#include <QDialog>

class QFileSystemModel;
class QTreeView;

// "Select Directory": a tree of the computer's folders, OK, Cancel and "New
// directory...", which makes a folder inside the selected one. Its rectangle
// is remembered under "GetPathBox".
class CDlgGetPath final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPlacementSection = Ini::Window::kGetPath;
    static constexpr const char* kNewFolderTitle = "Create new folder";
    static constexpr const char* kNewFolderPrompt = "Enter new folder name:";
    static constexpr const char* kFolderExists = "Folder already exists";
    static constexpr const char* kCannotCreate = "Cannot create folder";

    // Opens with `startPath` selected when it is a folder.
    explicit CDlgGetPath(const QString& startPath = {}, QWidget* parent = nullptr);
    ~CDlgGetPath() override;

    // The selected folder; empty when none is.
    QString SelectedPath() const;
    void SelectPath(const QString& path);

    // "New directory...": asks for a name and makes that folder inside the
    // selected one, which it then selects. False when nothing was made.
    bool CreateFolder();
    // The same without the question, for a name already given.
    bool CreateFolderNamed(const QString& name);

    // Runs the dialog modally; the chosen folder, or an empty text on Cancel.
    static QString GetPath(QWidget* parent, const QString& startPath);

public slots:
    void accept() override;
    void done(int result) override;

private:
    void Refuse(const char* text);

    QFileSystemModel* m_model;
    QTreeView* m_tree;
};
