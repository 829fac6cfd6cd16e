#include "vcl/Application.h"

#include "vcl/Private.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSettings>
#include <QStyleOption>
#include <QTemporaryDir>

#include <new>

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

} // namespace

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
    ShowErrorBox(text);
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
