/*
 * Adapts Qt's list widget to an index-based list of checkable names. The layout follows from the
 * column count, the item height and the viewport width; a change to any of them leads to
 * UpdateGrid, which sets flow, wrapping, scroll bars and cell size again. Reads and changes of an
 * entry go through At, so a bad index throws an Exception instead of reaching a null item.
 */
#include "main/CheckListBox.h"

#include <QResizeEvent>
#include <cmath>

#include "db/Exception.h"

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
    // Entries must stay in insertion order, since Add returns the last row as the new entry's
    // index.
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateGrid();
}

void TCheckListBox::SetColumns(int value) {
    if (value < 0) value = 0;
    if (value == FColumns) return;
    FColumns = value;
    UpdateGrid();
}

void TCheckListBox::SetItemHeight(int value) {
    if (value < 1 || value == FItemHeight) return;
    FItemHeight = value;
    UpdateGrid();
}

// With 3 columns over a 550-pixel viewport, 183.33 rounds to 183. Zero columns means one column of
// full width, which also avoids dividing by zero.
int TCheckListBox::ColumnWidth() const {
    if (FColumns <= 0) return viewport()->width();
    return static_cast<int>(std::lround(static_cast<double>(viewport()->width()) / FColumns));
}

void TCheckListBox::UpdateGrid() {
    if (FColumns > 0) {
        // Top to bottom, wrapping into the next column: a horizontal list.
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setGridSize(QSize(ColumnWidth(), FItemHeight));
    } else {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setGridSize(QSize(-1, FItemHeight));
    }
}

void TCheckListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    UpdateGrid();
}

QListWidgetItem* TCheckListBox::At(int index) const {
    QListWidgetItem* it = item(index);
    if (!it) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return it;
}

int TCheckListBox::Add(const std::string& text) {
    auto* it = new QListWidgetItem(QString::fromStdString(text));
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // An item shows a check box only once it has a check state, so even the unchecked state is set
    // explicitly.
    it->setCheckState(Qt::Unchecked);
    it->setSizeHint(QSize(ColumnWidth(), FItemHeight));
    addItem(it);
    return count() - 1;
}

std::string TCheckListBox::Text(int index) const { return At(index)->text().toStdString(); }

TCheckBoxState TCheckListBox::State(int index) const {
    switch (At(index)->checkState()) {
        case Qt::Checked:
            return cbChecked;
        case Qt::PartiallyChecked:
            return cbGrayed;
        default:
            return cbUnchecked;
    }
}

void TCheckListBox::SetState(int index, TCheckBoxState state) {
    QListWidgetItem* it = At(index);
    it->setCheckState(state == cbChecked  ? Qt::Checked
                      : state == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
}

bool TCheckListBox::ItemEnabled(int index) const {
    return (At(index)->flags() & Qt::ItemIsEnabled) != 0;
}

void TCheckListBox::SetItemEnabled(int index, bool enabled) {
    QListWidgetItem* it = At(index);
    // Only the enabled bit changes, so the entry's other flags survive being disabled and enabled
    // again.
    it->setFlags(enabled ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}

// The two flags filter independently: an entry both disabled and grayed changes only when both are
// true.
void TCheckListBox::CheckAll(TCheckBoxState state, bool allowGrayed, bool allowDisabled) {
    for (int i = 0; i < count(); ++i) {
        if (!allowDisabled && !ItemEnabled(i)) continue;
        if (!allowGrayed && State(i) == cbGrayed) continue;
        SetState(i, state);
    }
}
