#include "platform/toolkit/VisualStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void ApplyVisualStyle(int mode)
{
    if (mode != 1)
        return;
    // Qt picks the desktop's own style where a platform theme offers one;
    // elsewhere its themed Fusion style stands in for the plain one.
    const QString current = QApplication::style() ? QApplication::style()->name() : QString();
    if (current.compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0 || current.isEmpty())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
