/*
 * Carries the window program from start to end: it answers the command line, owns the forms, runs
 * the event loop and turns failures into error boxes. The constructor sets the global Application
 * and the destructor clears it. AddForm keeps the forms in order of creation, the first becoming
 * the one Run shows. A failure caught in HandleEvent passes through HandleException to
 * ShowException, which boils it down to one message for Dialogs().
 */
#include "application/Application.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QString>
#include <algorithm>

#include "application/Dialogs.h"

TApplication* Application = nullptr;

QPoint PlaceOnScreen(const QRect& area, const QSize& frame) {
    const auto along = [](int start, int length, int size) {
        // Besides pinning an oversized frame to the start, this keeps the bounds of std::clamp in
        // order, as it requires: length 800 and size 1000 would put the upper bound 200 below the
        // lower.
        if (size >= length) return start;
        // On an area from 100 with length 1000, a frame of 400 starts at 100 + 600 / 2 = 400,
        // within the allowed 100 to 700.
        const int centred = start + (length - size) / 2;
        return std::clamp(centred, start, start + length - size);
    };
    return {along(area.left(), area.width(), frame.width()),
            along(area.top(), area.height(), frame.height())};
}

void ShowOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(PlaceOnScreen(screen->availableGeometry(), window->frameSize()));
    window->show();
}

bool StartUpText(int argc, const char* const* argv, std::string& text) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            text =
                "Usage: tabhaul [QT-OPTIONS]\n"
                "Opens the Tabhaul window, which converts the Paradox tables of a folder\n"
                "into a Microsoft Access (.mdb or .accdb) database. The window takes no\n"
                "arguments of its own beyond these; Qt's options (such as -platform) are\n"
                "passed on.\n"
                "\n"
                "  -h, --help     Print this text and exit\n"
                "  --version      Print the version and exit\n"
                "\n"
                "For many folders, or without a desktop, use tabhaul-convert(1).\n"
                "The user guide: /usr/share/doc/tabhaul/guide.html\n";
            return true;
        }
        if (arg == "--version") {
            text = std::string("tabhaul ") + TABHAUL_VERSION + "\n";
            return true;
        }
    }
    return false;
}

std::string FailureDisplayText(const std::string& message) {
    // Compared as a code point, so a message ending in any letter, digit or
    // other character above the full stop gets one.
    const QString text = QString::fromStdString(message);
    if (text.isEmpty()) return message;
    const QChar last = text.back();
    const char32_t code = last.isLowSurrogate() && text.size() > 1
                              ? QChar::surrogateToUcs4(text.at(text.size() - 2), last)
                              : last.unicode();
    // "Done" becomes "Done.", while "Done." and "(none)" stay as they are: the closing parenthesis
    // is 0x29, below the full stop's 0x2E.
    return code > U'.' ? message + "." : message;
}

std::string InnermostMessage(const std::exception& failure) {
    std::string message = failure.what();
    try {
        // Does nothing when no failure is nested inside, which ends the recursion. With "disk
        // full" nested in "cannot convert" the catch below yields "disk full".
        std::rethrow_if_nested(failure);
    } catch (const std::exception& inner) {
        std::string innerMessage = InnermostMessage(inner);
        if (!innerMessage.empty()) message = std::move(innerMessage);
    } catch (...) {
        // An inner failure without a message leaves the outer one's.
    }
    return message;
}

TApplication::TApplication(int& argc, char** argv) {
    // Qt allows one application object at a time, so an existing one is used and stays with its
    // owner. QApplication keeps references to argc and argv, which must outlive it.
    if (!QCoreApplication::instance()) FOwnedApp = std::make_unique<QApplication>(argc, argv);
    FTitle = kApplicationTitle;
    Application = this;
}

TApplication::~TApplication() {
    // Forms go first, the newest first, while the Qt application still exists.
    while (!FForms.empty()) {
        TOwnedForm owned = std::move(FForms.back());
        FForms.pop_back();
        // The entry has left the list before the form's destructor runs, and the caller's pointer
        // is cleared only afterwards, so destructor code can still reach the form through it.
        owned.Form.reset();
        *owned.Reference = nullptr;
    }
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tabhaul.svg")));
    // Lets the desktop match the window to tabhaul.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tabhaul"));
    // Closing the main window ends the loop as Terminate does.
    QApplication::setQuitOnLastWindowClosed(true);
}

void TApplication::AddForm(std::unique_ptr<QWidget> form, QWidget** reference) {
    if (!FMainForm) FMainForm = form.get();
    // reference is kept for the destructor to write through, so the pointer it refers to must
    // outlive this object.
    FForms.push_back({std::move(form), reference});
}

int TApplication::Run() {
    if (FMainForm) {
        ShowOnScreen(FMainForm);
    }
    if (FTerminated) return 0;
    return QApplication::exec();
}

void TApplication::Terminate() {
    FTerminated = true;
    // Queued, so that the handler that asked returns before the loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
    QCoreApplication::sendPostedEvents();
    // Handlers run inside this call, so the caller can be re-entered before it returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        HandleException(failure);
    } catch (...) {
        HandleException(std::runtime_error("An unknown failure occurred."));
    }
}

void TApplication::HandleException(const std::exception& failure) { ShowException(failure); }

void TApplication::ShowException(const std::exception& failure) {
    Dialogs().MessageBox(FTitle, FailureDisplayText(InnermostMessage(failure)), miError);
}
