#include "vcl/Image.h"

#include "vcl/Application.h"
#include "vcl/Private.h"
#include "vcl/ScrollBox.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Zooms are fractions num / den with both at most a few thousand (a window's
// size over a picture's), and cells and pixels below 2^31: the products here
// stay below 2^45, exact in 64 bits, and the divisions of non-negative
// numbers are floors.

// The screen pixel where cell c starts at zoom z: floor(c * num / den).
std::int64_t Edge(std::int64_t c, TZoom z)
{
    return c * z.num / z.den;
}

// Magnified: the cell that screen pixel d shows, the last c with Edge(c) <= d:
// floor(c * num / den) <= d  <=>  c * num < (d + 1) * den  <=>  c <= ((d + 1) * den - 1) / num.
std::int64_t CellOfPixel(std::int64_t d, TZoom z)
{
    return ((d + 1) * z.den - 1) / z.num;
}

// Reduced, along one way: screen pixel d covers the picture from d * den / num
// to (d + 1) * den / num. Counted in 1/num of a cell, that is
// [d * den, (d + 1) * den), cut at the last of `cells`, and cell c is
// [c * num, (c + 1) * num): the pixel meets cells `first` to `last`, covers
// the first and the last in part (their weights, in 1/num of a cell) and
// every cell between them whole (num). The weights add up to `total`.
struct Span {
    int first = 0, last = 0;
    std::uint32_t firstWeight = 0, lastWeight = 0, total = 0;
};

Span SpanOf(std::int64_t d, TZoom z, int cells)
{
    const std::int64_t from = d * z.den, to = std::min((d + 1) * z.den, std::int64_t(cells) * z.num);
    Span s;
    s.first = int(from / z.num);
    s.last = int((to - 1) / z.num);
    s.total = std::uint32_t(to - from);
    s.firstWeight = s.first == s.last ? s.total : std::uint32_t((s.first + 1) * z.num - from);
    s.lastWeight = s.first == s.last ? s.total : std::uint32_t(to - std::int64_t(s.last) * z.num);
    return s;
}

bool Magnified(TZoom z)
{
    return z.num >= z.den;
}

// The rows of a picture as Format_RGBX8888 words, read where they are: an
// indexed picture's row is looked up through its table row by row, never
// converted whole (a 4096 x 4096 picture would take 64 MB more each time).
class RgbxRows {
public:
    explicit RgbxRows(const QImage& img) : img_(img)
    {
        if (img.format() == QImage::Format_Indexed8) {
            indexed_ = true;
            table_.fill(0xFF000000u);
            for (int i = 0; i < img.colorCount() && i < 256; ++i)
                table_[std::size_t(i)] = vcl::ColourOfRgb(img.color(i)) | 0xFF000000u;
            row_.resize(std::size_t(img.width()));
        } else if (img.depth() != 32) {
            converted_ = img.convertToFormat(QImage::Format_RGBX8888);
        }
    }
    QImage::Format Format() const { return indexed_ ? QImage::Format_RGBX8888 : Source().format(); }
    // Row y, valid until the next call.
    const std::uint32_t* Row(int y)
    {
        if (!indexed_)
            return reinterpret_cast<const std::uint32_t*>(Source().constScanLine(y));
        if (y != rowY_) {
            const uchar* in = img_.constScanLine(y);
            for (std::size_t x = 0; x < row_.size(); ++x)
                row_[x] = table_[in[x]];
            rowY_ = y;
        }
        return row_.data();
    }

private:
    const QImage& Source() const { return converted_.isNull() ? img_ : converted_; }
    const QImage& img_;
    QImage converted_;
    bool indexed_ = false;
    std::array<std::uint32_t, 256> table_{};
    std::vector<std::uint32_t> row_;
    int rowY_ = -1;
};

