#include "controls/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

QRgb TCanvas::Resolve(TColor color) const { return ColorToQColor(color, FPalette).rgb(); }

void TCanvas::SetPixel(int x, int y, QRgb rgb) {
    if (x < 0 || y < 0 || x >= FImage->width() || y >= FImage->height()) return;
    reinterpret_cast<QRgb*>(FImage->scanLine(y))[x] = rgb;
}

void TCanvas::FillSpan(int y, int left, int right, QRgb rgb) {
    if (y < 0 || y >= FImage->height()) return;
    left = std::max(left, 0);
    right = std::min(right, FImage->width());
    if (left >= right) return;
    QRgb* line = reinterpret_cast<QRgb*>(FImage->scanLine(y));
    std::fill(line + left, line + right, rgb);
}

void TCanvas::FillRect(const TRect& rect) {
    if (Brush.Style() == bsClear) return;
    const QRgb rgb = Resolve(Brush.Color());
    const int top = std::max(rect.Top, 0);
    const int bottom = std::min(rect.Bottom, FImage->height());
    for (int y = top; y < bottom; ++y) FillSpan(y, rect.Left, rect.Right, rgb);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    // Crossed edges are put in order, so a box turned inside out still gives
    // the ellipse between its edges.
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (left == right || top == bottom) return;

    // A pixel belongs to the ellipse when its centre lies inside the ellipse
    // inscribed in the box [left, right) x [top, bottom). Each row is one span.
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    const int rows = bottom - top;
    std::vector<int> spanLeft(rows), spanRight(rows);  // right is exclusive
    for (int row = 0; row < rows; ++row) {
        const double dy = (top + row + 0.5 - cy) / ry;
        spanLeft[row] = spanRight[row] = 0;
        if (dy * dy > 1.0) continue;
        // The tiny allowance keeps centres that lie exactly on the curve inside
        // whatever rounding sqrt does.
        const double half = rx * std::sqrt(1.0 - dy * dy) + 1e-9;
        const int l = std::max(left, static_cast<int>(std::ceil(cx - half - 0.5)));
        const int r = std::min(right, static_cast<int>(std::floor(cx + half - 0.5)) + 1);
        if (l < r) {
            spanLeft[row] = l;
            spanRight[row] = r;
        }
    }

    if (Brush.Style() == bsSolid) {
        const QRgb rgb = Resolve(Brush.Color());
        for (int row = 0; row < rows; ++row)
            FillSpan(top + row, spanLeft[row], spanRight[row], rgb);
    }
    if (Pen.Style == psClear) return;

    // The outline: pixels of the ellipse with a side neighbour outside it.
    const QRgb pen = Resolve(Pen.Color);
    auto inside = [&](int row, int x) {
        return row >= 0 && row < rows && x >= spanLeft[row] && x < spanRight[row];
    };
    for (int row = 0; row < rows; ++row) {
        for (int x = spanLeft[row]; x < spanRight[row]; ++x) {
            if (!inside(row, x - 1) || !inside(row, x + 1) || !inside(row - 1, x) ||
                !inside(row + 1, x))
                SetPixel(x, top + row, pen);
        }
    }
}

void TCanvas::LineTo(int x, int y) {
    const QPoint from = FPenPos;
    FPenPos = QPoint(x, y);
    if (Pen.Style == psClear) return;
    const QRgb rgb = Resolve(Pen.Color);

    // Bresenham's walk from the start point; it stops before the end point,
    // which is left for the next line to begin at.
    int px = from.x(), py = from.y();
    const int dx = std::abs(x - px), dy = -std::abs(y - py);
    const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
    int error = dx + dy;
    while (px != x || py != y) {
        SetPixel(px, py, rgb);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += sx;
        }
        if (twice <= dx) {
            error += dx;
            py += sy;
        }
    }
}

QFont TCanvas::RenderFont() const {
    QFont font = Font.Font;
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int TCanvas::TextWidth(const std::string& text) const {
    const QFont font = RenderFont();
    const QFontMetrics metrics = FImage->isNull() ? QFontMetrics(font) : QFontMetrics(font, FImage);
    return metrics.horizontalAdvance(QString::fromStdString(text));
}

int TCanvas::TextHeight(const std::string&) const {
    // The cell height of the font: the same for every text on one line.
    const QFont font = RenderFont();
    const QFontMetrics metrics = FImage->isNull() ? QFontMetrics(font) : QFontMetrics(font, FImage);
    return metrics.height();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (FImage->isNull()) return;
    if (Brush.Style() == bsSolid) FillRect(TRect{x, y, x + TextWidth(text), y + TextHeight(text)});
    QPainter painter(FImage);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = RenderFont();
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(Resolve(Font.Color)));
    // QPainter places text by its baseline; the cell's top is one ascent above.
    painter.drawText(QPoint(x, y + QFontMetrics(font, FImage).ascent()),
                     QString::fromStdString(text));
}

void TCanvas::Draw(int x, int y, const QImage& picture) {
    const QImage source = picture.format() == QImage::Format_RGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < source.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= FImage->height()) continue;
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        for (int col = 0; col < source.width(); ++col) SetPixel(x + col, ty, from[col]);
    }
}

void TBitmap::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight) return;
    QImage resized;
    if (width > 0 && height > 0) {
        resized = QImage(width, height, QImage::Format_RGB32);
        resized.fill(QColor(0, 0, 0));
        if (!FImage.isNull()) {
            const int rows = std::min(height, FImage.height());
            const int bytes = std::min(width, FImage.width()) * static_cast<int>(sizeof(QRgb));
            for (int row = 0; row < rows; ++row)
                std::copy_n(FImage.constScanLine(row), bytes, resized.scanLine(row));
        }
    }
    FWidth = width;
    FHeight = height;
    FImage = resized;
}
