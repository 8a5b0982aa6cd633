// The application title and the top-level failure display.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Application.h"
#include "db/Exception.h"
#include "tests/main/WindowFixture.h"

namespace {

TEST(ApplicationTitle, IsTheFileNameCutAtTheFirstFullStopInLowerCaseAfterTheFirst) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/opt/tools/MY.TOOL.EXE", "My"},
        {"/usr/bin/Tabhaul.exe", "Tabhaul"},
        {"/usr/local/bin/tabhaul", "tabhaul"},
        {"TabHaul", "Tabhaul"},
        {"/x/\xC3\x84PFEL.bin", "\xC3\x84pfel"},  // non-ASCII letters lower-cased too
        {"/x/.hidden", ""},
        {"/home/a.b/Tool", "Tool"},  // only the file name counts
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationTitleOf(c.path), c.title) << c.path;
    EXPECT_EQ(Application->Title(), "main_tests") << "derived from the running executable";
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
    for (const auto& c : cases) EXPECT_EQ(FailureDisplayText(c.message), c.shown) << c.message;
}

TEST(FailureDisplay, ShowsTheInnermostNonEmptyMessage) {
    try {
        try {
            throw Exception("The file is locked");
        } catch (...) {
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
        EXPECT_EQ(InnermostMessage(e), "Outer");
    }
}

TEST(FailureDisplay, AFailureEscapingAHandlerShowsAnErrorBoxAndTheProgramGoesOn) {
    TScriptedDialogs dialogs;
    bool after = false;
    Application->HandleEvent([] { throw Exception("Table CUSTOMER is damaged"); });
    Application->HandleEvent([] { throw std::runtime_error("Out of range"); });
    Application->HandleEvent([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"error: Table CUSTOMER is damaged.",
                                                     "error: Out of range."}));
    EXPECT_EQ(dialogs.captions, (std::vector<std::string>{"main_tests", "main_tests"}));

    ShowMessage("As it is");
    EXPECT_EQ(dialogs.log.back(), "plain: As it is") << "the plain box adds nothing";
    EXPECT_EQ(dialogs.captions.back(), Application->Title());
}

}  // namespace
