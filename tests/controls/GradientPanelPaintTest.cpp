// The panel's picture, read pixel by pixel from its off-screen bitmap after a
// real paint (QWidget::grab runs the paint event).
#include "controls/GradientPanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/controls/PixelMap.h"

namespace {

using Rows = std::vector<std::string>;

const QRgb kHighlight = qRgb(255, 0, 0);
const QRgb kShadow = qRgb(0, 0, 255);
const QRgb kKept = qRgb(0, 255, 0);  // what a bitmap held before the paint under test

// A panel of the given outer size without bevels or caption, whose palette
// gives the bevel colours values no gradient here produces.
struct Panel {
    TGradientPanel panel;
    Panel(int w, int h) {
        panel.resize(w, h);
        panel.SetBevelOuter(bvNone);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Light, QColor::fromRgb(kHighlight));
        palette.setColor(QPalette::Dark, QColor::fromRgb(kShadow));
        panel.setPalette(palette);
        QFont font("Liberation Sans");
        font.setPixelSize(14);
        panel.setFont(font);
    }
    const QImage& paint() {
        panel.grab();
        return panel.GradientBitmap().Image();
    }
    // Paints the whole bitmap in kKept first, so that pixels the style under
    // test leaves alone can be told apart.
    void prefill() {
        const TGradientStyle style = panel.GradientStyle();
        const TColor begin = panel.BeginColor(), end = panel.EndColor();
        panel.SetGradientStyle(gsVertical);
        panel.SetBeginColor(clLime);
        panel.SetEndColor(clLime);
        paint();
        panel.SetGradientStyle(style);
        panel.SetBeginColor(begin);
        panel.SetEndColor(end);
    }
};

QRgb Grey(int level) { return qRgb(level, level, level); }

// The banner: 29 rows from grey 128 to black. 256 bands over 29 rows put steps
// 4, 13, 22, ... 251 on the rows, so neither end colour shows.
const int kBannerLevels[29] = {126, 121, 117, 113, 108, 104, 99, 95, 90, 86, 82, 77, 73, 68, 64,
                               60,  55,  51,  46,  42,  38,  33, 29, 24, 20, 15, 11, 7,  2};

TEST(GradientPanelPaint, BannerAndHorizontalBandsTakeTheStepThatReachesEachRow) {
    Panel vertical(589, 29);
    vertical.panel.SetBeginColor(clGray);
    vertical.panel.SetEndColor(clBlack);
    const QImage& v = vertical.paint();
    ASSERT_EQ(v.size(), QSize(589, 29));
    for (int row = 0; row < 29; ++row)
        for (const int x : {0, 294, 588})
            EXPECT_EQ(v.pixel(x, row), Grey(kBannerLevels[row])) << "row " << row << " x " << x;

    Panel horizontal(29, 6);
    horizontal.panel.SetGradientStyle(gsHorizontal);
    horizontal.panel.SetBeginColor(clGray);
    horizontal.panel.SetEndColor(clBlack);
    const QImage& h = horizontal.paint();
    for (int column = 0; column < 29; ++column)
        for (const int y : {0, 5})
            EXPECT_EQ(h.pixel(column, y), Grey(kBannerLevels[column])) << "column " << column;
}

TEST(GradientPanelPaint, BorderSpreadsBandsOverTheOuterSizeAndClipsTheFarBevelLines) {
    Panel p(60, 29);
    p.panel.SetBorderStyle(bsSingle);
    p.panel.SetBevelOuter(bvRaised);
    p.panel.SetBeginColor(clGray);
    p.panel.SetEndColor(clBlack);
    const QImage& image = p.paint();
    const int edge = TGradientPanel::kBorderEdge;
    ASSERT_EQ(image.size(), QSize(60 - 2 * edge, 29 - 2 * edge));
    EXPECT_EQ(image.pixel(10, 0), kHighlight);  // the top bevel line
    EXPECT_EQ(image.pixel(0, 10), kHighlight);  // the left one
    // Rows 1 up to the bitmap's last carry the outer layout's colours; the
    // right and bottom bevel lines lie beyond the bitmap.
    for (int row = 1; row < image.height(); ++row)
        EXPECT_EQ(image.pixel(image.width() - 1, row), Grey(kBannerLevels[row])) << row;
    EXPECT_EQ(image.pixel(10, image.height() - 1), Grey(kBannerLevels[image.height() - 1]));

    // On screen the client area shows the bitmap unchanged.
    const QImage screen = p.panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.copy(p.panel.contentsRect()), image);
}

