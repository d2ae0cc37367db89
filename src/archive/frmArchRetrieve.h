#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class ArchiveHost;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The retrieve dialog: takes AchID, Parm1 and Parm2, as search criteria for Archive,
// Retrieve or as the identity Archive, Send commits under. The mode is the colour of the
// AchID box: kCommitModeColour means commit mode, anything else retrieve mode. OK stores
// the three values in modVars and runs the socket window with modTCP.TcpCommand. A commit
// under another identity that does not go through leaves the document the record it was.
class frmArchRetrieve : public QDialog {
    Q_OBJECT
public:
    frmArchRetrieve(ArchiveHost &host, QWidget *owner);

    // &HFFFFC0, the pale cyan of commit mode.
    static QColor commitModeColour() { return QColor(0xC0, 0xFF, 0xFF); }
    // The system window colour of retrieve mode.
    static QColor retrieveModeColour();

    void setAchIdBackground(const QColor &colour);

    // Commit mode: the record as retrieved fills the boxes. A value the user leaves as it
    // is goes back exactly as the server gave it (its case, its blanks), so an unchanged
    // record is never re-keyed.
    void setRecord(const QString &achId, const QString &parm1, const QString &parm2);
    bool isCommitMode() const;

    // The socket window ran its exchange to a good end (a commit the server stored).
    bool exchangeSucceeded() const { return m_exchangeSucceeded; }

    QGroupBox *fraCriteria = nullptr;
    QLabel *lblAchID = nullptr;
    QLabel *lblParm1 = nullptr;
    QLabel *lblParm2 = nullptr;
    QLineEdit *txtAchID = nullptr;
    QLineEdit *txtParm1 = nullptr;
    QLineEdit *txtParm2 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void fnEnableRetrieveOK();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    QString fieldName(const QLabel *label) const;
    // A box's value as it is stored: trimmed and upper-cased, unless commit mode keeps it
    // as retrieved.
    QString fnValueOf(const QLineEdit *box) const;
    // Commit mode, the Archive ID changed: whether the document may be stored under achId,
    // which may name another record (asked, or refused when another user holds it).
    bool fnMayStoreUnder(const QString &achId);

    ArchiveHost &m_host;
    bool m_exchangeSucceeded = false;
    QStringList m_retrieved;   // commit mode: AchID, Parm1, Parm2 as retrieved
};
