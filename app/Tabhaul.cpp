// Start-up: the application object, the main window, the event loop.
#include "app/Application.h"
#include "db/ProcessSignals.h"
#include "main/Main.h"

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    TApplication application(argc, argv);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(frmMain);
    return Application->Run();
}
