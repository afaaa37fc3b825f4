// What assistive tools (screen readers, UI automation) are told beyond Qt's
// own: a slider whose steps are fractions of its unit reports that unit.
#include "ui_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSlider>

#include <cmath>

namespace {

double scaleOf(const QSlider *s)
{
    const double sc = s->property("scale").toDouble();
    return sc > 0 ? sc : 1.0;
}

// The EXPOSURE-TIME slider counts 0.1 ms steps: 25 is 2.5 ms, and 2.5 is
// what a screen reader must say.
class ScaledSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScaledSlider(QSlider *s) : QAccessibleWidget(s, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return QString::number(currentValue().toDouble(), 'g', 10);
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->value() / scaleOf(slider()); }
    void setCurrentValue(const QVariant &value) override
    {
        slider()->setValue(int(std::lround(value.toDouble() * scaleOf(slider()))));
    }
    QVariant maximumValue() const override { return slider()->maximum() / scaleOf(slider()); }
    QVariant minimumValue() const override { return slider()->minimum() / scaleOf(slider()); }
    QVariant minimumStepSize() const override { return slider()->singleStep() / scaleOf(slider()); }

private:
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QSlider")) return nullptr;
    auto *s = qobject_cast<QSlider *>(object);
    if (!s || !(s->property("scale").toDouble() > 0)) return nullptr;
    return new ScaledSlider(s);
}

}  // namespace

namespace lcxui {

void installAccessibility() { QAccessible::installFactory(factory); }

}  // namespace lcxui
