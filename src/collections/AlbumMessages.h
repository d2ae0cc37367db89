/*
 * Holds the album manager's fixed user-facing texts as inline QString constants, so every file
 * that includes this header shares one copy of each. Several messages are halves meant to be
 * joined around a number, and line breaks inside a message are written as carriage returns.
 */
#pragma once

#include <QString>

// The album manager's own texts: captions, questions and reports.
namespace album {

// All three titles start with three blanks. kTitleNamed ends in a dash and a blank, so text
// appended to it follows the dash.
inline const QString kTitle = QStringLiteral("   Manage Albums");
inline const QString kTitleNew = QStringLiteral("   Manage Albums - New File");
inline const QString kTitleNamed = QStringLiteral("   Manage Albums - ");

inline const QString kNewNotSaved = QStringLiteral("New album has not been saved! Save album?");
inline const QString kModified = QStringLiteral("Album has been modified! Save Changes?");
// Filters follow Qt's file dialog syntax: each entry is a name with its patterns in parentheses,
// entries are separated by ";;", and the extension is listed in both cases.
inline const QString kAlbumFilter = QStringLiteral("Dovrel Album (*.dvl *.DVL);;All Files (*)");
inline const QString kSaveTitle = QStringLiteral("Save Album As");
inline const QString kOpenTitle = QStringLiteral("Open Album");
inline const QString kOverwrite = QStringLiteral("A file already exists with the selected path and name!\rOverwrite?");
inline const QString kAllVerified = QStringLiteral("All items have been successfully verified.\rThere are no errors.");
// Followed by the number of missing records and kMissingTail.
inline const QString kMissingHead = QStringLiteral("The ");
// Starts with a blank, so the number placed before it stays a separate word.
inline const QString kMissingTail = QStringLiteral(" selected items no longer exist in the original path!\r"
                                                   "It is recommended that you delete these records from the current list!");

inline const QString kAddTitle = QStringLiteral("Select File To Add");
// Each extension appears in upper and lower case, so the filter matches either spelling wherever
// the dialog compares case.
inline const QString kImageFilter = QStringLiteral(
    "Image Files (*.BMP *.CAL *.DIB *.DCA *.DCX *.GIF *.ICO *.JIF *.JPG *.JPEG *.MOD *.PCX *.PBM *.PGM *.PIC *.PPM "
    "*.PNG *.RLE *.TGA *.TIF *.WMF *.WPG *.bmp *.cal *.dib *.dca *.dcx *.gif *.ico *.jif *.jpg *.jpeg *.mod *.pcx "
    "*.pbm *.pgm *.pic *.ppm *.png *.rle *.tga *.tif *.wmf *.wpg);;All Files (*)");
inline const QString kItemAdded = QStringLiteral("Item added.");
inline const QString kAlreadyInList = QStringLiteral("Item is already in the list.");
// A comma would end the path when the album is read back (a line break would split it).
inline const QString kCommaInPath = QStringLiteral("The path of this file holds a comma (or a line break), which an album "
                                                   "cannot store!\r"
                                                   "Rename the file or its folder and add it again.");
// kPathsLeftOutHead, a number and kPathsLeftOutTail: the folder search's report of the
// files it did not add.
inline const QString kPathsLeftOutHead = QStringLiteral("The ");
inline const QString kPathsLeftOutTail = QStringLiteral(" chosen items were not added: their paths hold a comma (or a "
                                                        "line break, or a blank at an end), which an album cannot store!\r"
                                                        "Rename the files or their folders and add them again.");
inline const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete the selected record(s)?");
inline const QString kNoUniqueItems = QStringLiteral("No unique items found.");
// Starts with a blank, as kMissingTail does, so text joined in front of it stays a separate word.
inline const QString kUniqueItemsAdded = QStringLiteral(" unique items added.");

inline const QString kSortQuestion = QStringLiteral("Enabling the sort property will sort the current listing.\r"
                                                    "This cannot be undone. Do you want to continue?");
inline const QString kRemarksPrompt = QStringLiteral("Please add remarks: ");
inline const QString kRemarksTitle = QStringLiteral("Remarks");

} // namespace album
