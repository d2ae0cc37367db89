#include "dialogs/BitonalWarning.h"

#include "platform/Dialogs.h"

namespace bitonal {

namespace {
const QString kLoss = QStringLiteral(
    "%1 stores black and white only.\r"
    "The image has %2 bits per pixel: its colours and shades of grey will be lost, "
    "every pixel becomes black or white.\rDo you want to continue?");
const QString kTwoColourLoss = QStringLiteral(
    "%1 stores black and white only.\r"
    "The image has 1 bit per pixel in two colours that are not black and white: its colours "
    "will be lost, every pixel becomes black or white.\rDo you want to continue?");
const QString kAnnotationColourLoss = QStringLiteral(
    "%1 cannot hold colour.\r"
    "The annotations are burnt into the page and lose their colours: light colours such as "
    "a highlighter may disappear.\rDo you want to continue?");
}

bool holdsColour(int saveType, int tiffCompression)
{
    return saveType != 22 && !isBitonalOnly(saveType, tiffCompression);
}

QString annotationColourLossMessage(const QString &formatText)
{
    return kAnnotationColourLoss.arg(formatText);
}

bool confirmAnnotationColourLoss(const QString &formatText, QWidget *owner)
{
    return dialogs::msgBox(annotationColourLossMessage(formatText), dialogs::Buttons::OKCancel,
                           dialogs::Icon::Exclamation, QStringLiteral("Warning"), owner)
        == dialogs::Answer::OK;
}

bool isBitonalOnly(int saveType, int tiffCompression)
{
    if (saveType == 23 || saveType == 33)
        return true;
    return saveType == 4 && (tiffCompression == 1 || tiffCompression == 2 || tiffCompression == 3 || tiffCompression == 8);
}

QString lossMessage(const QString &formatText, int bitsPerPixel, bool colouredBitonal)
{
    if (bitsPerPixel <= 1 && colouredBitonal)
        return kTwoColourLoss.arg(formatText);
    return kLoss.arg(formatText).arg(bitsPerPixel);
}

bool confirmLoss(const QString &formatText, int bitsPerPixel, bool colouredBitonal, QWidget *owner)
{
    if (bitsPerPixel <= 1 && !colouredBitonal)
        return true;
    return dialogs::msgBox(lossMessage(formatText, bitsPerPixel, colouredBitonal), dialogs::Buttons::OKCancel,
                           dialogs::Icon::Exclamation, QStringLiteral("Warning"), owner)
        == dialogs::Answer::OK;
}

} // namespace bitonal
