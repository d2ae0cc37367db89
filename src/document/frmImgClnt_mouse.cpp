// Mouse modes, selection and the floating paste on the main view.
#include "document/frmImgClnt.h"

#include "app/modVars.h"
#include "platform/AnnotationControl.h"
#include "platform/ImageView.h"

#include <QAction>

void frmImgClnt::fnSetModeArrow()
{
    setButtonValue(QStringLiteral("selarrow"), true);
    m_ixMain->setMousePointer(1);
    m_ixMain->RubberBand(false);
    m_nxMain->setCurrentTool(AnnoToolPointer);
}

void frmImgClnt::fnSetModeHand()
{
    setButtonValue(QStringLiteral("selhand"), true);
    m_ixMain->setMousePointer(99);
    m_ixMain->RubberBand(false);
    m_nxMain->setCurrentTool(AnnoToolNone);
}

void frmImgClnt::fnSetModeRect()
{
    setButtonValue(QStringLiteral("selrect"), true);
    m_ixMain->setMousePointer(2);
    m_nxMain->setCurrentTool(AnnoToolNone);
}

void frmImgClnt::fnSetModeMagnify()
{
    setButtonValue(QStringLiteral("selmagnify"), true);
    m_ixMain->setMousePointer(30);
    m_nxMain->setCurrentTool(AnnoToolNone);
}

void frmImgClnt::fnClearSelection()
{
    m_ixMain->FloatImageMode(false);
    m_ixMain->RubberBand(false);
    m_ixMain->setRegionActive(false);
    m_ixMain->RegionClear();
}

void frmImgClnt::CommitPendingPaste()
{
    if (!m_pastePending)
        return;
    m_pastePending = false;
    m_floatDragging = false;
}

void frmImgClnt::dropPendingPaste()
{
    m_ixMain->FloatImageEnd();
    fnClearSelection();
    m_pastePending = false;
    m_floatDragging = false;
}
