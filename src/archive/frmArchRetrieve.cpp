#include "archive/frmArchRetrieve.h"
#include "platform/DialogButtons.h"

#include "common/modVars.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/frmTCPIP.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kAchIdMaxLength = 20;
constexpr int kParmMaxLength = 50;
const QString kLabelSuffix = QStringLiteral(" :");
}

frmArchRetrieve::frmArchRetrieve(ArchiveHost &host, QWidget *owner)
    : QDialog(owner), m_host(host)
{
    setObjectName(QStringLiteral("frmArchRetrieve"));
    setModal(true);

    fraCriteria = new QGroupBox(QStringLiteral("Search Criteria"), this);
    fraCriteria->setObjectName(QStringLiteral("fraCriteria"));
    lblAchID = new QLabel(QStringLiteral("Archive ID :"), fraCriteria);
    lblAchID->setObjectName(QStringLiteral("lblAchID"));
    lblParm1 = new QLabel(QStringLiteral("Parm 1 :"), fraCriteria);
    lblParm1->setObjectName(QStringLiteral("lblParm1"));
    lblParm2 = new QLabel(QStringLiteral("Parm 2 :"), fraCriteria);
    lblParm2->setObjectName(QStringLiteral("lblParm2"));
    txtAchID = new QLineEdit(fraCriteria);
    txtAchID->setObjectName(QStringLiteral("txtAchID"));
    txtAchID->setMaxLength(kAchIdMaxLength);
    txtParm1 = new QLineEdit(fraCriteria);
    txtParm1->setObjectName(QStringLiteral("txtParm1"));
    txtParm1->setMaxLength(kParmMaxLength);
    txtParm2 = new QLineEdit(fraCriteria);
    txtParm2->setObjectName(QStringLiteral("txtParm2"));
    txtParm2->setMaxLength(kParmMaxLength);

    auto *grid = new QGridLayout(fraCriteria);
    grid->addWidget(lblAchID, 0, 0);
    grid->addWidget(txtAchID, 0, 1);
    grid->addWidget(lblParm1, 1, 0);
    grid->addWidget(txtParm1, 1, 1);
    grid->addWidget(lblParm2, 2, 0);
    grid->addWidget(txtParm2, 2, 1);

    const DialogButtons foot = makeDialogButtons(this);
    cmdOK = foot.confirm;
    cmdOK->setEnabled(false);
    cmdCancel = foot.cancel;
    auto *buttons = foot.row;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraCriteria);
    layout->addLayout(buttons);

    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &frmArchRetrieve::fnEnableRetrieveOK);
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmArchRetrieve::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmArchRetrieve::cmdCancel_Click);

    setAchIdBackground(retrieveModeColour());
    Form_Load();
}

void frmArchRetrieve::Form_Load()
{
    // The login tells how the two parameters are called and how long they may be.
    if (!modVars.Parm1Label.isEmpty())
        lblParm1->setText(modVars.Parm1Label + kLabelSuffix);
    if (!modVars.Parm2Label.isEmpty())
        lblParm2->setText(modVars.Parm2Label + kLabelSuffix);
    if (const std::optional<int> len = archive::maxLengthFromLogin(modVars.Parm1MaxLen))
        txtParm1->setMaxLength(*len > 0 ? *len : 32767);
    if (const std::optional<int> len = archive::maxLengthFromLogin(modVars.Parm2MaxLen))
        txtParm2->setMaxLength(*len > 0 ? *len : 32767);
}

QColor frmArchRetrieve::retrieveModeColour()
{
    return QApplication::palette().color(QPalette::Base);
}

void frmArchRetrieve::setAchIdBackground(const QColor &colour)
{
    QPalette palette = txtAchID->palette();
    palette.setColor(QPalette::Base, colour);
    txtAchID->setPalette(palette);
    fnEnableRetrieveOK();
}

bool frmArchRetrieve::isCommitMode() const
{
    return txtAchID->palette().color(QPalette::Base) == commitModeColour();
}

void frmArchRetrieve::fnEnableRetrieveOK()
{
    const bool achId = !txtAchID->text().trimmed().isEmpty();
    if (isCommitMode())
        cmdOK->setEnabled(achId);
    else
        cmdOK->setEnabled(achId || !txtParm1->text().trimmed().isEmpty() || !txtParm2->text().trimmed().isEmpty());
}

bool frmArchRetrieve::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->setText(archive::normalisedEntry(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

QString frmArchRetrieve::fieldName(const QLabel *label) const
{
    QString name = label->text();
    if (name.endsWith(kLabelSuffix))
        name.chop(kLabelSuffix.size());
    return name;
}

void frmArchRetrieve::cmdOK_Click()
{
    // The values are taken as if each box had just been left.
    const QList<QPair<QLineEdit *, QLabel *>> boxes = {{txtAchID, lblAchID}, {txtParm1, lblParm1}, {txtParm2, lblParm2}};
    for (const auto &[box, label] : boxes) {
        box->setText(archive::normalisedEntry(box->text()));
        if (archive::hasComma(box->text())) {
            dialogs::showError(archive::msg::commaRefused(fieldName(label)), this);
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    if (!cmdOK->isEnabled())
        return;

    // The record as it is on the server until a commit under new values is stored.
    const QStringList identity{modVars.AchID, modVars.Parm1, modVars.Parm2};
    modVars.AchID = txtAchID->text().trimmed();
    modVars.Parm1 = txtParm1->text().trimmed();
    modVars.Parm2 = txtParm2->text().trimmed();

    cmdOK->setEnabled(false);
    {
        frmTCPIP socketWindow(m_host, nullptr);
        m_exchangeSucceeded = dialogs::provider().showModal(&socketWindow) == QDialog::Accepted;
    }
    // Closing the document gives back the record it holds locked: the one it still is.
    if (isCommitMode() && !m_exchangeSucceeded) {
        modVars.AchID = identity[0];
        modVars.Parm1 = identity[1];
        modVars.Parm2 = identity[2];
    }
    accept();
}

void frmArchRetrieve::cmdCancel_Click()
{
    reject();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchRetrieve.cpp"
