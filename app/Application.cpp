#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QString>

#include "app/Dialogs.h"

TApplication* Application = nullptr;

std::string ApplicationTitleOf(const std::string& executablePath) {
    QString name = QFileInfo(QString::fromStdString(executablePath)).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return {};
    // The first character keeps its case; a surrogate pair counts as one.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return (name.left(first) + name.mid(first).toLower()).toStdString();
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
    return code > U'.' ? message + "." : message;
}

std::string InnermostMessage(const std::exception& failure) {
    std::string message = failure.what();
    try {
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
    if (!QCoreApplication::instance()) FOwnedApp = std::make_unique<QApplication>(argc, argv);
    FTitle = ApplicationTitleOf(QCoreApplication::applicationFilePath().toStdString());
    Application = this;
}

TApplication::~TApplication() {
    // Forms go first, the newest first, while the Qt application still exists.
    while (!FForms.empty()) {
        TOwnedForm owned = std::move(FForms.back());
        FForms.pop_back();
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
    FForms.push_back({std::move(form), reference});
}

int TApplication::Run() {
    if (FMainForm) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize frame = FMainForm->frameSize();
            FMainForm->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
        FMainForm->show();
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
