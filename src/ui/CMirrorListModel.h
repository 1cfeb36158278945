#pragma once

#include <QAbstractListModel>

// A list model whose rows live elsewhere (the core's views, the log lines):
// it holds no copy, only the number of rows it has announced to its views,
// and turns the source's changes into Qt's row signals. The source changes
// first and tells the model afterwards, so the model keeps answering with
// the rows its views know about until the change is announced.
class CMirrorListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;

    // The source appended rows at its end.
    void RowsAppended();
    // The source dropped its first `count` rows.
    void FirstRowsRemoved(int count);
    // The source was emptied, or replaced.
    void Reset();
    // `role` changed on every row (marks to redraw).
    void AllRowsChanged(int role);

protected:
    virtual int SourceRowCount() const = 0;
    // The source row that the model's `row` shows, or -1 when the source no
    // longer holds it (between the source's change and its announcement).
    int SourceRow(int row) const;

private:
    int m_rows = 0;
    // While a removal at the head is announced: the rows that the source has
    // already dropped in front of the others.
    int m_droppedAhead = 0;
};