// The mean of the picture over each screen pixel's area, channel by
// channel: a box filter as wide as the reduction, so that detail finer than
// a screen pixel becomes its mean rather than a false pattern, and a cell
// that straddles two screen pixels counts in each for its part, so that
// every pixel stands for the same area and no ratio draws seams. Only the
// top-left `cells` of the picture take part. The rows of a screen row are
// summed first, byte by byte along the whole row and each by its weight (a
// loop the compiler vectorizes), then the columns of each pixel.
QImage Reduce(const QImage& picture, TZoom z, QSize cells, QSize shown)
{
    RgbxRows source(picture);
    QImage out(shown, source.Format());
    if (out.isNull())
        throw std::bad_alloc();
    const std::size_t bytes = std::size_t(cells.width()) * 4;
    // A row's weights add up to den at most, a few thousand: 255 * den
    // fits 32 bits.
    std::vector<std::uint32_t> rows(bytes);
    std::vector<Span> columns(std::size_t(shown.width()));
    for (int x = 0; x < shown.width(); ++x)
        columns[std::size_t(x)] = SpanOf(x, z, cells.width());
    const auto num = std::uint32_t(z.num);
    for (int d = 0; d < shown.height(); ++d) {
        const Span down = SpanOf(d, z, cells.height());
        std::fill(rows.begin(), rows.end(), 0);
        for (int y = down.first; y <= down.last; ++y) {
            const std::uint32_t w = y == down.first ? down.firstWeight : y == down.last ? down.lastWeight : num;
            const auto* in = reinterpret_cast<const uchar*>(source.Row(y));
            std::uint32_t* sum = rows.data();
            for (std::size_t i = 0; i < bytes; ++i)
                sum[i] += w * in[i];
        }
        uchar* o = out.scanLine(d);
        for (int x = 0; x < shown.width(); ++x) {
            const Span& across = columns[std::size_t(x)];
            const auto at = [&](int c, int k) { return std::uint64_t(rows[std::size_t(c) * 4 + std::size_t(k)]); };
            std::uint64_t sums[4];
            for (int k = 0; k < 4; ++k) {
                std::uint64_t between = 0;
                for (int c = across.first + 1; c < across.last; ++c)
                    between += at(c, k);
                sums[k] = across.firstWeight * at(across.first, k) + num * between
                          + (across.last > across.first ? across.lastWeight * at(across.last, k) : 0);
            }
            const std::uint64_t n = std::uint64_t(down.total) * across.total;
            // Up to 16 million, the rounded sum fits 32 bits, whose division
            // is the faster one: 255.5 * 16e6 < 2^32.
            if (n <= 16'000'000) {
                const auto n32 = std::uint32_t(n);
                for (int k = 0; k < 4; ++k)
                    o[4 * x + k] = uchar((std::uint32_t(sums[k]) + n32 / 2) / n32);
            } else {
                for (int k = 0; k < 4; ++k)
                    o[4 * x + k] = uchar((sums[k] + n / 2) / n);
            }
        }
    }
    return out;
}

} // namespace

TImage::TImage(QWidget* parent)
    : QWidget(vcl::Prepared(parent)), canvas_([this]() -> QImage& { return Surface(); }, [this] { Resized(); })
{
    setMouseTracking(true);
}

QImage& TImage::Surface()
{
    QImage& img = picture_.Image();
    if (img.isNull()) {
        // White is a gray: the picture keeps a byte a pixel until a colour is drawn.
        QImage white = vcl::WhiteGrayImage(std::max(UnzoomedWidth(), 1), std::max(UnzoomedHeight(), 1));
        img.swap(white);
    }
    update();
    return img;
}

int TImage::UnzoomedWidth() const
{
    return zoom_ == TZoom{} ? width() : size_.width();
}

int TImage::UnzoomedHeight() const
{
    return zoom_ == TZoom{} ? height() : size_.height();
}

void TImage::SetUnzoomedWidth(int w)
{
    size_ = QSize(w, UnzoomedHeight());
    if (!vcl::IsClientAligned(this))
        resize(Scaled(size_));
    Resized();
}

void TImage::SetUnzoomedHeight(int h)
{
    size_ = QSize(UnzoomedWidth(), h);
    if (!vcl::IsClientAligned(this))
        resize(Scaled(size_));
    Resized();
}

QSize TImage::Scaled(QSize size) const
{
    if (size.isEmpty())
        return {std::max(0, size.width()), std::max(0, size.height())};
    if (Magnified(zoom_))
        return {int(Edge(size.width(), zoom_)), int(Edge(size.height(), zoom_))};
    // Reduced: a pixel that the picture covers in part still shows, so ceil(size * zoom).
    const auto ceil = [this](std::int64_t c) { return int((c * zoom_.num + zoom_.den - 1) / zoom_.den); };
    return {ceil(size.width()), ceil(size.height())};
}

