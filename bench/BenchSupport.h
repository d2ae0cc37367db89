#pragma once

#include "platform/Dialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonObject>
#include <QPrinter>

#include <functional>
#include <memory>

class frmImgClnt;

// What the benchmark modes share.
namespace bench {

// The widget application a mode that drives windows needs, unless one exists already.
std::unique_ptr<QApplication> widgetApplication();

// Runs the event loop until every thumbnail asked for has been made (at most a minute).
void waitForThumbnails();
// The same for the main window's thumbnail strip, whose pictures are also made from pages
// already decoded (at most ten minutes).
void waitForTheStrip(const frmImgClnt &window);

// How long something the user started took, and the window's longest pause meanwhile: the
// longest time the event loop did not turn.
struct Waited {
    double ms = 0;
    double longestPauseMs = 0;
};
// Starts action from the event loop, as a click does, and turns the loop until done() says
// the user has what they waited for (until action has returned, without done), at most ten
// minutes.
Waited timeFromEventLoop(const std::function<void()> &action, const std::function<bool()> &done = {});

// The process's peak resident memory (MiB) since the last call (since it started, the first
// time), after which the peak starts again from what is resident now: the peak of one stage.
double stagePeakMb();

// Prints one JSON line and flushes it.
void printJson(const QJsonObject &object);

// Prints why a mode could not do its work, as a JSON line of its own ("error"); returns the
// exit code for it.
int printFailure(const QString &why);

// Answers every box with answer without showing it, and the print dialog with every page
// (pages of them) to the PDF file pdf.
class PrintsToPdf final : public dialogs::Unattended {
public:
    PrintsToPdf(QString pdf, dialogs::Answer answer) : Unattended(answer), m_pdf(std::move(pdf)) {}
    int pages = 1;

    std::optional<dialogs::PrintChoice> printDialog(QPrinter &printer, const dialogs::PrintRequest &, QWidget *) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        return dialogs::PrintChoice{1, 1, pages, 1};
    }

private:
    QString m_pdf;
};

} // namespace bench
