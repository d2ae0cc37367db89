// File, Print: pages of the document on the printer chosen in the print dialog.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "document/PrintSheets.h"
#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/print/PdfImagePages.h"
#include "platform/print/PrintQueue.h"
#include "platform/print/StoredFaxPage.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {

constexpr int kPrintOffset = 720;   // half an inch from the paper's left and top edges
constexpr int kPrintMargin = 1440;  // taken from the paper's width and height in all
const QString kPrintingPages = QStringLiteral("Printing the document...");
const QString kPrinterNotStarted = QStringLiteral("The printer could not be started.");
const QString kPrinterRefusedPage = QStringLiteral("The printer did not take another page.");
const QString kPageNotPrinted = QStringLiteral("Page %1 could not be printed: %2");
const QString kQueueRefused = QStringLiteral("The printer \"%1\" did not take the document: %2");
// The file type of a TIFF of Group 4 pages.
constexpr int kGroup4Tiff = 15;

// One sheet made ready off the window's thread: the page with its annotations, and for a
// PDF file the page already coded.
struct PreparedSheet {
    QImage page;              // for a printer
    print::PdfImage coded;    // for a PDF file
    QSize pixels;             // the page's size, which sets its printed size
    QString error;
};

// Where the sheets go: the printer through a painter, or a PDF file written directly
// (a PDF printer's file would otherwise be compressed page by page on one thread).
class SheetOutput {
public:
    virtual ~SheetOutput() = default;
    virtual Status begin() = 0;
    virtual Status put(const PreparedSheet &sheet, const QRect &twips) = 0;
    virtual Status finish() = 0;
    // Nothing more is printed; what was sent is thrown away.
    virtual void abort() = 0;
};

// A print queue of the print server: the document goes to it when the painter ends. A
// queue that is gone or refuses jobs is found out before the pages are drawn, again just
// before the document is handed over (it may have gone meanwhile), and from the server's
// answer to the job itself.
class PrinterOutput final : public SheetOutput {
public:
    explicit PrinterOutput(QPrinter &printer) : m_printer(printer) {}
    Status begin() override
    {
        if (Status open = queueOpen(); !open)
            return open;
        return m_painter.begin(&m_printer) ? Status() : Status::failure(kPrinterNotStarted);
    }
    Status put(const PreparedSheet &sheet, const QRect &twips) override
    {
        if (m_sheets++ > 0 && !m_printer.newPage())
            return Status::failure(kPrinterRefusedPage);
        printImage(m_painter, sheet.page, twips);
        return {};
    }
    Status finish() override
    {
        if (Status open = queueOpen(); !open)
            return open;
        const bool ended = m_painter.end();
        if (const QString refused = print::lastRequestRefusal(); !refused.isEmpty())
            return Status::failure(kQueueRefused.arg(m_printer.printerName(), refused));
        if (!ended || m_printer.printerState() == QPrinter::Error)
            return Status::failure(kQueueRefused.arg(m_printer.printerName(), QStringLiteral("the printer reported an error.")));
        return {};
    }
    void abort() override
    {
        m_printer.abort();
        m_painter.end();
    }

private:
    Status queueOpen() const
    {
        const QString refused = print::queueRefusal(m_printer.printerName());
        return refused.isEmpty() ? Status() : Status::failure(kQueueRefused.arg(m_printer.printerName(), refused));
    }

    QPrinter &m_printer;
    QPainter m_painter;
    int m_sheets = 0;
};

class PdfFileOutput final : public SheetOutput {
public:
    PdfFileOutput(const QString &path, const QSizeF &paperPoints) : m_pdf(path), m_paper(paperPoints) {}
    Status begin() override { return m_pdf.open(); }
    Status put(const PreparedSheet &sheet, const QRect &twips) override
    {
        const QRectF points(twips.x() / 20.0, twips.y() / 20.0, twips.width() / 20.0, twips.height() / 20.0);
        return m_pdf.addPage(m_paper, sheet.coded, points);
    }
    Status finish() override { return m_pdf.finish(); }
    void abort() override {}   // the file is only put in place when finished

private:
    print::PdfImagePages m_pdf;
    QSizeF m_paper;
};

// A fax page unchanged since it was opened goes into a PDF file as it is coded: its stored
// data, read on the spot (a few reads of the file), or nothing when it is not such a page.
PreparedSheet storedFaxSheet(const DocumentPage &page)
{
    PreparedSheet sheet;
    const Result<print::PdfImage> coded =
        page.source->read<print::PdfImage>([&](const QString &file) { return print::storedFaxPage(file, page.storedPage); });
    sheet.coded = coded ? *coded : print::PdfImage();
    if (!sheet.coded.isNull())
        sheet.pixels = QSize(sheet.coded.width, sheet.coded.height);
    return sheet;
}