QSize TImage::ShownCells() const
{
    if (picture_.Empty())
        return {0, 0};
    const QSize picture = picture_.Image().size();
    return vcl::IsClientAligned(this) ? picture : picture.boundedTo(QSize(UnzoomedWidth(), UnzoomedHeight()));
}

bool TImage::ShowsCell(QPoint cell) const
{
    return QRect(QPoint(0, 0), ShownCells()).contains(cell);
}

QSize TImage::ShownPictureSize() const
{
    return Scaled(ShownCells());
}

void TImage::SetZoom(TZoom zoom)
{
    if (zoom == zoom_ || zoom.num <= 0 || zoom.den <= 0)
        return;
    if (zoom_ == TZoom{})
        size_ = size();
    zoom_ = zoom;
    pointer_.reset();
    if (!vcl::IsClientAligned(this))
        resize(Scaled(size_));
    update();
    Resized();
}

void TImage::PictureChanged()
{
    update();
    Resized();
}

void TImage::SetDescription(const QString& description)
{
    setAccessibleDescription(description);
}

void TImage::Resized()
{
    update();
    // In a scroll box an image lives in the client area, in the viewport.
    QWidget* client = parentWidget();
    QWidget* viewport = client ? client->parentWidget() : nullptr;
    auto* box = viewport ? qobject_cast<TScrollBox*>(viewport->parentWidget()) : nullptr;
    if (box && box->ClientArea() == client)
        box->Realign();
}

std::optional<QPoint> TImage::CellAt(QPointF point) const
{
    if (point.x() < 0 || point.y() < 0)
        return std::nullopt;
    const auto cell = [this](double at) {
        // Magnified, the cell drawn on the pixel; reduced, the cell under
        // the point in the pixel's area.
        if (Magnified(zoom_))
            return CellOfPixel(std::int64_t(std::floor(at)), zoom_);
        return std::int64_t(std::floor(at * double(zoom_.den) / double(zoom_.num)));
    };
    const std::int64_t x = cell(point.x()), y = cell(point.y());
    const QSize shown = ShownCells();
    if (x >= shown.width() || y >= shown.height())
        return std::nullopt;
    return QPoint(int(x), int(y));
}

QRect TImage::CellRect(QPoint c) const
{
    if (Magnified(zoom_)) {
        const int left = int(Edge(c.x(), zoom_)), top = int(Edge(c.y(), zoom_));
        return QRect(left, top, int(Edge(c.x() + 1, zoom_)) - left, int(Edge(c.y() + 1, zoom_)) - top);
    }
    return QRect(int(Edge(c.x(), zoom_)), int(Edge(c.y(), zoom_)), 1, 1);
}

QRect TImage::MarkRect(QPoint cell) const
{
    // The cell, or a square of 5 pixels around it when it is drawn smaller,
    // then a dark and a light ring outside it: seen on any picture.
    constexpr int Least = 5;
    QRect inner = CellRect(cell);
    if (inner.width() < Least)
        inner = QRect(inner.left() - (Least - inner.width()) / 2, inner.top(), Least, inner.height());
    if (inner.height() < Least)
        inner = QRect(inner.left(), inner.top() - (Least - inner.height()) / 2, inner.width(), Least);
    return inner.adjusted(-2, -2, 2, 2);
}

void TImage::SetMarkedCell(std::optional<QPoint> cell)
{
    if (cell == marked_)
        return;
    if (marked_)
        update(MarkRect(*marked_));
    marked_ = cell;
    if (marked_)
        update(MarkRect(*marked_));
}

QRect TImage::OutlineRect() const
{
    if (!outlined_)
        return {};
    const QRect shown = *outlined_ & QRect(QPoint(0, 0), ShownCells());
    if (shown.isEmpty())
        return {};
    // From the first cell's first pixel to the last cell's last, at any zoom.
    return CellRect(shown.topLeft()) | CellRect(shown.bottomRight());
}

void TImage::SetOutlinedBlock(std::optional<QRect> cells)
{
    if (cells && cells->isEmpty())
        cells.reset();
    if (cells == outlined_)
        return;
    update(OutlineRect());
    outlined_ = cells;
    update(OutlineRect());
}

void TImage::ScrollToCell(QPoint cell)
{
    QWidget* client = parentWidget();
    QWidget* viewport = client ? client->parentWidget() : nullptr;
    auto* box = viewport ? qobject_cast<TScrollBox*>(viewport->parentWidget()) : nullptr;
    if (box && box->ClientArea() == client)
        box->EnsureVisible(CellRect(cell).translated(pos()));
}

