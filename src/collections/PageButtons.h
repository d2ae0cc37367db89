#pragma once

#include <QString>
#include <QToolButton>

// The "prev" and "next" buttons that page through thumbnails or a file's pages: an arrow,
// a tooltip, and disabled until there is somewhere to go.
inline QToolButton *makePageButton(QWidget *parent, const QString &key, const QString &tip, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setArrowType(arrow);
    button->setEnabled(false);
    return button;
}
