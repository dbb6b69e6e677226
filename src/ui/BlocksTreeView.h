#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTreeView>

// The group tree. Typing moves to the next node whose title begins with the typed text; unlike
// Qt's own keyboard search this also looks into collapsed nodes and opens them to show the match.
class TBlocksTreeView final : public QTreeView
{
public:
    using QTreeView::QTreeView;

    void keyboardSearch(const QString &search) override;

private:
    QElapsedTimer m_clock;
    QString m_typed;
};
