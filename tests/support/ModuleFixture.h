#pragma once

#include "data/MainDataModuleUnit.h"

#include <QString>

#include <functional>
#include <memory>

namespace TestSupport {

// The data module as a test holds it: set as the program's one instance, searching for
// searchText, bound by bind (a window's ConnectDataModule, a list model) before it connects,
// so that what is bound sees the rows arrive (start-up binds its window once they are read), then
// attached to a private copy of a fixture database made in
// directory (the engine opens a file exclusively). Throws AppError when the copy or the attach
// fails, the former instance set back.
std::unique_ptr<TMainDataModule> openModule(const QString &source, const QString &directory,
                                            const QString &searchText = {},
                                            const std::function<void(TMainDataModule &)> &bind = {});

} // namespace TestSupport
