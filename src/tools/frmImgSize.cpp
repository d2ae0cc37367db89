/*
 * Crops or resizes the main page with one of four options: auto crop, crop to the current
 * selection, crop a border, or resize. Each box is checked in two ways. While it is typed in,
 * enableApplyFor turns Apply on or off. When it is left, validateBox trims it, either refuses it
 * and keeps the focus or, for width and height with the ratio kept, fills in the other side. Boxes
 * the user typed in are queued in m_typedBoxes, so Apply first runs their leaving checks and then
 * boxesReadyForApply checks the chosen option's boxes. A successful edit sets the modified flags
 * and closes the dialog.
 */
#include "tools/frmImgSize.h"

#include "common/modVars.h"
#include "platform/DialogButtons.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/view/ImageView.h"
#include "tools/NumericText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCropPctNotNumeric = QStringLiteral("Crop Percentage values must be numeric!");
const QString kCropPctRange = QStringLiteral("Crop Percentage values must be between 1 and 100!");
// Asked only for Resize, and only when a requested side is larger than the page's.
const QString kWidthLarge = QStringLiteral("Large values for width may require a long time to process.\rDo you want to continue?");
const QString kHeightLarge = QStringLiteral("Large values for height may require a long time to process.\rDo you want to continue?");
// Sizes and borders are 16-bit whole numbers.
constexpr double kMaxWhole = 32767;

// Every box takes at most ten characters.
QLineEdit *box(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(10);
    return edit;
}

QRadioButton *option(const char *name, const char *caption, QWidget *parent)
{
    auto *button = new QRadioButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

frmImgSize::frmImgSize(ImageView &ixMain, const QString &word, std::function<void()> clearSelection, QWidget *parent)
    : QDialog(parent), m_main(ixMain), m_word(word), m_clearSelection(std::move(clearSelection))
{
    setObjectName(QStringLiteral("frmImgSize"));
    setWindowTitle(QStringLiteral("   Crop & Resize"));

    auto *fraProp = new QGroupBox(this);
    fraProp->setObjectName(QStringLiteral("fraProp"));
    optAutoCrop = option("optAutoCrop", "AutoCrop", fraProp);
    optCropCurr = option("optCropCurr", "Crop Current Selection", fraProp);
    optCropBorder = option("optCropBorder", "Crop Border", fraProp);
    optResize = option("optResize", "Resize", fraProp);
    // The group keeps the four options exclusive, and each click reaches optionClicked with its
    // own button.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *o : {optAutoCrop, optCropCurr, optCropBorder, optResize}) {
        group->addButton(o);
        connect(o, &QRadioButton::clicked, this, [this, o] { optionClicked(o); });
    }

    auto *fraAutoCrop = new QGroupBox(fraProp);
    txtCropPct = box("txtCropPct", fraAutoCrop);
    txtBdrX = box("txtBdrX", fraAutoCrop);
    txtBdrY = box("txtBdrY", fraAutoCrop);
    auto *autoForm = new QFormLayout(fraAutoCrop);
    autoForm->addRow(QStringLiteral("Crop % :"), txtCropPct);
    autoForm->addRow(QStringLiteral("Border X :"), txtBdrX);
    autoForm->addRow(QStringLiteral("Border Y :"), txtBdrY);

    auto *fraCropBorder = new QGroupBox(fraProp);
    txtCPCropPct = box("txtCPCropPct", fraCropBorder);
    cmbCPType = new QComboBox(fraCropBorder);
    cmbCPType->setObjectName(QStringLiteral("cmbCPType"));
    cmbCPType->addItems({QStringLiteral("0 - Background"), QStringLiteral("1 - Foreground"), QStringLiteral("2 - Black"),
                         QStringLiteral("3 - White")});
    auto *borderForm = new QFormLayout(fraCropBorder);
    borderForm->addRow(QStringLiteral("Crop % :"), txtCPCropPct);
    borderForm->addRow(QStringLiteral("Type :"), cmbCPType);

    auto *fraResize = new QGroupBox(fraProp);
    txtWidth = box("txtWidth", fraResize);
    txtHeight = box("txtHeight", fraResize);
    auto *resizeForm = new QFormLayout(fraResize);
    resizeForm->addRow(QStringLiteral("Width :"), txtWidth);
    resizeForm->addRow(QStringLiteral("Height :"), txtHeight);
    chkKeepRatio = new QCheckBox(QStringLiteral("   Keep  Aspect Ratio"), fraProp);
    chkKeepRatio->setObjectName(QStringLiteral("chkKeepRatio"));
    chkKeepRatio->setChecked(true);

    auto *propLayout = new QVBoxLayout(fraProp);
    propLayout->addWidget(optAutoCrop);
    propLayout->addWidget(fraAutoCrop);
    propLayout->addWidget(optCropCurr);
    propLayout->addWidget(optCropBorder);
    propLayout->addWidget(fraCropBorder);
    propLayout->addWidget(optResize);
    propLayout->addWidget(fraResize);
    propLayout->addWidget(chkKeepRatio, 0, Qt::AlignRight);

    cmdDefaults = new QPushButton(QStringLiteral("&Defaults"), this);
    cmdDefaults->setObjectName(QStringLiteral("cmdDefaults"));
    // Enter applies what was typed; Defaults is only ever pressed on purpose.
    const DialogButtons dialogButtons = makeDialogButtons(this, QStringLiteral("&Apply"), QStringLiteral("cmdApply"), true);
    cmdApply = dialogButtons.confirm;
    cmdCancel = dialogButtons.cancel;
    cmdDefaults->setAutoDefault(false);
    QHBoxLayout *buttons = dialogButtons.row;
    buttons->insertWidget(0, cmdDefaults);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraProp);
    layout->addLayout(buttons);

    for (QLineEdit *b : {txtCropPct, txtBdrX, txtBdrY, txtCPCropPct, txtWidth, txtHeight}) {
        // textChanged fires on every change, including setText from code, so Apply follows
        // whichever box changed last.
        connect(b, &QLineEdit::textChanged, this, [this, b] { enableApplyFor(b); });
        // textEdited fires only when the user types. The box moves to the end of m_typedBoxes, so
        // the list holds each typed box once, in the order of its last edit.
        connect(b, &QLineEdit::textEdited, this, [this, b] {
            m_typedBoxes.removeOne(b);
            m_typedBoxes.append(b);
        });
        // The filter catches focus leaving the box so that validateBox can check it.
        b->installEventFilter(this);
    }
    connect(cmdApply, &QPushButton::clicked, this, &frmImgSize::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdDefaults, &QPushButton::clicked, this, &frmImgSize::cmdDefaults_Click);

    Form_Activate();
}

