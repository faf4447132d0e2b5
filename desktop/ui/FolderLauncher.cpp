/*
 * Asks for a folder and opens folders through Qt, unless a function set with setPicker() or
 * setOpener() takes over. Both are kept in function-local statics that start empty, and setting an
 * empty one brings Qt's way back.
 */
#include "desktop/ui/FolderLauncher.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "desktop/ui/DialogPage.h"

namespace nimbrel {

namespace {
FolderLauncher::Picker& pickerSlot() {
    static FolderLauncher::Picker picker;
    return picker;
}
FolderLauncher::Opener& openerSlot() {
    static FolderLauncher::Opener opener;
    return opener;
}
}  // namespace

void FolderLauncher::pick(const std::string& confirmText, const std::string& initial,
                          std::function<void(std::optional<std::string>)> done) {
    if (pickerSlot()) {
        pickerSlot()(confirmText, initial, std::move(done));
        return;
    }
    QFileDialog dialog(Navigator::root(), QString(), QString::fromStdString(initial));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(confirmText));
    // exec() waits in its own event loop, so on this path `done` has run by the time pick()
    // returns; a cancelled dialog gives it nullopt.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        done(dialog.selectedFiles().first().toStdString());
    } else {
        done(std::nullopt);
    }
}

bool FolderLauncher::open(const std::filesystem::path& folder) {
    if (openerSlot()) {
        return openerSlot()(folder);
    }
    // fromLocalFile() takes the text as a path, so a "#" in a folder name does not start a URL
    // fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

void FolderLauncher::setPicker(Picker picker) {
    pickerSlot() = std::move(picker);
}

void FolderLauncher::setOpener(Opener opener) {
    openerSlot() = std::move(opener);
}

}  // namespace nimbrel
