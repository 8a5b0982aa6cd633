// A panel that fills its client area with a colour gradient in one of six
// styles, writes its caption over it and draws its own bevel rings. With
// ParentDrag set, a left press on it moves the window that holds it.
//
// Every paint is composed in an off-screen bitmap that the panel owns
// (bmpGradient, resized to the client area each time and otherwise keeping its
// pixels) and put on the screen in one copy; the widget is opaque, so nothing
// is erased underneath first. The horizontal and vertical styles and the bevel
// rings are laid out over the panel's outer size; what falls outside the client
// area is clipped.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/Canvas.h"
#include "controls/Colors.h"

enum TGradientStyle : std::uint8_t {
    gsHorizontal,        // begin colour at the left, end colour at the right
    gsVertical,          // begin colour at the top, end colour at the bottom
    gsVerticalCenter,    // begin colour at top and bottom, end colour in the middle rows
    gsHorizontalCenter,  // begin colour at left and right, end colour in the middle columns
    gsElliptic,          // concentric ellipses, end colour at the centre
    gsRectangle,         // nested rectangles, end colour at the centre
};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during a mouse event, as bits.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

class TGradientPanel : public QWidget {
  public:
    explicit TGradientPanel(QWidget* parent = nullptr);
    ~TGradientPanel() override;

    bool ParentDrag() const { return FParentDrag; }
    void SetParentDrag(bool value) { FParentDrag = value; }  // changes nothing on screen
    TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(TColor value);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor value);
    TGradientStyle GradientStyle() const { return FGradientStyle; }
    void SetGradientStyle(TGradientStyle value);

    // Panel settings the picture depends on; each repaints only on a change.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);  // below 1 counts as 1
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);  // below 0 counts as 0
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    // The caption's typeface is the widget's font(); this is its colour.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    // Outer size is the widget's; the client area leaves out the border.
    int ClientWidth() const { return contentsRect().width(); }
    int ClientHeight() const { return contentsRect().height(); }

    // The off-screen picture as the last paint left it.
    const TBitmap& GradientBitmap() const { return bmpGradient; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // A single frame edge of a bsSingle border, in pixels on each side.
    static constexpr int kBorderEdge = 2;

  protected:
    // Composes the picture in bmpGradient and copies it onto the widget; only
    // valid while a paint event is being handled.
    virtual void Paint();
    // A press on the panel: OnMouseDown, then the window move of a drag handle.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    // Hands the top-level widget to the window system to be moved with the
    // mouse; the one place the panel reaches outside itself.
    virtual void StartWindowMove(QWidget* parentForm);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // One routine per style; br, bg, bb are the begin colour's components and
    // dr, dg, db the end's minus the begin's.
    void PaintHorizontal(int br, int bg, int bb, int dr, int dg, int db);
    void PaintVertical(int br, int bg, int bb, int dr, int dg, int db);
    void PaintVerticalCenter(int br, int bg, int bb, int dr, int dg, int db);
    void PaintHorizontalCenter(int br, int bg, int bb, int dr, int dg, int db);
    void PaintElliptic(int br, int bg, int bb, int dr, int dg, int db);
    void PaintRectangle(int br, int bg, int bb, int dr, int dg, int db);
    void PaintCaption();
    void PaintBevel();
    void PaintBorder(QPainter& painter);
    void UpdateMargins();

    bool FParentDrag = false;
    TColor FBeginColor = clTeal;
    TColor FEndColor = clGreen;
    TGradientStyle FGradientStyle = gsVertical;
    TBitmap bmpGradient;

    TAlignment FAlignment = taCenter;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
    std::string FCaption;
    TColor FFontColor = clWindowText;
    bool FLeftPressed = false;  // a release inside after a left press is a click
};
