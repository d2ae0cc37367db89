// Showing a page in the main view, and keeping each page's annotation layer.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "tools/frmAnnoPalette.h"

#include <QApplication>
#include <QDate>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <QLocale>

namespace {

// Pages of more pixels than this are decoded on a worker while the window keeps painting.
constexpr qint64 kLargePagePixels = 6'000'000;
// How long a page decode may hold the window before it keeps painting while it waits.
constexpr int kBlockingWaitMs = 40;

const QString kPageUnreadable = QStringLiteral("Page %1 could not be read.\r%2");
const QString kNoImage = QStringLiteral("The page holds no image.");

struct DecodedForDisplay {
    Raster raster;
    QString error;
};

} // namespace

std::optional<Raster> frmImgClnt::pageForDisplay(int index)
{
    const DocumentPage page = m_document->page(index);
    const quint64 request = ++m_displayRequest;
    if (!page.isStored())
        return page.raster;
    // The page paging decoded ahead (a page that failed there is read again below, to say why).
    if (const PageAhead ahead = std::exchange(m_pageAhead, {}); ahead.pageId == page.id && ahead.page.valid()) {
        if (const Result<Raster> image = ahead.page.get(); image)
            return *image;
    }
    // A page of ordinary size decodes in a few milliseconds: handing it to a worker would
    // only add the hand-over. Its header tells.
    if (const Result<imaging::FileInfo> facts = page.source->fileInfo(page.storedPage);
        !facts || qint64(facts->width) * facts->height <= kLargePagePixels) {
        const Result<Raster> image = Document::decodePage(page);
        if (!image)
            m_lastOpenError = image.error();
        return image ? *image : Raster();
    }
    // A large page takes a while to decode: the work goes to a worker, and when it is not
    // done in a moment this waits with the window still painting (input waits until the page
    // is up, so nothing acts on a half-shown page). A request overtaken meanwhile is dropped.
    // A page too large to hold twice is let go of first.
    m_ixMain->letGoOfLargePage();
    auto promise = std::make_shared<std::promise<DecodedForDisplay>>();
    std::future<DecodedForDisplay> decoded = promise->get_future();
    QEventLoop loop;
    QThreadPool::globalInstance()->start([page, promise, waiting = &loop] {
        Result<Raster> image = Document::decodePage(page);
        // The wake-up is posted before the result is set: the waiting side cannot have
        // returned (and dropped its loop) before it.
        QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
        promise->set_value(image ? DecodedForDisplay{*image, QString()} : DecodedForDisplay{Raster(), image.error()});
    });
    if (decoded.wait_for(std::chrono::milliseconds(kBlockingWaitMs)) != std::future_status::ready)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const DecodedForDisplay result = decoded.get();
    if (request != m_displayRequest)
        return std::nullopt;
    if (result.raster.isNull())
        m_lastOpenError = result.error;
    return result.raster;
}

void frmImgClnt::fnRefreshMainDisplay(int page)
{
    const int index = page - 1;
    if (index < 0 || index >= pageCount())
        return;
    const bool imageModified = modVars.ImageModified;
    const bool pageModified = modVars.PageModified;

    m_lastOpenError.clear();
    const std::optional<Raster> image = pageForDisplay(index);
    if (!image || !m_document->isValidPage(index))
        return;   // a newer page is on its way
    // The strip's picture of this page is made from the page just decoded, not by reading
    // the file a second time.
    m_picChild->model().renditionFrom(index, *image);
    m_nxMain->ClearAnnotations();
    m_ixMain->setImageHandle(*image);
    fnRestorePageAnnotations(index);
    modVars.AnnoLayer = m_nxMain->CurrentLayer() == 0 ? m_nxMain->CreateLayer() : m_nxMain->CurrentLayer();
    m_nxMain->setCurrentTool(AnnoToolPointer);

    modVars.ImageModified = imageModified;
    modVars.PageModified = pageModified;
    if (m_palette)
        m_palette->fnShowCurrTool();
    if (buttonValue(QStringLiteral("selhand")) || buttonValue(QStringLiteral("selrect"))
        || buttonValue(QStringLiteral("selmagnify")))
        m_nxMain->setCurrentTool(AnnoToolNone);
    fnSetPageNavState();
    if (m_pagingStep != 0 && !image->isNull())
        decodeAhead(index + m_pagingStep);
    // The view stays blank rather than show another page in its place; the user learns why.
    if (image->isNull()) {
        screen::setMousePointer(screen::Default);
        dialogs::showError(kPageUnreadable.arg(page).arg(m_lastOpenError.isEmpty() ? kNoImage : m_lastOpenError), this);
    }
}

