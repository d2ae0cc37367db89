#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class ImageView;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// What the page-import dialog hands back: the source file, the pages the user marked
// (1-based, in source order) and whether they go after the current page or at the end.
struct PageImportChoice {
    QString file;
    QList<int> pages;
    bool insert = false;
};

// The page-import dialog: every page of another file as a cell; the user marks some and
// inserts them after the current page or appends them. It changes no document: Insert and
// Append close it accepted with choice() set, and the caller adds the pages.
class frmSelImage : public QDialog {
    Q_OBJECT
public:
    // Loads every page of sourceFile into its cell (the busy pointer shows meanwhile).
    explicit frmSelImage(const QString &sourceFile, QWidget *parent = nullptr);

    // False when the source could not be read; loadError() says why.
    bool loaded() const { return m_loadError.isEmpty(); }
    QString loadError() const { return m_loadError; }

    QScrollArea *picMain = nullptr;
    QWidget *picChild = nullptr;
    QList<ImageView *> ixTmb;
    QList<QLabel *> lblTmb;
    QPushButton *cmdSelectAll = nullptr;
    QPushButton *cmdDeselectAll = nullptr;
    QPushButton *cmdInsert = nullptr;
    QPushButton *cmdAppend = nullptr;
    QPushButton *cmdCancel = nullptr;

    void ixTmb_Click(int index);
    void cmdSelectAll_Click();
    void cmdDeselectAll_Click();
    void cmdInsert_Click();
    void cmdAppend_Click();

    const PageImportChoice &choice() const { return m_choice; }

private:
    void fnLoadSourcePages();
    void fnArrangeThumbs();
    void fnEnableButtons();
    void finish(bool insert);

    QString m_source;
    QString m_loadError;
    PageImportChoice m_choice;
};
