#pragma once

#include <QDialog>
#include <QRect>

class ImageView;
class QFrame;
namespace preview {
class PartPreview;
}
class QPushButton;
class QSlider;
class QToolBar;

// The colour replacement dialog: every colour from From to To becomes With, previewed
// before and after; Apply changes the main image as one undo step.
class frmImgColRep : public QDialog {
    Q_OBJECT
public:
    explicit frmImgColRep(ImageView &ixMain, QWidget *parent = nullptr);

    enum Group { From = 0, To = 1, With = 2 };

    ImageView *ixBefore = nullptr;
    ImageView *ixAfter = nullptr;
    QToolBar *tlbBefore = nullptr;
    QSlider *sld[3][3] = {};   // [group][red, green, blue]
    QFrame *shp[3] = {};       // shpFrom, shpTo, shpWith
    QPushButton *cmdPreview = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

    // A group's colour, red + 256 green + 65536 blue.
    qint32 colour(Group group) const;
    void fnEnableReplace();
    // Previews the replacement (a large page off the user-interface thread: previewPending()
    // until it is shown).
    void cmdPreview_Click();
    bool previewPending() const;
    void cmdApply_Click();

private:
    void paintSwatch(Group group);

    ImageView &m_main;
    QRect m_selection;   // the main view's selection (image pixels); empty for none
    preview::PartPreview *m_preview = nullptr;
};
