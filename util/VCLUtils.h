// Opening a document or web address with the program the desktop associates
// with it.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

// Show commands, as the callers pass them.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// ExecuteFile's results: above 32 on success, 32 or less otherwise.
constexpr int kExecuteOk = 42;
constexpr int kExecuteNoAssociation = 31;

// Hands `FileName` (an address, or a file path taken relative to `DefaultDir`)
// to the desktop, which opens it with its associated program. The desktop's
// open operation takes no arguments and picks its own window state, so
// `Params` must be empty (anything else is refused without launching) and
// `ShowCmd` is not used. Never throws.
int ExecuteFile(const std::string& FileName, const std::string& Params,
                const std::string& DefaultDir, int ShowCmd);

// Opens `URL` with its associated program; nothing is reported when nothing
// can open it.
void OpenURL(const std::string& URL);

// The desktop operation ExecuteFile uses; tests put a recorder in its place.
// Returns the opener that was in place; an empty one restores the desktop's.
using TUrlOpener = std::function<bool(const QUrl& url)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);
