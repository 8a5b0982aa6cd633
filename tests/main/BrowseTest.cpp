// The two "Browse" buttons, clicked with the mouse, against scripted dialogs.
#include <QTemporaryDir>

#include "tests/main/WindowFixture.h"

namespace {

using Browse = WindowTest;

TEST_F(Browse, FolderStartsAtAnExistingFolderAndTakesTheChoiceOnOk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real folder is needed here, since the dialog starts at the typed folder only when that
    // exists.
    Type(form.edtParadoxFolder, dir.path());
    dialogs.folderAnswers.push_back("/chosen/folder");
    Click(form.btnBrowseFolder);
    EXPECT_EQ(dialogs.log, std::vector<std::string>{"browse folder"});
    EXPECT_EQ(dialogs.folderCaption, "Paradox Folder");
    EXPECT_EQ(dialogs.folderRoot, "");
    EXPECT_EQ(dialogs.folderStart, dir.path().toStdString());
    EXPECT_EQ(form.edtParadoxFolder->text(), "/chosen/folder");
}

// Two rules in one test: a typed folder that is missing is not passed on as the starting point,
// and Cancel leaves even that wrong text in the field.
TEST_F(Browse, FolderThatDoesNotExistStartsEmptyAndCancelKeepsTheText) {
    Type(form.edtParadoxFolder, "/no/such/folder");
    Click(form.btnBrowseFolder);  // no answer queued: Cancel
    EXPECT_EQ(dialogs.folderStart, "");
    EXPECT_EQ(form.edtParadoxFolder->text(), "/no/such/folder");
}

TEST_F(Browse, DatabaseSplitsTheTextIntoFolderAndFileName) {
    // Each row gives the typed text, then the folder and the file name the dialog should be opened
    // with. The cut is at the last slash: "rel/dir/x.mdb" gives "rel/dir" and "x.mdb", while
    // "/data/" ends in the slash and so leaves the name empty.
    const struct {
        const char* text;
        const char* dir;
        const char* name;
    } cases[] = {
        {"", "", ""},
        {"/data/old.mdb", "/data", "old.mdb"},
        {"old.mdb", "", "old.mdb"},
        {"/data/", "/data", ""},
        {"/old.mdb", "/", "old.mdb"},  // the root stays a folder
        {"rel/dir/x.mdb", "rel/dir", "x.mdb"},
    };
    for (const auto& c : cases) {
        form.edtAccessDB->setText(c.text);
        Click(form.btnBrowseMDB);  // Cancel
        EXPECT_EQ(dialogs.fileDir, c.dir) << c.text;
        EXPECT_EQ(dialogs.fileName, c.name) << c.text;
        EXPECT_EQ(dialogs.fileFilter, "MsAccess Files (*.mdb *.accdb);;All Files (*)");
        EXPECT_EQ(dialogs.fileFilterIndex, 1);
        EXPECT_EQ(form.edtAccessDB->text(), c.text) << "Cancel changes nothing";
    }
    // Queued only now, because an answer waiting earlier would have been taken by the first click
    // in the loop instead of Cancel.
    dialogs.fileAnswers.push_back("/target/new.mdb");
    Click(form.btnBrowseMDB);
    EXPECT_EQ(form.edtAccessDB->text(), "/target/new.mdb");
    // Each click opens the dialog exactly once: six cases and the final choice make seven entries.
    EXPECT_EQ(dialogs.log.size(), std::size(cases) + 1);
}

}  // namespace
