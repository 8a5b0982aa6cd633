/*
 * Draws on small bitmaps through the canvas and compares the result, mostly as rows of characters
 * with one per pixel. Surface supplies a fresh black bitmap with known brush and pen colours, a
 * test draws through canvas(), and map() turns the image into rows through kLegend. Drawing
 * depends on the canvas state at the time of the call, so pen, brush, font and palette are set
 * before the shape or text. A colour outside the legend shows as '?', which makes blended or wrong
 * pixels visible.
 */
#include "controls/Canvas.h"

#include <gtest/gtest.h>

#include "tests/controls/PixelMap.h"

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const std::map<QRgb, char> kLegend = {{kBlack, '.'}, {kRed, 'R'}, {kBlue, 'B'}};

// A bitmap of the given size, black, with a red brush and a blue pen.
struct Surface {
    TBitmap bitmap;
    Surface(int w, int h) {
        bitmap.SetWidth(w);
        bitmap.SetHeight(h);
        bitmap.Canvas().Brush.SetColor(clRed);
        bitmap.Canvas().Pen.Color = clBlue;
    }
    TCanvas& canvas() { return bitmap.Canvas(); }
    std::vector<std::string> map() const { return PixelMap(bitmap.Image(), kLegend); }
};

using Rows = std::vector<std::string>;

TEST(Canvas, FillRectCoversLeftToRightMinusOneAndClipsToTheImage) {
    struct Case {
        TRect rect;
        Rows expected;
    };
    const Case cases[] = {
        {{1, 1, 4, 3}, {".....", ".RRR.", ".RRR.", "....."}},
        {{2, 0, 2, 4}, {".....", ".....", ".....", "....."}},  // equal edges: nothing
        {{4, 3, 1, 1}, {".....", ".....", ".....", "....."}},  // crossed edges: nothing
        {{-3, -3, 2, 1}, {"RR...", ".....", ".....", "....."}},
        {{3, 2, 99, 99}, {".....", ".....", "...RR", "...RR"}},
    };
    for (const Case& c : cases) {
        // A new surface for each case keeps the pixels of one rectangle out of the next picture.
        // {1, 1, 4, 3} fills columns 1 to 3 and rows 1 to 2.
        Surface s(5, 4);
        s.canvas().Pen.Style = psSolid;  // the pen plays no part
        s.canvas().FillRect(c.rect);
        EXPECT_EQ(s.map(), c.expected)
            << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom;
    }
    Surface clear(5, 4);
    clear.canvas().Brush.SetStyle(bsClear);
    clear.canvas().FillRect({0, 0, 5, 4});
    EXPECT_EQ(clear.map(), Rows(4, "....."));
}

TEST(Canvas, LineLeavesOutItsEndPointInEveryDirection) {
    struct Case {
        int toX, toY;
        Rows expected;
    };
    // From the centre (3, 3) of a 7 x 7 image, three pixels out.
    const Case cases[] = {
        {6, 3, {".......", ".......", ".......", "...BBB.", ".......", ".......", "......."}},
        {0, 3, {".......", ".......", ".......", ".BBB...", ".......", ".......", "......."}},
        {3, 0, {".......", "...B...", "...B...", "...B...", ".......", ".......", "......."}},
        {3, 6, {".......", ".......", ".......", "...B...", "...B...", "...B...", "......."}},
        {6, 6, {".......", ".......", ".......", "...B...", "....B..", ".....B.", "......."}},
        {0, 0, {".......", ".B.....", "..B....", "...B...", ".......", ".......", "......."}},
        {6, 0, {".......", ".....B.", "....B..", "...B...", ".......", ".......", "......."}},
        {0, 6, {".......", ".......", ".......", "...B...", "..B....", ".B.....", "......."}},
    };
    for (const Case& c : cases) {
        Surface s(7, 7);
        s.canvas().MoveTo(3, 3);
        // The start pixel is drawn and the target is not: a line to (6, 3) paints columns 3, 4 and
        // 5. PenPos still ends on the target, so a following LineTo would start at the pixel left
        // out here.
        s.canvas().LineTo(c.toX, c.toY);
        EXPECT_EQ(s.map(), c.expected) << "to " << c.toX << "," << c.toY;
        EXPECT_EQ(s.canvas().PenPos(), QPoint(c.toX, c.toY));
    }

    // A clear pen moves without drawing; a line to where it starts is empty.
    Surface s(7, 7);
    s.canvas().Pen.Style = psClear;
    s.canvas().MoveTo(0, 0);
    s.canvas().LineTo(6, 0);
    s.canvas().Pen.Style = psSolid;
    // Had the clear pen not moved the position, this line would paint columns 0 to 5 of row 0.
    s.canvas().LineTo(6, 0);
    EXPECT_EQ(s.map(), Rows(7, "......."));
    EXPECT_EQ(s.canvas().PenPos(), QPoint(6, 0));
}

