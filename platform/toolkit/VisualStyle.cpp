#include "platform/toolkit/VisualStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

QStyle* drawingStyle();

// A standard icon, fetched on first use from the style drawing then (the
// application's style may have been replaced since the icon was handed out).
class LazyStandardIcon : public QIconEngine {
public:
    explicit LazyStandardIcon(QStyle::StandardPixmap which) : m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new LazyStandardIcon(m_which); }
    QString key() const override { return QStringLiteral("LazyStandardIcon"); }

private:
    const QIcon& icon()
    {
        if (!m_loaded) {
            if (QStyle* style = drawingStyle())
                m_icon = style->standardIcon(m_which);
            m_loaded = true;
        }
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_loaded = false;
};

class LazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // Those two come from files in every style Qt has; the rest are
        // drawn or come from the desktop's icon theme and are asked as before.
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new LazyStandardIcon(which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// The style the application draws with, seen through the wrapper.
QStyle* drawingStyle()
{
    QStyle* style = QApplication::style();
    if (auto* lazy = dynamic_cast<LazyIconStyle*>(style))
        return lazy->baseStyle();
    return style;
}

} // namespace

void InstallLazyIconStyle()
{
    QStyle* style = QApplication::style();
    if (!style || dynamic_cast<LazyIconStyle*>(style))
        return;
    // The wrapper takes the style over; the application takes the wrapper.
    QApplication::setStyle(new LazyIconStyle(style));
}

void ApplyVisualStyle(int mode)
{
    if (mode != 1)
        return;
    // Qt picks the desktop's own style where a platform theme offers one;
    // elsewhere its themed Fusion style stands in for the plain one.
    QStyle* style = drawingStyle();
    const QString current = style ? style->name() : QString();
    if (current.compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0 || current.isEmpty())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
