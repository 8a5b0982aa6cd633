#include "controls/GradientPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "controls/MulDiv.h"

namespace {

// Step counts and colour divisors of the styles that do not depend on size.
constexpr int kBandSteps = 256;  // horizontal, vertical, rectangle: steps 0..255
constexpr int kBandDivisor = 255;
constexpr int kEllipseDivisor = 155;  // elliptic: steps 0..155

// The colour of step i out of divisor n. Each component is kept to its low
// byte, as it is packed into eight bits.
TColor StepColor(int br, int bg, int bb, int dr, int dg, int db, int i, int n) {
    return RGBColor(static_cast<std::uint8_t>(br + MulDiv(i, dr, n)),
                    static_cast<std::uint8_t>(bg + MulDiv(i, dg, n)),
                    static_cast<std::uint8_t>(bb + MulDiv(i, db, n)));
}

TShiftState ShiftOf(const QMouseEvent* event) {
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = event->modifiers();
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

bool ButtonOf(Qt::MouseButton button, TMouseButton* result) {
    switch (button) {
        case Qt::LeftButton:
            *result = mbLeft;
            return true;
        case Qt::RightButton:
            *result = mbRight;
            return true;
        case Qt::MiddleButton:
            *result = mbMiddle;
            return true;
        default:
            return false;
    }
}

}  // namespace

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {
    // The picture covers every client pixel, so no background is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    bmpGradient.Canvas().Pen.Style = psSolid;
}

TGradientPanel::~TGradientPanel() = default;

void TGradientPanel::SetBeginColor(TColor value) {
    if (value == FBeginColor) return;
    FBeginColor = value;
    update();
}

void TGradientPanel::SetEndColor(TColor value) {
    if (value == FEndColor) return;
    FEndColor = value;
    update();
}

void TGradientPanel::SetGradientStyle(TGradientStyle value) {
    if (value == FGradientStyle) return;
    FGradientStyle = value;
    update();
}

void TGradientPanel::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    update();
}

void TGradientPanel::SetBevelInner(TPanelBevel value) {
    if (value == FBevelInner) return;
    FBevelInner = value;
    update();
}

void TGradientPanel::SetBevelOuter(TPanelBevel value) {
    if (value == FBevelOuter) return;
    FBevelOuter = value;
    update();
}

void TGradientPanel::SetBevelWidth(int value) {
    value = std::max(value, 1);
    if (value == FBevelWidth) return;
    FBevelWidth = value;
    update();
}

void TGradientPanel::SetBorderWidth(int value) {
    value = std::max(value, 0);
    if (value == FBorderWidth) return;
    FBorderWidth = value;
    UpdateMargins();
}

void TGradientPanel::SetBorderStyle(TBorderStyle value) {
    if (value == FBorderStyle) return;
    FBorderStyle = value;
    UpdateMargins();
}

void TGradientPanel::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    update();
}

void TGradientPanel::SetFontColor(TColor value) {
    if (value == FFontColor) return;
    FFontColor = value;
    update();
}

void TGradientPanel::UpdateMargins() {
    // The border and the border width lie outside the client area.
    const int margin = FBorderWidth + (FBorderStyle == bsSingle ? kBorderEdge : 0);
    setContentsMargins(margin, margin, margin, margin);
    update();
}

void TGradientPanel::paintEvent(QPaintEvent*) { Paint(); }

void TGradientPanel::Paint() {
    TCanvas& canvas = bmpGradient.Canvas();
    canvas.SetPalette(palette());

    bmpGradient.SetWidth(ClientWidth());
    bmpGradient.SetHeight(ClientHeight());

    // The stored values are split as they are: a system colour is not looked
    // up here, so its index shows up as the red component.
    const int beginR = RedOf(FBeginColor), beginG = GreenOf(FBeginColor),
              beginB = BlueOf(FBeginColor);
    const int diffR = RedOf(FEndColor) - beginR, diffG = GreenOf(FEndColor) - beginG,
              diffB = BlueOf(FEndColor) - beginB;

    switch (FGradientStyle) {
        case gsHorizontal:
            PaintHorizontal(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
        case gsVertical:
            PaintVertical(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
        case gsVerticalCenter:
            PaintVerticalCenter(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
        case gsHorizontalCenter:
            PaintHorizontalCenter(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
        case gsElliptic:
            PaintElliptic(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
        case gsRectangle:
            PaintRectangle(beginR, beginG, beginB, diffR, diffG, diffB);
            break;
    }
    PaintCaption();
    PaintBevel();

    QPainter painter(this);
    PaintBorder(painter);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(contentsRect().topLeft(), bmpGradient.Image());
}

void TGradientPanel::PaintBorder(QPainter& painter) {
    const QRect outer = rect();
    const QRect client = contentsRect();
    if (outer == client) return;
    const QPalette& pal = palette();
    // The border width ring in the face colour, then a sunken frame of two
    // rings at the very edge for a single border.
    painter.fillRect(outer, ColorToQColor(clBtnFace, pal));
    if (FBorderStyle != bsSingle) return;
    struct Ring {
        TColor topLeft, bottomRight;
    };
    const Ring rings[kBorderEdge] = {{clBtnShadow, clBtnHighlight}, {cl3DDkShadow, cl3DLight}};
    for (int i = 0; i < kBorderEdge; ++i) {
        const QRect r = outer.adjusted(i, i, -i, -i);
        const QColor tl = ColorToQColor(rings[i].topLeft, pal);
        const QColor br = ColorToQColor(rings[i].bottomRight, pal);
        painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), tl);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), tl);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    }
}

void TGradientPanel::PaintHorizontal(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    // Bands are laid over the outer width; the bitmap clips what lies beyond.
    for (int i = 0; i < kBandSteps; ++i) {
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, kBandDivisor));
        canvas.FillRect(
            TRect{MulDiv(i, width(), kBandSteps), 0, MulDiv(i + 1, width(), kBandSteps), height()});
    }
}

