// The image control of a layout: a picture painted from its top-left
// corner, at the zoom of the scroll box it is in.
#pragma once

#include "vcl/Graphics.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

// An image control: paints its picture from its top-left corner, clipped to
// its bounds, neither stretched nor centred. In a scroll box it is drawn at
// the box's zoom, a picture pixel as a square of pixels (or one pixel of
// each square when reduced); Width() and Height() stay its size at 1:1.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    TPicture* Picture() { return &picture_; }
    // The first drawing gives the control a white picture of its size.
    TCanvas* Canvas() { return &canvas_; }
    void SetWidth(int w);
    void SetHeight(int h);
    int Width() const;
    int Height() const;
    void PictureChanged();
    void SetZoom(double zoom);
    // The picture's size as drawn at the zoom.
    QSize ShownPictureSize() const;
    // What the image shows, in words, for assistive technology.
    void SetDescription(const QString& description);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage& Surface();
    QSize Scaled(QSize size) const;
    void Resized();
    TPicture picture_;
    TCanvas canvas_;
    double zoom_ = 1;
    QSize size_; // at 1:1, once the zoom has left 1:1
};
