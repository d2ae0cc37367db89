// View, Full Screen.
#include "document/frmImgClnt.h"

#include "document/frmFullScreen.h"
#include "platform/Dialogs.h"

void frmImgClnt::mnuViewFullScreen_Click()
{
    // A fresh window each time: its mode and page do not outlive a showing. Closing it
    // has already made its last page the current one when this returns.
    frmFullScreen fullScreen(*this);
    dialogs::provider().showModal(&fullScreen);
}