void frmImgSize::putDefaults()
{
    txtCropPct->setText(QStringLiteral("10"));
    txtBdrX->setText(QStringLiteral("10"));
    txtBdrY->setText(QStringLiteral("10"));
    txtCPCropPct->setText(QStringLiteral("90"));
    // Index 3 is the "3 - White" item.
    cmbCPType->setCurrentIndex(3);
}

void frmImgSize::Form_Activate()
{
    putDefaults();
    const int height = m_main.ImageHeight();
    const int width = m_main.ImageWidth();
    // The ratio is width over height; a zero height gives 1.0 instead of a division by zero. A
    // 2000 by 1000 page gives 2.0.
    m_aspectRatio = height > 0 ? double(width) / double(height) : 1.0;
    txtWidth->setText(QString::number(width));
    txtHeight->setText(QString::number(height));
    // Without a selection, Crop Current Selection cannot be chosen.
    if (m_main.SelectionWidth() == 0)
        optCropCurr->setEnabled(false);
    QRadioButton *chosen = m_word == QLatin1String("CROP") ? optAutoCrop : optResize;
    chosen->setChecked(true);
    // setChecked does not emit clicked, so optionClicked is called directly to set the enabled
    // boxes and the focus.
    optionClicked(chosen);
}

void frmImgSize::optionClicked(QRadioButton *option)
{
    const bool autoCrop = option == optAutoCrop, border = option == optCropBorder, resize = option == optResize;
    for (QWidget *w : {static_cast<QWidget *>(txtCropPct), static_cast<QWidget *>(txtBdrX), static_cast<QWidget *>(txtBdrY)})
        w->setEnabled(autoCrop);
    txtCPCropPct->setEnabled(border);
    cmbCPType->setEnabled(border);
    txtWidth->setEnabled(resize);
    txtHeight->setEnabled(resize);
    chkKeepRatio->setEnabled(resize);
    // Crop Current Selection has no boxes, so the focus is left where it is.
    QLineEdit *focus = autoCrop ? txtCropPct : border ? txtCPCropPct : resize ? txtWidth : nullptr;
    if (focus) {
        focus->setFocus();
        focus->selectAll();
    }
}

