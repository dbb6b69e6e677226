#pragma once

#include "data/MainDataModuleUnit.h"

#include <QString>

#include <functional>
#include <memory>

namespace TestSupport {

// The data module as a test holds it: attached to a private copy of a fixture database made in
// directory (the engine opens a file exclusively), its search text read from searchText, and set
// as the program's one instance. Throws AppError when the copy or the attach fails.
std::unique_ptr<TMainDataModule> openModule(const QString &source, const QString &directory,
                                            std::function<QString()> searchText = {});

} // namespace TestSupport
