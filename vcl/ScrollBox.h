// The scroll box of a layout: it scrolls its controls and shows its images
// magnified or reduced.
#pragma once

#include "vcl/Image.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;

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
// Ctrl+9 fits the pictures to the box at whatever ratio that takes, and
// keeps them fitted as the box changes size, until the next zoom; from a
// fitted zoom Ctrl++ and Ctrl+- go on to the next power of two. The context
// menu has the zooms and whatever the program adds to it.
class TScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MinZoomStep = -3; // 1/8
    static constexpr int MaxZoomStep = 4;  // 16
    explicit TScrollBox(QWidget* parent);
    QWidget* ClientArea() const { return client_; }
    // The zoom as a power of two: 0 is 1:1, -3 is 1/8, 4 is 16; when
    // fitted, the nearest power of two.
    int ZoomStep() const { return zoomStep_; }
    TZoom Zoom() const { return zoom_; }
    // The zoom in words: "1:1", "4:1", "1:8", "1:2.5"; one that two decimals
    // do not hold exactly rounded to two, "1:2.67".
    QString ZoomText() const;
    static QString ZoomText(TZoom zoom);
    // Fits what the images show (TImage::ShownCells()) in the box, whole,
    // as large as it goes.
    void FitToWindow();
    bool Fitted() const { return fitted_; }
    // Back to 1:1 at the top left, as for a new picture.
    void ResetZoom();
    // Called after every change of the zoom.
    std::function<void()> OnZoomChanged;
    // An entry of the program's for the context menu, after the zooms. The
    // caller keeps it.
    void AddContextAction(QAction* action);
    // The context menu: Fit, 1:1, zoom in, zoom out, then the program's
    // entries. The caller owns it.
    QMenu* CreateContextMenu();
    // Scrolls, only if need be, so that `area` of the client area is seen
    // (its middle, if it is larger than the view).
    void EnsureVisible(QRect area);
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
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    QPoint ZoomAnchor() const;
    // Sets every image's zoom, keeping `anchor` on the same point.
    void ApplyZoom(TZoom zoom, int step, QPoint anchor);
    // The zoom that fits the largest of what the images show in the view;
    // nothing when they show nothing.
    std::optional<TZoom> FittingZoom() const;
    void ZoomBy(int steps);
    QWidget* client_;
    TZoom zoom_;
    bool fitted_ = false;
    QList<QPointer<QAction>> contextActions_;
    int zoomStep_ = 0;
    int wheelZoom_ = 0; // wheel angle not yet turned into a zoom step
    int realigning_ = 0;
};
