#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

// The file association dialog: makes the program the default application for the image
// types the user ticks. A type already ours is ticked and locked. OK writes the user's
// default-application list ($XDG_CONFIG_HOME/mimeapps.list), changing nothing else in it,
// with the desktop entry it names; a write that fails is told and leaves the list as it was.
class frmExtAssoc : public QDialog {
    Q_OBJECT
public:
    explicit frmExtAssoc(QWidget *parent = nullptr);

    // Why a box can never do anything (it is then greyed out).
    enum class Unusable { No, CannotOpen, NoImageType };
    struct Extension {
        QString extension;   // ".bmp"
        QString mimeType;    // the type its files have on the desktop; empty when none can be associated
        Unusable why = Unusable::No;
        QString reason;      // why not, in words, for a box that is greyed out
    };
    // The twenty extensions in their order, with their types.
    static QList<Extension> extensions();

    QList<QCheckBox *> chkExtensions;   // chkBMP .. chkWPG, in the order of extensions()
    QCheckBox *check(const QString &extension) const;
    QLabel *lblGreyed = nullptr;   // why the greyed boxes are greyed; hidden when none is
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void fnEnableAssocOK();

private:
    void Form_Load();
    QList<Extension> m_extensions;
};
