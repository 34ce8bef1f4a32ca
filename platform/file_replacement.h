// A FileReplacement puts a new file in place of an old one only once it is
// complete: it is written aside, in the target's own folder, flushed to stable
// storage and then moved over the target in one step. Until Commit succeeds the
// target is exactly as it was, whatever happens to the process; a replacement
// that is abandoned (or destroyed uncommitted) leaves nothing behind. Begin
// does at the start everything that the move at the end depends on, so that a
// target that cannot be replaced is known before any work is done for it.
// CommitNew gives the new file a name of its own instead, one that nothing
// holds yet (never over a file, never through a link), leaving the target
// alone: what was written is kept even when it may not replace the target.
// BeginAside makes such a file with no target at all, in a folder of the
// caller's choice.
//
// The new file is written under a short hidden name of the program's own
// pattern (platform/temporary_name.h), or none at all where the system can
// make an unnamed file; Begin first removes what killed runs of the same
// user left in the folder under that pattern (files whose process has ended,
// and that no process holds). What the old file carries that is not its
// content goes over to the new one before the new one takes its place: see
// Rules.
//
// Each object is used by one thread at a time; it may be handed from one
// thread to another when the hand-over orders their accesses (a join).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/error.h"
#include "platform/file.h"

namespace varnholt::platform {

// A failed write to a new file, told apart by what a caller can do about it.
struct WriteFailure {
  enum Kind {
    kOther,
    // No room where the file is: its file system is full (or the user's
    // share of it), or the file is as large as that file system takes one.
    // Another file system may have room.
    kNoRoom,
    // The process may write no larger file anywhere (ulimit -f).
    kSizeLimit,
  };
  Kind kind;
  Error error;         // "write <target>: <reason>"
  std::string reason;  // the system's words alone
};

// Why a file could not take a name of its own (FileReplacement::CommitNew).
struct PlaceFailure {
  enum Kind {
    kTaken,    // something is at that name already: a file, a folder, a link
    kTooLong,  // the name is longer than its folder takes
    kRefused,  // the folder will not take it (gone, read-only, full...)
    kFailed,   // the file itself could not be made whole: no name helps
  };
  Kind kind;
  Error error;         // "keep <path>: <reason>"
  std::string reason;  // the system's words alone
};

class FileReplacement {
 public:
  struct Rules {
    // Permission bits of a file that did not exist, before the umask.
    int new_permissions = 0666;
    // Whether an existing file's permission bits carry over to its
    // replacement; when not, the replacement always gets new_permissions
    // (and no umask), and no ACL. On POSIX the replacement of an existing
    // file also takes its group where the writer may give it, its owner
    // where the writer may (root), its access ACL and its extended
    // attributes; what the system will not let the writer set is left out
    // without failing, except that a replacement is never more open than the
    // old file: an ACL that cannot be set takes the group's rights away.
    // Other names of the old file (hard links) keep the old content.
    bool keep_permissions = true;
    // A symbolic link at the target: replace the file it points to (true) or
    // the link itself (false). The system follows the links as it opens the
    // target, so its protections apply (on Linux fs.protected_symlinks, and
    // protected_regular and protected_fifos for what exists); a link the
    // system refuses to follow is refused with its reason. A link to nothing
    // makes the file where it points.
    bool follow_links = true;
    // A target that exists and is no regular file (a device such as
    // /dev/null, a FIFO) cannot be replaced: write it in place (true) or
    // replace whatever stands there (false).
    bool write_others_in_place = true;
    // A FIFO written in place is opened once a reader has opened it; a stop
    // request ends that wait (Begin then fails with "open <target>: stopped").
    std::stop_token stop;
  };

