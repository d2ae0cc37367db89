#include "document/frmAbout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("   About"));

    // Each label is parented to the dialog, which deletes it, and wraps so the long texts fit the
    // fixed width.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    auto *picture = new QLabel(this);
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("image-x-generic")).pixmap(64, 64));
    picture->setFixedSize(64, 64);   // the same room whether or not the desktop has the icon
    auto *lblMsg = label("lblMsg", QStringLiteral(
        "The Image Sorvane is an easy to use desktop productivity tool used to create, scan, view, edit and "
        "manage images. The Image Sorvane supports over 20 standard image formats and provides value-added "
        "features like slide shows and annotations."));
    auto *lblVersion = label("lblVersion", QStringLiteral("Version 2.0.3"));
    auto *lblAbout2 = label("lblAbout2", QStringLiteral("A member of the Dovrel Imaging solution"));
    auto *lblWarning = label("lblWarning", QStringLiteral(
        "Warning: this computer program is protected by copyright law. Unauthorized reproduction or "
        "distribution of this program, or any portion of it, may result in severe civil and criminal "
        "penalties."));
    QFont small = lblWarning->font();
    // The warning uses 85 % of the label's font size, so 10 points becomes 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblWarning->setFont(small);
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(lblMsg);
    texts->addWidget(lblVersion);
    texts->addWidget(lblAbout2);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblWarning);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);
    // The wrapped texts need the height they take at this width, which the layout's own
    // size hint (worked out unwrapped) does not give.
    constexpr int kWidth = 460;
    // heightForWidth comes from the layout set on the dialog above, so this call must follow its
    // creation; the larger of the two heights is used.
    setFixedSize(kWidth, std::max(sizeHint().height(), heightForWidth(kWidth)));
}

void frmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // When the dialog has no screen yet, the primary screen is used; when there is neither, the
    // dialog stays where the window system put it.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // Centred in the part of the screen windows may use, clear of its panels.
        const QRect area = s->availableGeometry();
        // For an area at 0,0 of 1920 by 1040 and a dialog of 460 by 300, it lands at 730,370.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}
