// Shows the gradient panel in each of its styles, alignments and bevels, for
// looking at by eye.
//
//   gradient-demo              opens the window
//   gradient-demo --save DIR   writes DIR/gradient-<style>.png for each style
//                              and DIR/gradient-demo.png of the whole window,
//                              then exits
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "controls/GradientPanel.h"

namespace {

// The size is in pixels, not points, so the text keeps its height whatever the screen's DPI and
// still suits the panels' fixed pixel sizes.
QFont ArialItalic(int pixels) {
    QFont font("Arial");  // fontconfig puts a metric-compatible face in its place
    font.setPixelSize(pixels);
    font.setItalic(true);
    return font;
}

// Sets the look the demo's panels have in common: white 16-pixel text and a fixed size that the
// layouts cannot stretch. Callers change the font, colour, alignment or bevels afterwards, so
// their settings must come after this call. The parent owns the returned panel, and nobody deletes
// it by hand.
TGradientPanel* MakePanel(QWidget* parent, const std::string& caption, TGradientStyle style,
                          TColor begin, TColor end, QSize size) {
    auto* panel = new TGradientPanel(parent);
    panel->SetCaption(caption);
    panel->SetGradientStyle(style);
    panel->SetBeginColor(begin);
    panel->SetEndColor(end);
    panel->setFont(ArialItalic(16));
    panel->SetFontColor(clWhite);
    panel->setFixedSize(size);
    return panel;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString saveDir;
    // Read from the application object, after QApplication has taken out the options it handles
    // itself, such as -style. The program name stays as the first entry, so a plain start has size
    // 1 and "--save DIR" has size 3.
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--save") {
        saveDir = args[2];
    } else if (args.size() != 1) {
        std::fprintf(stderr, "usage: gradient-demo [--save DIR]\n");
        return 2;
    }

    QWidget window;
    window.setWindowTitle("Gradient panel");
    auto* layout = new QVBoxLayout(&window);

    // The main window's banner: 29 rows from grey to black, a left-justified
    // silver caption, no bevels.
    auto* banner = MakePanel(&window, "  Tabhaul - Paradox tables into Access databases",
                             gsVertical, clGray, clBlack, QSize(589, 29));
    banner->SetAlignment(taLeftJustify);
    banner->SetBevelOuter(bvNone);
    // Replaces the 16-pixel font from MakePanel with a smaller one for this 29-pixel-high strip.
    banner->setFont(ArialItalic(11));
    banner->SetFontColor(clSilver);
    layout->addWidget(banner);

    // One panel per style, named by its caption.
    const std::vector<std::pair<TGradientStyle, const char*>> styles = {
        {gsHorizontal, "horizontal"},
        {gsVertical, "vertical"},
        {gsVerticalCenter, "vertical-center"},
        {gsHorizontalCenter, "horizontal-center"},
        {gsElliptic, "elliptic"},
        {gsRectangle, "rectangle"},
    };
    auto* grid = new QGridLayout;
    // Remembers each style's panel with its caption, because the save step below grabs them one by
    // one and uses the caption in the file name. The pointers stay valid while the window lives,
    // which is until main returns.
    std::vector<std::pair<TGradientPanel*, const char*>> stylePanels;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        auto* panel =
            MakePanel(&window, styles[i].second, styles[i].first, clNavy, clAqua, QSize(192, 120));
        // Fills rows of three: index 4, "elliptic", lands in row 1, column 1.
        grid->addWidget(panel, static_cast<int>(i / 3), static_cast<int>(i % 3));
        stylePanels.emplace_back(panel, styles[i].second);
    }
    layout->addLayout(grid);

    // Alignments and bevels.
    auto* bevels = new QGridLayout;
    // One line of the table below describes one panel; the loop copies these values onto it.
    struct BevelDemo {
        const char* caption;
        TAlignment alignment;
        TPanelBevel outer, inner;
        int width;
        TBorderStyle border;
    };
    const BevelDemo demos[] = {
        {"left, raised", taLeftJustify, bvRaised, bvNone, 1, bsNone},
        {"centre, lowered", taCenter, bvLowered, bvNone, 1, bsNone},
        {"right, raised + lowered 2", taRightJustify, bvRaised, bvLowered, 2, bsNone},
        {"left, space + lowered 3", taLeftJustify, bvSpace, bvLowered, 3, bsNone},
        {"centre, border, raised", taCenter, bvRaised, bvNone, 1, bsSingle},
        {"right, no bevel", taRightJustify, bvNone, bvNone, 1, bsNone},
    };
    for (std::size_t i = 0; i < std::size(demos); ++i) {
        const BevelDemo& d = demos[i];
        auto* panel =
            MakePanel(&window, d.caption, gsHorizontal, clMaroon, clYellow, QSize(192, 40));
        // These calls override what MakePanel set: black, smaller text for the 40-pixel-high
        // panels over the maroon to yellow gradient.
        panel->setFont(ArialItalic(13));
        panel->SetFontColor(clBlack);
        panel->SetAlignment(d.alignment);
        panel->SetBevelOuter(d.outer);
        panel->SetBevelInner(d.inner);
        panel->SetBevelWidth(d.width);
        panel->SetBorderStyle(d.border);
        bevels->addWidget(panel, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    layout->addLayout(bevels);

    auto* handle = MakePanel(&window, "Drag here to move the window", gsHorizontalCenter, clGreen,
                             clLime, QSize(589, 32));
    handle->SetParentDrag(true);
    handle->SetBevelInner(bvLowered);
    layout->addWidget(handle);

    window.show();
    // Without a folder the demo runs until the window is closed. An empty DIR argument counts as
    // no folder too, so it also opens the window.
    if (saveDir.isEmpty()) return app.exec();

    // Creates missing parent folders as well. The result is not looked at here; if the folder
    // cannot be made, the saves below fail and set the exit status.
    QDir().mkpath(saveDir);
    // Lets the events queued by show() be handled before the pictures are taken, since app.exec()
    // is never reached on this path.
    QApplication::processEvents();
    bool ok = window.grab().save(QDir(saveDir).filePath("gradient-demo.png"));
    // The save stands left of && so that it runs even after an earlier one failed; swapped round,
    // one failure would skip the remaining pictures. The "vertical-center" panel goes to
    // gradient-vertical-center.png.
    for (const auto& [panel, name] : stylePanels)
        ok = panel->grab().save(QDir(saveDir).filePath(QString("gradient-%1.png").arg(name))) && ok;
    if (!ok)
        std::fprintf(stderr, "gradient-demo: could not write the pictures to %s\n",
                     qPrintable(saveDir));
    return ok ? 0 : 1;
}
