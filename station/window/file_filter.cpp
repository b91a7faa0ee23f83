/*
 * Translates a file dialog request into QFileDialog settings. QtFileFilter cuts the filter at each
 * '|', takes the parts two by two and lets FilterEntry write each pair in Qt's form;
 * SetUpFileDialog applies the result with the rest of the request.
 */
#include "station/window/file_filter.h"

#include <QStringList>

#include "station/station_paths.h"

namespace station::window {
namespace {

QString FilterEntry(const QString& description, QString patterns) {
    if (patterns.trimmed().isEmpty()) {
        patterns = "*";
    }
    // Qt separates patterns by blanks: "*.ini; *.txt" becomes "*.ini  *.txt", and simplified
    // leaves one blank between them.
    patterns.replace(';', ' ');
    return description + " (" + patterns.simplified() + ")";
}

QString InitialFolder(const platform::FileDialogRequest& request) {
    if (!request.initialFolder.empty()) {
        return QString::fromStdString(request.initialFolder);
    }
    return QString::fromStdString(ProgramFolder().string());
}

}  // namespace

QString QtFileFilter(std::string_view filter) {
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        // An odd number of parts leaves the last description without patterns: in "Text|*.txt|All"
        // the third part becomes "All (*)".
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        // A '|' at the end, or an empty filter, gives an empty last part, which must not become an
        // entry.
        if (!parts[i].isEmpty() || !patterns.isEmpty()) {
            entries.push_back(FilterEntry(parts[i], patterns));
        }
    }
    return entries.join(";;");
}

void SetUpFileDialog(QFileDialog& dialog, const platform::FileDialogRequest& request,
                     FileDialogMode mode) {
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setNameFilter(QtFileFilter(request.filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.setDirectory(InitialFolder(request));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool open = mode == FileDialogMode::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The option is a negative one, so true for saving means that Qt does not ask before an
    // existing file is chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
}

}  // namespace station::window
