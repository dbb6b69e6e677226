/*
 * Follows the references written in note text to another code or group, and walks back along the
 * chain of details that were opened. NoteText::referenceTarget turns a reference into a target of
 * kind None, Code or Range. ReferenceLeadsSomewhere tests a target without moving anything.
 * GoToReference moves the tree or the list, pushes the code being left onto DetailsForm's history
 * and shows the details, and GoBackInDetails pops that history. showListRow and selectTreeNode do
 * the moving, and they widen the list by dropping the group or the search when the target row is
 * filtered out.
 */
#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "data/NoteText.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DetailsFormUnit.h"
#include "ui/mainwindow/SearchBox.h"

#include <QTreeView>

bool TDictionaryForm::ReferenceLeadsSomewhere(const QString &reference)
{
    if (!m_module)
        return false;
    const NoteText::Target target = NoteText::referenceTarget(reference);
    switch (target.kind) {
    case NoteText::Target::Kind::None:
        return false;
    case NoteText::Target::Kind::Code:
        return m_module->listRowOfCode(target.code) >= 0;
    case NoteText::Target::Kind::Range:
        // A range leads somewhere through a tree node, or else through the code carried with it.
        return m_module->Notes.nodeOfRange(target.range) >= 0 || m_module->listRowOfCode(target.code) >= 0;
    }
    return false;
}

void TDictionaryForm::GoToReference(const QString &reference)
{
    if (!m_module || !DetailsForm)
        return;
    // Taken before any move, since it is the entry for the way back.
    const QString from = DetailsForm->DiseaseCode;
    const NoteText::Target target = NoteText::referenceTarget(reference);
    bool moved = false;
    if (target.kind == NoteText::Target::Kind::Range) {
        // A group's range shows the group, from its first row; a search would hide part of it.
        const int node = m_module->Notes.nodeOfRange(target.range);
        if (node >= 0) {
            const bool searched = !m_search->text().isEmpty();
            m_search->clear();
            moved = selectTreeNode(node);
            if (moved && searched)
                m_search->refilter();
            // A group that was selected but leaves no current record is not a move, so the code is
            // tried next.
            moved = moved && m_module->Query.currentIndex() >= 0;
        }
    }
    // Covers a Code target, and a range whose group is missing or left nothing current.
    if (!moved && target.kind != NoteText::Target::Kind::None)
        moved = showListRow(m_module->listRowOfCode(target.code));
    if (!moved)
        return;
    // When no details were shown before, nothing is pushed, so the history holds no empty entry.
    if (!from.isEmpty())
        DetailsForm->pushHistory(from);
    ActionDetailsExecute();
}

void TDictionaryForm::GoBackInDetails()
{
    if (!m_module || !DetailsForm)
        return;
    const QString code = DetailsForm->popHistory();
    // The popped code is used up even when its row is no longer found, and then nothing is shown.
    if (!code.isEmpty() && showListRow(m_module->listRowOfCode(code)))
        ActionDetailsExecute();
}

bool TDictionaryForm::showListRow(int row)
{
    FbDataSet &query = m_module->Query;
    // row is a record row of Query, not a position among the accepted rows.
    if (row < 0 || row >= query.recordCount())
        return false;
    const qint32 block = query.int32Value(row, query.fieldIndex(QStringLiteral("BLOCK")));
    // The user sees why the list changed: the tree shows every chapter, the box holds no search.
    if (!m_module->FilterBlockIds.isEmpty() && !m_module->FilterBlockIds.contains(block))
        selectTreeNode(std::nullopt);
    // The group was dealt with first; if the row is still filtered out, only the search can be
    // hiding it.
    if (query.acceptedIndexOf(row) < 0) {
        m_search->clear();
        m_search->refilter();
    }
    // Read again because the filters may have changed above.
    const int index = query.acceptedIndexOf(row);
    if (index < 0)
        return false;
    query.setCurrentIndex(index);
    return true;
}

bool TDictionaryForm::selectTreeNode(std::optional<int> id)
{
    const FbDataSet &tree = m_module->BlocksTree;
    const int column = tree.fieldIndex(QStringLiteral("ID"));
    for (int row = 0; row < tree.recordCount(); ++row) {
        const QVariant value = tree.value(row, column);
        // With an id, a row matches only if its ID is not null and equal to it. With nullopt, only
        // the row whose ID is null matches, which is how showListRow lifts the group restriction.
        if (id ? value.isNull() || value.toLongLong() != *id : !value.isNull())
            continue;
        const QModelIndex index = m_treeModel->indexOfDataSetRow(row);
        // Every ancestor is expanded so the chosen node can be seen.
        for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
            BlocksTreeList->expand(above);
        // Selecting the node refilters the list with the group's restriction; selecting the node
        // already selected changes nothing.
        BlocksTreeList->setCurrentIndex(index);
        BlocksTreeList->scrollTo(index);
        return true;
    }
    return false;
}
