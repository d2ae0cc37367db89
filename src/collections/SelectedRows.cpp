/*
 * Converts between a selection's ranges and a sorted list of distinct rows, working on the ranges
 * so that the cost follows how many ranges there are, not how many cells are selected.
 */
#include "collections/SelectedRows.h"

#include <QItemSelectionModel>

#include <algorithm>

QList<int> selectedRowsOf(const QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QItemSelectionRange &range : selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    // Ranges may cover the same rows, so sorting and dropping repeats leaves each row once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QItemSelection rowsSelection(const QAbstractItemModel &model, const QList<int> &rows)
{
    QItemSelection selection;
    const int lastColumn = model.columnCount() - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        // Grows the run while the next row follows directly: rows 2, 3, 4, 7 give the ranges 2–4
        // and 7–7.
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model.index(rows[i], 0), model.index(rows[j], lastColumn));
        i = j + 1;
    }
    return selection;
}