void frmImgSize::enableApplyFor(QLineEdit *changed)
{
    auto percentOk = [](const QString &t) {
        const double v = numeric::value(t);
        // A percent must be numeric and above 0 up to 100; "0" and "150" both turn Apply off.
        return numeric::isNumeric(t) && v > 0 && v <= 100;
    };
    bool enabled;
    // Only the group holding the changed box is judged here.
    if (changed == txtCropPct || changed == txtBdrX || changed == txtBdrY)
        enabled = percentOk(txtCropPct->text()) && numeric::isNumeric(txtBdrX->text()) && numeric::isNumeric(txtBdrY->text());
    else if (changed == txtCPCropPct)
        enabled = percentOk(txtCPCropPct->text());
    else
        enabled = numeric::isNumeric(txtWidth->text()) && numeric::isNumeric(txtHeight->text());
    cmdApply->setEnabled(enabled);
}

QString frmImgSize::refusalFor(QLineEdit *b) const
{
    const QString text = b->text().trimmed();
    const double v = numeric::value(text);
    const bool number = numeric::isNumeric(text);
    if (b == txtWidth || b == txtHeight) {
        const bool width = b == txtWidth;
        if (!number)
            return width ? QStringLiteral("Width values must be numeric!") : QStringLiteral("Height values must be numeric!");
        // Width and height are rounded half to even before the range test: "0.5" rounds to 0 and
        // is refused, "1.5" rounds to 2 and passes, and "32767.5" rounds to 32768 and is refused.
        if (numeric::roundHalfEven(v) < 1)
            return width ? QStringLiteral("Width values must be greater than 0!") : QStringLiteral("Height values must be greater than 0!");
        if (numeric::roundHalfEven(v) > kMaxWhole)
            return width ? QStringLiteral("Width values must be 32767 or less!") : QStringLiteral("Height values must be 32767 or less!");
        return {};
    }
    if (b == txtCropPct || b == txtCPCropPct) {
        if (!number)
            return kCropPctNotNumeric;
        // Crop percents from 0 to 100 pass here; boxesReadyForApply refuses 0 at Apply.
        return v >= 0 && v <= 100 ? QString() : kCropPctRange;
    }
    const bool x = b == txtBdrX;
    if (!number)
        return x ? QStringLiteral("Border X values must be numeric!") : QStringLiteral("Border Y values must be numeric!");
    // A border may be at most half the page side. For a width of 2481 the half is 1240.5, so 1240
    // passes and 1241 is refused. "1240.5" rounds to 1240 and passes, and "-0.4" rounds to 0 and
    // passes.
    const double half = (x ? m_main.ImageWidth() : m_main.ImageHeight()) / 2.0;
    const long long whole = numeric::roundHalfEven(v);
    if (whole >= 0 && double(whole) <= half)
        return {};
    return x ? QStringLiteral("Border X values must be greater than 1 and \rless than half of image width!")
             : QStringLiteral("Border Y values must be greater than 1 and \rless than half of image height!");
}

void frmImgSize::refuse(QLineEdit *b, const QString &message)
{
    dialogs::showError(message, this);
    b->setFocus();
    b->selectAll();
}

bool frmImgSize::validateBox(QLineEdit *b)
{
    const QString trimmed = b->text().trimmed();
    if (trimmed.isEmpty())
        return true;
    // The text is rewritten only when trimming changed it, which avoids a needless textChanged.
    if (b->text() != trimmed)
        b->setText(trimmed);
    const QString refusal = refusalFor(b);
    if (!refusal.isEmpty()) {
        refuse(b, refusal);
        return false;
    }
    // A box that passed leaves the queue, so Apply does not check it again.
    m_typedBoxes.removeOne(b);
    if (chkKeepRatio->isChecked() && (b == txtWidth || b == txtHeight)) {
        const double v = numeric::value(trimmed);
        // From a width, height = width / ratio; from a height, width = height * ratio. With a 1000
        // by 2000 page the ratio is 0.5, and a width of 500 gives a height of 1000.
        const double other = b == txtWidth ? v / m_aspectRatio : v * m_aspectRatio;
        QLineEdit *target = b == txtWidth ? txtHeight : txtWidth;
        // The result is clamped to the 16-bit range. setText does not emit textEdited, so the
        // filled-in box is not queued.
        target->setText(QString::number(std::clamp<long long>(numeric::roundHalfEven(other), -32768, 32767)));
    }
    return true;
}

