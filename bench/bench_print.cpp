#include "bench_print.h"

#include "BenchSupport.h"

#include "document/frmImgClnt.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>

#include <cstdio>
#include <memory>

namespace {

// The print dialog answered with every page to a PDF file; any other box is answered
// without being shown, and its text kept as the failure.
class PrintToPdf final : public dialogs::Provider {
public:
    explicit PrintToPdf(QString pdf) : m_pdf(std::move(pdf)) {}
    QString lastError;
    int pages = 1;

    dialogs::Answer messageBox(const QString &text, dialogs::Buttons, dialogs::Icon, const QString &, QWidget *) override
    {
        lastError = text;
        return dialogs::Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, QWidget *) override { return {}; }
    std::optional<QString> openFile(const dialogs::FileRequest &, QWidget *) override { return {}; }
    std::optional<QString> saveFile(const dialogs::FileRequest &, QWidget *) override { return {}; }
    std::optional<QString> chooseFolder(const QString &, const QString &, QWidget *) override { return {}; }
    std::optional<dialogs::PrintChoice> printDialog(QPrinter &printer, const dialogs::PrintRequest &, QWidget *) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
        return dialogs::PrintChoice{1, 1, pages, 1};
    }
    std::optional<QColor> colorDialog(const QString &, const QColor &, QWidget *) override { return {}; }
    std::optional<dialogs::FontChoice> fontDialog(const QString &, const dialogs::FontChoice &, QWidget *) override { return {}; }
    int showModal(QDialog *) override { return 0; }

private:
    QString m_pdf;
};

void printJson(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int fail(const QString &file, const QString &message)
{
    printJson({{QStringLiteral("mode"), QStringLiteral("print")}, {QStringLiteral("file"), file},
               {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runPrintBench(const QString &file, const QString &pdf)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    if (QFile::exists(pdf) && !QFile::remove(pdf))
        return fail(file, QStringLiteral("Cannot remove \"%1\" to print there.").arg(pdf));

    PrintToPdf answers(pdf);
    dialogs::setProvider(&answers);
    frmImgClnt window;
    window.show();
    QCoreApplication::processEvents();
    window.fnOpenImgFile(file);
    if (!answers.lastError.isEmpty()) {
        dialogs::setProvider(nullptr);
        return fail(file, answers.lastError);
    }
    answers.pages = window.pageCount();

    // The menu item, as a user picks it.
    QElapsedTimer clock;
    clock.start();
    window.menuItem(QStringLiteral("mnuFilePrint"))->trigger();
    const double printMs = clock.nsecsElapsed() / 1e6;
    window.fnCloseFile(true);
    dialogs::setProvider(nullptr);
    if (!answers.lastError.isEmpty())
        return fail(file, answers.lastError);
    if (!QFile::exists(pdf))
        return fail(file, QStringLiteral("No PDF file was written."));

    printJson({{QStringLiteral("mode"), QStringLiteral("print")},
               {QStringLiteral("file"), file},
               {QStringLiteral("pages"), answers.pages},
               {QStringLiteral("print_ms"), printMs},
               {QStringLiteral("pdf_kb"), double(QFile(pdf).size()) / 1024.0},
               {QStringLiteral("peak_mb"), bench::statusMegabytes("VmHWM:")}});
    return 0;
}
