#pragma once

#include <QItemSelection>
#include <QList>

class QAbstractItemModel;
class QItemSelectionModel;

// The rows a selection holds, ascending, each once. Read from the selection's ranges: a
// list of model indexes (what the selection model offers) costs a hundred megabytes when a
// million rows are selected, and asking each row whether it is selected searches the whole
// selection every time.
QList<int> selectedRowsOf(const QItemSelectionModel &selection);

// The whole rows given (ascending) as a selection: one range per run of neighbouring rows, so
// that selecting thousands of rows stays quick.
QItemSelection rowsSelection(const QAbstractItemModel &model, const QList<int> &rows);
