#pragma once

#include <functional>

class ImageView;
class QWidget;

// Stand-in for the save-as dialog until it is built: asks for a path with the save dialog
// of the dialog seam, takes the format from the path's extension with the format's default
// options, and hands back CurFileName, CurFileType and the options on the main view the way
// the dialog will. True when the user chose a file to save.
// A single-page format chosen for a document of several pages keeps page 1 only, after the
// user has confirmed it.
bool showSaveAsStandIn(QWidget *owner, int pageCount, ImageView &mainView,
                       const std::function<void()> &removePagesAfterFirst);
