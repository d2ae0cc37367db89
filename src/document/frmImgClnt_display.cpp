// Showing a page in the main view, and keeping each page's annotation layer.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "tools/frmAnnoPalette.h"

#include <QDate>
#include <QLocale>

void frmImgClnt::fnRefreshMainDisplay(int page)
{
    const int index = page - 1;
    if (index < 0 || index >= pageCount())
        return;
    const bool imageModified = modVars.ImageModified;
    const bool pageModified = modVars.PageModified;

    m_nxMain->ClearAnnotations();
    m_ixMain->setImageHandle(m_ixTmb[index]->CopyImageHandle());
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
}

void frmImgClnt::fnLoadPageAnnotations(const QString &path)
{
    if (path.isEmpty()) {
        modVars.redimPageData(1);
        m_nxMain->setClientControlName(QStringLiteral("ixMain"));
        return;
    }
    // Only the stored layers are wanted: they are read from the file's page directories
    // in one walk, without decoding a single page's pixels.
    const Result<QList<QByteArray>> blocks = imaging::readAnnotationBlocks(path);
    if (!blocks.ok() || blocks->isEmpty()) {
        m_lastOpenError = blocks.ok() ? QStringLiteral("The file \"%1\" holds no page.").arg(path) : blocks.error();
        modVars.PageData.clear();
        return;
    }
    const int n = int(blocks->size());
    modVars.redimPageData(n);
    for (int p = 0; p < n; ++p) {
        const QByteArray &block = blocks->at(p);
        if (block.isEmpty())
            continue;
        // A layer that cannot be read back is no layer: keep only what the control accepts.
        m_nxMain->ClearAnnotations();
        const Result<qint32> layer = m_nxMain->LoadLayerFromVariant(block);
        if (layer.ok())
            m_nxMain->SaveLayerToVariant(modVars.PageData[p], *layer, 0);
    }
    m_nxMain->ClearAnnotations();
    m_nxMain->setClientControlName(QStringLiteral("ixMain"));
}

void frmImgClnt::fnStorePageAnnotations(int page)
{
    if (page < 0 || page >= modVars.PageData.size())
        return;
    if (m_nxMain->CurrentLayer() != 0)
        m_nxMain->SaveLayerToVariant(modVars.PageData[page], m_nxMain->CurrentLayer(), 0);
    else
        modVars.PageData[page] = QByteArray();
}

void frmImgClnt::fnRestorePageAnnotations(int page)
{
    if (page < 0 || page >= modVars.PageData.size() || modVars.PageData[page].isEmpty())
        return;
    const Result<qint32> layer = m_nxMain->LoadLayerFromVariant(modVars.PageData[page]);
    if (!layer.ok())
        return;
    m_nxMain->ActivateLayer(*layer);
    m_ixMain->Refresh();
    if (ImageView *thumb = ixTmb(page))
        thumb->Refresh();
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
