#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

// The file association dialog: makes the program the default application for the image
// types the user ticks. A type already ours is ticked and locked. OK writes the user's
// default-application list ($XDG_CONFIG_HOME/mimeapps.list), changing nothing else in it.
class frmExtAssoc : public QDialog {
    Q_OBJECT
public:
    explicit frmExtAssoc(QWidget *parent = nullptr);

    struct Extension {
        QString extension;   // ".bmp"
        QString mimeType;    // the type its files have on the desktop; empty when none can be associated
        QString reason;      // why not, for a box that is greyed out
    };
    // The twenty extensions in their order, with their types.
    static QList<Extension> extensions();

    QList<QCheckBox *> chkExtensions;   // chkBMP .. chkWPG, in the order of extensions()
    QCheckBox *check(const QString &extension) const;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void fnEnableAssocOK();

private:
    void Form_Load();
    QList<Extension> m_extensions;
};
