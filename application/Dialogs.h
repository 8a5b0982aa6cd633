// The program's modal dialogs: the plain message box, the error box, the
// yes/no question, the folder browser, the file-open dialog and the password
// prompt. They go
// through one interface, TDialogs, so that tests put a scripted stand-in in
// place of the real dialogs; the real ones are Qt's.
#pragma once

#include <optional>
#include <string>

enum TMsgIcon { miNone, miError };

class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // A modal box with one OK button. A text too long for the screen scrolls
    // inside the box, which never grows taller than the screen.
    virtual void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    // The folder chosen, or nothing on Cancel. `folder` is selected at the start
    // when not empty; `root` limits the tree when not empty.
    virtual std::optional<std::string> BrowseForFolder(const std::string& caption,
                                                       const std::string& root,
                                                       const std::string& folder) = 0;
    // The full path of the file chosen, or nothing on Cancel. `filter` is in
    // Qt's form ("Name (*.ext);;Other (*)"), `filterIndex` counts from 1.
    virtual std::optional<std::string> OpenFile(const std::string& filter, int filterIndex,
                                                const std::string& initialDir,
                                                const std::string& fileName) = 0;
    // The password the user typed for a protected table, or nothing on Cancel.
    virtual std::optional<std::string> AskPassword(const std::string& table) = 0;
};

// The dialogs in use: Qt's unless a stand-in was set.
TDialogs& Dialogs();
// Puts `dialogs` in place (nullptr for Qt's) and returns what was in place.
TDialogs* SetDialogs(TDialogs* dialogs);

// The text unchanged, without icon, the application title as caption.
void ShowMessage(const std::string& text);
// A yes/no question with the application title as caption; true for Yes.
bool AskYesNo(const std::string& text);

// Lets the user pick a folder; on OK `directory` receives it and the result is
// true. `directory` selects the folder shown at the start when not empty.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);

// The file-open dialog: no title of its own, the file need not exist.
class TOpenDialog {
  public:
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;  // in: the name shown; out: the full path chosen
    // True on OK, with FileName set to the chosen file.
    bool Execute();
};
