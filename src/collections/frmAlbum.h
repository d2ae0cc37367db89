#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// The album manager. Stand-in until the image collections are built: it reads the album
// file's items (path, page and remarks per line) and lists them; it changes nothing of the
// open document.
class frmAlbum : public QDialog {
    Q_OBJECT
public:
    explicit frmAlbum(QWidget *parent = nullptr);

    // Reads the album file into the list (a missing file is created empty) and makes it the
    // current album.
    void fnOpenAlbum(const QString &albumFileName);
    QString albumFileName() const { return m_albumFileName; }
    QStringList items() const { return m_items; }

private:
    QListWidget *m_list = nullptr;
    QString m_albumFileName;
    QStringList m_items;
};
