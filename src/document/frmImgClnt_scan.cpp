// The Scanner menu, and filing each scanned page by the scan mode.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "document/RunningScan.h"
#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"
#include "platform/scan/ScanControl.h"

#include <QAction>
#include <QMenu>

namespace {

const QString kSelectValidPage = QStringLiteral("Please select a valid page first!");

// The commands offered whenever a scanner is there, and those that need a document too.
const char *const kScannerMenus[] = {"mnuScanner", "mnuScanSelect", "mnuScanNew", "mnuScanOpt", "mnuScanUI"};
const char *const kDocumentScanMenus[] = {"mnuScanAppend", "mnuScanInsert", "mnuScanPage"};
const char *const kDocumentScanButtons[] = {"scanappend", "scaninsert", "scanoverwrite"};

} // namespace

void frmImgClnt::buildScanner()
{
    m_twnMain = new ScanControl(this);
    m_twnMain->setObjectName(QStringLiteral("twnMain"));
    connect(m_twnMain, &ScanControl::PageScanned, this, [this](int) {
        // A page of a scan whose document has been closed or replaced goes nowhere.
        if (m_scan && !m_scan->filesPages())
            return;
        twnMain_PageScanned();
        if (m_scan)
            m_scan->pageFiled();
    });
    connect(m_twnMain, &ScanControl::finished, this, [this](const Status &status) {
        // The box and the busy pointer go before any message about how the scan ended.
        m_scan.reset();
        if (!status.ok())
            reportScanError(m_twnMain->LastError());
    });
    connect(m_twnMain, &ScanControl::SourcesDiscovered, this, [this](int count) {
        if (count > 0 && !modVars.ScannerPresent)
            scannerBecameAvailable();
        else if (count == 0 && modVars.ScannerPresent && !isScanning())
            scannerWentAway();
    });
}

void frmImgClnt::openScannerSession()
{
    // A scanner that cannot be opened is reported; the program goes on without one.
    if (Status opened = m_twnMain->OpenSession(); !opened) {
        reportScanError(m_twnMain->LastError());
        modVars.ScannerPresent = false;
        return;
    }
    modVars.ScannerPresent = m_twnMain->SourceAvailable() != 0;
}

void frmImgClnt::scannerBecameAvailable()
{
    // A scanner found after start-up (a slow network search) is offered from then on.
    modVars.ScannerPresent = true;
    for (const char *name : kScannerMenus)
        setMenuEnabled(QString::fromLatin1(name), true);
    setButtonEnabled(QStringLiteral("scannew"), true);
    if (menu(QStringLiteral("mnuEdit"))->menuAction()->isEnabled())
        fnSetDocState();
}

void frmImgClnt::scannerWentAway()
{
    // The last run's answer said a scanner was there; the search has found none.
    modVars.ScannerPresent = false;
    setScanCommandsWithoutDocument();
}

void frmImgClnt::setScanCommandsWithoutDocument()
{
    const bool scanner = modVars.ScannerPresent;
    setButtonEnabled(QStringLiteral("scannew"), scanner);
    for (const char *key : kDocumentScanButtons)
        setButtonEnabled(QString::fromLatin1(key), false);
    for (const char *name : kScannerMenus)
        setMenuEnabled(QString::fromLatin1(name), scanner);
    for (const char *name : kDocumentScanMenus)
        setMenuEnabled(QString::fromLatin1(name), false);
}

void frmImgClnt::reportScanError(const ScanError &error)
{
    if (!error.isError() || error.isQuiet())
        return;
    const QString text = error.userMessage();
    screen::setMousePointer(screen::Default);
    dialogs::showError(text.isEmpty() ? QStringLiteral("The scanner reported an error.") : text, this);
}

void frmImgClnt::startAcquisition(const QString &mode)
{
    modVars.ScanMode = mode;
    // A rescan replaces one page, so it takes one sheet however many the feeder holds.
    const scan::Feed feed = mode == QLatin1String("PAGE") ? scan::Feed::OnePage : scan::Feed::EveryPage;
    if (Status started = m_twnMain->Acquire(feed); !started) {
        reportScanError(m_twnMain->LastError());
        return;
    }
    m_scan = std::make_unique<RunningScan>(mode, *m_twnMain, this);
}

bool frmImgClnt::refuseScanWhileScanning()
{
    // The scanner answers one scan at a time; a second command is refused before it
    // stores, closes or changes anything, so the running scan's pages still go where
    // they were meant to.
    if (!m_scan && !m_twnMain->IsScanning())
        return false;
    reportScanError(ScanError::fromSaneStatus(SANE_STATUS_DEVICE_BUSY));
    return true;
}

bool frmImgClnt::scannerAnswers()
{
    // The device is looked for before anything is stored or closed: a scanner that has
    // gone must not cost the user the open document first.
    if (m_twnMain->CheckSource())
        return true;
    scannerWentAway();
    reportScanError(m_twnMain->LastError());
    return false;
}

