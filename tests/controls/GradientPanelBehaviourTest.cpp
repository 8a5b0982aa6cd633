// Repaint scheduling and mouse presses of the gradient panel, on a shown panel
// driven through Qt's own event handling.
#include "controls/GradientPanel.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// Counts paints and records window-move requests instead of handing them to
// the window system, which the off-screen platform does not have.
class ObservedPanel : public TGradientPanel {
  public:
    using TGradientPanel::TGradientPanel;
    int paints = 0;
    std::vector<std::string>* log = nullptr;
    QWidget* movedWindow = nullptr;

  protected:
    void Paint() override {
        ++paints;
        TGradientPanel::Paint();
    }
    void StartWindowMove(QWidget* parentForm) override {
        movedWindow = parentForm;
        if (log) log->push_back("move");
    }
};

// Runs every pending event, repaints included.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(GradientPanelBehaviour, SettersScheduleARepaintOnlyOnAChange) {
    ObservedPanel panel;
    panel.resize(40, 20);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Settle();
    ASSERT_GT(panel.paints, 0) << "a shown panel paints";

    struct Case {
        const char* what;
        std::function<void()> set;
        bool repaints;
    };
    const Case cases[] = {
        {"same begin colour", [&] { panel.SetBeginColor(clTeal); }, false},
        {"same end colour", [&] { panel.SetEndColor(clGreen); }, false},
        {"same style", [&] { panel.SetGradientStyle(gsVertical); }, false},
        {"new begin colour", [&] { panel.SetBeginColor(clRed); }, true},
        {"new end colour", [&] { panel.SetEndColor(clBlue); }, true},
        {"new style", [&] { panel.SetGradientStyle(gsElliptic); }, true},
        {"parent drag on", [&] { panel.SetParentDrag(true); }, false},
        {"parent drag off", [&] { panel.SetParentDrag(false); }, false},
        {"same caption", [&] { panel.SetCaption(""); }, false},
        {"new caption", [&] { panel.SetCaption("x"); }, true},
        {"same alignment", [&] { panel.SetAlignment(taCenter); }, false},
        {"new bevel width", [&] { panel.SetBevelWidth(3); }, true},
    };
    for (const Case& c : cases) {
        panel.paints = 0;
        c.set();
        Settle();
        EXPECT_EQ(panel.paints > 0, c.repaints) << c.what;
    }
}

TEST(GradientPanelBehaviour, LeftPressMovesTheTopLevelWindowAfterOnMouseDown) {
    struct Case {
        bool parentDrag;
        Qt::MouseButton button;
        bool doubleClick;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, Qt::LeftButton, false, {"down left", "move"}},
        {true, Qt::LeftButton, true, {"down left double", "move"}},
        {true, Qt::RightButton, false, {"down right"}},
        {true, Qt::MiddleButton, false, {"down middle"}},
        {false, Qt::LeftButton, false, {"down left"}},
    };
    for (const Case& c : cases) {
        QWidget form;
        QWidget holder(&form);  // the panel sits one level below the form
        auto* panel = new ObservedPanel(&holder);
        form.resize(100, 60);
        holder.setGeometry(0, 0, 100, 60);
        panel->setGeometry(0, 0, 100, 30);
        std::vector<std::string> log;
        panel->log = &log;
        panel->SetParentDrag(c.parentDrag);
        panel->OnMouseDown = [&](QObject* sender, TMouseButton button, TShiftState shift, int x,
                                 int y) {
            EXPECT_EQ(sender, panel);
            EXPECT_EQ(QPoint(x, y), QPoint(5, 6));
            const char* names[] = {"left", "right", "middle"};
            log.push_back(std::string("down ") + names[button] +
                          (shift & ssDouble ? " double" : ""));
        };
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (c.doubleClick)
            QTest::mouseDClick(panel, c.button, Qt::NoModifier, QPoint(5, 6));
        else
            QTest::mousePress(panel, c.button, Qt::NoModifier, QPoint(5, 6));
        // (Widgets get the second press of a double click as the double-click
        // event alone, which is what mouseDClick sends.)
        EXPECT_EQ(log, c.expected) << "button " << c.button << " drag " << c.parentDrag;
        const bool moved = c.expected.back() == "move";
        EXPECT_EQ(panel->movedWindow, moved ? &form : nullptr);
        if (!c.doubleClick) QTest::mouseRelease(panel, c.button, Qt::NoModifier, QPoint(5, 6));
    }
}

TEST(GradientPanelBehaviour, ClickIsALeftPressAndReleaseOnThePanel) {
    ObservedPanel panel;
    panel.resize(40, 20);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    int clicks = 0;
    panel.OnClick = [&](QObject*) { ++clicks; };
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&panel, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(60, 3));  // let go outside
    EXPECT_EQ(clicks, 1);
    // On a drag handle the press starts a window move, and letting go ends it.
    panel.SetParentDrag(true);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(panel.movedWindow, &panel);  // a panel without a parent is its own window
}

}  // namespace
