// A list of names with a check box each, laid out in columns: items run down
// the first column and on into the next, each column an equal share of the
// list's inner width, with a horizontal scroll bar once the columns are full.
// Not sorted; check boxes have two states unless AllowGrayed is set.
#pragma once

#include <QListWidget>
#include <string>

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckListBox : public QListWidget {
  public:
    explicit TCheckListBox(QWidget* parent = nullptr);

    int Columns() const { return FColumns; }
    void SetColumns(int value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    // The user toggles between two states; a program may still set cbGrayed.
    bool AllowGrayed = false;

    int Count() const { return count(); }
    int Add(const std::string& text);
    void Clear() { clear(); }
    std::string Text(int index) const;

    TCheckBoxState State(int index) const;
    void SetState(int index, TCheckBoxState state);
    bool Checked(int index) const { return State(index) == cbChecked; }
    void SetChecked(int index, bool checked) { SetState(index, checked ? cbChecked : cbUnchecked); }
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);

    // Sets every entry to `state`, leaving grayed entries alone unless
    // `allowGrayed` and disabled entries alone unless `allowDisabled`.
    void CheckAll(TCheckBoxState state, bool allowGrayed = true, bool allowDisabled = true);

    // The width of one column: the inner width divided by Columns, rounded.
    int ColumnWidth() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QListWidgetItem* At(int index) const;
    void UpdateGrid();

    int FColumns = 0;
    int FItemHeight = 13;
};
