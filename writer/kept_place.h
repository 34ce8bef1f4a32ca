// Where the rows of a run that did not finish are kept, and under which name.
//
// The folders are tried in order: the output's own folder (as the user named
// it: beside a link, not where it leads), then the fallbacks
// (platform/kept_folders.h: the working directory, the user's data folder,
// the system's temporary folder). In each, the names of path/kept_name.h are
// tried in turn: the output's name with ".partial" and then a number, or
// where that name is longer than the folder takes, the short name of the
// run's start. A name that is taken (by a file, a folder, a link) is passed
// over and what holds it is left exactly as it was; a folder that takes no
// file (gone, read-only, full) is passed over for the next. The output's
// folder is shown as the output was (a relative path stays relative), the
// others by their full path. Runs on its caller's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "path/kept_name.h"
#include "platform/file_replacement.h"
#include "platform/kept_folders.h"

namespace varnholt::writer {

struct KeptPlaces {
  std::string output;                           // the output exactly as the user gave it
  std::vector<platform::KeptFolder> fallbacks;  // in order
  path::CivilTime started;                      // the run's start, for the short name

  // The folders in order: 0 is the output's, i > 0 is fallbacks[i - 1].
  std::size_t Folders() const { return 1 + fallbacks.size(); }
  // Folder i's path, ending in its separator (empty: the working directory).
  std::string Folder(std::size_t i) const;
  // Folder i as the user is shown it (the output's as the output was given).
  std::string Shown(std::size_t i) const;
};

// Where a file was kept.
struct KeptPlace {
  std::string path;    // as it is shown
  std::size_t folder;  // its folder's number (KeptPlaces::Folder)
  // Why the output's own folder did not take it, in the system's words; none
  // when it did (or was not tried).
  std::optional<std::string> output_folder_refusal;
};

// One try: the file takes the name path, or the system's reason why not.
using PlaceTry = std::function<ErrorOr<void, platform::PlaceFailure>(const std::string& path)>;

// Tries the folders from first on until one takes the file under a free
// name. A folder to be made is made before it is tried. Errors: the reason
// the first folder tried refused it ("keep <path>: <reason>"), or the file's
// own failure, after which no name is tried.
ErrorOr<KeptPlace> PlaceKept(const KeptPlaces& places, std::size_t first, const PlaceTry& place);

// Makes folder i where it is one to be made; the system's reason when it cannot.
std::optional<std::string> PrepareFolder(const KeptPlaces& places, std::size_t i);

}  // namespace varnholt::writer
