#pragma once

// The main window, the data module over a private copy of a fixture database and the details
// window, made and set as the program's instances as start-up makes them; released as the
// program releases them. Header only: the support library itself stays below the window floor.

#include "ModuleFixture.h"
#include "TestSupport.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DictionaryFormUnit.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// The index among the list's shown rows of the row with this code, -1 when it is not shown.
inline int shownIndexOfCode(const FbDataSet &query, const QString &code)
{
    const int column = query.fieldIndex(QStringLiteral("complete_code"));
    for (int index = 0; index < query.acceptedCount(); ++index) {
        if (query.text(query.acceptedRow(index), column) == code)
            return index;
    }
    return -1;
}

class WindowFixture final
{
public:
    explicit WindowFixture(const QString &database)
    {
        main = std::make_unique<TDictionaryForm>();
        DictionaryForm = main.get();
        module = openModule(database, directory.path(), {},
                            [this](TMainDataModule &opened) { main->ConnectDataModule(&opened); });
        details = std::make_unique<TDetailsForm>();
        DetailsForm = details.get();
    }
    ~WindowFixture()
    {
        DetailsForm = nullptr;
        details.reset();
        DictionaryForm = nullptr;
        main.reset();
        MainDataModule = nullptr;
        module.reset();
    }
    Q_DISABLE_COPY_MOVE(WindowFixture)

    // Makes the shown row with this code current; false when the list does not show it.
    bool makeCurrent(const QString &code) const
    {
        const int index = shownIndexOfCode(MainDataModule->Query, code);
        if (index >= 0)
            MainDataModule->Query.setCurrentIndex(index);
        return index >= 0;
    }

    QTemporaryDir directory;
    std::unique_ptr<TDictionaryForm> main;
    std::unique_ptr<TMainDataModule> module;
    std::unique_ptr<TDetailsForm> details;
};

} // namespace TestSupport