void TImage::PointerAt(std::optional<QPoint> cell)
{
    if (cell == pointer_)
        return;
    pointer_ = cell;
    if (OnPointerCell)
        OnPointerCell(cell);
}

void TImage::PointerMayHaveMoved()
{
    if (underMouse())
        PointerAt(CellAt(mapFromGlobal(QCursor::pos())));
}

void TImage::mouseMoveEvent(QMouseEvent* e)
{
    PointerAt(CellAt(e->position()));
    QWidget::mouseMoveEvent(e);
}

void TImage::leaveEvent(QEvent* e)
{
    PointerAt(std::nullopt);
    QWidget::leaveEvent(e);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    const std::optional<QPoint> cell = CellAt(e->position());
    if (e->button() != Qt::LeftButton || !cell || !OnDoubleClickCell) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    e->accept();
    const QPoint at = *cell;
    if (Application)
        Application->Dispatch([this, at] { OnDoubleClickCell(at); });
    else
        OnDoubleClickCell(at);
}

const QImage& TImage::Reduced()
{
    const QImage& img = picture_.Image();
    const QSize cells = ShownCells();
    if (reduced_.isNull() || reducedKey_ != img.cacheKey() || !(reducedZoom_ == zoom_) || reducedCells_ != cells) {
        reduced_ = Reduce(img, zoom_, cells, Scaled(cells));
        reducedKey_ = img.cacheKey();
        reducedZoom_ = zoom_;
        reducedCells_ = cells;
    }
    return reduced_;
}

void TImage::paintEvent(QPaintEvent* e)
{
    const QImage& img = picture_.Image();
    if (img.isNull())
        return;
    QPainter p(this);
    const QRect r = e->rect() & QRect(QPoint(0, 0), ShownPictureSize());
    if (!r.isEmpty()) {
        if (zoom_ == TZoom{}) {
            p.drawImage(r.topLeft(), img, r);
        } else if (zoom_.den == 1) {
            // Each picture pixel as a k x k square: an integer scale, no smoothing.
            const int k = int(zoom_.num);
            const QRect from(QPoint(r.left() / k, r.top() / k), QPoint(r.right() / k, r.bottom() / k));
            p.drawImage(QRect(from.topLeft() * k, from.size() * k), img, from);
        } else if (Magnified(zoom_)) {
            // A ratio that is not whole: each screen pixel takes the cell it shows.
            RgbxRows source(img);
            QImage part(r.size(), source.Format());
            if (part.isNull())
                return;
            std::vector<int> column(std::size_t(r.width()));
            for (int x = 0; x < r.width(); ++x)
                column[std::size_t(x)] = std::min(img.width() - 1, int(CellOfPixel(r.left() + x, zoom_)));
            for (int y = 0; y < r.height(); ++y) {
                const int sy = std::min(img.height() - 1, int(CellOfPixel(r.top() + y, zoom_)));
                const std::uint32_t* in = source.Row(sy);
                auto* out = reinterpret_cast<std::uint32_t*>(part.scanLine(y));
                for (int x = 0; x < r.width(); ++x)
                    out[x] = in[column[std::size_t(x)]];
            }
            p.drawImage(r.topLeft(), part);
        } else {
            p.drawImage(r.topLeft(), Reduced(), r);
        }
    }
    if (marked_) {
        const QRect outer = MarkRect(*marked_);
        if (outer.intersects(e->rect())) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 0));
            p.drawRect(outer.adjusted(0, 0, -1, -1));
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(outer.adjusted(1, 1, -2, -2));
        }
    }
    // Over the mark, so that the block's whole border is seen.
    if (const QRect block = OutlineRect(); !block.isEmpty() && block.intersects(e->rect())) {
        // Its four sides as filled rows and columns of pixels: exact where a
        // side is one pixel long, where a pen's rectangle would not be.
        const QColor colour = QColor::fromRgb(OutlineColour);
        p.fillRect(QRect(block.left(), block.top(), block.width(), 1), colour);
        p.fillRect(QRect(block.left(), block.bottom(), block.width(), 1), colour);
        p.fillRect(QRect(block.left(), block.top(), 1, block.height()), colour);
        p.fillRect(QRect(block.right(), block.top(), 1, block.height()), colour);
    }
}
