#pragma once

#include <QString>

#include <functional>

// Walks a folder tree depth first: a folder's files before its sub-folders, each in name
// order ignoring case. A link to a folder already walked (a loop, or a second way into the
// same folder) is not followed again, and a folder that cannot be listed is skipped with
// what lies below it; the rest of the tree is still walked.
//
// Only files that can be read are reported: regular files (also through a link) that this
// process can open. A named pipe, a device, a dangling link, a file without read permission,
// a file whose name is not valid in the file system's encoding and the files of a folder that
// can be listed but not entered are passed over, and so reported as left out.
struct FolderWalk {
    // Called as the walk enters a folder (its path, without a trailing separator).
    std::function<void(const QString &folder)> enterFolder;
    // Which files the walk looks for, by name (all when unset); only these are opened to
    // see whether they can be read.
    std::function<bool(const QString &fileName)> wanted;
    // Called for each wanted file that can be read: the folder's path and the file's name.
    std::function<void(const QString &folder, const QString &fileName)> file;
    // Called for each wanted file passed over and each folder that cannot be listed.
    std::function<void(const QString &path)> leftOut;
    // Asked before each folder and each file: true ends the walk there.
    std::function<bool()> stopped;

    void walk(const QString &root) const;
};

// What a walk or a folder listing had to leave out, as a window says it: "" for none.
QString leftOutNote(int count);
