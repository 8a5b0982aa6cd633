// Saves pictures of the main window as a user sees it:
//   window-shot OUT.png [FOLDER]                      after opening FOLDER
//   window-shot --run OUT.png FOLDER TARGET.mdb       during a run, mid-table
//   window-shot --question OUT.png FOLDER NEW.mdb     asking to create NEW.mdb
//   window-shot --failures OUT.png FOLDER TARGET.mdb  the list of failed tables
// A message box is drawn over the window where it opens, with a plain title
// bar (pictures are taken without a window manager). --failures converts every
// table of FOLDER into TARGET.mdb, then again without recreating, so that
// tables fail.
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "application/Application.h"
#include "main/Main.h"

namespace {

// The window with `box` drawn over its centre.
QPixmap WithBox(QWidget* window, QWidget* box) {
    QPixmap shot = window->grab();
    const QPixmap boxShot = box->grab();
    constexpr int kTitleHeight = 22;
    const QPoint at((shot.width() - boxShot.width()) / 2,
                    (shot.height() - boxShot.height() - kTitleHeight) / 2);
    QPainter p(&shot);
    const QRect title(at, QSize(boxShot.width(), kTitleHeight));
    p.fillRect(title, QColor(60, 60, 60));
    p.setPen(Qt::white);
    p.drawText(title.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, box->windowTitle());
    p.drawPixmap(at + QPoint(0, kTitleHeight), boxShot);
    p.setPen(QColor(60, 60, 60));
    p.drawRect(
        QRect(at, QSize(boxShot.width(), boxShot.height() + kTitleHeight)).adjusted(0, 0, -1, -1));
    return shot;
}

bool Save(const QPixmap& picture, const char* path) {
    if (picture.save(QString::fromLocal8Bit(path))) return true;
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
}

// Answers every message box as it opens; `take` decides whether the box is
// the one to picture (it is then pictured over the window before the answer).
class TBoxWatcher {
  public:
    std::function<bool(QMessageBox*)> take;
    QPixmap picture;
    TBoxWatcher() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start(20);
    }

  private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (picture.isNull() && take && take(box)) picture = WithBox(frmMain, box);
        QTest::keyClick(box, Qt::Key_Return);  // OK, or Yes to a question
    }
    QTimer FTimer;
};

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    const bool picture = mode == "--run" || mode == "--question" || mode == "--failures";
    if (argc < 2 || (picture && argc != 5)) {
        std::fprintf(stderr,
                     "usage: %s OUT.png [PARADOX_FOLDER]\n"
                     "       %s --run|--question|--failures OUT.png PARADOX_FOLDER TARGET.mdb\n",
                     argv[0], argv[0]);
        return 2;
    }
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(frmMain);
    frmMain->show();
    if (!QTest::qWaitForWindowExposed(frmMain)) return 1;
    const char* out = picture ? argv[2] : argv[1];
    const char* folder = picture ? argv[3] : argc > 2 ? argv[2] : nullptr;
    if (folder) {
        frmMain->edtParadoxFolder->setText(QString::fromLocal8Bit(folder));
        QTest::mouseClick(frmMain->btnOpenDB, Qt::LeftButton);
    }
    Application->ProcessMessages();
    if (!picture) return Save(frmMain->grab(), out) ? 0 : 1;

    frmMain->edtAccessDB->setText(QString::fromLocal8Bit(argv[4]));
    TBoxWatcher watcher;
    QPixmap shot;
    if (mode == "--run") {
        // Mid-table: the foot line shows the table at hand and its rows done.
        auto progress = frmMain->Converter.OnProgress;
        frmMain->Converter.OnProgress = [&](const std::string& table, int64_t done, int64_t total) {
            progress(table, done, total);
            if (shot.isNull() && done > 0 && done < total) shot = frmMain->grab();
        };
    } else if (mode == "--question") {
        watcher.take = [](QMessageBox* box) { return box->icon() == QMessageBox::Question; };
    } else {
        QTest::mouseClick(frmMain->btnConvert, Qt::LeftButton);
        frmMain->cbRecreate->setChecked(false);
        watcher.take = [](QMessageBox* box) { return box->text().contains(" failed: "); };
    }
    QTest::mouseClick(frmMain->btnConvert, Qt::LeftButton);
    if (shot.isNull()) shot = watcher.picture;
    if (shot.isNull()) {
        std::fprintf(stderr, "the moment to picture did not come\n");
        return 1;
    }
    return Save(shot, out) ? 0 : 1;
}
