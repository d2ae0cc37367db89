#pragma once

#include "platform/base/Result.h"
#include "platform/view/ViewOverlay.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ImageView;
class QWidget;

namespace annotation {
enum class PageColour;
}

// Tool codes (CurrentTool).
enum AnnoTool : qint32 {
    AnnoToolNone = 0,
    AnnoToolPointer = 4096,
    AnnoToolText = 4097,
    AnnoToolRectangle = 4098,
    AnnoToolEllipse = 4099,
    AnnoToolPolygon = 4100,
    AnnoToolPolyline = 4101,
    AnnoToolLine = 4102,
    AnnoToolFreehand = 4103,
    AnnoToolStamp = 4104,
    AnnoToolImage = 4105,
    AnnoToolButton = 4106,
};

// Attribute codes (SetToolDefault / GetToolDefault).
enum AnnoAttr : qint32 {
    AnnoAttrPenColor = 1,
    AnnoAttrTextColor = 2,
    AnnoAttrBackColor = 3,
    AnnoAttrFillColor = 4,
    AnnoAttrPenWidth = 5,
    AnnoAttrTransparentColor = 15,
    AnnoAttrBackStyle = 16,
    AnnoAttrImage = 17,
    AnnoAttrBevelLightColor = 22,
    AnnoAttrBevelShadowColor = 23,
    AnnoAttrPenStyle = 26,
    AnnoAttrPenFillStyle = 27,
    AnnoAttrTextOrientation = 28,
    AnnoAttrHatchStyle = 38,
    AnnoAttrHatchColor = 39,
    AnnoAttrTextJustification = 41,
};

// Attribute values with names.
enum : qint32 {
    AnnoBackTransparent = 1,
    AnnoBackOpaque = 2,
    AnnoBackTranslucent = 3,
    AnnoHatchNone = 5999,
};

// Change codes of AnnotationChanged that mark the document changed.
enum : qint32 {
    AnnoChangeAdded = 1001,
    AnnoChangeModified = 1002,
    AnnoChangeDeleted = 1003,
};

// The annotation control: keeps vector annotations in layers over the image of one
// imaging view (its client, named by ClientControlName and found among the host window's
// views). Loading a file into the client brings the page's stored layer in as the current
// layer; saving through the client stores the current layer with the page (TIFF only).
// A stored layer is untrusted input and is parsed with bounds checks.
class AnnotationControl : public QObject, public ViewOverlay {
    Q_OBJECT

public:
    // hostWindow is searched for the client view by object name ("ixMain", "ixTmb(3)").
    explicit AnnotationControl(QWidget *hostWindow);
    ~AnnotationControl() override;

    // --- Binding ---
    QString ClientControlName() const;
    void setClientControlName(const QString &name);   // "" unbinds
    ImageView *client() const;

    // --- Layers (handles are positive; 0 = none) ---
    qint32 CreateLayer();
    qint32 CurrentLayer() const;
    void ActivateLayer(qint32 layer);
    void DeleteLayer(qint32 layer);
    void ClearAnnotations();                          // removes every layer
    int AnnotationCount(qint32 layer) const;

    // --- Page data: a layer as opaque, versioned bytes ---
    // Writes layer into data (flags must be 0); an empty layer gives empty data.
    void SaveLayerToVariant(QByteArray &data, qint32 layer, int flags = 0) const;
    // Creates a layer from data and returns its handle; a corrupt or foreign block is
    // refused with a message and creates nothing.
    Result<qint32> LoadLayerFromVariant(const QByteArray &data);

    // --- Editing ---
    void CopyAnnotations();
    void CutAnnotations();
    void PasteAnnotations();
    bool PasteAvailable() const;                      // annotations (not an image) on the clipboard
    bool AnnotationsSelected() const;
    void DeleteSelectedAnnotations();
    void SelectAllInLayer(qint32 layer, bool select);
    void DeleteSelectedInLayer(qint32 layer);
    // Draws the current layer's annotations into the client image, keeping the image's own
    // depth (see annotation/BurnIn.h), and raises AnnotationChanged(1002). The layer keeps
    // its annotations; callers empty it with SelectAllInLayer + DeleteSelectedInLayer.
    Status BurnIn(int bitsPerPixel);
    // The same, for a page about to be written in a format that holds colour: a 1-bit or
    // grey page under coloured annotations becomes a 24-bit page rather than losing them.
    Status BurnInKeepingColour();
    // Whether BurnIn would lose colours the current layer draws in (see BurnIn.h).
    bool BurnInLosesColour() const;
    // The drawing runs as the client's edits run (ImageView::RunWork): whether the user
    // cancelled the last one, which then changed nothing.
    bool LastBurnInCancelled() const;

    // --- Tools and their defaults ---
    qint32 CurrentTool() const;
    void setCurrentTool(qint32 tool);
    void SetToolDefault(qint32 tool, qint32 attribute, qint64 value);
    qint64 GetToolDefault(qint32 tool, qint32 attribute) const;
    // The image tool's picture (AnnoAttrImage).
    void setToolImage(const QImage &image);
    QImage toolImage() const;
    QString StampText() const;
    void setStampText(const QString &text);
    QString ButtonText() const;
    void setButtonText(const QString &text);
    QFont StampFont() const;
    void setStampFont(const QFont &font);
    QFont TextFont() const;
    void setTextFont(const QFont &font);
    QFont ButtonFont() const;
    void setButtonFont(const QFont &font);
    bool StartupFlag() const;
    void setStartupFlag(bool on);
    // Whether the Delete key on the client view deletes the selected annotations itself
    // (off by default: a host whose Delete command deletes them, after asking, keeps it off,
    // since the view passes the key on to the host as well).
    bool deleteKeyDeletes() const;
    void setDeleteKeyDeletes(bool on);

    // --- ViewOverlay (called by the client view) ---
    void paintOverlay(QPainter &painter, const QTransform &imageToWidget) override;
    bool overlayMousePress(QMouseEvent *event, QPointF imagePos) override;
    bool overlayMouseMove(QMouseEvent *event, QPointF imagePos) override;
    bool overlayMouseRelease(QMouseEvent *event, QPointF imagePos) override;
    bool overlayMouseDoubleClick(QMouseEvent *event, QPointF imagePos) override;
    bool overlayKeyPress(QKeyEvent *event) override;
    void pageLoaded(const QByteArray &storedLayer) override;
    QByteArray layerForSave() override;
    // Every layer goes with the client's page when it is turned, mirrored, cropped or
    // resized, and back when that is undone.
    void pageMoved(const QTransform &placement) override;

signals:
    // 1001 added, 1002 changed, 1003 deleted by the user; never raised while a layer is
    // loaded or restored. param is the handle of the layer concerned.
    void AnnotationChanged(qint32 code, qint32 param);
    void CurrentLayerChanged(qint32 layer);

private:
    Status burnInto(annotation::PageColour colour);

    struct Private;
    std::unique_ptr<Private> d;
};
