#include "collections/frmAlbum.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QTextStream>
#include <QVBoxLayout>

frmAlbum::frmAlbum(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlbum"));
    setWindowTitle(QStringLiteral("   Album"));
    m_list = new QListWidget(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(480, 360);
}

void frmAlbum::fnOpenAlbum(const QString &albumFileName)
{
    m_albumFileName = albumFileName;
    setProperty("albumFileName", albumFileName);
    m_items.clear();
    m_list->clear();
    QFile file(albumFileName);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly);
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        m_items << line;
        m_list->addItem(line);
    }
    setWindowTitle(QStringLiteral("   Album - ") + albumFileName);
}
