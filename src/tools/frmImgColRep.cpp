/*
 * Replaces a range of colours in the main image with one colour, with a before-and-after preview.
 * Three groups of red, green and blue sliders set the From, To and With colours, each shown in its
 * own swatch. Every slider change repaints its group's swatch and enables Preview and Apply only
 * while From packs to a smaller value than To. The main view's selection is captured once in the
 * constructor and limits the preview; Apply calls ImageView::ReplaceColors on the main view, marks
 * the shared modified flags and closes.
 */
#include "tools/frmImgColRep.h"

#include "common/modVars.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"
#include "platform/view/RasterOps.h"
#include "tools/PartPreview.h"
#include "tools/PreviewPair.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>

frmImgColRep::frmImgColRep(ImageView &ixMain, QWidget *parent)
    : QDialog(parent), m_main(ixMain)
{
    setObjectName(QStringLiteral("frmImgColRep"));
    setWindowTitle(QStringLiteral("   Replace Colours"));

    const preview::BeforeAfter pair = preview::makeBeforeAfter(this, [this](const QString &key) {
        preview::zoomStep(key, *ixBefore, {ixAfter});
        m_preview->sourceMoved();
    });
    QGroupBox *fraBA = pair.frame;
    QVBoxLayout *baLayout = pair.layout;
    ixBefore = pair.before;
    ixAfter = pair.after;
    tlbBefore = pair.zoom;
    preview::follow(*ixBefore, {ixAfter});
    m_preview = new preview::PartPreview(*ixBefore, *ixAfter, [this](const QString &reason) { dialogs::showError(reason, this); },
                                         this);

    // The three colour groups stand beside the previews, so the dialog stays low enough for a
    // small or scaled screen and its buttons within reach.
    baLayout->setDirection(QBoxLayout::LeftToRight);
    // Keeps the preview group at the top of the row beside the taller colour groups.
    baLayout->setAlignment(baLayout->itemAt(0)->layout(), Qt::AlignTop);
    auto *colourGroups = new QVBoxLayout;
    baLayout->addLayout(colourGroups);
    // Group index g follows the Group order used in sld and shp (From, To, With), and component c
    // is 0 red, 1 green, 2 blue, the order colour() packs them in.
    const char *groups[] = {"From", "To", "With"};
    const char *components[] = {"R", "G", "B"};
    const char *names[] = {"Red", "Green", "Blue"};
    for (int g = 0; g < 3; ++g) {
        const QString group = QString::fromLatin1(groups[g]);
        auto *frame = new QGroupBox(fraBA);
        frame->setObjectName(QStringLiteral("fra") + group);
        auto *grid = new QGridLayout(frame);
        grid->addWidget(new QLabel(group + QStringLiteral(" Colours"), frame), 0, 0, 1, 3);
        for (int c = 0; c < 3; ++c) {
            QSlider *s = new QSlider(Qt::Horizontal, frame);
            // Names are built from group and component, for example "sldFromR" or "sldWithB".
            s->setObjectName(QStringLiteral("sld") + group + QString::fromLatin1(components[c]));
            s->setRange(0, 255);
            s->setSingleStep(1);
            s->setPageStep(5);
            s->setValue(0);
            sld[g][c] = s;
            grid->addWidget(new QLabel(QString::fromLatin1(names[c]), frame), c + 1, 0);
            grid->addWidget(s, c + 1, 1);
            // A slider repaints only its own group's swatch, but the enable test always compares
            // the From and To colours.
            connect(s, &QSlider::valueChanged, this, [this, g] {
                paintSwatch(Group(g));
                fnEnableReplace();
            });
        }
        // The swatch spans the three slider rows in the grid's third column.
        shp[g] = new QFrame(frame);
        shp[g]->setObjectName(QStringLiteral("shp") + group);
        shp[g]->setFrameShape(QFrame::Box);
        shp[g]->setFixedSize(38, 34);
        shp[g]->setAutoFillBackground(true);
        grid->addWidget(shp[g], 1, 2, 3, 1);
        colourGroups->addWidget(frame);
    }

    cmdPreview = new QPushButton(QStringLiteral("Preview"), this);
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    const DialogButtons dialogButtons =
        makeDialogButtons(this, QStringLiteral("&Apply"), QStringLiteral("cmdApply"), false);
    cmdApply = dialogButtons.confirm;
    cmdCancel = dialogButtons.cancel;
    // Every slider starts at 0, so From equals To and both buttons stay disabled until a slider
    // moves.
    cmdPreview->setEnabled(false);
    cmdApply->setEnabled(false);
    QHBoxLayout *buttons = dialogButtons.row;
    buttons->insertWidget(0, cmdPreview);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraBA);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdPreview, &QPushButton::clicked, this, &frmImgColRep::cmdPreview_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmImgColRep::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Activation: the preview pair, then the swatches (black, every slider being 0).
    preview::open(*ixBefore, *ixAfter, m_main);
    // The replacement keeps to the main view's selection: both views show where it applies.
    m_selection = QRect(m_main.SelectionLeft(), m_main.SelectionTop(), m_main.SelectionWidth(), m_main.SelectionHeight());
    ixBefore->setSelection(m_selection);
    ixAfter->setSelection(m_selection);
    for (int g = 0; g < 3; ++g)
        paintSwatch(Group(g));
}

