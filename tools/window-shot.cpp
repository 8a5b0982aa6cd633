// Saves a picture of the main window as a user sees it, optionally after
// opening a Paradox folder with "Open Paradox DB":
//   window-shot OUT.png [FOLDER]
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "app/Application.h"
#include "main/Main.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [PARADOX_FOLDER]\n", argv[0]);
        return 2;
    }
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(frmMain);
    frmMain->show();
    if (!QTest::qWaitForWindowExposed(frmMain)) return 1;
    if (argc > 2) {
        frmMain->edtParadoxFolder->setText(QString::fromLocal8Bit(argv[2]));
        QTest::mouseClick(frmMain->btnOpenDB, Qt::LeftButton);
    }
    Application->ProcessMessages();
    if (!frmMain->grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
