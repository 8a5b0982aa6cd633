// The real dialogs, answered through the keyboard as a user would: the
// password prompt and the two kinds of message box.
#include <gtest/gtest.h>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/Application.h"
#include "app/Dialogs.h"
#include "db/Exception.h"

namespace {

// Runs `answer` on the modal dialog once it is open.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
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
        QTest::keyClicks(edit, "s3cret");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(Dialogs().AskPassword("CUSTOMER"), std::optional<std::string>("s3cret"));

    WhenModalOpens([](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>(), "typed");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(Dialogs().AskPassword("ORDERS"), std::nullopt);
}

TEST(QtDialogs, FailureBoxHasTheErrorIconAndThePlainBoxNone) {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    } seen;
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
    ShowMessage("3 tables converted to Microsoft Access");
    EXPECT_EQ(seen.title.toStdString(), Application->Title());
    EXPECT_EQ(seen.text, "3 tables converted to Microsoft Access");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

}  // namespace