// A page decoded, annotated and coded for the output.
PreparedSheet decodedSheet(const DocumentPage &page, bool toPdfFile)
{
    PreparedSheet sheet;
    bool bitonal = false;
    const Result<Raster> printable = printablePage(page, &bitonal);
    if (!printable) {
        sheet.error = printable.error();
        return sheet;
    }
    sheet.pixels = printable->image.size();
    // A fax page under coloured annotations goes in without loss, as a printer gets it:
    // a JPEG would blur its text.
    if (toPdfFile)
        sheet.coded = print::codePdfImage(printable->image, bitonal ? print::Coding::Lossless : print::Coding::AsPrinters);
    else
        sheet.page = printableForPrinter(printable->image);
    return sheet;
}

// The sheets' progress box, told of each sheet by the work before the sheet goes out: the
// box belongs to the window's thread, which answers whether the user cancelled. The work
// tells it first and reads the sheet while the answer comes.
class SheetSteps {
public:
    explicit SheetSteps(dialogs::Progress *progress) : m_progress(progress) {}

    // Reports step to the box. Called by the work; the window's thread keeps turning.
    void tell(int step)
    {
        if (!m_progress)
            return;
        m_told = step;
        QMetaObject::invokeMethod(qApp, [this, step] {
            const bool goOn = m_progress->setValue(step);
            const std::lock_guard lock(m_mutex);
            m_answered = step;
            m_goOn = goOn;
            m_answer.notify_one();
        }, Qt::QueuedConnection);
    }
    // Waits for the box's answer to step, told before: false once the user has cancelled.
    bool goOnAfter(int step)
    {
        if (!m_progress)
            return true;
        std::unique_lock lock(m_mutex);
        m_answer.wait(lock, [&] { return m_answered == step; });
        return m_goOn;
    }
    // Waits for the answer to the last step told: the box is not asked after the work ends.
    void settle()
    {
        if (m_told >= 0)
            goOnAfter(m_told);
    }

private:
    dialogs::Progress *m_progress;
    std::mutex m_mutex;
    std::condition_variable m_answer;
    int m_told = -1;
    int m_answered = -1;
    bool m_goOn = true;
};

struct SheetOutcome {
    Status status;
    bool cancelled = false;
};

// Puts the sheets out in order. Pages that must be decoded are prepared on every core, a
// few sheets ahead of the one going out; a fax page going into a PDF file as it is coded
// is read when its turn comes, which costs less than handing it to another thread.
SheetOutcome printSheets(const QList<DocumentPage> &pages, const QList<int> &sheets, bool toPdfFile,
                         const QSizeF &paperTwips, SheetOutput &output, SheetSteps &steps)
{
    // Whether each source holds Group 4 pages, asked once per file.
    std::map<const imaging::HeldFile *, bool> faxSources;
    auto goesAsCoded = [&](const DocumentPage &page) {
        if (!toPdfFile || !page.isStored() || !page.annotations.isEmpty())
            return false;
        auto known = faxSources.find(page.source.get());
        if (known == faxSources.end()) {
            const Result<int> type = page.source->read<int>([](const QString &file) { return imaging::detectFileType(file); });
            known = faxSources.emplace(page.source.get(), type.ok() && *type == kGroup4Tiff).first;
        }
        return known->second;
    };
    // However it ends, the box has answered every step it was told before the work ends.
    const auto answered = qScopeGuard([&steps] { steps.settle(); });
    struct Waiting {
        bool asCoded;
        QFuture<PreparedSheet> decoded;   // when not read as coded
    };
    // A coded page is small; a page for the printer is held whole, so fewer wait for it.
    const qsizetype ahead = std::max(2, QThread::idealThreadCount() * (toPdfFile ? 2 : 1));
    std::deque<Waiting> waiting;
    qsizetype queued = 0;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        steps.tell(int(s));
        while (queued < sheets.size() && qsizetype(waiting.size()) < ahead) {
            const DocumentPage &page = pages.at(sheets.at(queued));
            const bool asCoded = goesAsCoded(page);
            ++queued;
            waiting.push_back({asCoded,
                               asCoded ? QFuture<PreparedSheet>()
                                       : QtConcurrent::run([page, toPdfFile] { return decodedSheet(page, toPdfFile); })});
        }
        Waiting next = std::move(waiting.front());
        waiting.pop_front();
        const DocumentPage &page = pages.at(sheets.at(s));
        PreparedSheet sheet = next.asCoded ? storedFaxSheet(page) : next.decoded.result();
        if (next.asCoded && sheet.coded.isNull())
            sheet = decodedSheet(page, toPdfFile);
        if (!steps.goOnAfter(int(s)))
            return {Status(), true};
        if (!sheet.error.isEmpty())
            return {Status::failure(kPageNotPrinted.arg(sheets.at(s) + 1).arg(sheet.error))};
        const QSize size = printSizeTwips(sheet.pixels, paperTwips);
        if (Status put = output.put(sheet, QRect(kPrintOffset, kPrintOffset, size.width(), size.height())); !put)
            return {put};
    }
    steps.tell(int(sheets.size()));
    if (!steps.goOnAfter(int(sheets.size())))
        return {Status(), true};
    return {output.finish()};
}

} // namespace

