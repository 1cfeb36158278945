#pragma once

#include "ui/CMirrorListModel.h"

#include <QString>
#include <deque>

// The lines of the log window. The core keeps their count and decides when
// the oldest go; the lines themselves live here.
class CLogModel final : public CMirrorListModel {
public:
    using CMirrorListModel::CMirrorListModel;

    void Append(const QString& line);
    void RemoveFirst(int count);
    void Clear();

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    int SourceRowCount() const override { return static_cast<int>(m_lines.size()); }

private:
    std::deque<QString> m_lines;
};
