#include "platform/toolkit/controls/Accessibility.h"

#include "platform/toolkit/controls/Label.h"
#include "platform/toolkit/controls/PictureBox.h"
#include "platform/toolkit/controls/PictureButton.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/TransparentLabel.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <cmath>

namespace {

// A label node whose name is the caption, whatever kind of label draws it.
template <class Caption>
class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(Caption* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const Caption*>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

// A push button named by its accessible name; its press action is a click.
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->state() == PictureButton::State::Pressed;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == pressAction() ? QStringList() : QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    PictureButton* button() const { return static_cast<PictureButton*>(widget()); }
};

// The slider or the scroll bar: its position within its range, and a value
// set from outside moved as the user moves the thumb, so the control's
// handler runs as it does for a drag. A value that is not a finite number
// is ignored.
template <class Bar>
class BarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    BarAccessible(Bar* bar, QAccessible::Role role) : QAccessibleWidget(bar, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return bar()->position(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

    void setCurrentValue(const QVariant& value) override
    {
        bool number = false;
        const double wanted = value.toDouble(&number);
        if (!number || !std::isfinite(wanted))
            return;
        // Held within the range before rounding, so no value overflows.
        const double held = qBound(double(bar()->minimum()), wanted, double(bar()->maximum()));
        bar()->moveByUser(int(std::lround(held)));
    }

private:
    Bar* bar() const { return static_cast<Bar*>(widget()); }
};

template <class Control>
bool isClass(const QString& key)
{
    return key == QLatin1String(Control::staticMetaObject.className());
}

// Qt asks with each class name of the object, its own first, so only the
// exact classes below are answered here and Qt's widgets keep their own.
QAccessibleInterface* controlAccessible(const QString& key, QObject* object)
{
    if (isClass<Label>(key))
        return new CaptionAccessible<Label>(static_cast<Label*>(object));
    if (isClass<TransparentLabel>(key))
        return new CaptionAccessible<TransparentLabel>(static_cast<TransparentLabel*>(object));
    // A container: a panel, not a window frame, to a screen reader.
    if (isClass<PictureBox>(key))
        return new QAccessibleWidget(static_cast<PictureBox*>(object), QAccessible::Pane);
    if (isClass<PictureButton>(key))
        return new PictureButtonAccessible(static_cast<PictureButton*>(object));
    if (isClass<Slider>(key))
        return new BarAccessible<Slider>(static_cast<Slider*>(object), QAccessible::Slider);
    if (isClass<ScrollBar>(key))
        return new BarAccessible<ScrollBar>(static_cast<ScrollBar*>(object), QAccessible::ScrollBar);
    return nullptr;
}

} // namespace

void InstallControlAccessibility()
{
    // Qt keeps a factory once however often it is installed.
    QAccessible::installFactory(controlAccessible);
}

void SendNameChanged(QObject* control)
{
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
