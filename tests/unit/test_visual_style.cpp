// The application's style wrapped so that the menu bar's overflow icon is
// read from its file only when drawn: making a window with a menu loads no
// image-format plugin, the icon still draws (also once the wrapped style has
// been replaced), and the themed style is chosen by the style beneath.
#include "platform/toolkit/VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(LazyIconStyle, AMenuBarLoadsNoImagePluginUntilItsOverflowIconIsDrawn)
{
    InstallLazyIconStyle();
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("播放模式"));
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(imagePluginLoaded());

    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST(LazyIconStyle, TheThemedStyleIsChosenByTheStyleBeneath)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    InstallLazyIconStyle();
    QStyle* wrapped = QApplication::style();
    ApplyVisualStyle(1);
    // Fusion beneath already is the themed style: nothing is replaced.
    EXPECT_EQ(QApplication::style(), wrapped);

    QApplication::setStyle(QStringLiteral("Windows"));
    InstallLazyIconStyle();
    const QIcon handedOut = QApplication::style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
    ApplyVisualStyle(1);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    // The wrapper went with the replaced style; the icon it handed out is
    // read from the style that draws now.
    EXPECT_FALSE(handedOut.pixmap(16, 16).isNull());
}

} // namespace
