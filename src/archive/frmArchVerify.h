#pragma once

#include <QDialog>

class ImageView;
class QGroupBox;
class QPushButton;
class QTimer;
class QTreeWidget;

// The batch verifier "   Verify Batches": shortly after it opens it checks every folder of
// the batch directory once, lists one row per finding, and marks each good folder with an
// empty "VERIFIED.STS" (the batch sender sends only marked folders).
class frmArchVerify : public QDialog {
    Q_OBJECT
public:
    explicit frmArchVerify(QWidget *owner = nullptr);

    QGroupBox *fraVerify = nullptr;
    QTreeWidget *lsvItem = nullptr;   // columns "Batch" and "Status"
    QPushButton *cmdClose = nullptr;
    QTimer *tmrVerify = nullptr;
    ImageView *ixVerify = nullptr;    // hidden: tries to load each document

    // The pass (the timer's tick); runs once.
    void tmrVerify_Timer();
    bool hasRun() const { return m_ran; }

private:
    void fnVerifyFolder(const QString &folderPath, const QString &name);
    void fnAddRow(const QString &batch, const QString &status);

    bool m_ran = false;
};
