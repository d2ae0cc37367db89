/*
 * Shows a field's name on a label, elided in the middle to a fixed pixel width. The whole name is
 * also stored as a property on the label, so it can be read back whatever the label shows.
 */
#include "archive/FieldLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace archive {
namespace {
const QString kLabelSuffix = QStringLiteral(" :");
const char *const kFieldName = "fieldName";
} // namespace

void setFieldLabel(QLabel *label, const QString &name)
{
    // Stored before eliding, so fieldLabelName returns the whole name even when the text shows
    // only part of it.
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
    // A label never passed through setFieldLabel has no property; its text without the " :" suffix
    // is used instead.
    QString text = label->text();
    if (text.endsWith(kLabelSuffix))
        text.chop(kLabelSuffix.size());
    return text;
}

} // namespace archive
