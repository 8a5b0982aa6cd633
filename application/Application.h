// The application object: start-up, the main form, the event loop, the title
// every message box carries, and the display of a failure that escapes an
// event handler.
//
// Qt does not let an exception travel through its event loop, so every event
// handler of the window runs inside HandleEvent, which catches what escapes
// and shows it the way the message loop of the original platform did: an
// error box, after which the program goes on.
#pragma once

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

class QPoint;
class QRect;
class QSize;

// The caption of every message box: the program's name, whatever the
// executable is called.
inline constexpr const char* kApplicationTitle = "Tabhaul";

// Where a window whose frame has `frame`'s size goes on a screen whose free
// area is `area`: centred, then moved so that it lies wholly inside the area.
// A frame larger than the area in one direction starts at the area's left or
// top edge, so that its title bar and its top-left corner stay reachable.
QPoint PlaceOnScreen(const QRect& area, const QSize& frame);

// Shows `window` on its screen, placed there by PlaceOnScreen.
void ShowOnScreen(QWidget* window);

// What the window program answers to --help and --version before it needs a
// display: the text to print and true when the program is to end with it.
bool StartUpText(int argc, const char* const* argv, std::string& text);

// The text the failure display shows for a message: a full stop is appended
// when the last character's code is above that of the full stop.
std::string FailureDisplayText(const std::string& message);

// The message of the innermost nested failure (std::nested_exception) whose
// message is not empty; the failure's own message otherwise.
std::string InnermostMessage(const std::exception& failure);

class TApplication {
  public:
    // Creates the Qt application object when there is none yet.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Makes the fonts the window asks for available and sets the program's icon.
    void Initialize();
    // The main window has its own task-bar entry; on this platform every
    // top-level window has one, so the setting is kept for its own sake.
    bool MainFormOnTaskBar = false;

    // Creates a form, stores it in `reference` and, for the first form, makes
    // it the main form. The application owns the form and destroys it (and
    // clears `reference`) when it ends.
    template <class TForm>
    void CreateForm(TForm*& reference) {
        auto form = std::make_unique<TForm>();
        reference = form.get();
        AddForm(std::move(form), reinterpret_cast<QWidget**>(&reference));
    }
    QWidget* MainForm() const { return FMainForm; }

    // Shows the main form centred on its screen (wholly on it, see
    // PlaceOnScreen) and runs the event loop until
    // Terminate or the main form is closed. Returns the exit code.
    int Run();
    // Asks the event loop to end at its next turn.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles every event already waiting, without waiting for new ones.
    void ProcessMessages();

    const std::string& Title() const { return FTitle; }

    // Runs an event handler; a failure that escapes it goes to HandleException.
    void HandleEvent(const std::function<void()>& handler);
    // Shows a failure in an error box with the title as caption.
    void HandleException(const std::exception& failure);
    void ShowException(const std::exception& failure);

  private:
    void AddForm(std::unique_ptr<QWidget> form, QWidget** reference);

    std::unique_ptr<QApplication> FOwnedApp;
    std::string FTitle;
    QWidget* FMainForm = nullptr;
    struct TOwnedForm {
        std::unique_ptr<QWidget> Form;
        QWidget** Reference;
    };
    std::vector<TOwnedForm> FForms;
    bool FTerminated = false;
};

// The one application object, from its creation until it is destroyed.
extern TApplication* Application;
