/*
 * Resolves a file name or address to a URL and passes it to one process-wide opener, by default
 * the desktop's. SetUrlOpener swaps that opener for later ExecuteFile calls, and OpenURL goes
 * through the same path. Refusals, invalid URLs and exceptions all yield one failure code.
 */
#include "util/VCLUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QString>

namespace {

bool DesktopOpen(const QUrl& url) { return QDesktopServices::openUrl(url); }

TUrlOpener& Opener() {
    static TUrlOpener opener = DesktopOpen;
    return opener;
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener opener) {
    TUrlOpener previous = std::move(Opener());
    // The move above leaves the slot's value unspecified, so it must be assigned on both branches.
    Opener() = opener ? std::move(opener) : TUrlOpener(DesktopOpen);
    return previous;
}

int ExecuteFile(const std::string& FileName, const std::string& Params,
                const std::string& DefaultDir, int /*ShowCmd*/) {
    if (FileName.empty() || !Params.empty()) return kExecuteNoAssociation;
    try {
        const QString name = QString::fromStdString(FileName);
        const QString dir =
            DefaultDir.empty() ? QDir::currentPath() : QString::fromStdString(DefaultDir);
        // An address with a scheme goes as it is; anything else is a file path.
        const QUrl url = QUrl::fromUserInput(name, dir, QUrl::AssumeLocalFile);
        if (!url.isValid()) return kExecuteNoAssociation;
        return Opener()(url) ? kExecuteOk : kExecuteNoAssociation;
    } catch (...) {
        // Exceptions from an installed opener end here too.
        return kExecuteNoAssociation;
    }
}

void OpenURL(const std::string& URL) { (void)ExecuteFile(URL, "", "", SW_SHOWNORMAL); }
