#pragma once

#include <QString>

#include <functional>

// Walks a folder tree depth first: a folder's files before its sub-folders, each in name
// order ignoring case. A link to a folder already walked (a loop, or a second way into the
// same folder) is not followed again, and a folder that cannot be listed is skipped with
// what lies below it; the rest of the tree is still walked.
struct FolderWalk {
    // Called as the walk enters a folder (its path, without a trailing separator).
    std::function<void(const QString &folder)> enterFolder;
    // Called for each file of the folder: the folder's path and the file's name.
    std::function<void(const QString &folder, const QString &fileName)> file;

    void walk(const QString &root) const;
};
