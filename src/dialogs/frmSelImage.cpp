/*
 * Shows every page of one source file as a thumbnail cell with a caption, in a fixed five-column
 * grid inside a scroll area, and hands back the pages the user marks. The constructor loads the
 * pages, then lays them out, then sizes the view from the laid-out child, so that order matters.
 * Clicking a cell, or Select All and Deselect All, sets its frame style to 0 or 3, where 3 means
 * marked. fnEnableButtons enables Insert and Append while any cell is marked, and finish collects
 * the marked page numbers into m_choice and accepts.
 */
#include "dialogs/frmSelImage.h"

#include "platform/Screen.h"
#include "platform/Twips.h"
#include "platform/view/ImageView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Cell geometry in twips: five cells to a row.
constexpr int kCellsPerRow = 5;
// Positions and sizes are in twips and become pixels through the twips helpers; the column step is
// the cell width plus a 280-twip gap.
constexpr int kCellLeft = 280;
constexpr int kCellTop = 280;
constexpr int kCellWidth = 1460;
constexpr int kCellHeight = 1825;
constexpr int kColumnStep = 1740;
constexpr int kLabelGap = 50;
constexpr int kLabelHeight = 255;

} // namespace

frmSelImage::frmSelImage(const QString &sourceFile, QWidget *parent)
    : QDialog(parent)
    , m_source(sourceFile)
{
    setObjectName(QStringLiteral("frmSelImage"));
    setWindowTitle(QStringLiteral("   Select Image(s)"));

    picMain = new QScrollArea(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setFrameShape(QFrame::NoFrame);
    picMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize the child (widgetResizable is false), so the size
    // fnArrangeThumbs gives it sets the scroll range.
    picChild = new QWidget;
    picChild->setObjectName(QStringLiteral("picChild"));
    picMain->setWidget(picChild);
    picMain->setWidgetResizable(false);

    cmdSelectAll = new QPushButton(QStringLiteral("&Select All"), this);
    cmdDeselectAll = new QPushButton(QStringLiteral("&Deselect All"), this);
    cmdInsert = new QPushButton(QStringLiteral("&Insert"), this);
    cmdAppend = new QPushButton(QStringLiteral("&Append"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    cmdDeselectAll->setObjectName(QStringLiteral("cmdDeselectAll"));
    cmdInsert->setObjectName(QStringLiteral("cmdInsert"));
    cmdAppend->setObjectName(QStringLiteral("cmdAppend"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Cancel is the default button, and Insert and Append stay disabled until a cell is marked.
    cmdCancel->setDefault(true);
    cmdInsert->setEnabled(false);
    cmdAppend->setEnabled(false);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraSelImage"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(picMain);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdSelectAll, cmdDeselectAll})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {cmdInsert, cmdAppend, cmdCancel})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    connect(cmdSelectAll, &QPushButton::clicked, this, &frmSelImage::cmdSelectAll_Click);
    connect(cmdDeselectAll, &QPushButton::clicked, this, &frmSelImage::cmdDeselectAll_Click);
    connect(cmdInsert, &QPushButton::clicked, this, &frmSelImage::cmdInsert_Click);
    connect(cmdAppend, &QPushButton::clicked, this, &frmSelImage::cmdAppend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    fnLoadSourcePages();
    fnArrangeThumbs();
    // The width of five columns is 280 * 2 + 1740 * 4 + 1460 = 8980 twips, the same width given to
    // the child, plus the width of a vertical scroll bar.
    const int viewportWidth = twips::pixelsX(kCellLeft * 2 + kColumnStep * (kCellsPerRow - 1) + kCellWidth);
    picMain->setMinimumWidth(viewportWidth + picMain->verticalScrollBar()->sizeHint().width());
    // The view is at most two rows tall, 2 * (2155 + 255) + 280 = 5100 twips, or less when the
    // child is shorter.
    picMain->setMinimumHeight(std::min(picChild->height(), twips::pixelsY(2 * (2155 + kLabelHeight) + kCellTop)));
}

void frmSelImage::fnLoadSourcePages()
{
    screen::BusyPointer busy;
    auto probe = std::make_unique<ImageView>();
    // A separate viewer only counts the pages. On failure no cell is made, and loaded() turns
    // false.
    const int pages = probe->PageCount(m_source);
    if (pages < 1) {
        // The viewer's own error is preferred; the fallback names the file.
        m_loadError = probe->LastError().isEmpty() ? QStringLiteral("\"%1\" holds no page that can be read.").arg(m_source)
                                                   : probe->LastError();
        return;
    }
    for (int k = 0; k < pages; ++k) {
        auto *cell = new ImageView(picChild);
        cell->setObjectName(QStringLiteral("ixTmb(%1)").arg(k));
        // The index k matches the cell's position in ixTmb, which ixTmb_Click relies on to find
        // the cell; page numbers are 1-based.
        cell->setIndex(k);
        cell->setThumbnailMode(1);
        cell->setFrameStyle(0);
        cell->setPageNumber(k + 1);
        cell->setFileName(m_source);
        auto *label = new QLabel(k == 0 ? QStringLiteral("Page 1") : QStringLiteral("Page  ") + QString::number(k + 1),
                                 picChild);
        label->setObjectName(QStringLiteral("lblTmb(%1)").arg(k));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        label->setPalette(p);
        connect(cell, &ImageView::Click, this, &frmSelImage::ixTmb_Click);
        // ixTmb and lblTmb grow in step, so a cell and its caption share an index.
        ixTmb.append(cell);
        lblTmb.append(label);
    }
}

void frmSelImage::fnArrangeThumbs()
{
    // The row count rounds up: 7 pages give (7 + 4) / 5 = 2 rows.
    const int rows = (int(ixTmb.size()) + kCellsPerRow - 1) / kCellsPerRow;
    const int rowPitch = 2155 + kLabelHeight;
    for (int i = 0; i < ixTmb.size(); ++i) {
        // Example: index 6 falls in column 1 of row 1, at left 280 + 1740 = 2020 and top 280 +
        // 2410 = 2690 twips. Its caption goes 50 twips below the 1825-twip cell.
        const int left = kCellLeft + kColumnStep * (i % kCellsPerRow);
        const int top = kCellTop + rowPitch * (i / kCellsPerRow);
        twips::setGeometry(ixTmb[i], left, top, kCellWidth, kCellHeight);
        twips::setGeometry(lblTmb[i], left, top + kCellHeight + kLabelGap, kCellWidth, kLabelHeight);
    }
    // At least one row's height is kept, so an empty list still gets a sized child.
    picChild->resize(twips::pixelsX(kCellLeft * 2 + kColumnStep * (kCellsPerRow - 1) + kCellWidth),
                     twips::pixelsY(rowPitch * std::max(rows, 1) + kCellTop));
}

void frmSelImage::fnEnableButtons()
{
    // Frame style 3 is the marked state that the click handlers set.
    const bool any = std::any_of(ixTmb.cbegin(), ixTmb.cend(), [](const ImageView *c) { return c->FrameStyle() == 3; });
    cmdInsert->setEnabled(any);
    cmdAppend->setEnabled(any);
}

void frmSelImage::ixTmb_Click(int index)
{
    if (index < 0 || index >= ixTmb.size())
        return;
    // Toggles the cell: a marked cell becomes unmarked, and any other becomes marked.
    ixTmb[index]->setFrameStyle(ixTmb[index]->FrameStyle() == 3 ? 0 : 3);
    fnEnableButtons();
}

void frmSelImage::cmdSelectAll_Click()
{
    for (ImageView *cell : std::as_const(ixTmb))
        cell->setFrameStyle(3);
    fnEnableButtons();
}

void frmSelImage::cmdDeselectAll_Click()
{
    for (ImageView *cell : std::as_const(ixTmb))
        cell->setFrameStyle(0);
    fnEnableButtons();
}

void frmSelImage::finish(bool insert)
{
    // m_choice is rebuilt on every call.
    m_choice = PageImportChoice{m_source, {}, insert};
    for (int i = 0; i < ixTmb.size(); ++i) {
        // Pages are collected in cell order and 1-based: marking cells 0 and 2 gives pages 1 and
        // 3.
        if (ixTmb[i]->FrameStyle() == 3)
            m_choice.pages.append(i + 1);
    }
    // With nothing marked the dialog stays open.
    if (!m_choice.pages.isEmpty())
        accept();
}

void frmSelImage::cmdInsert_Click()
{
    finish(true);
}

void frmSelImage::cmdAppend_Click()
{
    finish(false);
}
