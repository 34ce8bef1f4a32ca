/*
 * Finds a folder and a free name for a file by handing the caller's place function one full path
 * at a time. The kind of each failure steers the search: a taken name leads to the next number, a
 * name too long to the short form, a refusal to the next folder, and the file's own failure ends
 * it. Whether a name is free is not asked beforehand; the try itself decides.
 */
#include "writer/kept_place.h"

namespace varnholt::writer {
namespace {

// Names tried in one folder before it counts as one that takes no more: a
// folder where so many are taken has been filled on purpose.
constexpr unsigned kNamesPerFolder = 1000;

}  // namespace

std::string KeptPlaces::Folder(std::size_t i) const {
  return i == 0 ? std::string(path::FolderPart(output)) : fallbacks[i - 1].path;
}

std::string KeptPlaces::Shown(std::size_t i) const {
  return i == 0 ? std::string(path::FolderPart(output)) : fallbacks[i - 1].shown;
}

std::optional<std::string> PrepareFolder(const KeptPlaces& places, std::size_t i) {
  // No value means go on, also where there is nothing to make: the output's own folder is not
  // created.
  if (i == 0 || !places.fallbacks[i - 1].make) return std::nullopt;
  auto made = platform::MakeFolders(places.fallbacks[i - 1].path);
  if (made.IsError()) return made.GetError().Text();
  return std::nullopt;
}

ErrorOr<KeptPlace> PlaceKept(const KeptPlaces& places, std::size_t first, const PlaceTry& place) {
  const std::string own_name(path::NamePart(places.output));
  std::optional<Error> first_refusal;
  std::optional<std::string> output_folder_refusal;
  for (std::size_t folder = first; folder < places.Folders(); ++folder) {
    const std::string prefix = places.Folder(folder);
    const std::string shown = places.Shown(folder);
    std::optional<platform::PlaceFailure> refused;
    if (auto unmade = PrepareFolder(places, folder)) {
      refused =
          platform::PlaceFailure{platform::PlaceFailure::kRefused, Error("keep " + prefix + ": " + *unmade), *unmade};
    }
    bool short_names = false;
    // Skipped when the folder could not be made. Each pass returns, moves to another name or sets
    // refused, so refused holds a value after the loop.
    for (unsigned number = 1; !refused;) {
      const std::string name =
          short_names ? path::ShortKeptName(places.started, number) : path::KeptName(own_name, number);
      auto placed = place(prefix + name);
      if (!placed.IsError()) return KeptPlace{shown + name, folder, output_folder_refusal};
      platform::PlaceFailure failure = placed.ReleaseError();
      switch (failure.kind) {
        case platform::PlaceFailure::kTaken:
          // number is already the next one here, while name is still the last one tried: 1000
          // names are tried in all.
          if (++number > kNamesPerFolder) {
            refused = platform::PlaceFailure{platform::PlaceFailure::kRefused,
                                             Error("keep " + shown + name + ": every name up to it is taken"),
                                             "every name up to " + name + " is taken"};
          }
          break;
        case platform::PlaceFailure::kTooLong:
          if (short_names) {
            refused = std::move(failure);
          } else {
            // Happens at most once per folder; the count starts again because no short name has
            // been tried yet.
            short_names = true;
            number = 1;
          }
          break;
        case platform::PlaceFailure::kRefused: refused = std::move(failure); break;
        case platform::PlaceFailure::kFailed: return std::move(failure.error);
      }
    }
    if (!first_refusal) first_refusal = refused->error;
    // Stays empty when the search starts past folder 0; KeepAside then fills in why the rows had
    // moved.
    if (folder == 0) output_folder_refusal = refused->reason;
  }
  if (first_refusal) return *first_refusal;
  return Error("keep " + places.output + ": no folder to keep it in");
}

}  // namespace varnholt::writer