void TGradientPanel::PaintVertical(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    for (int i = 0; i < kBandSteps; ++i) {
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, kBandDivisor));
        canvas.FillRect(TRect{0, MulDiv(i, height(), kBandSteps), width(),
                              MulDiv(i + 1, height(), kBandSteps)});
    }
}

// Step i fills row i and then row extent - i (one past the last row for step
// 0), so row r ends up with step min(r, extent - r). With half 0 every MulDiv
// has a zero divisor, gives -1, and every band is empty.
void TGradientPanel::PaintVerticalCenter(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    const int extent = bmpGradient.Height(), half = extent / 2;
    for (int i = 0; i <= half; ++i) {
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, half));
        const int nearTop = MulDiv(i, half, half), nearBottom = MulDiv(i + 1, half, half);
        canvas.FillRect(TRect{0, nearTop, bmpGradient.Width(), nearBottom});
        canvas.FillRect(TRect{0, extent - nearTop, bmpGradient.Width(),
                              extent - nearTop + (nearBottom - nearTop)});
    }
}

void TGradientPanel::PaintHorizontalCenter(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    const int extent = bmpGradient.Width(), half = extent / 2;
    for (int i = 0; i <= half; ++i) {
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, half));
        const int nearLeft = MulDiv(i, half, half), nearRight = MulDiv(i + 1, half, half);
        canvas.FillRect(TRect{nearLeft, 0, nearRight, bmpGradient.Height()});
        canvas.FillRect(TRect{extent - nearLeft, 0, extent - nearLeft + (nearRight - nearLeft),
                              bmpGradient.Height()});
    }
}

// The boxes start half a size beyond each edge and close in by one step on
// every side before each ellipse; the edges are accumulated by repeated
// addition and truncated toward zero, and the last box lies one step past the
// centre.
void TGradientPanel::PaintElliptic(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    canvas.Pen.Style = psClear;
    const double w = bmpGradient.Width(), h = bmpGradient.Height();
    double x1 = 0 - w / 4, y1 = 0 - h / 4, x2 = w + w / 4, y2 = h + h / 4;
    const double pw = (w / 4 + w / 2) / kEllipseDivisor, ph = (h / 4 + h / 2) / kEllipseDivisor;
    for (int i = 0; i <= kEllipseDivisor; ++i) {
        x1 += pw;
        x2 -= pw;
        y1 += ph;
        y2 -= ph;
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, kEllipseDivisor));
        canvas.Ellipse(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                       static_cast<int>(y2));
    }
    canvas.Pen.Style = psSolid;
}

// Even the first rectangle is inset by one step, so a strip along each edge
// (always including the last column and row) keeps what the bitmap held.
void TGradientPanel::PaintRectangle(int br, int bg, int bb, int dr, int dg, int db) {
    TCanvas& canvas = bmpGradient.Canvas();
    canvas.Pen.Style = psClear;
    const double w = bmpGradient.Width(), h = bmpGradient.Height();
    double x1 = 0, y1 = 0, x2 = w, y2 = h;
    const double pw = w / 2 / kBandDivisor, ph = h / 2 / kBandDivisor;
    for (int i = 0; i < kBandSteps; ++i) {
        x1 += pw;
        x2 -= pw;
        y1 += ph;
        y2 -= ph;
        canvas.Brush.SetColor(StepColor(br, bg, bb, dr, dg, db, i, kBandDivisor));
        canvas.FillRect(TRect{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                              static_cast<int>(y2)});
    }
    canvas.Pen.Style = psSolid;
}

