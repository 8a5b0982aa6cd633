/*
 * Implements the program's modal dialogs on Qt and the switch that lets another implementation
 * take their place. Callers use the free functions or TOpenDialog, which add the application's
 * title or carry the chosen path back, and reach the dialog object through Dialogs(). MessageBox
 * measures its box first and hands a text that is too tall to ScrollingMessageBox, both using the
 * same share of the screen. Cancel in a choosing dialog comes back as an empty optional, which the
 * wrappers report as false while keeping the caller's string.
 */
#include "application/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "application/Application.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The window a dialog is modal for: the active one, else the main form.
QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return Application ? Application->MainForm() : nullptr;
}

// The share of the screen's free area a message box may take before its
// text scrolls.
constexpr double kMessageScreenShare = 0.75;

// The free area of the screen a dialog opens on.
QRect ScreenArea(QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a screen, a nominal 1024 by 768 area keeps the size limits worked out from it above
    // zero.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A message box whose text scrolls: as high as the text needs up to a share of
// the screen, never more, so that its OK button always stays on the screen.
void ScrollingMessageBox(const QString& caption, const QString& text, QWidget* parent) {
    QDialog box(parent);
    box.setWindowTitle(caption);
    // Made without a parent: the scroll area takes over the label, and the layout hands the scroll
    // area and the buttons to box, so all of them go when box leaves scope.
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(6);
    auto* scroll = new QScrollArea;
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(scroll);
    layout->addWidget(buttons);

    const QRect area = ScreenArea(parent);
    // The text's own size plus the frame on both sides, and in width also the vertical scroll bar,
    // so that the bar does not take room from the text when it appears.
    const QSize wanted = label->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width() +
                                                       2 * scroll->frameWidth(),
                                                   2 * scroll->frameWidth());
    const int maxWidth = int(area.width() * kMessageScreenShare);
    const int maxHeight = int(area.height() * kMessageScreenShare);
    // A minimum, because a scroll area would otherwise settle for a small default size. The button
    // row is taken off the height first: a free area 1080 high gives a limit of 810, and with a
    // row of 30 the text gets at most 780.
    scroll->setMinimumSize(std::min(wanted.width(), maxWidth),
                           std::min(wanted.height(), maxHeight - buttons->sizeHint().height()));
    box.setMaximumSize(maxWidth, maxHeight);
    box.exec();
}

class TQtDialogs : public TDialogs {
  public:
    void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) override {
        QMessageBox box(icon == miError ? QMessageBox::Critical : QMessageBox::NoIcon, Q(caption),
                        Q(text), QMessageBox::Ok, DialogParent());
        box.setTextFormat(Qt::PlainText);
        // A text that would make the box taller than its share of the screen
        // goes into a box of its own that scrolls.
        if (box.sizeHint().height() > ScreenArea(DialogParent()).height() * kMessageScreenShare) {
            // The box above served only to be measured and is not shown.
            ScrollingMessageBox(Q(caption), Q(text), DialogParent());
            return;
        }
        box.exec();
    }

    bool AskYesNo(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Question, Q(caption), Q(text),
                        QMessageBox::Yes | QMessageBox::No, DialogParent());
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape or closing the window counts as No, so only choosing Yes gives true.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    std::optional<std::string> BrowseForFolder(const std::string& caption, const std::string& root,
                                               const std::string& folder) override {
        // folder decides where browsing starts; root is used only when folder is empty.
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
        // The name typed need not exist: "Convert" offers to create a new
        // database under it.
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = Q(filter).split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        // The caller numbers two filters 1 and 2 where the list has 0 and 1; a number outside that
        // range is ignored, since at() must not go past the list.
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
        // An empty string here means OK with nothing typed; Cancel is the nullopt above.
        return dialog.textValue().toStdString();
    }
};

TQtDialogs qtDialogs;
TDialogs* current = &qtDialogs;

}  // namespace

TDialogs& Dialogs() { return *current; }

TDialogs* SetDialogs(TDialogs* dialogs) {
    TDialogs* previous = current;
    // The object is not owned: a caller that sets its own must keep it alive until another is set,
    // and can pass the returned pointer back to restore the earlier one.
    current = dialogs ? dialogs : &qtDialogs;
    return previous;
}

void ShowMessage(const std::string& text) {
    Dialogs().MessageBox(Application ? Application->Title() : std::string(), text, miNone);
}

bool AskYesNo(const std::string& text) {
    return Dialogs().AskYesNo(Application ? Application->Title() : std::string(), text);
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
    std::optional<std::string> chosen = Dialogs().BrowseForFolder(caption, root, directory);
    if (!chosen) return false;
    directory = *chosen;
    return true;
}

bool TOpenDialog::Execute() {
    std::optional<std::string> chosen =
        Dialogs().OpenFile(Filter, FilterIndex, InitialDir, FileName);
    if (!chosen) return false;
    // Overwritten only on OK, so the next Execute starts with the last chosen file.
    FileName = *chosen;
    return true;
}