TEST(GradientPanelPaint, CentreStylesMirrorTheirStepsAroundTheMiddle) {
    struct Case {
        TGradientStyle style;
        int w, h;
        std::vector<int> levels;  // along the extent; empty: nothing painted
    };
    const Case cases[] = {
        {gsVerticalCenter, 3, 5, {0, 128, 255, 255, 128}},
        {gsVerticalCenter, 3, 4, {0, 128, 255, 128}},
        {gsVerticalCenter, 3, 2, {0, 255}},
        {gsVerticalCenter, 3, 1, {}},
        {gsHorizontalCenter, 5, 3, {0, 128, 255, 255, 128}},
        {gsHorizontalCenter, 4, 3, {0, 128, 255, 128}},
        {gsHorizontalCenter, 2, 3, {0, 255}},
        {gsHorizontalCenter, 1, 3, {}},
    };
    for (const Case& c : cases) {
        Panel p(c.w, c.h);
        p.panel.SetGradientStyle(c.style);
        p.panel.SetBeginColor(clBlack);
        p.panel.SetEndColor(clWhite);
        p.prefill();
        const QImage& image = p.paint();
        const bool vertical = c.style == gsVerticalCenter;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int along = vertical ? y : x;
                const QRgb expected = c.levels.empty() ? kKept : Grey(c.levels[along]);
                EXPECT_EQ(image.pixel(x, y), expected) << "style " << int(c.style) << " " << c.w
                                                       << "x" << c.h << " at " << x << "," << y;
            }
    }
}

TEST(GradientPanelPaint, SystemColourIsSplitAsStoredNotResolved) {
    Panel p(2, 5);
    p.panel.SetGradientStyle(gsVerticalCenter);
    QPalette palette = p.panel.palette();
    palette.setColor(QPalette::Button, QColor(200, 100, 50));
    p.panel.setPalette(palette);
    p.panel.SetBeginColor(clBtnFace);
    p.panel.SetEndColor(clWhite);
    const QImage& image = p.paint();
    EXPECT_EQ(image.pixel(0, 0), qRgb(15, 0, 0));
    EXPECT_EQ(image.pixel(1, 2), qRgb(255, 255, 255));
}

TEST(GradientPanelPaint, RectangleStyleNeverFillsItsEdgeStrips) {
    // Pw = 589 / 2 / 255 is about 1.155 and Ph about 0.057: the first rectangle
    // covers columns 1 to 586 and rows 0 to 27, and every later one lies inside.
    Panel p(589, 29);
    p.panel.SetGradientStyle(gsRectangle);
    p.panel.SetBeginColor(clBlack);
    p.panel.SetEndColor(clWhite);
    p.prefill();
    const QImage& image = p.paint();
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 589; ++x) {
            const bool strip = x == 0 || x >= 587 || y == 28;
            ASSERT_EQ(image.pixel(x, y) == kKept, strip) << x << "," << y;
        }
    EXPECT_EQ(image.pixel(1, 0), Grey(0));  // step 0 is the begin colour
    EXPECT_EQ(image.pixel(586, 27), Grey(0));
}

TEST(GradientPanelPaint, EllipticStyleRunsFromTheCornersToTheCentre) {
    Panel p(100, 100);
    p.panel.SetGradientStyle(gsElliptic);
    p.panel.SetBeginColor(clBlack);
    p.panel.SetEndColor(clWhite);
    p.prefill();
    const QImage& image = p.paint();
    // Even the first ellipse (box -24..124) covers the corners, and the same
    // few early steps reach all four; the last ellipse, one step past the
    // centre, is the single pixel (49, 49).
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)}) {
        EXPECT_NE(image.pixel(corner), kKept) << corner.x() << "," << corner.y();
        EXPECT_EQ(image.pixel(corner), image.pixel(0, 0)) << corner.x() << "," << corner.y();
    }
    EXPECT_LT(qRed(image.pixel(0, 0)), 20);
    EXPECT_EQ(image.pixel(49, 49), Grey(255));
    EXPECT_NE(image.pixel(50, 49), Grey(255));
    int previous = 0;
    for (int x = 0; x <= 49; ++x) {
        const int level = qRed(image.pixel(x, 49));
        EXPECT_GE(level, previous) << "column " << x;
        previous = level;
    }
}

