#pragma once

#include "platform/Dialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonObject>

#include <memory>

// What the benchmark modes share.
namespace bench {

// The widget application a mode that drives windows needs, unless one exists already.
std::unique_ptr<QApplication> widgetApplication();

// Runs the event loop until every thumbnail asked for has been made (at most a minute).
void waitForThumbnails();

// Prints one JSON line and flushes it.
void printJson(const QJsonObject &object);

// Prints why a mode could not do its work, as a JSON line of its own ("error"); returns the
// exit code for it.
int printFailure(const QString &why);

// Answers every box without showing it, so a failure cannot stop a benchmark; the text of
// the last box is kept as the failure. Common dialogs are cancelled.
} // namespace bench
