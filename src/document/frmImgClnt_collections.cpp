// File, Albums.
#include "document/frmImgClnt.h"

#include "collections/frmAlbum.h"
#include "platform/Dialogs.h"

void frmImgClnt::mnuFileAlbums_Click()
{
    // Albums opens as a modal window, and nothing is taken back from it here.
    frmAlbum album(this);
    dialogs::provider().showModal(&album);
}
