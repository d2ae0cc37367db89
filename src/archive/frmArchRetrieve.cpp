/*
 * Takes an archive id and two parameters, puts them into modVars and runs the exchange in the
 * socket window frmTCPIP. The mode is held only in the background colour of txtAchID. In retrieve
 * mode, which the constructor sets, any one filled box enables OK. In commit mode only the id
 * does, values shown through setRecord are kept exactly as given, and a re-keyed id is checked
 * against the server before it is stored. Each box is normalised when it loses focus and again on
 * OK, and it is refused if it holds a comma or text the wire cannot carry.
 */
#include "archive/frmArchRetrieve.h"
#include "platform/DialogButtons.h"

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveInput.h"
#include "archive/ArchiveMessages.h"
#include "archive/FieldLabel.h"
#include "archive/WireText.h"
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

#include <algorithm>

namespace {
// These are the default box lengths; Form_Load may replace the two parameter lengths with the ones
// from the login.
constexpr int kAchIdMaxLength = 20;
constexpr int kParmMaxLength = 50;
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

    // The filter catches focus-out so the box can be normalised, and textChanged keeps the OK
    // button in step with the text.
    for (QLineEdit *box : {txtAchID, txtParm1, txtParm2}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &frmArchRetrieve::fnEnableRetrieveOK);
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmArchRetrieve::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmArchRetrieve::cmdCancel_Click);

    // This starts in retrieve mode, and the call also runs fnEnableRetrieveOK, which leaves OK
    // disabled while the boxes are empty.
    setAchIdBackground(retrieveModeColour());
    Form_Load();
}

void frmArchRetrieve::Form_Load()
{
    // The login tells how the two parameters are called and how long they may be.
    if (!modVars.Parm1Label.isEmpty())
        archive::setFieldLabel(lblParm1, modVars.Parm1Label);
    if (!modVars.Parm2Label.isEmpty())
        archive::setFieldLabel(lblParm2, modVars.Parm2Label);
    // A login length of zero or less sets 32767, the QLineEdit default, so the box has no
    // practical limit; no value from the login keeps 50.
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
    // setAchIdBackground is the only switch between modes, and any colour other than
    // commitModeColour() counts as retrieve mode.
    return txtAchID->palette().color(QPalette::Base) == commitModeColour();
}

void frmArchRetrieve::fnEnableRetrieveOK()
{
    // Text is trimmed, so spaces alone count as empty; in retrieve mode Parm2 "X" alone enables
    // OK, while in commit mode only the id can.
    const bool achId = !txtAchID->text().trimmed().isEmpty();
    if (isCommitMode())
        cmdOK->setEnabled(achId);
    else
        cmdOK->setEnabled(achId || !txtParm1->text().trimmed().isEmpty() || !txtParm2->text().trimmed().isEmpty());
}

void frmArchRetrieve::setRecord(const QString &achId, const QString &parm1, const QString &parm2)
{
    // Index 0 is the id, 1 is Parm1 and 2 is Parm2, the same order that fnValueOf uses.
    m_retrieved = {achId, parm1, parm2};
    const QList<QLineEdit *> boxes{txtAchID, txtParm1, txtParm2};
    for (int i = 0; i < boxes.size(); ++i) {
        // A value longer than the box takes is shown whole, not cut (which would re-key it).
        boxes[i]->setMaxLength(std::max(boxes[i]->maxLength(), int(m_retrieved[i].size())));
        boxes[i]->setText(m_retrieved[i]);
    }
}

QString frmArchRetrieve::fnValueOf(const QLineEdit *box) const
{
    // This gives the box's position in the same order as m_retrieved, or -1 for any other box.
    const qsizetype i = QList<const QLineEdit *>{txtAchID, txtParm1, txtParm2}.indexOf(box);
    // In commit mode an unedited value comes back exactly as retrieved, so normalisedEntry cannot
    // change the key of the stored record; edited text is still normalised.
    if (isCommitMode() && i >= 0 && i < m_retrieved.size() && box->text() == m_retrieved[i])
        return box->text();
    return archive::normalisedEntry(box->text());
}