TEST(Canvas, EllipseIsFilledWithinItsRectangle) {
    Surface s(6, 7);
    s.canvas().Pen.Style = psClear;
    // The box leaves out its right and bottom edges: it spans columns 0 to 4 and rows 1 to 5, so
    // column 5 and rows 0 and 6 stay black.
    s.canvas().Ellipse(0, 1, 5, 6);
    EXPECT_EQ(s.map(),
              (Rows{"......", ".RRR..", "RRRRR.", "RRRRR.", "RRRRR.", ".RRR..", "......"}));

    // Crossed edges describe the same box.
    Surface crossed(6, 7);
    crossed.canvas().Pen.Style = psClear;
    crossed.canvas().Ellipse(5, 6, 0, 1);
    EXPECT_EQ(crossed.map(), s.map());

    // A solid pen outlines the same pixels' rim; the brush fills the rest.
    Surface outlined(6, 7);
    outlined.canvas().Ellipse(0, 1, 5, 6);
    EXPECT_EQ(outlined.map(),
              (Rows{"......", ".BBB..", "BRRRB.", "BRRRB.", "BRRRB.", ".BBB..", "......"}));

    // An empty box draws nothing.
    Surface flat(6, 7);
    flat.canvas().Ellipse(1, 3, 5, 3);
    EXPECT_EQ(flat.map(), Rows(7, "......"));
}

TEST(Canvas, SystemColoursAreResolvedFromThePaletteWhenDrawn) {
    Surface s(2, 1);
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    // clBtnFace takes its colour from the palette's Button role; 10, 20, 30 differs from the
    // surface's red, so the pixel shows which source was used.
    s.canvas().SetPalette(palette);
    s.canvas().Brush.SetColor(clBtnFace);
    s.canvas().FillRect({0, 0, 1, 1});
    EXPECT_EQ(s.bitmap.Image().pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(s.canvas().Brush.Color(), clBtnFace);  // the value itself stays symbolic
}

TEST(Canvas, TextOutFillsItsCellOnlyWithASolidBrush) {
    QFont font("Liberation Sans");
    // A size in pixels keeps the text's measurements independent of the screen's resolution.
    font.setPixelSize(12);
    for (const bool solid : {false, true}) {
        Surface s(40, 20);
        s.canvas().Font.Font = font;
        s.canvas().Font.Color = clBlue;
        if (!solid) s.canvas().Brush.SetStyle(bsClear);
        const int w = s.canvas().TextWidth("ab"), h = s.canvas().TextHeight("ab");
        // These bounds keep the pixels probed just right of and below the cell inside the 40 x 20
        // image: 3 + w may be 39 at most.
        ASSERT_GT(w, 0);
        ASSERT_LT(3 + w, 40);
        ASSERT_LT(2 + h, 20);
        s.canvas().TextOut(3, 2, "ab");
        const QImage& image = s.bitmap.Image();
        const QRgb cellCorner = solid ? kRed : kBlack;
        EXPECT_EQ(image.pixel(3, 2), cellCorner);
        EXPECT_EQ(image.pixel(3 + w - 1, 2 + h - 1), cellCorner);
        EXPECT_EQ(image.pixel(2, 2), kBlack);      // left of the cell
        EXPECT_EQ(image.pixel(3 + w, 2), kBlack);  // right of the cell
        EXPECT_EQ(image.pixel(3, 2 + h), kBlack);  // below the cell
        // The letters themselves, unblended: only the three colours occur.
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                ASSERT_TRUE(p == kBlack || p == kRed || p == kBlue) << x << "," << y;
                ink += p == kBlue;
            }
        // A low threshold shows that letters were drawn without fixing their exact shape.
        EXPECT_GT(ink, 10);
    }
}

TEST(Canvas, DrawCopiesPixelsUnchangedAndClipped) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(kBlue);
    // A colour missing from kLegend marks the picture's top left corner as '?'.
    picture.setPixel(0, 0, qRgb(1, 2, 3));
    Surface s(4, 3);
    // Only columns 1 and 2 of the picture's top row land on the image, at columns 0 and 1 of row
    // 2, so the marked corner is cut off. The draw at (3, 0) shows just the picture's column 0.
    s.canvas().Draw(-1, 2, picture);
    s.canvas().Draw(3, 0, picture);
    EXPECT_EQ(s.map(), (Rows{"...?", "...B", "BB.."}));
    EXPECT_EQ(s.bitmap.Image().pixel(3, 0), qRgb(1, 2, 3));
}

TEST(Bitmap, ResizingKeepsThePixelsThatStillFit) {
    Surface s(3, 2);
    s.canvas().FillRect({0, 0, 3, 2});
    // Growing adds black pixels on the right and below, while the 3 x 2 red area stays in the top
    // left corner.
    s.bitmap.SetWidth(4);
    s.bitmap.SetHeight(3);
    EXPECT_EQ(s.map(), (Rows{"RRR.", "RRR.", "...."}));
    s.bitmap.SetWidth(2);
    EXPECT_EQ(s.map(), (Rows{"RR", "RR", ".."}));
    // Width set while the height is still 0 is not lost.
    TBitmap fresh;
    fresh.SetWidth(5);
    fresh.SetHeight(2);
    EXPECT_EQ(fresh.Image().size(), QSize(5, 2));
}

}  // namespace
