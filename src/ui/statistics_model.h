#pragma once
// The rows of one statistics refresh as a table model. Cells are made when
// the list asks for them, so a view of a million rows holds no million
// items; sorting re-orders the engine's row indices.
//
// GUI thread only. The rows point into the record table of the window that
// owns this model: the window resets the model before it replaces or clears
// its table.

#include <QAbstractTableModel>
#include <optional>

#include "stats/views.h"

namespace corvane::ui {

class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows new rows (nothing: an empty list with no captions).
    void SetRows(std::optional<stats::ViewRows> rows);
    // Re-orders the rows shown.
    void Sort(const stats::SortState& state);
    const std::optional<stats::ViewRows>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::optional<stats::ViewRows> rows_;
};

}  // namespace corvane::ui
