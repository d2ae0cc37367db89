#pragma once

#include "common/modVars.h"

#include <QList>
#include <QStringList>

#include <memory>

// A slide show's pictures given as files and pages (page 1 where no page is given).
class SlideValues final : public SlideList {
public:
    SlideValues(QStringList files, QList<int> pages) : m_files(std::move(files)), m_pages(std::move(pages)) {}
    int count() const override { return int(m_files.size()); }
    QString file(int index) const override { return m_files.value(index); }
    int page(int index) const override { return m_pages.value(index, 1); }

private:
    QStringList m_files;
    QList<int> m_pages;
};

// Hands the show these pictures, as the album manager's run button does.
inline void setSlides(const QStringList &files, const QList<int> &pages = {})
{
    modVars.Slides = std::make_shared<const SlideValues>(files, pages);
    modVars.SlideCount = int(files.size());
}

// The pages of the pictures handed to the show.
inline QList<int> slidePages()
{
    QList<int> pages;
    for (int i = 0; modVars.Slides && i < modVars.Slides->count(); ++i)
        pages << modVars.Slides->page(i);
    return pages;
}