TEST(GradientPanelPaint, BevelRingsAndTheirCornerPixels) {
    // H: highlight, S: shadow, '.': the gradient (black). 8 x 7 panels.
    struct Case {
        TPanelBevel outer, inner;
        int width;
        Rows expected;
    };
    const Rows raisedOverLowered = {"HHHHHHHS", "HSSSSSHS", "HS....HS", "HS....HS",
                                    "HS....HS", "HSHHHHHS", "HSSSSSSS"};
    const Case cases[] = {
        {bvRaised, bvLowered, 1, raisedOverLowered},
        {bvSpace, bvLowered, 1, raisedOverLowered},  // space draws like raised
        {bvNone,
         bvLowered,
         1,  // an inner ring alone starts at the edge
         {"SSSSSSSH", "S......H", "S......H", "S......H", "S......H", "S......H", "SHHHHHHH"}},
        {bvRaised,
         bvNone,
         2,
         {"HHHHHHHS", "HHHHHHSS", "HH....SS", "HH....SS", "HH....SS", "HHSSSSSS", "HSSSSSSS"}},
        {bvNone, bvNone, 3, Rows(7, "........")},
    };
    for (const Case& c : cases) {
        Panel p(8, 7);
        p.panel.SetBeginColor(clBlack);
        p.panel.SetEndColor(clBlack);
        p.panel.SetBevelOuter(c.outer);
        p.panel.SetBevelInner(c.inner);
        p.panel.SetBevelWidth(c.width);
        const Rows actual =
            PixelMap(p.paint(), {{Grey(0), '.'}, {kHighlight, 'H'}, {kShadow, 'S'}});
        EXPECT_EQ(actual, c.expected)
            << "outer " << int(c.outer) << " inner " << int(c.inner) << " width " << c.width;
    }
}

TEST(GradientPanelPaint, CaptionPositionFollowsAlignmentAndBevels) {
    // The caption's pixels must be exactly those of the same text drawn on its
    // own at the expected place; white on a black gradient, bevel colours apart.
    const std::string caption = "Wg";
    const QRgb white = qRgb(255, 255, 255);
    auto reference = [&](const TGradientPanel& panel, int x, int y) {
        TBitmap bitmap;
        bitmap.SetWidth(panel.ClientWidth());
        bitmap.SetHeight(panel.ClientHeight());
        bitmap.Canvas().Font.Font = panel.font();
        bitmap.Canvas().Font.Color = clWhite;
        bitmap.Canvas().Brush.SetStyle(bsClear);
        bitmap.Canvas().TextOut(x, y, caption);
        return Mask(bitmap.Image(), white);
    };
    auto textSize = [&](const TGradientPanel& panel) {
        TBitmap bitmap;
        bitmap.SetWidth(1);
        bitmap.SetHeight(1);
        bitmap.Canvas().Font.Font = panel.font();
        return QSize(bitmap.Canvas().TextWidth(caption), bitmap.Canvas().TextHeight(caption));
    };

    struct Case {
        TAlignment alignment;
        TPanelBevel outer, inner;
        int bevelWidth;
        int heightOverText;  // panel height minus text height
        // x from the bitmap width and text width, y from the same heights
        int (*x)(int w, int tw);
        int y;
    };
    const Case cases[] = {
        {taRightJustify, bvRaised, bvLowered, 2, 8, [](int w, int tw) { return w - tw - 4; }, 4},
        {taRightJustify, bvNone, bvNone, 2, 8, [](int w, int tw) { return w - tw; }, 4},
        {taLeftJustify, bvRaised, bvLowered, 2, 8, [](int, int) { return 4; }, 4},
        {taLeftJustify, bvNone, bvSpace, 3, 8, [](int, int) { return 3; }, 4},
        {taCenter, bvRaised, bvLowered, 2, 7, [](int w, int tw) { return (w - tw) / 2; }, 3},
        // Three pixels taller than the bitmap: -3 / 2 truncates to -1.
        {taLeftJustify, bvNone, bvNone, 1, -3, [](int, int) { return 0; }, -1},
    };
    for (const Case& c : cases) {
        Panel p(100, 10);
        const QSize text = textSize(p.panel);
        p.panel.resize(81, text.height() + c.heightOverText);
        p.panel.SetCaption(caption);
        p.panel.SetFontColor(clWhite);
        p.panel.SetBeginColor(clBlack);
        p.panel.SetEndColor(clBlack);
        p.panel.SetAlignment(c.alignment);
        p.panel.SetBevelOuter(c.outer);
        p.panel.SetBevelInner(c.inner);
        p.panel.SetBevelWidth(c.bevelWidth);
        const Rows actual = Mask(p.paint(), white);
        const int x = c.x(81, text.width());
        EXPECT_EQ(actual, reference(p.panel, x, c.y))
            << "alignment " << int(c.alignment) << " expected at " << x << "," << c.y;
        // The reference tells a one-pixel shift apart.
        EXPECT_NE(reference(p.panel, x, c.y), reference(p.panel, x, c.y - 1));
        EXPECT_NE(reference(p.panel, x, c.y), reference(p.panel, x + 1, c.y));
    }
}

}  // namespace
