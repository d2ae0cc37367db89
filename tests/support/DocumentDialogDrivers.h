#pragma once

#include "dialogs/frmImgSvSettings.h"
#include "dialogs/frmSelImage.h"
#include "support/ModalDriver.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

// Answers the save-as dialog as a user would: folder and name of path, the format of code,
// then any further choice (an option), then Save. The dialog must close.
inline std::function<int(QDialog *)> saveAsWith(const QString &path, int code,
                                                std::function<void(frmImgSvSettings &)> choose = {})
{
    return [=](QDialog *dialog) {
        auto *d = qobject_cast<frmImgSvSettings *>(dialog);
        EXPECT_NE(d, nullptr) << "the save-as dialog was expected";
        if (!d)
            return int(QDialog::Rejected);
        d->setFolder(QFileInfo(path).absolutePath());
        d->txtFileName->setText(QFileInfo(path).fileName());
        d->selectFormat(code);
        if (choose)
            choose(*d);
        return driveModal(d, [d] { d->cmdSave_Click(); });
    };
}

// Closes any modal window as Cancel does.
inline int cancelModal(QDialog *)
{
    return QDialog::Rejected;
}

// Marks the given cells (0-based) of the page-import dialog and presses Insert or Append.
inline std::function<int(QDialog *)> importPages(const QList<int> &cells, bool insert)
{
    return [=](QDialog *dialog) {
        auto *d = qobject_cast<frmSelImage *>(dialog);
        EXPECT_NE(d, nullptr) << "the page-import dialog was expected";
        if (!d)
            return int(QDialog::Rejected);
        for (int cell : cells)
            d->ixTmb_Click(cell);
        return driveModal(d, [d, insert] { insert ? d->cmdInsert_Click() : d->cmdAppend_Click(); });
    };
}
