#pragma once
// The station's file choosers in Qt's terms: the filter "desc|*.ext|desc2|*.*"
// of the dialog seam becomes "desc (*.ext);;desc2 (*.*)", and a dialog gets
// the request's title, filter, default suffix and initial folder.
#include <QFileDialog>
#include <QString>
#include <string_view>

#include "platform/dialogs.h"

namespace station::window {

// Pairs of description and patterns; a description without patterns
// offers every file. Several patterns of one pair are separated by ";".
QString QtFileFilter(std::string_view filter);

enum class FileDialogMode { Open, Save };

// Sets the dialog up for the request: an open dialog takes an existing
// file only, a save dialog asks nothing when the file exists. An empty
// initial folder is the program folder.
void SetUpFileDialog(QFileDialog& dialog, const platform::FileDialogRequest& request,
                     FileDialogMode mode);

}  // namespace station::window
