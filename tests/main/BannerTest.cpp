// The banner across the top: its settings, its tooltip, and the click that
// opens the address.
#include <QFile>
#include <QFontInfo>
#include <QHelpEvent>
#include <QToolTip>

#include "tests/main/WindowFixture.h"
#include "util/VCLUtils.h"

namespace {

using Banner = WindowTest;

// Records what would have been opened and answers as told.
struct TRecordingOpener {
    // The constructor puts its own handler in place of the current one and keeps what SetUrlOpener
    // hands back, so that the destructor can restore it. The handler captures this, so the object
    // must stay where it was built for as long as the handler is installed; result is copied and
    // stays the same for the object's whole life.
    explicit TRecordingOpener(bool result) {
        previous = SetUrlOpener([this, result](const QUrl& url) {
            opened.push_back(url);
            return result;
        });
    }
    ~TRecordingOpener() { SetUrlOpener(previous); }
    std::vector<QUrl> opened;
    TUrlOpener previous;
};

TEST_F(Banner, HasItsStoredSettings) {
    TGradientPanel& b = *form.GradientPanel1;
    EXPECT_EQ(b.geometry(), QRect(0, 0, 589, 29));
    EXPECT_EQ(b.BeginColor(), clGray);
    EXPECT_EQ(b.EndColor(), clBlack);
    EXPECT_EQ(b.GradientStyle(), gsVertical);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
    EXPECT_EQ(b.BevelOuter(), bvNone);
    EXPECT_EQ(b.BevelInner(), bvNone);
    // rfind with a start position of 0 can match only at index 0, which makes it a prefix test: a
    // caption with a single leading space gives npos.
    EXPECT_EQ(b.Caption().rfind("  ", 0), 0u) << "the caption begins with two spaces";
    EXPECT_GT(b.Caption().size(), 2u);
    EXPECT_EQ(b.Caption().find('\n'), std::string::npos);
    EXPECT_EQ(b.FontColor(), clSilver);
    EXPECT_EQ(b.font().pixelSize(), 11);
    EXPECT_TRUE(b.font().italic());
    // QFontInfo tells which font was really matched, not which one was asked for, so a machine
    // without Arial may report Liberation Sans here.
    const QString family = QFontInfo(b.font()).family();
    EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(b.ParentDrag());
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
}

TEST_F(Banner, VisitWebsiteIsTheWindowsOnlyHint) {
    EXPECT_EQ(form.GradientPanel1->toolTip(), "Visit website");
    // findChildren searches the whole tree below the form, so widgets nested inside other controls
    // are checked as well.
    for (QWidget* w : form.findChildren<QWidget*>())
        if (w != form.GradientPanel1) {
            EXPECT_TRUE(w->toolTip().isEmpty()) << w->metaObject()->className();
        }

    // Resting the pointer on the banner shows it.
    const QPoint at(40, 10);
    // A help event carries the position twice, in the widget's and in the screen's coordinates.
    // sendEvent delivers it at once, so the tooltip can be checked without waiting for the hover
    // delay.
    QHelpEvent help(QEvent::ToolTip, at, form.GradientPanel1->mapToGlobal(at));
    QApplication::sendEvent(form.GradientPanel1, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Visit website");
    // The tooltip is shared by the whole application and would otherwise still be showing when the
    // next test starts.
    QToolTip::hideText();
}

TEST_F(Banner, TabbingNeverStopsOnIt) {
    // The tab order has nine stops, so twenty presses go round it more than twice. The focus
    // widget is fetched anew for each press because the press before moved it.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), form.GradientPanel1);
    }
}

TEST_F(Banner, AClickOpensTheAddressAndAFailureToOpenShowsNothing) {
    for (bool opens : {true, false}) {
        // Each pass has its own recorder, so its count starts at zero and the former opener is
        // back before the next pass.
        TRecordingOpener opener(opens);
        Click(form.GradientPanel1);
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0].toString().toStdString(), TfrmMain::WebsiteAddress());
    }
    EXPECT_TRUE(dialogs.log.empty());

    // Also while a run has the controls disabled.
    form.DisableControls();
    TRecordingOpener opener(true);
    Click(form.GradientPanel1);
    EXPECT_EQ(opener.opened.size(), 1u);
    form.EnableControls();
}

TEST(BannerAddress, DefaultsToTheGuideInstalledBesideTheProgram) {
    const std::string address = TfrmMain::WebsiteAddress();
    // The address depends on the build. One that does not begin with file: points at no local
    // guide, and the checks below would mean nothing.
    if (address.rfind("file:", 0) != 0) GTEST_SKIP() << "built with the address " << address;
    EXPECT_NE(address.find("/share/doc/tabhaul/guide.html"), std::string::npos) << address;
    EXPECT_TRUE(QFile::exists(TABHAUL_BINARY_DIR "/share/doc/tabhaul/guide.html"))
        << "the build tree holds the guide where the program looks for it";
}

TEST(ExecuteFile, ReportsSuccessAndFailureOfTheDesktopAsShellResults) {
    std::vector<QUrl> opened;
    bool result = true;
    // The handler takes result by reference, so the one installed here changes its answer once
    // result is set to false further down.
    TUrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return result;
    });
    EXPECT_GT(ExecuteFile("https://example.org/x", "", "", SW_SHOWNORMAL), 32);
    EXPECT_GT(ExecuteFile("guide.html", "", "/opt/doc", SW_SHOWNORMAL), 32);
    result = false;
    EXPECT_LE(ExecuteFile("https://example.org/y", "", "", SW_SHOWNORMAL), 32);
    EXPECT_LE(ExecuteFile("prog", "--flag", "", SW_SHOWNORMAL), 32) << "arguments are refused";
    // Restored before the assertion below, which leaves the function when it fails and would keep
    // a handler pointing at dead locals installed.
    SetUrlOpener(previous);
    // Four calls but three addresses: the one with arguments fails without reaching the opener.
    // The second call's relative name was joined to its directory, giving /opt/doc/guide.html.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/x"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile("/opt/doc/guide.html"));
}

}  // namespace