// The range the user asked for, within the document: a page beyond the end means the
// last page, a missing end repeats the other, and an end before the start prints the start.
PrintRange normalisedPrintRange(int from, int to, int pageCount)
{
    if (from != 0 && from > pageCount)
        from = pageCount;
    if (to != 0 && to > pageCount)
        to = pageCount;
    if (from == 0 && to != 0)
        from = to;
    if (from != 0 && to == 0)
        to = from;
    if (from == 0 && to == 0)
        from = to = 1;
    if (to < from)
        to = from;
    return {from, to};
}

QSize printSizeTwips(QSize imagePixels, QSizeF paperTwips)
{
    // A page prints at its natural size (its pixels at the screen's size), shrunk when
    // needed so that both sides fit within the margins; it is never enlarged.
    const double naturalWidth = screen::twipsPerPixelX() * imagePixels.width();
    const double naturalHeight = screen::twipsPerPixelY() * imagePixels.height();
    const double roomWidth = paperTwips.width() - kPrintMargin;
    const double roomHeight = paperTwips.height() - kPrintMargin;
    if (naturalWidth <= 0 || naturalHeight <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return {};
    const double scale = std::min({1.0, roomWidth / naturalWidth, roomHeight / naturalHeight});
    return QSize(int(std::lround(naturalWidth * scale)), int(std::lround(naturalHeight * scale)));
}

void frmImgClnt::mnuFilePrint_Click()
{
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<dialogs::PrintChoice> choice =
        dialogs::provider().printDialog(printer, {QStringLiteral("Select Printer"), 1, pageCount()}, this);
    if (!choice || choice->copies == 0)
        return;
    const PrintRange range = normalisedPrintRange(choice->fromPage, choice->toPage, pageCount());
    printer.setPageOrientation(choice->orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The sheets are put in order here, copies and reversal included; the printer makes
    // one of each as it comes, so nothing is multiplied or turned round a second time.
    const QList<int> sheets = printOrder(range, choice->copies, choice->collate, choice->reverse);
    printer.setCopyCount(1);
    printer.setPageOrder(QPrinter::FirstPageFirst);
    printer.setFullPage(true);

    // What the user sees is what prints: the shown page with edits and annotations not yet
    // stored back into the document.
    QList<DocumentPage> pages;
    for (int i = 0; i < pageCount(); ++i)
        pages.append(m_document->page(i));
    if (modVars.PageModified && m_document->isValidPage(modVars.CurPage)) {
        DocumentPage &shown = pages[modVars.CurPage];
        shown.raster = m_ixMain->CopyImageHandle();
        shown.annotations.clear();
        if (m_nxMain->CurrentLayer() != 0)
            m_nxMain->SaveLayerToVariant(shown.annotations, m_nxMain->CurrentLayer(), 0);
    }

    const QSizeF paperPoints = printer.pageLayout().fullRectPoints().size();
    const bool toPdfFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    std::unique_ptr<SheetOutput> output;
    if (toPdfFile)
        output = std::make_unique<PdfFileOutput>(printer.outputFileName(), paperPoints);
    else
        output = std::make_unique<PrinterOutput>(printer);

    screen::BusyPointer busy;
    std::unique_ptr<dialogs::Progress> progress;
    auto fail = [&](const QString &error) {
        output->abort();
        // The progress box goes first: still up, it would stand over the message (even
        // appear over it later) and take the keys and clicks meant for it.
        progress.reset();
        screen::setMousePointer(screen::Default);
        dialogs::showError(error, this);
    };
    if (Status started = output->begin(); !started)
        return fail(started.error());

    // The sheets are made ready and put out in one piece of long work, which learns of a
    // Cancel between sheets: a sheet once started goes out whole.
    if (sheets.size() > 1)
        progress = dialogs::provider().progress(kPrintingPages, int(sheets.size()), this);
    SheetSteps steps(progress.get());
    const QSizeF paperTwips = paperPoints * 20.0;
    const SheetOutcome outcome = longwork::runToEnd<SheetOutcome>(
        [&] { return printSheets(pages, sheets, toPdfFile, paperTwips, *output, steps); }, kPrintingPages, progress.get());
    if (outcome.cancelled) {
        // Nothing more goes to the printer; what it has is thrown away.
        output->abort();
        return;
    }
    if (!outcome.status)
        return fail(outcome.status.error());
}
