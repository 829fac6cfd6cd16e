// The image control of a layout: a picture painted from its top-left
// corner, at the zoom of the scroll box it is in.
#pragma once

#include "vcl/Graphics.h"

#include <QImage>
#include <QRgb>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

// A zoom as a fraction, num / den, so that where a cell is drawn is exact.
struct TZoom {
    std::int64_t num = 1, den = 1;
    double Value() const { return double(num) / double(den); }
    bool operator==(const TZoom&) const = default;
};

// An image control: paints its picture from its top-left corner, clipped to
// its bounds, neither stretched nor centred. In a scroll box it is drawn at
// the box's zoom: magnified, a picture cell as a block of square, sharp
// pixels (cell c from screen pixel floor(c * zoom)); reduced, each screen
// pixel d as the mean of the picture over its area, from d / zoom to
// (d + 1) / zoom, a cell it covers in part counted for that part (cell c
// is marked in screen pixel floor(c * zoom)). Its size at 1:1
// (UnzoomedWidth(), UnzoomedHeight()) stays as it was set; its size as drawn
// (Qt's width() and height()) follows the zoom.
//
// A cell of the picture is (column, row), counted from 0 at the top left.
// The control shows the cells of its picture that lie within its size at
// 1:1 (ShownCells()); one that fills its scroll box shows the whole picture.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    TPicture* Picture() { return &picture_; }
    const TPicture* Picture() const { return &picture_; }
    // Drawing on a control with no picture first gives it a white one of
    // its size at 1:1.
    TCanvas* Canvas() { return &canvas_; }
    // The control's size at 1:1; setting it resizes the control to it at
    // the zoom (unless the control fills its scroll box).
    void SetUnzoomedWidth(int w);
    void SetUnzoomedHeight(int h);
    int UnzoomedWidth() const;
    int UnzoomedHeight() const;
    void PictureChanged();
    // Set by the scroll box the image is in, for all its images at once.
    void SetZoom(TZoom zoom);
    TZoom Zoom() const { return zoom_; }
    // The cells the control shows, from the top left, at 1:1: its picture,
    // cut to the control's size at 1:1 unless the control fills its scroll
    // box (then it is as large as the picture at least).
    QSize ShownCells() const;
    bool ShowsCell(QPoint cell) const;
    // The cells shown, as drawn at the zoom.
    QSize ShownPictureSize() const;
    // What the image shows, in words, for assistive technology.
    void SetDescription(const QString& description);

    // The cell of the picture at a point of the control (nullopt off the
    // cells shown); where a cell is drawn, in the control's coordinates.
    std::optional<QPoint> CellAt(QPointF point) const;
    QRect CellRect(QPoint cell) const;
    // Called with the cell under the pointer whenever it changes, and with
    // nullopt when the pointer leaves the picture.
    std::function<void(std::optional<QPoint> pictureCell)> OnPointerCell;
    // Called with the cell that was double-clicked.
    std::function<void(QPoint pictureCell)> OnDoubleClickCell;
    // An outline around one cell, visible at every zoom; nullopt takes it off.
    void SetMarkedCell(std::optional<QPoint> cell);
    std::optional<QPoint> MarkedCell() const { return marked_; }
    // An outline of OutlineColour along the border cells of a block of
    // cells (x, y: its left column and top row; width, height: its columns
    // and rows), over the picture at every zoom and above the marked cell:
    // the part of the block shown, one screen pixel wide inside the border
    // cells as drawn (reduced, in the screen pixels they are marked in). It
    // is drawn on the screen only: the picture stays as it is. nullopt or
    // an empty block takes it off.
    static constexpr QRgb OutlineColour = 0xFFFF00FFu; // magenta: no gray
    void SetOutlinedBlock(std::optional<QRect> cells);
    std::optional<QRect> OutlinedBlock() const { return outlined_; }
    // Scrolls the scroll box the image is in so that the cell is seen, only
    // when it is not seen already.
    void ScrollToCell(QPoint cell);
    // The picture moved under a pointer that stayed (a scroll, a zoom):
    // tells OnPointerCell the cell now under it.
    void PointerMayHaveMoved();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QImage& Surface();
    QSize Scaled(QSize size) const;
    void Resized();
    // The cells shown reduced to the zoom (below 1:1), made when first painted.
    const QImage& Reduced();
    void PointerAt(std::optional<QPoint> cell);
    QRect MarkRect(QPoint cell) const;
    // Where the outlined block's shown part is drawn; empty when none is.
    QRect OutlineRect() const;
    TPicture picture_;
    TCanvas canvas_;
    TZoom zoom_;
    QSize size_; // at 1:1, once the zoom has left 1:1
    std::optional<QPoint> marked_;
    std::optional<QRect> outlined_;
    std::optional<QPoint> pointer_; // the cell last told to OnPointerCell
    QImage reduced_;
    qint64 reducedKey_ = 0;
    TZoom reducedZoom_;
    QSize reducedCells_;
};
