// Start-up: the application object, the main window, the event loop.
#include <QApplication>

#include "main/Main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
