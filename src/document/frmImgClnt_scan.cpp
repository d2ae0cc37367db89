// The Scanner menu, and filing each scanned page by the scan mode.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/scan/ScanControl.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {

const QString kSelectValidPage = QStringLiteral("Please select a valid page first!");

} // namespace

void frmImgClnt::buildScanner()
{
    m_twnMain = new ScanControl(this);
    m_twnMain->setObjectName(QStringLiteral("twnMain"));
    connect(m_twnMain, &ScanControl::PageScanned, this, [this](int) { twnMain_PageScanned(); });
    connect(m_twnMain, &ScanControl::finished, this, [this](const Status &status) {
        if (!status.ok())
            reportScanError(m_twnMain->LastError());
    });
    connect(m_twnMain, &ScanControl::SourcesDiscovered, this, [this](int count) {
        if (count > 0 && !modVars.ScannerPresent)
            scannerBecameAvailable();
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
    for (const char *name : {"mnuScanner", "mnuScanSelect", "mnuScanNew", "mnuScanOpt", "mnuScanUI"})
        setMenuEnabled(QString::fromLatin1(name), true);
    setButtonEnabled(QStringLiteral("scannew"), true);
    if (menu(QStringLiteral("mnuEdit"))->menuAction()->isEnabled())
        fnSetDocState();
}

void frmImgClnt::reportScanError(const ScanError &error)
{
    if (!error.isError() || error.isQuiet())
        return;
    const QString text = error.userMessage();
    dialogs::showError(text.isEmpty() ? QStringLiteral("The scanner reported an error.") : text, this);
}

void frmImgClnt::startAcquisition(const QString &mode)
{
    modVars.ScanMode = mode;
    if (Status started = m_twnMain->Acquire(); !started)
        reportScanError(m_twnMain->LastError());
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
    storeShownPageBeforeScan();
    if (!fnCloseFile(false))
        return;
    modVars.CurPage = -1;
    startAcquisition(QStringLiteral("NEW"));
}

void frmImgClnt::mnuScanAppend_Click()
{
    storeShownPageBeforeScan();
    startAcquisition(QStringLiteral("APPEND"));
}

void frmImgClnt::mnuScanInsert_Click()
{
    storeShownPageBeforeScan();
    startAcquisition(QStringLiteral("INSERT"));
}

void frmImgClnt::mnuScanPage_Click()
{
    if (modVars.CurPage < 0 || modVars.CurPage >= pageCount()) {
        dialogs::msgBox(kSelectValidPage, dialogs::Buttons::OK, dialogs::Icon::None, QStringLiteral("Error"), this);
        return;
    }
    startAcquisition(QStringLiteral("PAGE"));
}

void frmImgClnt::mnuScanUI_Click()
{
    // The item's check mark has already flipped; the control follows it.
    m_twnMain->setShowSourceUI(menuItem(QStringLiteral("mnuScanUI"))->isChecked());
}

ImageView *frmImgClnt::insertThumbnail(int index)
{
    ImageView *thumb = loadThumbnail(pageCount());
    // The new element moves to its place; the page views themselves move, not their pixels.
    m_ixTmb.move(pageCount() - 1, index);
    m_lblTmb.move(pageCount() - 1, index);
    renumberThumbnails();
    thumb->show();
    m_lblTmb[index]->show();
    return thumb;
}

void frmImgClnt::markOnly(int index)
{
    for (ImageView *thumb : std::as_const(m_ixTmb))
        thumb->setFrameStyle(0);
    m_ixTmb[index]->setFrameStyle(3);
}

void frmImgClnt::twnMain_PageScanned()
{
    const ImageHandle page = m_twnMain->ScannedImageHandle();
    const QString &mode = modVars.ScanMode;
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
            fnLoadPageAnnotations(QString());
            m_nxMain->ClearAnnotations();
            m_ixMain->setFileName(QString());
            modVars.AnnoLayer = m_nxMain->CreateLayer();
            fnSetAnnoDefaults();
            m_ixTmb[0]->setImageHandle(page);
            m_lblTmb[0]->setText(QStringLiteral("Page 1"));
            m_lblTmb[0]->show();
            m_ixTmb[0]->setFrameStyle(3);
        } else {
            ImageView *thumb = insertThumbnail(pageCount());
            thumb->setImageHandle(page);
            m_lblTmb[pageCount() - 1]->setText(QStringLiteral("Page ") + QString::number(pageCount()));
            modVars.PageData.resize(pageCount() + 1);
            markOnly(pageCount() - 1);
        }
        fnSetPageNavState();
        setZoomPanelWhole();
        shownPage = modVars.CurPage + 1;
    } else if (mode == QLatin1String("APPEND")) {
        ImageView *thumb = insertThumbnail(pageCount());
        thumb->setImageHandle(page);
        m_lblTmb[pageCount() - 1]->setText(QStringLiteral("Page ") + QString::number(pageCount()));
        modVars.PageData.resize(pageCount() + 1);
        modVars.PageData[pageCount() - 1] = QByteArray();
        markOnly(pageCount() - 1);
        modVars.CurPage = pageCount() - 1;
        shownPage = pageCount();
    } else if (mode == QLatin1String("INSERT")) {
        const int at = modVars.CurPage + 1;
        ImageView *thumb = insertThumbnail(at);
        thumb->setImageHandle(page);
        modVars.PageData.insert(at, QByteArray());
        modVars.PageData.resize(pageCount() + 1);
        markOnly(at);
        for (int i = 0; i < pageCount(); ++i)
            m_lblTmb[i]->setText(QStringLiteral("Page ") + QString::number(i + 1));
        modVars.CurPage = at;
        shownPage = at + 1;
    } else if (mode == QLatin1String("PAGE")) {
        if (ImageView *thumb = ixTmb(modVars.CurPage)) {
            thumb->setImageHandle(page);
            if (modVars.CurPage < modVars.PageData.size())
                modVars.PageData[modVars.CurPage] = QByteArray();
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
