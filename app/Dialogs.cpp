/*
 * Shows the program's modal dialogs through Qt, behind an interface whose implementation can be
 * swapped at run time. The free functions and TOpenDialog contain no dialog code: they call
 * Dialogs(), which hands out the object that current points to, qtDialogs until SetDialogs changes
 * it. A dialog that lets the user choose returns an empty optional on Cancel, and the wrappers
 * turn that into false without touching the caller's string.
 */
#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include "app/Application.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The window a dialog is modal for: the active one, else the main form.
QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Null when there is no application object, and the dialog then opens without a parent.
    return Application ? Application->MainForm() : nullptr;
}

class TQtDialogs : public TDialogs {
  public:
    void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) override {
        QMessageBox box(icon == miError ? QMessageBox::Critical : QMessageBox::NoIcon, Q(caption),
                        Q(text), QMessageBox::Ok, DialogParent());
        // Left to itself Qt guesses the format, and a message that looks like HTML would be
        // rendered instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    std::optional<std::string> BrowseForFolder(const std::string& caption, const std::string& root,
                                               const std::string& folder) override {
        QFileDialog dialog(DialogParent(), Q(caption), Q(folder.empty() ? root : folder));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // Browsing only: no new folder, no renaming or deleting.
        dialog.setOption(QFileDialog::ReadOnly, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    }

    std::optional<std::string> OpenFile(const std::string& filter, int filterIndex,
                                        const std::string& initialDir,
                                        const std::string& fileName) override {
        QFileDialog dialog(DialogParent(), QString(), Q(initialDir));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The name typed need not exist: the run reports a missing file itself.
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = Q(filter).split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        // filterIndex counts from 1: with two filters, 2 selects at(1), while 0 or 3 would run
        // outside the list and so leaves the dialog's own choice in place.
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters.at(filterIndex - 1));
        if (!fileName.empty()) dialog.selectFile(Q(fileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    }

    std::optional<std::string> AskPassword(const std::string& table) override {
        QInputDialog dialog(DialogParent());
        dialog.setWindowTitle(QStringLiteral("Enter password"));
        dialog.setLabelText(QStringLiteral("Password for table %1:").arg(Q(table)));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setInputMode(QInputDialog::TextInput);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    }
};

TQtDialogs qtDialogs;
// Not null at any time, because SetDialogs puts qtDialogs in for a null argument; Dialogs() relies
// on that when it dereferences without a check.
TDialogs* current = &qtDialogs;

}  // namespace

TDialogs& Dialogs() { return *current; }

TDialogs* SetDialogs(TDialogs* dialogs) {
    TDialogs* previous = current;
    current = dialogs ? dialogs : &qtDialogs;
    return previous;
}

void ShowMessage(const std::string& text) {
    Dialogs().MessageBox(Application ? Application->Title() : std::string(), text, miNone);
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
    // directory is both input and output: its old value is where browsing starts, and only OK
    // overwrites it.
    std::optional<std::string> chosen = Dialogs().BrowseForFolder(caption, root, directory);
    if (!chosen) return false;
    directory = *chosen;
    return true;
}

bool TOpenDialog::Execute() {
    std::optional<std::string> chosen =
        Dialogs().OpenFile(Filter, FilterIndex, InitialDir, FileName);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}
