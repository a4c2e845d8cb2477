/*
 * Presents an optional ViewRows as a flat Qt table. SetRows swaps the whole set inside a model
 * reset. Sort reorders in place between layout-change signals, so views keep their selection and
 * scroll. The read methods build each cell or caption string on demand and return empty values
 * while no rows are set.
 */
#include "ui/statistics_model.h"

namespace corvane::ui {

void StatisticsModel::SetRows(std::optional<stats::ViewRows> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void StatisticsModel::Sort(const stats::SortState& state) {
    // With no rows there is nothing to reorder, and no layout signals are sent.
    if (!rows_) return;
    emit layoutAboutToBeChanged();
    rows_->Sort(state);
    emit layoutChanged();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, so the table stays flat.
    return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->Size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : stats::kColumnCount; }

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !rows_ || !index.isValid()) return {};
    return QString::fromStdString(rows_->Cell(static_cast<std::size_t>(index.row()), index.column()));
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !rows_) return {};
    // Keeps the caption array index inside the column count.
    if (section < 0 || section >= stats::kColumnCount) return {};
    return QString::fromStdString(rows_->Captions()[section]);
}

}  // namespace corvane::ui