void frmImgClnt::decodeAhead(int index)
{
    if (!m_document->isValidPage(index) || !m_document->page(index).isStored())
        return;
    const DocumentPage page = m_document->page(index);
    auto decode = std::make_shared<std::packaged_task<Result<Raster>()>>([page]() -> Result<Raster> {
        // A large page is not held twice: it is decoded when it is shown.
        const Result<imaging::FileInfo> facts = page.source->fileInfo(page.storedPage);
        if (!facts || qint64(facts->width) * facts->height > kLargePagePixels)
            return Status::failure(QString());
        return Document::decodePage(page);
    });
    m_pageAhead = {page.id, decode->get_future().share()};
    const QSize box = m_picChild->model().renditionBox();
    QThreadPool::globalInstance()->start([decode, done = m_pageAhead.page, window = QPointer<frmImgClnt>(this),
                                          id = page.id, box] {
        (*decode)();
        // Only the strip's small picture travels back; the page waits in the future.
        if (const Result<Raster> &decoded = done.get(); decoded) {
            QMetaObject::invokeMethod(qApp, [window, id, picture = PageListModel::renditionOf(*decoded, box), box] {
                if (window)
                    window->m_picChild->model().renditionMade(id, picture, box);
            }, Qt::QueuedConnection);
        }
    });
}

QList<QByteArray> frmImgClnt::fnLoadPageAnnotations(const QString &path)
{
    if (path.isEmpty()) {
        m_nxMain->setClientControlName(QStringLiteral("ixMain"));
        return {QByteArray()};
    }
    // Only the stored layers are wanted: they are read from the file's page directories
    // in one walk, without decoding a single page's pixels.
    const Result<QList<QByteArray>> blocks = imaging::readAnnotationBlocks(path);
    if (!blocks.ok() || blocks->isEmpty()) {
        m_lastOpenError = blocks.ok() ? QStringLiteral("The file \"%1\" holds no page.").arg(path) : blocks.error();
        return {};
    }
    const int n = int(blocks->size());
    QList<QByteArray> pageData(n);
    for (int p = 0; p < n; ++p) {
        const QByteArray &block = blocks->at(p);
        if (block.isEmpty())
            continue;
        // A layer that cannot be read back is no layer: keep only what the control accepts.
        m_nxMain->ClearAnnotations();
        const Result<qint32> layer = m_nxMain->LoadLayerFromVariant(block);
        if (layer.ok())
            m_nxMain->SaveLayerToVariant(pageData[p], *layer, 0);
    }
    m_nxMain->ClearAnnotations();
    m_nxMain->setClientControlName(QStringLiteral("ixMain"));
    return pageData;
}

void frmImgClnt::fnStorePageAnnotations(int page)
{
    if (!m_document->isValidPage(page))
        return;
    QByteArray block;
    if (m_nxMain->CurrentLayer() != 0)
        m_nxMain->SaveLayerToVariant(block, m_nxMain->CurrentLayer(), 0);
    m_document->setPageData(page, block);
}

void frmImgClnt::fnRestorePageAnnotations(int page)
{
    const QByteArray block = m_document->PageData(page);
    if (block.isEmpty())
        return;
    const Result<qint32> layer = m_nxMain->LoadLayerFromVariant(block);
    if (!layer.ok())
        return;
    m_nxMain->ActivateLayer(*layer);
    m_ixMain->Refresh();
}

void frmImgClnt::fnSetAnnoDefaults()
{
    m_nxMain->setStampText(QStringLiteral("Received: ")
                           + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)
                           + QLatin1Char(' '));
    const std::pair<qint32, qint64> penWidths[] = {
        {AnnoToolText, 0}, {AnnoToolRectangle, 0}, {AnnoToolEllipse, 0}, {AnnoToolPolygon, 0},
        {AnnoToolStamp, 0}, {AnnoToolButton, 2}, {AnnoToolImage, 0},
    };
    for (const auto &[tool, width] : penWidths)
        m_nxMain->SetToolDefault(tool, AnnoAttrPenWidth, width);
    m_nxMain->setButtonFont(m_nxMain->ButtonFont());
    m_nxMain->setTextFont(m_nxMain->TextFont());
    m_nxMain->setStampFont(m_nxMain->StampFont());
}

void frmImgClnt::nxMain_AnnotationChanged(qint32 code, qint32)
{
    if (code == AnnoChangeAdded || code == AnnoChangeModified || code == AnnoChangeDeleted) {
        modVars.ImageModified = true;
        modVars.PageModified = true;
    }
}

void frmImgClnt::nxMain_CurrentLayerChanged(qint32 layer)
{
    modVars.AnnoLayer = layer;
}
