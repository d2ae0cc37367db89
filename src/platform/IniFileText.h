#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The text of an INI file, in the form QSettings writes and reads back (QSettings::IniFormat),
// holding exactly the given string values. Keys are full keys with "/" between their parts
// ("HKEY_LOCAL_MACHINE/SOFTWARE/Dovrel/Sorvane/Login"); the first part names the section.
// The settings store writes its file with it, so that every byte written is checked: Qt
// writes its settings through a buffer whose failure it does not report.
QByteArray iniFileText(const QMap<QString, QString> &values);
