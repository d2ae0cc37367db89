/*
 * Declares the about dialog, which centres itself each time it is shown.
 */
#pragma once

#include <QDialog>

// The about box.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
