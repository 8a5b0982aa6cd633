// A drawing surface over an off-screen image with the pixel rules the panel's
// pictures are defined by, which differ from QPainter's in several places:
//
// - a filled rectangle covers the columns Left..Right-1 and rows Top..Bottom-1;
//   equal or crossed edges fill nothing;
// - a line covers its start point and every pixel up to, but not including,
//   its end point, whichever way it runs;
// - an ellipse is filled within its bounding rectangle (the same half-open
//   columns and rows), outlined by the pen only while the pen is solid;
// - nothing is antialiased, text included.
//
// Shapes are written pixel by pixel into the image; only text goes through
// QPainter. All drawing replaces pixels (copy mode) and is clipped to the image.
#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <cstdint>
#include <string>

#include "controls/Colors.h"

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TPenStyle : std::uint8_t { psSolid, psClear };

class TBrush {
  public:
    TColor Color() const { return FColor; }
    // Setting a colour also makes a clear brush solid again.
    void SetColor(TColor value) {
        FColor = value;
        FStyle = bsSolid;
    }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle value) { FStyle = value; }

  private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// One pixel wide; the only mode is copy.
struct TPen {
    TColor Color = clBlack;
    TPenStyle Style = psSolid;
};

struct TFont {
    QFont Font;
    TColor Color = clWindowText;
};

class TCanvas {
  public:
    explicit TCanvas(QImage* image) : FImage(image) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TPen Pen;
    TFont Font;

    // Where system colours are looked up when something is drawn with them.
    void SetPalette(const QPalette& palette) { FPalette = palette; }
    const QPalette& Palette() const { return FPalette; }

    void FillRect(const TRect& rect);
    void Ellipse(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y) { FPenPos = QPoint(x, y); }
    void LineTo(int x, int y);
    QPoint PenPos() const { return FPenPos; }

    // The text on one line, its cell's top-left corner at (x, y); a solid brush
    // first fills the cell, a clear one leaves the background alone.
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

    // Copies the picture's pixels unchanged, its top-left corner at (x, y).
    void Draw(int x, int y, const QImage& picture);

  private:
    QRgb Resolve(TColor color) const;
    QFont RenderFont() const;
    void SetPixel(int x, int y, QRgb rgb);
    void FillSpan(int y, int left, int right, QRgb rgb);  // columns left..right-1

    QImage* FImage;
    QPalette FPalette;
    QPoint FPenPos;
};

// An off-screen picture with its canvas. Resizing keeps the pixels that still
// fit; pixels that come new are black.
class TBitmap {
  public:
    TBitmap() : FCanvas(&FImage) {}
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int value) { Resize(value, FHeight); }
    void SetHeight(int value) { Resize(FWidth, value); }

    TCanvas& Canvas() { return FCanvas; }
    const QImage& Image() const { return FImage; }

  private:
    void Resize(int width, int height);

    // Kept apart from the image, which has no pixels while either is 0.
    int FWidth = 0;
    int FHeight = 0;
    QImage FImage;
    TCanvas FCanvas;
};
