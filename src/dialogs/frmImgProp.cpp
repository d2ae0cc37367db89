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
#include <charconv>

namespace {

// A resolution in its shortest form (96, 72.5). Files store resolutions as single-precision
// numbers: 118.11 read from a TIFF is 118.110000610352 as a double, and is shown as 118.11.
QString number(double value)
{
    char text[64];
    const float single = float(value);
    const std::to_chars_result written = double(single) == value ? std::to_chars(text, text + sizeof text, single)
                                                                 : std::to_chars(text, text + sizeof text, value);
    return QString::fromLatin1(text, written.ptr - text);
}

const QString kNotGiven = QStringLiteral("Not given");
const QString kUnknown = QStringLiteral("Unknown");

// The numbers are shown whatever the unit (without one they are an aspect ratio); a page
// that states no resolution at all says so.
QString resolutionText(double value)
{
    return value > 0 ? number(value) : kNotGiven;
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
    // It says why a file cannot be described, in a sentence that may be long.
    lblFileFormat->setWordWrap(true);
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
        const imaging::HeldFile *held = m_subject.heldFile.get();
        const Result<int> counted = held ? held->pageCount() : Result<int>(ixProp->PageCount(m_subject.fileName));
        // A file whose pages cannot be counted (written over since it was opened) shows no
        // made-up count; a count of 0 is shown as one page.
        const int pages = std::max(1, counted.ok() ? *counted : 0);
        // The page right-clicked, kept within the pages the file has when they are known.
        const int page = (counted.ok() ? std::clamp(m_subject.pageIndex, 0, pages - 1) : std::max(0, m_subject.pageIndex)) + 1;
        lblFileName->setText(m_subject.shownName.isEmpty() ? m_subject.fileName : m_subject.shownName);
        lblNumPages->setText(counted.ok() ? QString::number(pages) : kUnknown);
        const Result<imaging::FileInfo> info = held ? held->fileInfo(page) : ixProp->GetFileInfo(m_subject.fileName, page);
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
        lblXRes->setText(resolutionText(info->resolutionX));
        lblYRes->setText(resolutionText(info->resolutionY));
        return;
    }
    ixProp->setImageHandle(m_subject.shownImage);
    lblFileName->setText(QStringLiteral("Untitled"));
    lblFileFormat->setText(fnGetFormatDesc(m_subject.fileType));
    lblFileSize->setText(kUnknown);
    lblNumPages->setText(QStringLiteral("1"));
    lblImgWidth->setText(QString::number(ixProp->ImageWidth()) + pixels);
    lblImgHeight->setText(QString::number(ixProp->ImageHeight()) + pixels);
    lblBPP->setText(QString::number(ixProp->BitsPerPixel()));
    lblResUnit->setText(resolutionUnitText(ixProp->ResolutionUnit()));
    lblXRes->setText(resolutionText(ixProp->ResolutionX()));
    lblYRes->setText(resolutionText(ixProp->ResolutionY()));
}