bool frmImgSize::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && isVisible()) {
        // Only line edits are checked, and the check runs after the focus has moved.
        if (auto *b = qobject_cast<QLineEdit *>(watched)) {
            // Checked once the focus change has settled (a refusal takes the focus back).
            QTimer::singleShot(0, this, [this, b] { validateBox(b); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmImgSize::checkTypedBoxes()
{
    // Iterates over a copy, because validateBox removes boxes from m_typedBoxes as they pass. It
    // stops at the first refusal, which leaves the focus on that box.
    for (QLineEdit *b : QList<QLineEdit *>(m_typedBoxes)) {
        if (!validateBox(b))
            return false;
    }
    return true;
}

bool frmImgSize::boxesReadyForApply()
{
    QList<QLineEdit *> boxes;
    // Only the chosen option's boxes are checked, typed or not; Crop Current Selection checks
    // none.
    if (optAutoCrop->isChecked())
        boxes = {txtCropPct, txtBdrX, txtBdrY};
    else if (optCropBorder->isChecked())
        boxes = {txtCPCropPct};
    else if (optResize->isChecked())
        boxes = {txtWidth, txtHeight};
    for (QLineEdit *b : boxes) {
        QString refusal = refusalFor(b);
        // A crop percent of 0, which passes refusalFor, is refused here with the range message.
        if (refusal.isEmpty() && (b == txtCropPct || b == txtCPCropPct) && numeric::value(b->text()) <= 0)
            refusal = kCropPctRange;
        if (!refusal.isEmpty()) {
            refuse(b, refusal);
            return false;
        }
    }
    return true;
}

void frmImgSize::cmdApply_Click()
{
    // Apply uses the values as the dialog will show them: a box typed in has its check (and
    // the kept aspect ratio) made first, as leaving it would, whether the focus is still in
    // it (Enter) or its check on leaving is yet to come (a click straight on Apply).
    if (!checkTypedBoxes())
        return;
    if (!boxesReadyForApply())
        return;
    if (optResize->isChecked()) {
        QString question;
        // Width is tested first and only one question is asked; doubling both sides asks only
        // about width.
        if (numeric::value(txtWidth->text()) > m_main.ImageWidth())
            question = kWidthLarge;
        else if (numeric::value(txtHeight->text()) > m_main.ImageHeight())
            question = kHeightLarge;
        // Any answer but Yes leaves the dialog open with the values as typed.
        if (!question.isEmpty() && dialogs::askConfirmation(question, dialogs::Buttons::YesNo, this) != dialogs::Answer::Yes)
            return;
    }
    bool done = false;
    {
        screen::BusyPointer busy;
        if (optAutoCrop->isChecked()) {
            // Percents become fractions, so 10 becomes 0.1; borders are rounded half to even.
            done = m_main.AutoCrop(float(numeric::value(txtCropPct->text()) / 100.0), int(numeric::roundHalfEven(numeric::value(txtBdrX->text()))),
                                   int(numeric::roundHalfEven(numeric::value(txtBdrY->text()))));
        } else if (optCropCurr->isChecked()) {
            // The selection is read before m_clearSelection runs, so the crop uses the rectangle
            // that was shown when Apply was pressed.
            const int left = m_main.SelectionLeft(), top = m_main.SelectionTop();
            const int width = m_main.SelectionWidth(), height = m_main.SelectionHeight();
            if (m_clearSelection)
                m_clearSelection();
            done = m_main.Crop(left, top, width, height);
        } else if (optCropBorder->isChecked()) {
            // The type is the item's leading digit: "3 - White" gives 3.
            done = m_main.CropBorder(float(numeric::value(txtCPCropPct->text()) / 100.0), cmbCPType->currentText().left(1).toInt());
        } else if (optResize->isChecked()) {
            done = m_main.Resize(int(numeric::roundHalfEven(numeric::value(txtWidth->text()))),
                                 int(numeric::roundHalfEven(numeric::value(txtHeight->text()))));
        }
    }
    if (!done) {
        // Cancelled: the dialog stays for another try.
        if (!m_main.LastEditCancelled())
            dialogs::showError(m_main.LastError(), this);
        return;
    }
    // The flags are set only after a successful edit.
    modVars.ImageModified = true;
    modVars.PageModified = true;
    accept();
}

void frmImgSize::cmdDefaults_Click()
{
    putDefaults();
    // The Keep Aspect Ratio choice is carried across the reset.
    const bool keep = chkKeepRatio->isChecked();
    // Width and height go back to the page's current size. These setText calls are not typing, so
    // they neither adjust the ratio nor queue the boxes.
    txtWidth->setText(QString::number(m_main.ImageWidth()));
    txtHeight->setText(QString::number(m_main.ImageHeight()));
    chkKeepRatio->setChecked(keep);
}
