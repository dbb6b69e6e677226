#include "ui/DictionaryFormUnit.h"

void TDictionaryForm::ActionDetailsExecute() {}
