/*
 * Keeps the disease list view and the module's Query data set pointing at the same record, and
 * scrolls the list by keys and by the wheel. connectListModel puts a DiseaseListModel over Query.
 * A row the user makes current in the view sets Query's current index, and Query's currentChanged
 * moves the view's selection back through syncListCurrent; m_syncingList stops that echo from
 * feeding into Query again. Paging and wheel steps take the new top row from ListNavigation, given
 * the visible row count and the scroll bar value that ListTopRow reads as the top row. routeWheel
 * is the entry point from the application event filter, and FormMouseWheel picks the pane under
 * the pointer.
 */
#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "ui/Application.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DiseaseListModel.h"
#include "ui/ListNavigation.h"
#include "ui/mainwindow/CopyActions.h"
#include "ui/mainwindow/SearchBox.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QWheelEvent>

void TDictionaryForm::connectListModel(TMainDataModule *module)
{
    m_listModel = new DiseaseListModel(module->Query, this);
    DiseaseList->setModel(m_listModel);
    connect(DiseaseList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Drops the selection changes that syncListCurrent makes itself; without the flag,
                // setting Query's index would emit currentChanged and call syncListCurrent again
                // while it is still running.
                if (!m_syncingList && current.isValid() && m_module)
                    m_module->Query.setCurrentIndex(current.row());
            });
    connect(m_listModel, &QAbstractItemModel::modelReset, this,
            [this] { syncListCurrent(m_module ? m_module->Query.currentIndex() : -1); });
    connect(&module->Query, &FbDataSet::currentChanged, this, &TDictionaryForm::syncListCurrent);
    // Qt calls slots in the order they were connected, so the selection moves before the status
    // line is rewritten.
    connect(&module->Query, &FbDataSet::currentChanged, this,
            [this] { guarded([this] { m_search->showWhyListed(); }); });
    connect(&module->Query, &FbDataSet::reset, this,
            [this] { guarded([this] { m_search->showSearchOutcome(); }); });
    // Both callbacks call back into the form; the model is a child of this form, so it does not
    // outlive them.
    m_listModel->setWhyListed([this](int row) { return m_search->whyListed(row); });
    m_listModel->setMarks([this](QStringView name) { return m_module->wordMarks(name); });
}

QWidget *TDictionaryForm::firstFrameWidget() const
{
    return DiseaseList->viewport();
}

int TDictionaryForm::ListVisibleRows() const
{
    // The max keeps a zero section size from dividing by zero. For example, a 200 px viewport with
    // 20 px rows gives 10 rows, and a 15 px viewport still counts as 1 row.
    const int rowHeight = std::max(1, DiseaseList->verticalHeader()->defaultSectionSize());
    return std::max(1, DiseaseList->viewport()->height() / rowHeight);
}

int TDictionaryForm::ListTopRow() const
{
    return DiseaseList->verticalScrollBar()->value();
}

void TDictionaryForm::syncListCurrent(int index)
{
    if (!m_listModel)
        return;
    m_syncingList = true;
    QItemSelectionModel *selection = DiseaseList->selectionModel();
    // An index out of range, including -1 for no current record, clears the selection instead of
    // leaving a stale row marked.
    if (index < 0 || index >= m_listModel->rowCount()) {
        selection->clear();
    } else {
        const QModelIndex current = m_listModel->index(index, 0);
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        DiseaseList->scrollTo(current);
    }
    m_syncingList = false;
}

void TDictionaryForm::moveListCurrent(int index)
{
    if (!m_module || m_module->Query.acceptedCount() == 0)
        return;
    // The index read back from Query is used, not the one requested, so the view follows whatever
    // Query actually holds.
    m_module->Query.setCurrentIndex(index);
    // Brought into view even when the row stayed, as after the wheel had scrolled it away.
    syncListCurrent(m_module->Query.currentIndex());
}

void TDictionaryForm::moveListPage(bool down)
{
    if (!m_module)
        return;
    const int count = m_module->Query.acceptedCount();
    if (count == 0)
        return;
    // Runs any pending layout so that the viewport height and the scroll bar range are current
    // before the rows are counted.
    DiseaseList->doItemsLayout();
    const int visible = ListVisibleRows();
    const int top = ListTopRow();
    const int newTop = down ? ListNavigation::pageDownTopRow(count, visible, top)
                            : ListNavigation::pageUpTopRow(count, visible, top);
    DiseaseList->verticalScrollBar()->setValue(newTop);
    moveListCurrent(newTop);
}

void TDictionaryForm::fitListColumns()
{
    const int width = DiseaseList->viewport()->width();
    if (!m_listModel || width <= 0)
        return;
    m_fittingColumns = true;
    // The code column takes its share of the viewport, never less than 50 px. With a share of
    // 0.25, a 400 px viewport gives 100 px, and a 120 px viewport gives 30, which is raised to 50.
    DiseaseList->setColumnWidth(0, std::max(50, qRound(width * m_codeColumnShare)));
    m_fittingColumns = false;
}

void TDictionaryForm::DiseaseListDblClick()
{
    ExecuteAction(ActionDetails);
}

void TDictionaryForm::FormMouseWheel(QObject *, Qt::KeyboardModifiers, int WheelDelta, const QPoint &MousePos,
                                     bool &Handled)
{
    const QPoint point = mapFromGlobal(MousePos);
    // A pane counts only if it is shown, enabled, and its rectangle, mapped into the form's
    // coordinates, contains the pointer.
    const auto over = [this, point](QWidget *pane) {
        return pane->isVisible() && pane->isEnabled() &&
               QRect(pane->mapTo(this, QPoint(0, 0)), pane->size()).contains(point);
    };
    const int lines = m_wheelScrollLines;
    if (over(ListPane)) {
        if (m_listModel && lines > 0) {
            DiseaseList->doItemsLayout();
            // Only the sign of the delta is used, so each wheel event moves by the system's
            // lines-per-notch setting however large its delta is. A positive delta, the wheel
            // turned away from the user, is passed as true.
            const int top = ListNavigation::wheelTopRow(m_listModel->rowCount(), ListVisibleRows(),
                                                        ListTopRow(), lines, WheelDelta > 0);
            DiseaseList->verticalScrollBar()->setValue(top);
        }
        // Handled is set even when nothing scrolled, with no model or zero lines, so the list
        // never scrolls on its own as well.
        Handled = true;
    } else if (over(GroupsPane)) {
        QScrollBar *bar = BlocksTreeList->verticalScrollBar();
        // The tree moves one scroll bar step per line. With 3 lines and a positive delta, it goes
        // three steps up.
        for (int i = 0; i < lines; ++i)
            bar->setValue(bar->value() + (WheelDelta > 0 ? -1 : 1));
        Handled = true;
    }
}

bool TDictionaryForm::routeWheel(QObject *watched, QWheelEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Wheel events in the program's other windows are left to them.
    if (!widget || widget->window() != this)
        return false;
    const QPoint delta = event->angleDelta();
    // Only the vertical wheel scrolls by notches; a sideways tilt is left to the control. Over the
    // tree, the list or anywhere else in the window, the pane under the pointer scrolls.
    if (delta.y() == 0 && delta.x() != 0)
        return false;
    bool handled = false;
    FormMouseWheel(watched, event->modifiers(), delta.y(), event->globalPosition().toPoint(), handled);
    if (handled)
        event->accept();
    // Returning true keeps the widget under the pointer from scrolling a second time.
    return handled;
}
