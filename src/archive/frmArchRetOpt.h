#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

// The record chooser "   Select Image To Retrieve": lists the records that match a
// retrieve when the server reports several. OK (or a double-click) puts the chosen record
// into modVars.AchID, Parm1 and Parm2; Cancel sets nothing.
class frmArchRetOpt : public QDialog {
    Q_OBJECT
public:
    explicit frmArchRetOpt(QWidget *owner);

    void fnAddRecord(const QString &achId, const QString &parm1, const QString &parm2);

    QTreeWidget *lsvItem = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
};
