// The window as it starts, its keyboard behaviour, the check list's columns,
// disabling and enabling, and Close.
#include <QFile>
#include <QFontInfo>
#include <QScrollBar>

#include "tests/main/WindowFixture.h"

namespace {

using MainForm = WindowTest;

TEST_F(MainForm, StartsWithTheStoredLayoutTextsAndStates) {
    EXPECT_EQ(form.windowTitle(), "Tabhaul");
    EXPECT_FALSE(form.windowIcon().pixmap(32, 32).isNull()) << "the program's icon";
    EXPECT_EQ(form.size(), QSize(589, 557));
    // Equal minimum and maximum sizes leave the user nothing to resize, whatever the window
    // manager offers.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);

    // One row per control, so that position, enabled state and text are checked by the same loop.
    struct Control {
        QWidget* w;
        QRect geometry;
        QString text;
    };
    const Control controls[] = {
        {form.edtParadoxFolder, {16, 67, 475, 21}, ""},
        {form.btnBrowseFolder, {497, 66, 73, 23}, "Browse"},
        {form.edtAccessDB, {16, 112, 475, 21}, ""},
        {form.btnBrowseMDB, {496, 112, 73, 23}, "Browse"},
        {form.btnOpenDB, {16, 152, 113, 25}, "Open Paradox DB"},
        {form.cbRecreate, {168, 156, 153, 17}, "Recreate existing tables"},
        {form.clbTableNames, {16, 192, 553, 305}, ""},
        {form.btnConvert, {416, 520, 75, 25}, "Convert"},
        {form.btnClose, {497, 520, 75, 25}, "Close"},
        {form.GradientPanel1, {0, 0, 589, 29}, ""},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(c.w->geometry(), c.geometry) << c.text.toStdString();
        EXPECT_TRUE(c.w->isEnabled()) << c.text.toStdString();
        // The cast picks the check that fits the widget: buttons and the check box compare their
        // caption, line edits their content. The list and the banner match neither cast, so the
        // empty text in their rows is not compared.
        if (auto* b = qobject_cast<QAbstractButton*>(c.w)) {
            EXPECT_EQ(b->text(), c.text);
        }
        if (auto* e = qobject_cast<QLineEdit*>(c.w)) {
            EXPECT_EQ(e->text(), c.text);
        }
    }
    EXPECT_TRUE(form.cbRecreate->isChecked());
    EXPECT_EQ(form.clbTableNames->Count(), 0);
    EXPECT_EQ(form.clbTableNames->Columns(), 3);
    // The keyboard tests below also begin with the focus on the list.
    EXPECT_EQ(QApplication::focusWidget(), form.clbTableNames);

    // Labels sit at their places and are wide enough for their whole text.
    struct Label {
        QLabel* l;
        QPoint at;
        QString text;
    };
    const Label labels[] = {
        {form.Label2, {16, 48}, "Paradox folder"},
        {form.Label1, {16, 96}, "Access database (*.mdb; *.accdb)"},
        {form.Label3, {16, 525}, "*Paradox tables are read directly: no database engine needed."},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(l.l->pos(), l.at) << l.text.toStdString();
        EXPECT_EQ(l.l->text(), l.text);
        // Measured with the label's own font, so a substituted font with wider letters would show
        // up as a cut-off text.
        EXPECT_GE(l.l->width(), l.l->fontMetrics().horizontalAdvance(l.text));
    }
    EXPECT_EQ(form.Label3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Label3 alone is compared with blue; Label1 has to follow the form's colour, which shows that
    // the blue was not set for the whole window.
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText),
              form.palette().color(QPalette::WindowText));

    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.btnConvert->font().pixelSize(), 11) << "controls inherit the form's font";
    // The family can be checked only where this font file exists; elsewhere some other font may be
    // used.
    if (QFile::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(QFontInfo(form.font()).family(), "Tahoma");
    }
}

TEST_F(MainForm, TabVisitsTheControlsInTheStoredOrderAndWrapsAround) {
    // The order differs from the one on the screen. It starts after the list, which has the focus
    // at first, and names the list last, so the ninth press proves the wrap-around.
    QWidget* const expected[] = {form.edtAccessDB,  form.edtParadoxFolder, form.btnClose,
                                 form.btnConvert,   form.btnOpenDB,        form.cbRecreate,
                                 form.btnBrowseMDB, form.btnBrowseFolder,  form.clbTableNames};
    ASSERT_EQ(QApplication::focusWidget(), form.clbTableNames);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // One step back from the list has to reach the entry before it in the array.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.btnBrowseFolder);
}

