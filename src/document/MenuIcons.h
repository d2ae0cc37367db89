#pragma once

#include <QIcon>
#include <QString>

// The picture of a toolbar button, by the button's key: the desktop's icon theme where it
// has a fitting icon, else a small drawing of our own.
QIcon toolButtonIcon(const QString &key);