void frmImgClnt::abandonScan()
{
    if (m_scan)
        m_scan->abandon();
}

bool frmImgClnt::isScanning() const
{
    return m_scan != nullptr;
}

void frmImgClnt::storeShownPageBeforeScan()
{
    if (modVars.PageModified) {
        modVars.PageModified = false;
        fnStoreCurrentPage();
    }
}

void frmImgClnt::mnuScanSelect_Click()
{
    if (Status chosen = m_twnMain->SelectSource(); !chosen)
        reportScanError(m_twnMain->LastError());
}

void frmImgClnt::mnuScanNew_Click()
{
    if (refuseScanWhileScanning())
        return;
    if (!scannerAnswers())
        return;
    storeShownPageBeforeScan();
    if (!fnCloseFile(false))
        return;
    modVars.CurPage = -1;
    startAcquisition(QStringLiteral("NEW"));
}

void frmImgClnt::mnuScanAppend_Click()
{
    if (refuseScanWhileScanning())
        return;
    if (!scannerAnswers())
        return;
    storeShownPageBeforeScan();
    startAcquisition(QStringLiteral("APPEND"));
}

void frmImgClnt::mnuScanInsert_Click()
{
    if (refuseScanWhileScanning())
        return;
    if (!scannerAnswers())
        return;
    storeShownPageBeforeScan();
    startAcquisition(QStringLiteral("INSERT"));
}

void frmImgClnt::mnuScanPage_Click()
{
    if (refuseScanWhileScanning())
        return;
    if (modVars.CurPage < 0 || modVars.CurPage >= pageCount()) {
        dialogs::msgBox(kSelectValidPage, dialogs::Buttons::OK, dialogs::Icon::None, QStringLiteral("Error"), this);
        return;
    }
    if (!scannerAnswers())
        return;
    startAcquisition(QStringLiteral("PAGE"));
}

void frmImgClnt::mnuScanUI_Click()
{
    // The item's check mark has already flipped; the control follows it.
    m_twnMain->setShowSourceUI(menuItem(QStringLiteral("mnuScanUI"))->isChecked());
}

void frmImgClnt::twnMain_PageScanned()
{
    const ImageHandle page = m_twnMain->ScannedImageHandle();
    // Pages are filed by the mode of the scan that brought them.
    const QString mode = m_scan ? m_scan->mode() : modVars.ScanMode;
    int shownPage = modVars.CurPage + 1;
    if (mode == QLatin1String("NEW")) {
        modVars.CurPage += 1;
        modVars.AchID.clear();
        modVars.CurFileName.clear();
        modVars.CurFileType = 0;
        modVars.ImageModified = true;
        modVars.PageModified = true;
        setWindowTitleText(QStringLiteral("   Image Sorvane - New File"));
        if (modVars.CurPage == 0) {
            m_nxMain->ClearAnnotations();
            const QList<QByteArray> pageData = fnLoadPageAnnotations(QString());
            m_nxMain->ClearAnnotations();
            m_ixMain->setFileName(QString());
            modVars.AnnoLayer = m_nxMain->CreateLayer();
            fnSetAnnoDefaults();
            m_document->clear();
            m_document->insertPage(0, page, pageData.value(0));
            markOnly(0);
            // The window's first document shows the strip beside the page, as the window
            // has since it opened; the View menu now says so.
            const bool layoutMarked = menuItem(QStringLiteral("mnuViewPageThumbs"))->isChecked()
                || menuItem(QStringLiteral("mnuViewThumbsOnly"))->isChecked()
                || menuItem(QStringLiteral("mnuViewPageOnly"))->isChecked();
            if (!layoutMarked)
                setLayoutChecks(true, false, false);
        } else {
            m_document->insertPage(pageCount(), page);
            markOnly(pageCount() - 1);
        }
        fnSetPageNavState();
        setZoomPanelWhole();
        shownPage = modVars.CurPage + 1;
    } else if (mode == QLatin1String("APPEND")) {
        m_document->insertPage(pageCount(), page);
        markOnly(pageCount() - 1);
        modVars.CurPage = pageCount() - 1;
        shownPage = pageCount();
    } else if (mode == QLatin1String("INSERT")) {
        const int at = modVars.CurPage + 1;
        m_document->insertPage(at, page);
        markOnly(at);
        m_pageList->renumberCaptions();
        modVars.CurPage = at;
        shownPage = at + 1;
    } else if (mode == QLatin1String("PAGE")) {
        if (m_document->isValidPage(modVars.CurPage)) {
            // The scanned page replaces the current one and drops its annotations.
            m_document->replacePage(modVars.CurPage, page);
            m_document->setPageData(modVars.CurPage, QByteArray());
        }
    } else {
        return;
    }

    fnOrganizeThumbs();
    fnScrollTmbToCurrent();
    fnRefreshMainDisplay(shownPage);
    if (mode == QLatin1String("NEW")) {
        fnSetNoDocState();
        fnSetDocState();
    }
    modVars.ImageModified = true;
    fnSetPageNavState();
}
