// The View and Zoom menus: page layouts, paging, zoom factors and fits.
#include "document/frmImgClnt.h"

#include "common/modVars.h"
#include "document/ThumbnailStrip.h"
#include "platform/NumberText.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

constexpr float kZoomMax = 4.0f;
constexpr float kZoomMin = 0.2f;

} // namespace

QString zoomPanelTextFor(double factor)
{
    // The product is taken as a single-precision number and written with up to seven
    // significant digits, then cut two characters after the decimal separator, which is
    // the user's, as every number the program shows.
    const float percent = float(factor) * 100.0f;
    QString text = QString::number(double(percent), 'g', 7);
    if (const qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0)
        text.truncate(dot + 3);
    return numbertext::localised(text) + QLatin1Char('%');
}

void frmImgClnt::setLayoutChecks(bool pageThumbs, bool thumbsOnly, bool pageOnly)
{
    menuItem(QStringLiteral("mnuViewPageThumbs"))->setChecked(pageThumbs);
    menuItem(QStringLiteral("mnuViewThumbsOnly"))->setChecked(thumbsOnly);
    menuItem(QStringLiteral("mnuViewPageOnly"))->setChecked(pageOnly);
}

void frmImgClnt::mnuView_Click()
{
    CommitPendingPaste();
}

void frmImgClnt::mnuZoom_Click()
{
    CommitPendingPaste();
}

void frmImgClnt::mnuViewPageOnly_Click()
{
    setLayoutChecks(false, false, true);
    rememberStripWidth();
    m_fraTmb->hide();
    m_fraEdt->show();
    placeSplitter();
}

void frmImgClnt::mnuViewPageThumbs_Click()
{
    setLayoutChecks(true, false, false);
    m_fraTmb->show();
    m_fraEdt->show();
    restoreStripWidth();
    placeSplitter();
}

void frmImgClnt::mnuViewThumbsOnly_Click()
{
    setLayoutChecks(false, true, false);
    rememberStripWidth();
    m_fraTmb->show();
    m_fraEdt->hide();
    placeSplitter();
}

void frmImgClnt::mnuViewNext_Click()
{
    pageBy(1);
}

void frmImgClnt::mnuViewPrev_Click()
{
    pageBy(-1);
}

void frmImgClnt::pageBy(int pages)
{
    const int target = std::clamp(modVars.CurPage + pages, 0, std::max(0, pageCount() - 1));
    if (pages != 0 && target != modVars.CurPage) {
        m_pagingStep = pages > 0 ? 1 : -1;
        ixTmb_Click(target);
        m_pagingStep = 0;
    }
    fnScrollTmbToCurrent();
    fnSetPageNavState();
}

void frmImgClnt::pressPaging(int step)
{
    m_pagesPressed += step;
    if (std::exchange(m_pagingPressed, true))
        return;
    // The step waits for the presses already queued behind this one; a press of anything
    // else takes it first (see eventFilter).
    QMetaObject::invokeMethod(this, &frmImgClnt::pageByPresses, Qt::QueuedConnection);
}

void frmImgClnt::pageByPresses()
{
    if (!std::exchange(m_pagingPressed, false))
        return;
    pageBy(std::exchange(m_pagesPressed, 0));
}

void frmImgClnt::forgetPagingPresses()
{
    m_pagingPressed = false;
    m_pagesPressed = 0;
}

bool frmImgClnt::isPagingButton(const QObject *receiver) const
{
    const auto *button = qobject_cast<const QToolButton *>(receiver);
    return button && button->defaultAction()
        && (button->defaultAction() == m_buttons.value(QStringLiteral("next"))
            || button->defaultAction() == m_buttons.value(QStringLiteral("previous")));
}

void frmImgClnt::mnuZoom025_Click() { m_ixMain->ZoomToFactor(0.25); setZoomPanel(QStringLiteral("25%")); }
void frmImgClnt::mnuZoom050_Click() { m_ixMain->ZoomToFactor(0.5); setZoomPanel(QStringLiteral("50%")); }
void frmImgClnt::mnuZoom075_Click() { m_ixMain->ZoomToFactor(0.75); setZoomPanel(QStringLiteral("75%")); }
void frmImgClnt::mnuZoom100_Click() { m_ixMain->ZoomToFactor(1.0); setZoomPanel(QStringLiteral("100%")); }
void frmImgClnt::mnuZoom200_Click() { m_ixMain->ZoomToFactor(2.0); setZoomPanel(QStringLiteral("200%")); }
void frmImgClnt::mnuZoom400_Click() { m_ixMain->ZoomToFactor(4.0); setZoomPanel(QStringLiteral("400%")); }

void frmImgClnt::mnuZoomIn_Click()
{
    // A fit may have gone past the limit (a tiny picture): zoom in then leaves it there,
    // since clamping to the limit would make the page smaller.
    if (m_ixMain->ZoomFactor() < double(kZoomMax)) {
        // The factor is computed in double precision and handed over as a single-precision one.
        m_ixMain->ZoomToFactor(double(float(m_ixMain->ZoomFactor() * 1.1)));
        if (m_ixMain->ZoomFactor() > double(kZoomMax))
            m_ixMain->ZoomToFactor(double(kZoomMax));
    }
    setZoomPanelFromFactor();
}

void frmImgClnt::mnuZoomOut_Click()
{
    // Below the limit after a fit of a large page, zoom out leaves it there (see Zoom In).
    if (m_ixMain->ZoomFactor() > double(kZoomMin)) {
        m_ixMain->ZoomToFactor(double(float(m_ixMain->ZoomFactor() * 0.9)));
        if (m_ixMain->ZoomFactor() < double(kZoomMin))
            m_ixMain->ZoomToFactor(double(kZoomMin));
    }
    setZoomPanelFromFactor();
}

void frmImgClnt::zoomToFit(int mode)
{
    m_ixMain->setScrollX(0);
    m_ixMain->setScrollY(0);
    m_ixMain->ZoomToFit(mode);
    setZoomPanelFromFactor();
}

void frmImgClnt::mnuZoomPage_Click() { zoomToFit(2); }
void frmImgClnt::mnuZoomWidth_Click() { zoomToFit(0); }
void frmImgClnt::mnuZoomHeight_Click() { zoomToFit(1); }

void frmImgClnt::setZoomPanelFromFactor()
{
    setZoomPanel(zoomPanelTextFor(m_ixMain->ZoomFactor()));
}

void frmImgClnt::setZoomPanelWhole()
{
    setZoomPanel(QString::number(qRound(m_ixMain->ZoomFactor() * 100)) + QLatin1Char('%'));
}

void frmImgClnt::setZoomPanel(const QString &text)
{
    m_pnlZoom->setText(text);
}

QString frmImgClnt::zoomPanelText() const
{
    return m_pnlZoom->text();
}
