#include "ui/BlocksTreeView.h"

#include "ui/BlocksTreeModel.h"

#include <QApplication>

void TBlocksTreeView::keyboardSearch(const QString &search)
{
    auto *tree = dynamic_cast<BlocksTreeModel *>(model());
    if (!tree || search.isEmpty())
        return;
    const bool fresh = !m_clock.isValid() || m_clock.elapsed() > QApplication::keyboardInputInterval();
    m_clock.start();
    if (fresh)
        m_typed.clear();
    const QString text = m_typed + search;
    // A continued search may stay on the current node; a new one looks past it.
    const QModelIndex match = tree->findByPrefix(text, currentIndex(), !fresh);
    if (!match.isValid())
        return;
    m_typed = text;
    for (QModelIndex up = match.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(match);
    scrollTo(match);
}
