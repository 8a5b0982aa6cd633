// The application title and the top-level failure display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <stdexcept>

#include "application/Application.h"
#include "db/Exception.h"
#include "tests/main/WindowFixture.h"

namespace {

TEST(ApplicationTitle, IsTheProgramsNameWhateverTheExecutableIsCalled) {
    EXPECT_EQ(Application->Title(), "Tabhaul") << "not derived from main_tests";
}

// Each axis is placed on its own: half the slack between area and frame, rounded down, plus the
// area's origin. For the 1024x768 area, (1024 - 589) / 2 gives 217 and (768 - 557) / 2 gives 105;
// the area at (100, 50) adds its origin to 105 and 21, giving (205, 71). Negative slack counts as
// none, so a frame 57 pixels too tall starts at the top edge while still centred across.
TEST(PlaceOnScreen, CentresAndKeepsTheWindowWhollyOnTheScreenOrItsTopLeftCornerOnIt) {
    const struct {
        QRect area;
        QSize frame;
        QPoint at;
    } cases[] = {
        {{0, 0, 1024, 768}, {589, 557}, {217, 105}},  // fits: centred
        {{0, 0, 800, 600}, {589, 557}, {105, 21}},
        {{100, 50, 800, 600}, {589, 557}, {205, 71}},  // a free area not at the origin
        {{0, 0, 512, 384}, {589, 557}, {0, 0}},        // 1024x768 at scale 2: too big
        {{0, 0, 1024, 500}, {589, 557}, {217, 0}},     // too tall only
        {{0, 0, 589, 557}, {589, 557}, {0, 0}},        // exactly
    };
    for (const auto& c : cases) {
        const QPoint at = PlaceOnScreen(c.area, c.frame);
        EXPECT_EQ(at, c.at) << c.area.width() << "x" << c.area.height();
        // Containment can only hold when both dimensions fit; the exact fit counts too, as
        // QRect::contains accepts shared edges.
        if (c.frame.width() <= c.area.width() && c.frame.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(at, c.frame)));
        }
    }
}

// The window as start-up shows it, on the screen of this process; run again
// below at scale 2, where the 800x600 test screen is 400x300 for the window.
TEST(StartUp, TheWindowIsShownWhollyOnTheScreenOrWithItsTopLeftCornerOnIt) {
    TfrmMain form;
    ShowOnScreen(&form);
    // The frame's size and position are read only once the window is exposed, since the window
    // system may settle them while showing it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    if (frame.width() <= area.width() && frame.height() <= area.height()) {
        EXPECT_TRUE(area.contains(frame));
    } else {
        EXPECT_EQ(frame.topLeft(), area.topLeft()) << "scale " << form.devicePixelRatio();
    }
}

TEST(StartUp, TheWindowIsPlacedOnTheScreenAtScaleTwo) {
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) GTEST_SKIP() << "this is the run at scale 2";
    QProcess p;
    // Qt takes the scale factor when the application object is constructed, so a second scale
    // needs a process of its own. The rest of the environment is passed on unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // The filter must repeat the other test's full name: by default gtest exits with 0 when a
    // filter matches nothing.
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=StartUp.TheWindowIsShownWhollyOnTheScreenOrWithItsTopLeftCornerOnIt"});
    // False after 60 seconds without an exit, which ends the test before the exit code is read.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
}

TEST(StartUp, HelpAndVersionAreAnsweredWithoutQtAndAnythingElseStartsTheWindow) {
    std::string text;
    const char* help[] = {"tabhaul", "--help"};
    ASSERT_TRUE(StartUpText(2, help, text));
    EXPECT_NE(text.find("tabhaul-convert"), std::string::npos) << text;
    // The option must be found behind Qt's own arguments, not just in first place.
    const char* version[] = {"tabhaul", "-platform", "offscreen", "--version"};
    ASSERT_TRUE(StartUpText(4, version, text));
    // Searching backwards from position 0 can match only there, so this is a prefix test.
    EXPECT_EQ(text.rfind("tabhaul 1.", 0), 0u) << text;
    const char* plain[] = {"tabhaul", "-platform", "offscreen"};
    EXPECT_FALSE(StartUpText(3, plain, text));
}

TEST(FailureDisplay, AppendsAFullStopOnlyAfterACharacterAboveIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Borland Database Engine (BDE) not detected.",
         "Borland Database Engine (BDE) not detected."},
        {"File not found", "File not found."},
        {"Code 42", "Code 42."},
        {"Ends in a colon:", "Ends in a colon:."},
        {"Ends in a slash/", "Ends in a slash/."},
        {"Really?", "Really?."},
        {"Stop!", "Stop!"},
        {"Comma,", "Comma,"},
        {"Dash-", "Dash-"},
        {"(Parenthesis)", "(Parenthesis)"},
        {"Trailing space ", "Trailing space "},
        {"Line\n", "Line\n"},
        {"Quote\"", "Quote\""},
        {"", ""},
        {"Umlaut \xC3\xA4", "Umlaut \xC3\xA4."},
    };
    // The last character's code decides: '/' and ':' lie above '.' and gain a stop, while '!', ','
    // and '-' lie below it and do not. The umlaut ends in byte 0xA4, which would be negative as a
    // signed char, yet must count as above.
    for (const auto& c : cases) EXPECT_EQ(FailureDisplayText(c.message), c.shown) << c.message;
}

TEST(FailureDisplay, ShowsTheInnermostNonEmptyMessage) {
    try {
        try {
            throw Exception("The file is locked");
        } catch (...) {
            // std::throw_with_nested attaches the exception being handled, so it has to be called
            // inside the catch block.
            std::throw_with_nested(Exception("Opening failed"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(InnermostMessage(e), "The file is locked");
    }
    try {
        try {
            throw Exception("");
        } catch (...) {
            std::throw_with_nested(Exception("Outer"));
        }
    } catch (const std::exception& e) {
        // The inner message is empty, so the nearest non-empty one outside it is shown.
        EXPECT_EQ(InnermostMessage(e), "Outer");
    }
}

TEST(FailureDisplay, AFailureEscapingAHandlerShowsAnErrorBoxAndTheProgramGoesOn) {
    TScriptedDialogs dialogs;
    bool after = false;
    Application->HandleEvent([] { throw Exception("Table CUSTOMER is damaged"); });
    Application->HandleEvent([] { throw std::runtime_error("Out of range"); });
    // Runs after two failures, one of them not an Exception, to show that neither left
    // HandleEvent.
    Application->HandleEvent([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"error: Table CUSTOMER is damaged.",
                                                     "error: Out of range."}));
    EXPECT_EQ(dialogs.captions, (std::vector<std::string>{"Tabhaul", "Tabhaul"}));

    ShowMessage("As it is");
    EXPECT_EQ(dialogs.log.back(), "plain: As it is") << "the plain box adds nothing";
    EXPECT_EQ(dialogs.captions.back(), Application->Title());
}

}  // namespace