bool frmArchRetrieve::eventFilter(QObject *watched, QEvent *event)
{
    // Only line edits are rewritten, and the event is still passed on to QDialog.
    if (event->type() == QEvent::FocusOut) {
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            box->setText(fnValueOf(box));
    }
    return QDialog::eventFilter(watched, event);
}

bool frmArchRetrieve::fnMayStoreUnder(const QString &achId)
{
    archive::LookupResult found = archive::lookUpRecord(m_host, achId);
    switch (found.outcome) {
    case archive::LookupResult::Failed:
        return false;   // the socket window has said why
    case archive::LookupResult::NotFound:
        return true;
    case archive::LookupResult::Locked:
        // A lock held under this login's own name, compared with the host's login panel text,
        // falls through to the overwrite question with only the id known.
        if (found.lockedByAnother(m_host.loginPanelText())) {
            dialogs::showError(archive::msg::recordLockedBy(achId, archive::serverField(found.holder)), this);
            return false;
        }
        found.record = {achId, QString(), QString()};
        break;
    case archive::LookupResult::Found:
        // The record itself, as the server names it.
        if (found.record.achId == modVars.OrigAchID)
            return true;
        break;
    }
    const QString question = archive::msg::overwriteQuestion(archive::serverField(found.record.achId),
                                                             archive::serverField(found.record.parm1),
                                                             archive::serverField(found.record.parm2));
    // Only Yes allows the overwrite; No refuses it.
    return dialogs::askConfirmation(question, dialogs::Buttons::YesNo, this) == dialogs::Answer::Yes;
}

QString frmArchRetrieve::fieldName(const QLabel *label) const
{
    return archive::fieldLabelName(label);
}

void frmArchRetrieve::cmdOK_Click()
{
    // The values are taken as if each box had just been left.
    const QList<QPair<QLineEdit *, QLabel *>> boxes = {{txtAchID, lblAchID}, {txtParm1, lblParm1}, {txtParm2, lblParm2}};
    // The boxes are checked in order, id first, and the first refused box takes the focus, so the
    // boxes after it are not checked.
    for (const auto &[box, label] : boxes) {
        box->setText(fnValueOf(box));
        // Checked before anything is sent: the fields go on the wire one byte a
        // character, separated by bare commas.
        const QString refusal = archive::hasComma(box->text()) ? archive::msg::commaRefused(fieldName(label))
                                                               : archive::wireRefusal(fieldName(label), box->text());
        if (!refusal.isEmpty()) {
            dialogs::showError(refusal, this);
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    // Normalising may have emptied a box, and textChanged then disables OK, so this check comes
    // after the loop.
    if (!cmdOK->isEnabled())
        return;
    // Re-keyed onto another id: that id may name a record of its own, which the commit
    // would replace.
    if (isCommitMode() && txtAchID->text() != modVars.OrigAchID && !fnMayStoreUnder(txtAchID->text())) {
        txtAchID->setFocus();
        txtAchID->selectAll();
        return;
    }

    // The record as it is on the server until a commit under new values is stored.
    const QStringList identity{modVars.AchID, modVars.Parm1, modVars.Parm2};
    modVars.AchID = txtAchID->text();
    modVars.Parm1 = txtParm1->text();
    modVars.Parm2 = txtParm2->text();

    // Disabling OK stops a second click from starting another exchange.
    cmdOK->setEnabled(false);
    {
        // The scope ends the socket window before accept(); the window is shown through the dialog
        // provider, and only Accepted counts as success.
        frmTCPIP socketWindow(m_host, nullptr);
        m_exchangeSucceeded = dialogs::provider().showModal(&socketWindow) == QDialog::Accepted;
    }
    // Closing the document gives back the record it holds locked: the one it still is.
    if (isCommitMode() && !m_exchangeSucceeded) {
        // This restores the identity saved before the exchange.
        modVars.AchID = identity[0];
        modVars.Parm1 = identity[1];
        modVars.Parm2 = identity[2];
    }
    // The dialog is accepted whether or not the exchange succeeded, and the result stays in
    // m_exchangeSucceeded.
    accept();
}

void frmArchRetrieve::cmdCancel_Click()
{
    // Cancel sends nothing and leaves modVars unchanged.
    reject();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchRetrieve.cpp"
