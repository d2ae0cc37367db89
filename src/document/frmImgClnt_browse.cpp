// File, Search and File, Browse: windows that choose an image file for the document.
#include "document/frmImgClnt.h"

#include "collections/frmBrowseDir.h"
#include "collections/frmSearch.h"
#include "platform/Dialogs.h"

namespace {

// The chosen file becomes the document once the old one has been closed (the user may
// keep it by cancelling the save question).
template <typename Window>
void openChosenFile(frmImgClnt &main)
{
    Window window(&main);
    dialogs::provider().showModal(&window);
    const QString chosen = window.chosenPath();
    if (!chosen.isEmpty() && main.fnCloseFile(false))
        main.fnOpenImgFile(chosen);
}

} // namespace

void frmImgClnt::mnuFileSearch_Click()
{
    openChosenFile<frmSearch>(*this);
}

void frmImgClnt::mnuFileBrowseDir_Click()
{
    openChosenFile<frmBrowseDir>(*this);
}
