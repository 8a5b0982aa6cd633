// The real dialogs, answered through the keyboard and mouse as a user would:
// the password prompt, the message boxes, the question and the file dialog;
// and the window program's answers that need no display.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "application/Application.h"
#include "application/Dialogs.h"
#include "db/Exception.h"
#include "tests/Require.h"

namespace {

// Runs `answer` on the modal dialog once it is open.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
    // The call that opens the dialog blocks until it is closed, so the answer has to be arranged
    // beforehand. A zero timer fires once events are processed again, which happens in the
    // dialog's own event loop. The lambda holds a copy of answer because this function has
    // returned by then. The answer must close the dialog, or the blocked call does not come back.
    QTimer::singleShot(0, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr) << "a modal dialog is open";
        answer(modal);
    });
}

TEST(QtDialogs, PasswordPromptNamesTheTableMasksTheInputAndCancelGivesNothing) {
    WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->labelText().contains("CUSTOMER"));
        EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Keys are sent to the edit field itself, so the text takes the same way as a user's
        // typing; the masking affects only the display and the caller gets the plain text.
        QTest::keyClicks(edit, "s3cret");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(Dialogs().AskPassword("CUSTOMER"), std::optional<std::string>("s3cret"));

    WhenModalOpens([](QWidget* modal) {
        // Text is typed before Escape to show that Cancel gives no value at all, and neither the
        // typed text nor an empty password.
        QTest::keyClicks(modal->findChild<QLineEdit*>(), "typed");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(Dialogs().AskPassword("ORDERS"), std::nullopt);
}

TEST(QtDialogs, FailureBoxHasTheErrorIconAndThePlainBoxNone) {
    // Holds copies of what the box showed, because the box is gone by the time the blocked call
    // returns and the checks run.
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    } seen;
    // Used for both boxes below. It fills seen by reference and then presses Return, which lets
    // the waiting call go on.
    const auto record = [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon()};
        EXPECT_EQ(box->buttons().size(), 1) << "one OK button";
        QTest::keyClick(box, Qt::Key_Return);
    };

    WhenModalOpens(record);
    Application->HandleEvent([] { throw Exception("Cannot open <file>"); });
    EXPECT_EQ(seen.title.toStdString(), Application->Title());
    EXPECT_EQ(seen.text, "Cannot open <file>.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);

    WhenModalOpens(record);
    // A plain message, unlike the error above, is shown exactly as given, with no full stop added.
    ShowMessage("3 tables converted to Microsoft Access");
    EXPECT_EQ(seen.title.toStdString(), Application->Title());
    EXPECT_EQ(seen.text, "3 tables converted to Microsoft Access");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

TEST(QtDialogs, EightyWarningsScrollInABoxNoTallerThanTheScreenWithItsOkOnIt) {
    std::string text = "Some tables were converted with warnings:";
    // With the heading this makes 81 lines, meant to be more than a screen can show at once.
    for (int i = 1; i <= 80; ++i)
        text += "\nTABLE" + std::to_string(i) + ": validity checks not read (damaged file)";
    // Shows that the checks in the lambda were really reached; they report nothing when they do
    // not run.
    bool seen = false;
    WhenModalOpens([&seen](QWidget* modal) {
        seen = true;
        // The available area leaves out panels and docks, and frameGeometry includes the title bar
        // and borders, so the comparison covers the whole window as the user sees it.
        const QRect area = modal->screen()->availableGeometry();
        EXPECT_LE(modal->frameGeometry().height(), area.height());
        EXPECT_TRUE(area.contains(modal->frameGeometry())) << "wholly on the screen";
        EXPECT_EQ(modal->windowTitle(), "Tabhaul");
        auto* scroll = modal->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the text scrolls";
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        // The button's position is relative to itself, so it is mapped to screen coordinates
        // before it is compared with the screen area.
        EXPECT_TRUE(area.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        // Clicking OK is also what ends the blocked ShowMessage call.
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowMessage(text);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closed it";
}

TEST(QtDialogs, TheQuestionAnswersYesOnReturnAndNoOnEscape) {
    // Return presses the default button, which has to be Yes, while Escape has to count as No.
    for (const auto& [key, answer] : {std::pair{Qt::Key_Return, true}, {Qt::Key_Escape, false}}) {
        // The init-capture makes a plain copy of key, since structured bindings could not be
        // captured directly before C++20.
        WhenModalOpens([key = key](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Tabhaul");
            EXPECT_EQ(box->text(), "Create it?");
            EXPECT_EQ(box->buttons().size(), 2);
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(AskYesNo("Create it?"), answer);
    }
}

TEST(QtDialogs, TheFileDialogAcceptsTheNameOfAFileThatDoesNotExistYet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // This is the object name of the name field in Qt's own file dialog. A native dialog of
        // the desktop has no such child widget.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, "new.mdb");
        QTest::keyClick(name, Qt::Key_Return);
    });
    TOpenDialog open;
    open.Filter = "MsAccess Files (*.mdb);;All Files (*)";
    open.InitialDir = dir.path().toStdString();
    ASSERT_TRUE(open.Execute());
    // Only a bare name was typed, so the full path shows that it was joined to InitialDir. The
    // file need not exist for Execute to succeed.
    EXPECT_EQ(open.FileName, dir.filePath("new.mdb").toStdString());
}

TEST(StartUp, TabhaulHelpAndVersionPrintTextAndExitWithoutADisplay) {
    const QString program = QStringLiteral(TABHAUL_BINARY_DIR "/app/tabhaul");
    if (!QFileInfo(program).isExecutable()) SKIP_MISSING() << "tabhaul not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these variables gone the program has no display to connect to, so it can end normally
    // only if both options are answered without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const auto& [arg, start] :
         {std::pair{"--help", "Usage: tabhaul"}, {"--version", "tabhaul 1."}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {arg});
        // The limit keeps a program that hangs from stopping the whole test run.
        ASSERT_TRUE(p.waitForFinished(60000)) << arg;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << arg;
        // The program's error output is added to the failure text, since it is the best hint at
        // why the exit code differs.
        EXPECT_EQ(p.exitCode(), 0) << arg << ": " << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().startsWith(start)) << arg;
    }
}

}  // namespace
