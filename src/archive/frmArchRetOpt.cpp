/*
 * Shows a modal list of records, one row per fnAddRecord call, with columns for the archive id and
 * the two parameters headed by the login's labels. OK or a double-click copies the selected row
 * into modVars.AchID, Parm1 and Parm2 and accepts. With nothing selected, OK shows an error and
 * the dialog stays open. Cancel rejects and leaves modVars as it was.
 */
#include "archive/frmArchRetOpt.h"
#include "archive/FieldLabel.h"
#include "platform/DialogButtons.h"

#include "common/modVars.h"
#include "archive/ArchiveMessages.h"
#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frmArchRetOpt::frmArchRetOpt(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmArchRetOpt"));
    setWindowTitle(QStringLiteral("   Select Image To Retrieve"));
    setModal(true);

    lsvItem = new QTreeWidget(this);
    lsvItem->setObjectName(QStringLiteral("lsvItem"));
    lsvItem->setRootIsDecorated(false);
    // With single selection, selectedItems() holds at most one row, so cmdOK_Click can take its
    // front.
    lsvItem->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvItem->setColumnCount(3);
    lsvItem->setHeaderLabels({QStringLiteral("Archive ID"), modVars.Parm1Label, modVars.Parm2Label});
    lsvItem->setMinimumWidth(420);

    const DialogButtons foot = makeDialogButtons(this);
    cmdOK = foot.confirm;
    cmdCancel = foot.cancel;
    auto *buttons = foot.row;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lsvItem);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmArchRetOpt::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmArchRetOpt::cmdCancel_Click);
    // A double-click goes through the same selection check and copy as the OK button.
    connect(lsvItem, &QTreeWidget::itemDoubleClicked, this, &frmArchRetOpt::cmdOK_Click);
}

void frmArchRetOpt::fnAddRecord(const QString &achId, const QString &parm1, const QString &parm2)
{
    // The item is parented to lsvItem, which owns it, and rows appear in the order they are added.
    new QTreeWidgetItem(lsvItem, {achId, parm1, parm2});
}

void frmArchRetOpt::cmdOK_Click()
{
    const QList<QTreeWidgetItem *> selected = lsvItem->selectedItems();
    if (selected.isEmpty()) {
        dialogs::showError(archive::msg::kSelectRecordFirst, this);
        return;
    }
    const QTreeWidgetItem *row = selected.front();
    // Columns are read in the order setHeaderLabels gave them: id, Parm1, Parm2.
    modVars.AchID = row->text(0);
    modVars.Parm1 = row->text(1);
    modVars.Parm2 = row->text(2);
    accept();
}

void frmArchRetOpt::cmdCancel_Click()
{
    reject();
}

// The meta-object code is built with this file, so linking the class pulls in nothing else.
#include "moc_frmArchRetOpt.cpp"
