// File, Albums and the magnifier the image-collection windows borrow.
#include "document/frmImgClnt.h"

#include "collections/frmAlbum.h"
#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"

void frmImgClnt::mnuFileAlbums_Click()
{
    frmAlbum album(this, this);
    dialogs::provider().showModal(&album);
}

void frmImgClnt::showThumbMagnifier(const ImageHandle &image, const QRect &geometry, QWidget *owner)
{
    if (m_magnifier && m_magnifier->parentWidget() != owner)
        delete m_magnifier;
    if (!m_magnifier)
        m_magnifier = new frmMagWindow(owner);
    ImageView *view = m_magnifier->edtMag();
    view->setImageHandle(image);
    view->setSizingMode(4);
    m_magnifier->setGeometry(geometry);
    view->setGeometry(m_magnifier->rect());
    view->ZoomToFit(2);
    m_magnifier->show();
}

void frmImgClnt::closeThumbMagnifier()
{
    if (m_magnifier)
        m_magnifier->close();
}
