#include "dialogs/frmImgProp.h"

#include "common/FileTypes.h"
#include "platform/view/ImageView.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 15);
}

const QString kNotGiven = QStringLiteral("Not given");

// Without an absolute unit (a JPEG's density of 1 x 1 with no unit is an aspect ratio) the
// numbers are no resolution, and a page without any states none.
QString resolutionText(int unit, double value)
{
    return (unit == 2 || unit == 3) && value > 0 ? number(value) : kNotGiven;
}

} // namespace

frmImgProp::frmImgProp(const PropertiesSubject &subject, QWidget *parent)
    : QDialog(parent)
    , m_subject(subject)
{
    setObjectName(QStringLiteral("frmImgProp"));
    setWindowTitle(QStringLiteral("   Properties"));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraGeneral"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(frame);
    struct Row {
        const char *caption;
        const char *name;
        QLabel **label;
    };
    const Row rows[] = {
        {"File Name :", "lblFileName", &lblFileName}, {"File Format :", "lblFileFormat", &lblFileFormat},
        {"File Size :", "lblFileSize", &lblFileSize}, {"No. of Pages :", "lblNumPages", &lblNumPages},
        {"Image Width :", "lblImgWidth", &lblImgWidth}, {"Image Height :", "lblImgHeight", &lblImgHeight},
        {"Bits Per Pixel :", "lblBPP", &lblBPP}, {"Resolution Unit :", "lblResUnit", &lblResUnit},
        {"X Resolution :", "lblXRes", &lblXRes}, {"Y Resoluion :", "lblYRes", &lblYRes},
    };
    for (const Row &row : rows) {
        *row.label = new QLabel(frame);
        (*row.label)->setObjectName(QString::fromLatin1(row.name));
        (*row.label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(row.caption), *row.label);
    }
    lblFileName->setWordWrap(true);
    lblFileName->setMinimumWidth(260);
    ixProp = new ImageView(frame);
    ixProp->setObjectName(QStringLiteral("ixProp"));
    ixProp->hide();

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    fillLabels();
}

QString frmImgProp::resolutionUnitText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("No absolute unit");
    case 1: return QStringLiteral("None");
    case 2: return QStringLiteral("Inches");
    case 3: return QStringLiteral("Centimeters");
    default: return {};
    }
}

void frmImgProp::fillLabels()
{
    const QString pixels = QStringLiteral(" pixels");
    if (!m_subject.fileName.isEmpty()) {
        const int pages = std::max(1, ixProp->PageCount(m_subject.fileName));
        // The page right-clicked, kept within the pages the file has.
        const int page = std::clamp(m_subject.pageIndex, 0, pages - 1) + 1;
        lblFileName->setText(m_subject.fileName);
        lblNumPages->setText(QString::number(pages));
        const Result<imaging::FileInfo> info = ixProp->GetFileInfo(m_subject.fileName, page);
        if (!info) {
            // The file is gone or unreadable: say so rather than show made-up facts.
            lblFileFormat->setText(info.error());
            for (QLabel *l : {lblFileSize, lblImgWidth, lblImgHeight, lblBPP, lblResUnit, lblXRes, lblYRes})
                l->clear();
            return;
        }
        lblFileFormat->setText(fnGetFormatDesc(info->fileType));
        lblFileSize->setText(QString::number(info->fileSize) + QStringLiteral(" bytes"));
        lblImgWidth->setText(QString::number(info->width) + pixels);
        lblImgHeight->setText(QString::number(info->height) + pixels);
        lblBPP->setText(QString::number(info->bitsPerPixel));
        lblResUnit->setText(resolutionUnitText(info->resolutionUnit));
        lblXRes->setText(resolutionText(info->resolutionUnit, info->resolutionX));
        lblYRes->setText(resolutionText(info->resolutionUnit, info->resolutionY));
        return;
    }
    ixProp->setImageHandle(m_subject.shownImage);
    lblFileName->setText(QStringLiteral("Untitled"));
    lblFileFormat->setText(fnGetFormatDesc(m_subject.fileType));
    lblFileSize->setText(QStringLiteral("Unknown"));
    lblNumPages->setText(QStringLiteral("1"));
    lblImgWidth->setText(QString::number(ixProp->ImageWidth()) + pixels);
    lblImgHeight->setText(QString::number(ixProp->ImageHeight()) + pixels);
    lblBPP->setText(QString::number(ixProp->BitsPerPixel()));
    lblResUnit->setText(resolutionUnitText(ixProp->ResolutionUnit()));
    lblXRes->setText(resolutionText(ixProp->ResolutionUnit(), ixProp->ResolutionX()));
    lblYRes->setText(resolutionText(ixProp->ResolutionUnit(), ixProp->ResolutionY()));
}
