#include "main/Main.h"

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Tabhaul");
    resize(600, 420);
}