TEST_F(MainForm, EnterAndEscapePressNothingWhereverTheFocusIs) {
    // With a folder that does not exist, an Open set off by Enter would leave an error in the
    // dialog log and be noticed.
    form.edtParadoxFolder->setText("/nonexistent");
    // Application is shared by the tests in this program and an earlier one may have set the flag
    // already, so only a change counts.
    const bool terminatedBefore = Application->Terminated();
    // Nine stops are one full round, so the three keys are tried on every control that Tab can
    // reach.
    for (int stop = 0; stop < 9; ++stop) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.log.front();
    EXPECT_EQ(Application->Terminated(), terminatedBefore);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.cbRecreate->isChecked());
}

// Disabling is a plain switch and not a counter: one EnableControls undoes any number of
// DisableControls calls before it.
TEST_F(MainForm, TwoDisablesAndOneEnableLeaveTheNineControlsEnabled) {
    QWidget* const nine[] = {form.btnClose,         form.btnConvert,   form.btnOpenDB,
                             form.edtParadoxFolder, form.edtAccessDB,  form.clbTableNames,
                             form.cbRecreate,       form.btnBrowseMDB, form.btnBrowseFolder};
    form.DisableControls();
    for (QWidget* w : nine) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // The casts give the list one element type, which the compiler could not deduce from pointers
    // to different classes.
    for (QWidget* w : {static_cast<QWidget*>(form.GradientPanel1), static_cast<QWidget*>(&form),
                       static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.Label3)})
        EXPECT_TRUE(w->isEnabled()) << "the banner, the labels and the window stay enabled";
    form.DisableControls();
    form.EnableControls();
    for (QWidget* w : nine) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

TEST_F(MainForm, CheckListRunsDownThreeColumnsThenScrollsSideways) {
    TCheckListBox& list = *form.clbTableNames;
    // Whole rows that fit in one column, taken while the list is empty and has no scroll bar. The
    // division drops a partly visible row.
    const int rowsWithoutScrollBar = list.viewport()->height() / list.ItemHeight();
    ASSERT_GT(rowsWithoutScrollBar, 10);
    // Five more entries than three full columns hold: with 18 rows that makes 59 entries, and the
    // last five need a fourth column.
    for (int i = 0; i < 3 * rowsWithoutScrollBar + 5; ++i) list.Add("TABLE" + std::to_string(i));
    // The scroll bar comes with the view's next layout pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.horizontalScrollBar()->isVisible(); }))
        << "a fourth column needs scrolling";
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);
    // The scroll bar takes its height from the columns.
    const int rows = list.viewport()->height() / list.ItemHeight();

    const int column = list.ColumnWidth();
    // The width is a whole number, so a third of the viewport may be rounded by up to half a
    // pixel.
    EXPECT_NEAR(column, list.viewport()->width() / 3.0, 0.5);
    // visualItemRect answers in viewport coordinates, so these positions hold only while the list
    // is scrolled to its start.
    const auto at = [&](int i) { return list.visualItemRect(list.item(i)).topLeft(); };
    EXPECT_EQ(at(0), QPoint(0, 0));
    EXPECT_EQ(at(1), QPoint(0, list.ItemHeight())) << "the second item is below the first";
    EXPECT_EQ(at(rows).x(), column) << "the next column starts after a full one";
    EXPECT_EQ(at(2 * rows).x(), 2 * column);
    // Sorted as text, TABLE10 would come right after TABLE1 and the index would no longer match
    // the number in the name.
    EXPECT_EQ(list.Text(rows), "TABLE" + std::to_string(rows)) << "unsorted";

    // Space toggles the current entry between two states only.
    list.setFocus();
    list.setCurrentRow(1);
    // A new entry is unchecked, so the first press checks it. A third state in the cycle would
    // show at the second or third press.
    for (TCheckBoxState expected : {cbChecked, cbUnchecked, cbChecked}) {
        QTest::keyClick(&list, Qt::Key_Space);
        EXPECT_EQ(list.State(1), expected);
    }
}

TEST_F(MainForm, CheckAllLeavesGrayedAndDisabledEntriesAloneWhenAsked) {
    TCheckListBox& list = *form.clbTableNames;
    // A stays an ordinary entry, B becomes grayed and C disabled, so each of the two exceptions
    // has an entry of its own.
    for (const char* n : {"A", "B", "C"}) list.Add(n);
    list.SetState(1, cbGrayed);
    list.SetItemEnabled(2, false);
    // The two false arguments leave out grayed and disabled entries, so only A changes.
    list.CheckAll(cbChecked, false, false);
    EXPECT_EQ(list.State(0), cbChecked);
    EXPECT_EQ(list.State(1), cbGrayed);
    EXPECT_EQ(list.State(2), cbUnchecked);
    // Without the extra arguments grayed entries are included again: B goes from grayed to
    // unchecked.
    list.CheckAll(cbUnchecked);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.State(i), cbUnchecked);
}

TEST_F(MainForm, CloseAsksTheApplicationToEndWithoutAQuestion) {
    // Close only sets the flag that asks the application to end; the test process itself carries
    // on and can read it.
    Click(form.btnClose);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(dialogs.log.empty());
}

}  // namespace
