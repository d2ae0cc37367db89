#include "archive/FieldLabel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVariant>

namespace archive {
namespace {
const QString kLabelSuffix = QStringLiteral(" :");
const char *const kFieldName = "fieldName";
} // namespace

void setFieldLabel(QLabel *label, const QString &name)
{
    label->setProperty(kFieldName, name);
    const QString shown = label->fontMetrics().elidedText(name, Qt::ElideMiddle, kLabelMaxWidth);
    label->setText(shown + kLabelSuffix);
    label->setToolTip(shown == name ? QString() : name);
}

QString fieldLabelName(const QLabel *label)
{
    const QVariant name = label->property(kFieldName);
    if (name.isValid())
        return name.toString();
    QString text = label->text();
    if (text.endsWith(kLabelSuffix))
        text.chop(kLabelSuffix.size());
    return text;
}

void keepWithinScreenWidth(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->setMaximumWidth(screen->availableGeometry().width());
}

} // namespace archive
