#include "rowfacts.h"

#include "videolistbox.h"

void RowFactsSink::setFacts(const fw::VideoFacts& facts) {
    std::lock_guard lock(m_mutex);
    m_next = facts;
}

void RowFactsSink::addImage(const QImage& strip) {
    {
        std::lock_guard lock(m_mutex);
        m_tips[m_sink.imageCount()] = m_next ? fw::videoFactsLine(*m_next) : QString();
        m_next.reset();
    }
    m_sink.addImage(strip);
}

void RowFactsSink::addBlankImages(const QImage& strip, int count) {
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count; ++i) {
            m_tips[m_sink.imageCount() + i] = QString();
        }
    }
    m_sink.addBlankImages(strip, count);
}

void RowFactsSink::showOn(VideoListBox& list) const {
    // The facts above the list's own hint, which every row showed before and still shows; a row
    // without facts shows the hint alone, as the list's.
    for (const auto& [row, facts] : m_tips) {
        if (QListWidgetItem* item = list.item(row)) {
            item->setToolTip(facts.isEmpty() ? QString() : facts + u'\n' + list.toolTip());
        }
    }
}
