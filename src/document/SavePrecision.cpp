#include "document/SavePrecision.h"

#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/codec/ImageCodec.h"

const QString kSaveDropsPrecision = QStringLiteral(
    "The file \"%1\" stores more than 8 bits per sample; Image Sorvane saves its pages with 8 bits per sample, "
    "so some of their precision is lost.\rDo you want to save anyway?");

bool confirmSaveKeeps8BitsPerSample(const QString &sourceFile, QWidget *owner)
{
    if (sourceFile.isEmpty() || !imaging::storesMoreThan8BitsPerSample(sourceFile))
        return true;
    screen::setMousePointer(screen::Default);
    const bool goOn = dialogs::askConfirmation(kSaveDropsPrecision.arg(sourceFile), dialogs::Buttons::YesNo, owner)
        == dialogs::Answer::Yes;
    screen::setMousePointer(screen::Hourglass);
    return goOn;
}
