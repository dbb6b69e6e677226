/*
 * Copies the database into the directory and builds a module that is the global MainDataModule
 * while bind runs and the database connects. The module is returned still installed.
 */
#include "ModuleFixture.h"

#include "TestSupport.h"
#include "shell/AppError.h"

#include <QScopeGuard>

namespace TestSupport {

std::unique_ptr<TMainDataModule> openModule(const QString &source, const QString &directory,
                                            const QString &searchText,
                                            const std::function<void(TMainDataModule &)> &bind)
{
    const QString path = copyDatabase(source, directory);
    if (path.isEmpty())
        throw AppError(QStringLiteral("cannot copy %1 into %2").arg(source, directory));
    auto module = std::make_unique<TMainDataModule>();
    module->setSearchText(searchText);
    TMainDataModule *const former = MainDataModule;
    MainDataModule = module.get();
    // If bind or the connection throws, the former global is restored. On success the guard is
    // dismissed.
    auto restore = qScopeGuard([former] { MainDataModule = former; });
    if (bind)
        bind(*module);
    module->Database.setDBName(path);
    module->Database.setConnected(true);
    restore.dismiss();
    return module;
}

} // namespace TestSupport