  // Checks that the target may be replaced (an existing file that may not be
  // written is refused, never replaced; so is one whose folder would not let
  // it be renamed over), then opens the file that will take its place.
  // Errors: "open <target>: <reason>".
  static ErrorOr<FileReplacement> Begin(std::string_view target, const Rules& rules);
  // A new file in folder (empty, or ending in its separator) that replaces
  // nothing: it is only ever kept under a name of its own (CommitNew) or
  // dropped. permissions: its bits, before the umask (on POSIX).
  // Errors: "open <folder>: <reason>".
  static ErrorOr<FileReplacement> BeginAside(std::string_view folder, int permissions);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Written() tells how many bytes of all writes so far reached the file
  // (after a failure, the part of the failed write that did too).
  ErrorOr<void, WriteFailure> Write(std::string_view bytes);
  std::uint64_t Written() const { return file_.Written(); }
  // Drops every byte from size on; the next write goes there. Not for a
  // target written in place. Errors: "write <target>: <reason>".
  ErrorOr<void> Truncate(std::uint64_t size);
  // Writes the first size bytes of this file into other.
  ErrorOr<void> CopyInto(FileReplacement& other, std::uint64_t size);
  // The file system the new file lies on (FileSystemOf's number).
  std::optional<std::uint64_t> FileSystem() const;

  // Flushes the file to stable storage and puts it in place of the target.
  // On failure the target is untouched and the new file is still there for
  // CommitNew (or Abandon).
  ErrorOr<void> Commit();
  // Flushes the file to stable storage and gives it the name path, which must
  // be free: it never replaces a file and never goes through a link (what is
  // at that name stays exactly as it was). On another file system than the
  // new file's a copy is made there, readable by its owner alone, and gets
  // the name. The target is untouched. On failure the file is still there
  // for another name (or Abandon). Not for a target written in place.
  ErrorOr<void, PlaceFailure> CommitNew(std::string_view path);
  // Drops the new file; the target is untouched. Safe to call more than once.
  void Abandon();

  // The target is a device or FIFO that is written directly.
  bool InPlace() const { return in_place_; }

 private:
  FileReplacement() = default;
  // Makes the new file durable, once: later calls give the first one's
  // outcome, since the system reports a failed flush only once and a second
  // flush could call an incomplete file complete.
  ErrorOr<void> Settle();
  // Settle's work. On Windows the file is closed then; on POSIX it stays
  // open, and locked against the removal of leftovers, until it is in place.
  ErrorOr<void> SettleNow();
  // Ends the replacement once the file has its name.
  void Placed();
#ifdef _WIN32
  // Makes the new file, hidden, in folder (a folder's prefix).
  ErrorOr<void> OpenNewFile(const std::string& folder);
#endif
  // Moves the settled file to path; message_path names it in errors. On
  // Windows it carries attributes_ there besides "archive".
  ErrorOr<void> Place(const std::string& path, std::string_view message_path);
  // Gives the settled file the name, which must be free (CommitNew's rules).
  ErrorOr<void, PlaceFailure> PlaceNew(const std::string& name);

  File file_;               // the new file (or the target itself, in place)
  std::string target_;      // as the caller named it, for messages
  std::string final_path_;  // where the file goes: the target, links followed
  std::string temp_path_;   // the new file's own name; empty while it has none
  bool in_place_ = false;
  bool done_ = true;                      // committed, abandoned or never begun
  std::optional<ErrorOr<void>> settled_;  // Settle's outcome, once it has run
  bool delete_pending_ = false;           // Windows: the new file goes with its handle until Settle
  // Flushes what has been written so far while the rest is still coming, so
  // that the flush in Commit has little left to do (POSIX only).
  struct Flusher;
  std::shared_ptr<Flusher> flusher_;
  std::uint64_t flush_asked_at_ = 0;  // bytes written when a flush was last asked for
  std::uint32_t attributes_ = 0;      // Windows: the new file's attributes once it is in place
  // POSIX: the copy of the new file on another file system that CommitNew
  // made, kept for the next name tried in the same folder.
  std::unique_ptr<FileReplacement> copy_;
  std::string copy_folder_;
};

}  // namespace varnholt::platform