void TGradientPanel::PaintCaption() {
    TCanvas& canvas = bmpGradient.Canvas();
    canvas.Font.Font = font();
    canvas.Font.Color = FFontColor;
    canvas.Brush.SetStyle(bsClear);

    int offset = 0;
    if (FBevelInner != bvNone) offset += FBevelWidth;
    if (FBevelOuter != bvNone) offset += FBevelWidth;

    const int w = bmpGradient.Width(), h = bmpGradient.Height();
    // C++ division truncates toward zero: a text 3 pixels taller than the
    // bitmap starts at y = -1 and is clipped at both edges.
    const int y = (h - canvas.TextHeight(FCaption)) / 2;
    int x = 0;
    switch (FAlignment) {
        case taLeftJustify:
            x = offset;
            break;
        case taRightJustify:
            x = w - canvas.TextWidth(FCaption) - offset;
            break;
        case taCenter:
            x = (w - canvas.TextWidth(FCaption)) / 2;
            break;  // bevels ignored
    }
    canvas.TextOut(x, y, FCaption);
}

// Each ring runs up the left edge and along the top in the top colour, then
// down the right edge and back along the bottom in the bottom colour. Lines
// leave out their end points, so the bottom-left corner keeps the top colour
// and the top-right corner gets the bottom colour. The rings are laid out over
// the outer size; with a border the right and bottom ones fall outside.
void TGradientPanel::PaintBevel() {
    TCanvas& canvas = bmpGradient.Canvas();
    int maxX = width() - 1, maxY = height() - 1;
    auto colours = [](TPanelBevel bevel, TColor* top, TColor* bottom) {
        const bool lowered = bevel == bvLowered;
        *top = lowered ? clBtnShadow : clBtnHighlight;
        *bottom = lowered ? clBtnHighlight : clBtnShadow;
    };
    TColor topColor, bottomColor;
    if (FBevelOuter != bvNone) {
        colours(FBevelOuter, &topColor, &bottomColor);
        for (int l = 0; l < FBevelWidth; ++l) {
            canvas.Pen.Color = topColor;
            canvas.MoveTo(l, maxY - l);
            canvas.LineTo(l, l);
            canvas.LineTo(maxX - l, l);
            canvas.Pen.Color = bottomColor;
            canvas.LineTo(maxX - l, maxY - l);
            canvas.LineTo(l, maxY - l);
        }
    }
    if (FBevelInner != bvNone) {
        colours(FBevelInner, &topColor, &bottomColor);
        if (FBevelOuter != bvNone) {
            maxX -= FBevelWidth;
            maxY -= FBevelWidth;
        }
        for (int l = 0; l < FBevelWidth; ++l) {
            const int a = l + (FBevelOuter != bvNone ? FBevelWidth : 0);
            canvas.Pen.Color = topColor;
            canvas.MoveTo(a, maxY - l);
            canvas.LineTo(a, a);
            canvas.LineTo(maxX - l, a);
            canvas.Pen.Color = bottomColor;
            canvas.LineTo(maxX - l, maxY - l);
            canvas.LineTo(a, maxY - l);
        }
    }
}

void TGradientPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    if (!FParentDrag || button != mbLeft) return;
    // The outermost widget holding the panel; a panel without a parent is its
    // own window and moves itself.
    QWidget* parentForm = this;
    while (parentForm->parentWidget()) parentForm = parentForm->parentWidget();
    StartWindowMove(parentForm);
    // The move takes the rest of the press: letting go ends it, not a click.
    FLeftPressed = false;
}

void TGradientPanel::StartWindowMove(QWidget* parentForm) {
    // The window system moves the window with the mouse until the button is
    // released, and takes over the press for that.
    if (QWindow* window = parentForm->windowHandle()) window->startSystemMove();
}

void TGradientPanel::mousePressEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!ButtonOf(event->button(), &button)) return;
    FLeftPressed = button == mbLeft;
    const QPoint at = event->position().toPoint();
    MouseDown(button, ShiftOf(event), at.x(), at.y());
}

void TGradientPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: a press like any other, marked as
    // double, followed by the double-click event.
    TMouseButton button;
    if (!ButtonOf(event->button(), &button)) return;
    const QPoint at = event->position().toPoint();
    MouseDown(button, ShiftOf(event) | ssDouble, at.x(), at.y());
    if (button == mbLeft && OnDblClick) OnDblClick(this);
}

void TGradientPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, ShiftOf(event), at.x(), at.y());
}

void TGradientPanel::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!ButtonOf(event->button(), &button)) return;
    const QPoint at = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, button, ShiftOf(event), at.x(), at.y());
    const bool click = button == mbLeft && FLeftPressed && rect().contains(at);
    if (button == mbLeft) FLeftPressed = false;
    if (click && OnClick) OnClick(this);
}

void TGradientPanel::resizeEvent(QResizeEvent*) {
    if (OnResize) OnResize(this);
}