// Packs the group as red + 256 green + 65536 blue, from 0 to 16777215; red 10 and green 1 give
// 266. Comparing packed values orders by blue first, then green, then red.
qint32 frmImgColRep::colour(Group group) const
{
    return qint32(sld[group][0]->value() + 256 * sld[group][1]->value() + 65536 * sld[group][2]->value());
}

void frmImgColRep::paintSwatch(Group group)
{
    QPalette p = shp[group]->palette();
    p.setColor(QPalette::Window, QColor(sld[group][0]->value(), sld[group][1]->value(), sld[group][2]->value()));
    shp[group]->setPalette(p);
}

void frmImgColRep::fnEnableReplace()
{
    // The test is strict: equal From and To colours disable both buttons.
    const bool range = colour(From) < colour(To);
    cmdApply->setEnabled(range);
    cmdPreview->setEnabled(range);
}

void frmImgColRep::cmdPreview_Click()
{
    // The colours and selection are captured when Preview is clicked; later slider moves do not
    // change a preview still being computed.
    const quint32 from = quint32(colour(From)), to = quint32(colour(To)), with = quint32(colour(With));
    const QRect selection = m_selection;
    // As Apply does it: inside the main view's selection when there is one.
    const preview::PartOperation replace = [=](const QImage &part, QPoint offset) -> Result<QImage> {
        // The selection is in page coordinates; subtracting the part's offset moves it into the
        // part's own, then it is clipped to the part. A selection at (100,100) sized 50 by 50,
        // with offset (80,0) and a part 40 by 200, gives (20,100) sized 20 by 50. With no
        // selection the early return does not apply and replaceColors gets the empty rectangle.
        const QRect area = selection.translated(-offset).intersected(part.rect());
        if (!selection.isEmpty() && area.isEmpty())
            return part;   // the selection lies elsewhere on the page
        // The edit is made on a copy; QImage detaches on write, so the before part stays as it
        // was.
        QImage edited = part;
        rasterops::replaceColors(edited, area, from, to, with);
        return edited;
    };
    // Each pixel is replaced by its own colour alone.
    if (qint64(ixBefore->ImageWidth()) * ixBefore->ImageHeight() <= preview::kWholePreviewPixels)
        m_preview->showNow(replace, preview::Reach{});
    else
        m_preview->show(replace, preview::Reach{});
}

bool frmImgColRep::previewPending() const
{
    return m_preview->pending();
}

void frmImgColRep::cmdApply_Click()
{
    // Apply repeats the enable test, so a direct call with From not below To does nothing.
    if (!(colour(From) < colour(To)))
        return;
    bool done;
    {
        screen::BusyPointer busy;
        // The packed colours are passed as unsigned values; the main view gets no selection here.
        done = m_main.ReplaceColors(quint32(colour(From)), quint32(colour(To)), quint32(colour(With)));
    }
    // On failure the dialog stays open, and an error is shown only when the failure was not a
    // cancellation.
    if (!done) {
        // Cancelled: the dialog stays for another try.
        if (!m_main.LastEditCancelled())
            dialogs::showError(m_main.LastError(), this);
        return;
    }
    // Unlike the colour depth dialog, these flags are set after every successful replacement, with
    // no edit-count check.
    modVars.ImageModified = true;
    modVars.PageModified = true;
    accept();
}
