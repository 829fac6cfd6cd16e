// The scroll box of a layout: it scrolls its controls and shows its images
// magnified or reduced.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QWidget>

// A scroll box: when its controls reach past its client area it scrolls
// them, as a form's auto-scroll does, and it shows its images magnified or
// reduced. Its background is its parent's, so that what fits looks as it
// would without it. Controls of the layout placed in it live in
// ClientArea(); one with alClient fills the client area and, if it is an
// image, is at least as large as its picture as shown.
//
// The wheel scrolls down and up, Shift+wheel across; with the focus, the
// arrow keys, Page Up / Page Down, Home (top left) and End (bottom right).
// Ctrl+wheel, Ctrl++ and Ctrl+- zoom through 1/8, 1/4, 1/2, 1, 2, 4, 8 and
// 16, keeping the point under the pointer in place; Ctrl+0 goes back to 1:1.
class TScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MinZoomStep = -3; // 1/8
    static constexpr int MaxZoomStep = 4;  // 16
    explicit TScrollBox(QWidget* parent);
    QWidget* ClientArea() const { return client_; }
    // The zoom as a power of two: 0 is 1:1, -3 is 1/8, 4 is 16.
    int ZoomStep() const { return zoomStep_; }
    double Zoom() const;
    // Zooms so that `anchor` (a point of the viewport) keeps showing the
    // same point of the pictures.
    void SetZoomStep(int step, QPoint anchor);
    void SetZoomStep(int step) { SetZoomStep(step, ZoomAnchor()); }
    // The scrolled distance: the client area point at the viewport's top left.
    QPoint ScrollPosition() const;
    void ScrollTo(QPoint position);
    // Fits the scroll range to the controls; they call it when they change size.
    void Realign();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    QPoint ZoomAnchor() const;
    QWidget* client_;
    int zoomStep_ = 0;
    int wheelZoom_ = 0; // wheel angle not yet turned into a zoom step
    int realigning_ = 0;
};
