// File, Print: pages of the document on the printer chosen in the print dialog.
#include "document/frmImgClnt.h"

#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/Screen.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

constexpr int kPrintOffset = 720;   // half an inch from the paper's left and top edges
constexpr int kPrintMargin = 1440;  // taken from the paper's width and height in all
const QString kPrintingPages = QStringLiteral("Printing the document...");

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
    // The copies are made here, pass after pass; the printer itself makes one of each, so
    // the count is not multiplied a second time.
    printer.setCopyCount(1);
    printer.setFullPage(true);
    const int passes = std::max(1, choice->copies);

    screen::BusyPointer busy;
    QPainter painter;
    if (!painter.begin(&printer)) {
        screen::setMousePointer(screen::Default);
        dialogs::showError(QStringLiteral("The printer could not be started."), this);
        return;
    }
    const QSizeF paper = printer.pageLayout().fullRectPoints().size() * 20.0; // points to twips
    const int sheets = passes * (range.to - range.from + 1);
    std::unique_ptr<dialogs::Progress> progress;
    if (sheets > 1)
        progress = dialogs::provider().progress(kPrintingPages, sheets, this);
    int sheet = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = range.from - 1; i <= range.to - 1; ++i) {
            if (!m_document->isValidPage(i))
                continue;
            if (progress && !progress->setValue(sheet)) {
                // Nothing more goes to the printer; what it has is thrown away.
                printer.abort();
                painter.end();
                return;
            }
            const Result<Raster> page = m_document->pageImage(i);
            if (sheet > 0 && !printer.newPage()) {
                painter.end();
                screen::setMousePointer(screen::Default);
                dialogs::showError(QStringLiteral("The printer did not take another page."), this);
                return;
            }
            ++sheet;
            if (!page)
                continue;
            const QSize size = printSizeTwips(page->image.size(), paper);
            printImage(painter, page->image, QRect(kPrintOffset, kPrintOffset, size.width(), size.height()));
        }
    }
    if (progress)
        progress->setValue(sheets);
    painter.end();
}
