#include "vcl/Vcl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QSettings>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

TApplication* Application = nullptr;

QFont WindowFont()
{
    // "MS Sans Serif", 8 pt at 96 dpi: the desktop's sans-serif, 11 pixels.
    // Its narrow letters are approached by the condensed face, so that the
    // captions fit the controls they were drawn for.
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

namespace {

QFont FontOf(const TFontSpec& font)
{
    if (!font.family)
        return WindowFont();
    QFont f(QString::fromUtf8(font.family));
    f.setPixelSize(font.pixelHeight);
    return f;
}

// Buttons of the layouts are drawn for captions with a narrow margin
// ("Open image(O)" in 75 pixels); keep the text inside them.
class TightButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ButtonMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_PushButtonContents)
            return option->rect.adjusted(1, 1, -1, -1);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

QColor ColorOf(TSysColor c)
{
    switch (c) {
    case TSysColor::Background:
        return QColor(58, 110, 165); // the classic desktop colour
    case TSysColor::BtnFace:
    default:
        return QApplication::palette().color(QPalette::Window);
    }
}

void Box(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, Application ? Application->Title : QStringLiteral("Vantorel"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
    box.exec();
}

TPictureLoader& Loader()
{
    static TPictureLoader loader;
    return loader;
}

} // namespace

void ShowMessage(const QString& text)
{
    Box(QMessageBox::Information, text);
}

// --- pictures, canvases, bitmaps ------------------------------------------

void TPicture::RegisterLoader(TPictureLoader loader)
{
    Loader() = std::move(loader);
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    if (!Loader())
        throw Exception(QStringLiteral("No picture loader is registered."));
    image_ = Loader()(fileName);
}

void TPicture::Assign(const QImage& image)
{
    image_ = image.format() == QImage::Format_RGBX8888 ? image : image.convertToFormat(QImage::Format_RGBX8888);
}

TColor TCanvas::Pixel(int x, int y) const
{
    const QImage& img = surface_();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return 0;
    return reinterpret_cast<const TColor*>(img.constScanLine(y))[x] & 0xFFFFFFu;
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    QImage& img = surface_();
    const QImage& src = bitmap.Image();
    if (src.isNull() || x < 0 || y < 0)
        return;
    const int needW = std::max(img.width(), x + src.width());
    const int needH = std::max(img.height(), y + src.height());
    if (needW != img.width() || needH != img.height()) {
        QImage grown(needW, needH, QImage::Format_RGBX8888);
        if (grown.isNull())
            throw std::bad_alloc();
        grown.fill(Qt::white);
        for (int row = 0; row < img.height(); ++row)
            std::memcpy(grown.scanLine(row), img.constScanLine(row), std::size_t(img.width()) * 4);
        img.swap(grown);
    }
    for (int row = 0; row < src.height(); ++row)
        std::memcpy(img.scanLine(y + row) + std::size_t(x) * 4, src.constScanLine(row), std::size_t(src.width()) * 4);
}

TBitmap::TBitmap() : canvas_([this]() -> QImage& { return image_; }) {}

void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A bitmap with no area holds no pixels, but keeps its other dimension.
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
        return;
    }
    QImage img(width, height, QImage::Format_RGBX8888);
    if (img.isNull())
        throw std::bad_alloc();
    img.fill(Qt::white);
    image_.swap(img);
}

// --- forms ------------------------------------------------------------------

