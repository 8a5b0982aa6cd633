// Start-up: the application object, the main window, the event loop.
#include <cstdio>
#include <string>

#include "application/Application.h"
#include "db/ProcessSignals.h"
#include "main/Main.h"

int main(int argc, char** argv) {
    // --help and --version answer before Qt looks for a display.
    std::string text;
    if (StartUpText(argc, argv, text)) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    IgnoreFileSizeSignal();
    TApplication application(argc, argv);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(frmMain);
    return Application->Run();
}
