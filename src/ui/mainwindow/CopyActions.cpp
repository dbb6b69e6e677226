/*
 * Copies a disease's code, or its code and name, to the clipboard and announces the copy through
 * copied. CopyCode reads the current row of the module's query, CopyDetailsCode the details
 * window's disease, and the list's menu makes the clicked row current before offering both.
 */
#include "ui/mainwindow/CopyActions.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTableView>

namespace {

QString codeAndName(const QString &code, const QString &name, bool withName)
{
    // The name is added only when asked for and present: A00 with the name Holera gives "A00
    // Holera", with an empty name just "A00".
    return withName && !name.isEmpty() ? code + u' ' + name : code;
}

} // namespace

CopyActions::CopyActions(QTableView *list) : QObject(list), m_list(list) {}

void CopyActions::copyToClipboard(const QString &text)
{
    // An empty code changes neither the clipboard nor the status line.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    emit copied(QStringLiteral("Copiat: ") + text);
}

void CopyActions::CopyCode(bool withName)
{
    // Without a module or an open query there is no current row to read.
    if (!m_module || !m_module->Query.active())
        return;
    const FbDataSet &query = m_module->Query;
    copyToClipboard(codeAndName(query.fieldText(QStringLiteral("complete_code")),
                                query.fieldText(QStringLiteral("name")), withName));
}

void CopyActions::CopyDetailsCode(bool withName)
{
    if (DetailsForm)
        copyToClipboard(codeAndName(DetailsForm->DiseaseCode, DetailsForm->DiseaseName, withName));
}

void CopyActions::ShowListMenu(const QPoint &pos)
{
    // The menu acts on the row under the pointer, made current first as a click would.
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid() || !m_module)
        return;
    m_module->Query.setCurrentIndex(index.row());
    auto *menu = new QMenu(m_list->window());
    // Each right click makes a fresh menu, deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copiază codul"), this, [this] { CopyCode(false); });
    menu->addAction(QStringLiteral("Copiază codul și denumirea"), this, [this] { CopyCode(true); });
    menu->popup(m_list->viewport()->mapToGlobal(pos));
}