TForm::TForm(const TFormSpec& layout, QWidget* owner)
    : QWidget(owner, Qt::Window), outerWidth_(layout.width), outerHeight_(layout.height)
{
    setWindowTitle(QString::fromUtf8(layout.caption));
    setFont(WindowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOf(layout.color));
    setPalette(pal);
    setAutoFillBackground(true);
    move(layout.left, layout.top);
    resize(layout.width, layout.height);

    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const TControlSpec& c : layout.controls) {
        QWidget* parent = c.parent ? findChild<QWidget*>(QString::fromLatin1(c.parent)) : this;
        if (!parent)
            throw Exception(QStringLiteral("Layout: %1 comes before its parent %2")
                                .arg(QLatin1String(c.name), QLatin1String(c.parent)));
        const QString caption = c.caption ? QString::fromUtf8(c.caption) : QString();
        QWidget* w = nullptr;
        switch (c.cls) {
        case TControlClass::PageControl:
            w = new TPageControl(parent);
            break;
        case TControlClass::TabSheet: {
            auto* pages = qobject_cast<TPageControl*>(parent);
            auto* sheet = new TTabSheet(pages);
            pages->addTab(sheet, caption);
            pages->setCurrentIndex(0);
            w = sheet;
            break;
        }
        case TControlClass::Label: {
            auto* l = new TLabel(parent);
            l->setText(caption);
            w = l;
            break;
        }
        case TControlClass::Button: {
            auto* b = new TButton(parent);
            b->setText(caption);
            // A caption a little wider than its button in this font is drawn
            // with its letters closer together rather than cut off.
            const int room = c.width - 2;
            const int need = QFontMetrics(WindowFont()).horizontalAdvance(caption);
            if (need > room) {
                QFont f = WindowFont();
                f.setLetterSpacing(QFont::PercentageSpacing, std::max(90.0, 100.0 * room / need));
                b->setFont(f);
            }
            w = b;
            break;
        }
        case TControlClass::Memo:
            w = new TMemo(parent);
            break;
        case TControlClass::RadioButton: {
            auto* r = new TRadioButton(parent);
            r->setText(caption);
            r->setChecked(c.flags & Checked);
            w = r;
            break;
        }
        case TControlClass::Panel: {
            auto* p = new TPanel(parent);
            p->SetCaption(caption);
            w = p;
            break;
        }
        case TControlClass::Image:
            w = new TImage(parent);
            break;
        }
        w->setObjectName(QString::fromLatin1(c.name));
        if (c.font.family)
            w->setFont(FontOf(c.font));
        if (c.cls != TControlClass::TabSheet)
            w->setGeometry(c.left, c.top, c.width, c.height);
        if (c.flags & AutoSize)
            w->adjustSize();
        if (c.flags & alClient) {
            // Fill the parent's client area and follow its size.
            w->setGeometry(parent->rect());
            w->setProperty("alClient", true);
        }
        if (c.tabOrder >= 0)
            tabOrder.emplace_back(c.tabOrder, w);
        else if (c.cls == TControlClass::Label || c.cls == TControlClass::Image || c.cls == TControlClass::Panel)
            w->setFocusPolicy(Qt::NoFocus);
    }
    // Tab order within each parent, as the table numbers it.
    std::stable_sort(tabOrder.begin(), tabOrder.end(), [](const auto& a, const auto& b) {
        return a.second->parentWidget() == b.second->parentWidget() ? a.first < b.first : false;
    });
    QWidget* prev = nullptr;
    for (auto& [order, w] : tabOrder) {
        if (qobject_cast<TPageControl*>(w))
            continue;
        if (prev && prev->parentWidget() == w->parentWidget())
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

TForm::~TForm() = default;

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::Show()
{
    show();
    raise();
    activateWindow();
}

void TForm::FitOuterSize()
{
    // The layout gives outer sizes; once a window manager has framed the
    // window, take the frame off the client size. Without one there is no frame.
    if (fitted_)
        return;
    const QRect frame = frameGeometry();
    const int dw = frame.width() - width(), dh = frame.height() - height();
    if (dw > 0 || dh > 0) {
        resize(outerWidth_ - dw, outerHeight_ - dh);
        fitted_ = true;
    }
}

bool TForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        FitOuterSize();
        if (OnActivate && Application)
            Application->Dispatch([this] { OnActivate(this); });
        break;
    case QEvent::Resize:
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->property("alClient").toBool())
                child->setGeometry(rect());
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TForm::closeEvent(QCloseEvent* e)
{
    if (Application && Application->MainForm() == this) {
        // Closing the main window ends the program, viewers or not.
        e->accept();
        QCoreApplication::quit();
        return;
    }
    // Closing a viewer only hides it.
    e->accept();
    hide();
}

// --- controls ---------------------------------------------------------------

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!OnClick)
            return;
        if (Application)
            Application->Dispatch([this] { OnClick(this); });
        else
            OnClick(this);
    });
}

