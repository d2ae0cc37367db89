#pragma once

#include <QHBoxLayout>
#include <QPushButton>

// The confirming and cancelling buttons at the foot of a window, right-aligned, named as
// the windows' handlers and tests know them ("cmdOK" or "cmdApply", "cmdCancel"). A window
// with buttons of its own on the left inserts them at the start of row.
struct DialogButtons {
    QPushButton *confirm = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *row = nullptr;
};

inline DialogButtons makeDialogButtons(QWidget *parent, const QString &caption = QStringLiteral("&OK"),
                                       const QString &name = QStringLiteral("cmdOK"), bool confirmIsDefault = true)
{
    DialogButtons b;
    b.confirm = new QPushButton(caption, parent);
    b.confirm->setObjectName(name);
    b.confirm->setDefault(confirmIsDefault);
    b.cancel = new QPushButton(QStringLiteral("&Cancel"), parent);
    b.cancel->setObjectName(QStringLiteral("cmdCancel"));
    b.row = new QHBoxLayout;
    b.row->addStretch();
    b.row->addWidget(b.confirm);
    b.row->addWidget(b.cancel);
    return b;
}
