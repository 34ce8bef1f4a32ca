// The Windows file-open dialog: the system's IFileOpenDialog.
//
// The dialog is modal and runs its own message loop on the UI thread, so the
// panel's loop waits while it is open; the open button is disabled while a job
// runs, so no job can be waiting on the window meanwhile. The outcome still
// reaches the panel through the UI queue, after Open() has returned.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"

struct IFileOpenDialog;

namespace varnholt::gui {

// The dialog's title, which also names its window on the desktop.
inline constexpr const wchar_t* kFileDialogTitle = L"Выберите входной файл";

// Shows the dialog over owner (a window handle, or null), in folder (UTF-8
// with "/"), and waits for the user. UI thread (an apartment-threaded COM
// thread).
ErrorOr<std::optional<std::string>> RunFileOpenDialog(void* owner, const std::string& folder);

// What the dialog is given before it shows: its title, options, the two
// filters (the first chosen) and the folder it starts in; a folder that
// cannot be named leaves the system's choice. Returns the first failure.
long ConfigureFileOpenDialog(IFileOpenDialog& dialog, const std::string& folder);

// What the dialog's result means for the panel: cancelled (std::nullopt), an
// error whose text names the system's reason, or the chosen path in UTF-8
// with every backslash turned into "/". A chosen file must open for reading.
ErrorOr<std::optional<std::string>> FileDialogOutcome(long result, std::wstring_view chosen);

}  // namespace varnholt::gui