TMemo::TMemo(QWidget* parent) : vcl::MemoView(parent), lines_(this)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The listing is a table: a fixed-pitch font keeps its columns in line.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    setFont(f);
}

void TStrings::LoadFromFile(const QString& fileName)
{
    // The file's text replaces the memo's in one step; CR LF ends lines.
    if (!memo_->LoadFile(fileName))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
}

QString TStrings::Text() const
{
    return memo_->PlainText();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& c)
{
    caption_ = c;
    update();
}

void TPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter, caption_);
}

TImage::TImage(QWidget* parent)
    : QWidget(parent), canvas_([this]() -> QImage& { return Surface(); })
{
}

QImage& TImage::Surface()
{
    QImage& img = picture_.Image();
    if (img.isNull()) {
        QImage white(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGBX8888);
        if (white.isNull())
            throw std::bad_alloc();
        white.fill(Qt::white);
        img.swap(white);
    }
    update();
    return img;
}

void TImage::paintEvent(QPaintEvent* e)
{
    const QImage& img = picture_.Image();
    if (img.isNull())
        return;
    QPainter p(this);
    const QRect r = e->rect() & img.rect();
    if (!r.isEmpty())
        p.drawImage(r.topLeft(), img, r);
}

// --- the open dialog ---------------------------------------------------------

namespace {

// The bytes the system names `path` by. The dialog speaks QString, in which a
// name that is not UTF-8 has lost its bytes (each shows as U+FFFD): such a
// part of the path is found again in its folder, as the one entry that shows
// as that name.
std::string SystemBytesOf(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    std::string resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved += '/';
        const QString& part = parts[i];
        const std::string plain = QFile::encodeName(part).toStdString();
        struct stat st {};
        if (!part.contains(QChar::ReplacementCharacter) || ::lstat((resolved + plain).c_str(), &st) == 0) {
            resolved += plain;
            continue;
        }
        std::string found;
        int matches = 0;
        if (DIR* folder = ::opendir(resolved.empty() ? "." : resolved.c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (QFile::decodeName(entry->d_name) == part) {
                    found = entry->d_name;
                    ++matches;
                }
            ::closedir(folder);
        }
        // No entry, or several that show alike: the name as typed, which the
        // open then reports.
        resolved += matches == 1 ? found : plain;
    }
    return resolved;
}

} // namespace

bool TOpenDialog::Execute()
{
    // "Name|*.a;*.b|..." -> Qt's "Name (*.a *.b);;..."; patterns match any case.
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pat : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString any;
            for (QChar ch : pat)
                any += ch.isLetter() ? QStringLiteral("[%1%2]").arg(ch.toLower(), ch.toUpper()) : QString(ch);
            patterns << any;
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name is accepted as it stands, like the platform dialog without
    // "file must exist": the open step reports a file that is not there.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::current());
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    fileName_ = SystemBytesOf(chosen);
    // Confirming leaves the chosen file's folder as the current folder.
    const auto slash = fileName_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash == 0 ? 1 : slash);
    if (::chdir(folder.c_str()) != 0)
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

// --- the application ---------------------------------------------------------

TApplication::TApplication()
{
    Application = this;
}

TApplication::~TApplication()
{
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!settings_) {
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    }
    QApplication::setApplicationName(Title);
    QApplication::setFont(WindowFont());
    if (!dynamic_cast<TightButtonStyle*>(QApplication::style()))
        QApplication::setStyle(new TightButtonStyle(QApplication::style()->name()));
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    forms_.push_back(std::move(form));
}

void TApplication::DestroyForms()
{
    // Last created first: the viewers go before the main window.
    while (!forms_.empty())
        forms_.pop_back();
}

void TApplication::Run()
{
    if (TForm* main = MainForm()) {
        main->Show();
        QApplication::exec();
    }
}

void TApplication::ShowException(const std::exception& e)
{
    QString text = QString::fromStdString(e.what());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        text = QStringLiteral("Out of memory: there is not enough memory for this operation.");
    Box(QMessageBox::Critical, text);
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    };
    const auto report = [this](const std::exception& e) {
        if (OnException)
            OnException(this, e);
        else
            ShowException(e);
    };
    try {
        BusyCursor busy;
        handler();
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        report(Exception(QString()));
    }
}
