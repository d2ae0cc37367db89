#pragma once

#include "collections/AlbumFile.h"
#include "collections/AlbumRecord.h"
#include "common/modVars.h"

#include <atomic>

// An album's records handed to a slide show as they stood when it started: each picture's
// path and page are read from its packed record only when the show comes to it. Taking the
// records shares their texts, so a million-line album is handed over at once.
class AlbumSlides final : public SlideList {
public:
    explicit AlbumSlides(AlbumRecords records) : m_records(std::move(records)) {}

    int count() const override { return int(m_records.size()); }
    QString file(int index) const override;
    int page(int index) const override;

private:
    AlbumRecords m_records;
};

// The real path of each picture of a show, found whatever the case of its name. The names
// of a few dozen folders are kept at most: a show through many folders holds no listing of
// each.
class SlidePaths {
public:
    // The stored path itself when no readable file answers to it.
    QString realPath(const QString &storedPath);

private:
    AlbumPathResolver m_resolver;
};

// Whether any picture of slides is a file of a kind the program reads, looked for from the
// first on until one is found or stop is set (then true).
bool anySlideCanBeShown(const SlideList &slides, const std::atomic<bool> &stop);
