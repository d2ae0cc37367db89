#include "document/SavePrecision.h"

#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/codec/HeldFile.h"

const QString kSaveDropsPrecision = QStringLiteral(
    "The file \"%1\" stores more than 8 bits per sample. The pages Image Sorvane writes anew keep 8 bits "
    "per sample and lose some of their precision.\rDo you want to save anyway?");

bool confirmSaveKeeps8BitsPerSample(const imaging::HeldFile *sourceFile, QWidget *owner)
{
    if (!sourceFile || !sourceFile->storesMoreThan8BitsPerSample())
        return true;
    screen::setMousePointer(screen::Default);
    const bool goOn = dialogs::askConfirmation(kSaveDropsPrecision.arg(sourceFile->path()), dialogs::Buttons::YesNo, owner)
        == dialogs::Answer::Yes;
    screen::setMousePointer(screen::Hourglass);
    return goOn;
}
