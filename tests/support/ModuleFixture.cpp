#include "ModuleFixture.h"

#include "TestSupport.h"
#include "shell/AppError.h"

namespace TestSupport {

std::unique_ptr<TMainDataModule> openModule(const QString &source, const QString &directory,
                                            std::function<QString()> searchText)
{
    const QString path = copyDatabase(source, directory);
    if (path.isEmpty())
        throw AppError(QStringLiteral("cannot copy %1 into %2").arg(source, directory));
    auto module = std::make_unique<TMainDataModule>();
    module->setSearchTextProvider(searchText ? std::move(searchText) : [] { return QString(); });
    module->Database.setDBName(path);
    module->Database.setConnected(true);
    MainDataModule = module.get();
    return module;
}

} // namespace TestSupport
