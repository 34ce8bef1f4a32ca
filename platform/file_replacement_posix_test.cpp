// The edges of a replacement on POSIX, one case each in one table: names as
// long as a folder takes, what an old file carries besides its content (ACL,
// attributes, owner and group, other names), the kinds of link, shared sticky
// folders, a system without /proc, devices, FIFOs and standard output, the
// file-size limit and what killed runs left. Each replacement runs in a child
// process, which first becomes what its case needs (another user, a private
// mount namespace without /proc, a file-size limit); a case this machine
// cannot show is skipped with its reason.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replacement.h"
#include "testing/temp_dir.h"

namespace varnholt::platform {
namespace {

// Runs a table of replacements through one loop, each case with its own Scene. A case's prepare
// makes the files and gives the target; Replace forks a child that goes through Become, then
// Begin, Write and Commit, and sends its first error text back over a pipe. The parent compares
// that text with the expected one and lets check look at what is on the disk. Changes of user,
// mounts and limits happen in the child alone, so the test process keeps its rights for the checks
// and the next case. Reasons to skip, from prepare or from the child, are gathered and printed at
// the end.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// A group that is not the writer's own: kUserInUsers has it as a supplementary group and
// kOtherUser lacks it, so a file's group shows whether it was kept or fell back to 65534.
constexpr gid_t kUsers = 100;

// Sorted, since a directory iterator promises no order and callers compare whole lists. Names that
// begin with a dot are included, so a temporary file left behind makes such a comparison fail.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat, so a link is described itself and not the file it leads to. When the call fails, the
// test records it and the zeroed struct is returned.
struct stat Status(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Gives nullopt for any failure, a missing attribute included. 65536 bytes is the most Linux
// allows for one value, so the buffer needs no second try.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// A POSIX ACL as the system.posix_acl_* attributes hold it: a version, then
// (tag, permissions, id) entries, little-endian.
struct AclEntry {
  std::uint16_t tag;  // 0x01 owner, 0x02 a user, 0x04 owning group, 0x10 mask, 0x20 others
  std::uint16_t permissions;
  // The id of an entry that names no particular user or group; only the 0x02 entries below give
  // their own.
  std::uint32_t id = 0xffffffff;
};
// Four bytes of version, then eight for each entry: {0x02, 6, 65534} becomes 02 00 06 00 fe ff 00
// 00, and five entries make 44 bytes. The checks compare these bytes with what the system returns,
// so the entries must stand in the system's order: owner, users, owning group, mask, others.
std::string Acl(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// A setting this kernel does not have leaves value at -1, because reading from an unopened stream
// changes nothing. Callers test for 1 or for at least 1, so they treat it as switched off.
int Sysctl(const char* name) {
  std::ifstream in(std::string("/proc/sys/fs/") + name);
  int value = -1;
  in >> value;
  return value;
}

// Reads until the end or an error. On a pipe the end comes only when every writing end is closed,
// so the caller must have closed its own first, or this waits forever.
std::string ReadAll(int descriptor) {
  std::string all;
  char buffer[65536];
  for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;) all.append(buffer, count);
  return all;
}

// A process id that no process has: one that has just ended.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  // _exit and not exit, so that the copy of the test process runs no exit handlers and does not
  // flush output it inherited.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The wait has already collected the child; uncollected it would stay a zombie, whose id still
  // counts as in use.
  return child;
}

// What the child becomes before its replacement; a text says why it cannot.
enum class As { kTest, kUserInUsers, kOtherUser, kWithoutProc, kSizeLimited, kStdoutToPipe };

// Call it in the child alone: it changes the whole process, and a user given up cannot be taken
// back. The pipe end matters to kStdoutToPipe only.
std::optional<std::string> Become(As as, int pipe_end) {
  switch (as) {
    case As::kTest: return std::nullopt;
    case As::kUserInUsers:
    case As::kOtherUser: {
      if (::geteuid() != 0) return "only root may act as another user";
      const gid_t groups[] = {kUsers};
      // The order matters: groups first, then the group id, the user id last, since after setuid
      // the process may no longer change its groups. A count of 0 clears the supplementary groups
      // that kOtherUser would otherwise inherit from root.
      if (::setgroups(as == As::kUserInUsers ? 1 : 0, groups) != 0 || ::setgid(kNogroup) != 0 ||
          ::setuid(kNobody) != 0) {
        return "cannot become user 65534";
      }
      return std::nullopt;
    }
    case As::kWithoutProc:
      if (::unshare(CLONE_NEWNS) != 0) return "no private mount namespace here (it needs CAP_SYS_ADMIN)";
      // Making all mounts private comes first; while they are shared, the unmount would spread to
      // the namespace the child came from and take /proc from the machine. MNT_DETACH works even
      // while /proc is in use.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || ::umount2("/proc", MNT_DETACH) != 0) {
        return "cannot take /proc away in a private mount namespace";
      }
      // Mounts can lie on top of each other, and the unmount takes off just the uppermost, so a
      // second /proc may show through.
      if (::access("/proc/self/fd", F_OK) == 0) return "/proc is still there";
      return std::nullopt;
    case As::kSizeLimited: {
      // By default this signal kills the process. Ignored, it lets the write past the limit fail
      // with EFBIG, which can then be reported as text.
      std::signal(SIGXFSZ, SIG_IGN);
      // The soft limit is what counts: a write that reaches past byte 4096 is cut short there, and
      // one that starts there fails.
      const rlimit limit{4096, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit the file size";
      return std::nullopt;
    }
    case As::kStdoutToPipe:
      if (::dup2(pipe_end, STDOUT_FILENO) < 0) return "cannot make standard output a pipe";
      return std::nullopt;
  }
  return std::nullopt;
}

struct Case;

// One case's files and helpers, made before the child runs.
struct Scene {
  testing::TempDir dir;
  // Made by a case's prepare, before the fork, so that the child inherits both ends. Replace
  // closes the parent's writing end and sets it back to -1, which keeps the destructor from
  // closing it twice.
  int pipe[2] = {-1, -1};  // standard output's pipe, read by the test
  int held = -1;           // a file the test holds locked
  // Must be joined before the Scene goes, since destroying a joinable thread ends the program. The
  // thread works through this Scene's address, so the Scene must stay where it is.
  std::thread reader;      // a FIFO's reader
  // Filled by the reader thread without a lock, so it may be looked at only after the join.
  std::string received;    // what it read
  // Set by prepare, which still returns a target; the case then never reaches Replace. A later
  // reason overwrites an earlier one.
  std::optional<std::string> skip;

  std::string Path(const std::string& name) const { return dir.File(name); }
  std::string Read(const std::string& name) const { return dir.Read(name); }
  // A folder that every user may write, where only a file's owner may
  // rename or delete it (as /tmp).
  void SharedStickyFolder() {
    // The mode is set by a separate chmod because the umask would take bits from one given at
    // creation.
    std::filesystem::create_directory(dir.Path() / "shared");
    ::chmod(Path("shared").c_str(), 01777);
  }
  // link.csv, a link to real/target.csv, which holds "old".
  std::string LinkToOld() {
    std::filesystem::create_directory(dir.Path() / "real");
    dir.Write("real/target.csv", "old");
    // The link's text is relative to the folder the link is in, not to the working directory.
    std::filesystem::create_symlink("real/target.csv", dir.Path() / "link.csv");
    return Path("link.csv");
  }
  // The file the link leads to holds content, and nothing is beside it.
  void ExpectThroughLink(const std::string& content) const {
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.csv"));
    EXPECT_EQ(Read("real/target.csv"), content);
    EXPECT_EQ(Names(dir.Path() / "real"), std::vector<std::string>{"target.csv"});
  }
  // The shared folder still holds out.csv alone, with that content.
  void ExpectSharedOutput(const std::string& content) const {
    EXPECT_EQ(Read("shared/out.csv"), content);
    EXPECT_EQ(Names(dir.Path() / "shared"), std::vector<std::string>{"out.csv"});
  }
  // A FIFO's reader that reads up to limit bytes, then leaves.
  void Reader(const std::string& fifo, std::size_t limit = SIZE_MAX) {
    // The name and the limit are captured by copy, as the thread outlives this call. The child
    // does not get this thread, since fork copies only the thread that calls it, so the reading
    // always happens in the test process.
    reader = std::thread([this, fifo, limit] {
      // Waits here until somebody opens the FIFO for writing.
      const int descriptor = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) return;
      char buffer[100];
      while (received.size() < limit) {
        // Never asks for more than is left of the limit: with 250 the reads ask for at most 100,
        // 100 and 50 bytes when each is filled.
        const ssize_t count = ::read(descriptor, buffer, std::min(sizeof buffer, limit - received.size()));
        // Zero means that the last writer has closed the FIFO, a negative count an error; both end
        // the reading.
        if (count <= 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
      }
      ::close(descriptor);
    });
  }
  // Closes what is still open; closing held also gives up its lock. The reader is not joined here,
  // which is left to the loop in the test.
  ~Scene() {
    if (pipe[0] >= 0) ::close(pipe[0]);
    if (pipe[1] >= 0) ::close(pipe[1]);
    if (held >= 0) ::close(held);
  }
};

struct Case {
  const char* name;
  As as;
  // Makes the scene and gives the target.
  std::function<std::string(Scene&)> prepare;
  std::string content;  // what the new file gets
  // The error of Begin, Write or Commit, whichever fails first, with {} for
  // the target; empty when the replacement succeeds.
  std::string error;
  // Runs in the test process after the child has ended, and not at all for a skipped case.
  std::function<void(Scene&, const std::string& target)> check;
  bool stop_soon = false;  // a stop request comes while Begin waits
  // Its stop token is overwritten in Replace; the other rules reach Begin as given.
  FileReplacement::Rules rules = {};
};

// Runs the replacement in a child that has become what the case needs; its
// first error's text, or a reason to skip prefixed by "skip: ".
std::string Replace(const Case& c, Scene& scene, const std::string& target) {
  int report[2];
  if (::pipe(report) != 0) return "skip: no pipe";
  // From here the child works on copies of the case and the scene. Nothing it changes in memory
  // comes back, only files, pipes and the report.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    // Never returns, and the steps below rely on it: after an error is sent, begun.Value() is not
    // reached. It ends with _exit, so no destructor runs in the child, neither the Scene's nor
    // that of the replacement. An empty text stands for success.
    auto send = [&](const std::string& text) {
      (void)!::write(report[1], text.data(), text.size());
      ::_exit(0);
    };
    if (auto cannot = Become(c.as, scene.pipe[1])) send("skip: " + *cannot);
    // Otherwise writing to a FIFO whose reader has left would kill the child without a word, where
    // the case expects the text "Broken pipe".
    std::signal(SIGPIPE, SIG_IGN);
    FileReplacement::Rules rules = c.rules;
    std::stop_source stop;
    rules.stop = stop.get_token();
    std::jthread stopper;
    if (c.stop_soon) {
      stopper = std::jthread([&stop] {
        // Gives Begin time to reach its wait, so that the request has a wait to interrupt.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
      });
    }
    auto begun = FileReplacement::Begin(target, rules);
    if (begun.IsError()) send(begun.GetError().Text());
    // A write failure carries its kind beside the Error, hence the extra step through error.
    if (auto written = begun.Value().Write(c.content); written.IsError()) send(written.GetError().error.Text());
    if (auto committed = begun.Value().Commit(); committed.IsError()) send(committed.GetError().Text());
    send("");
  }
  ::close(report[1]);
  // The parent must not keep a writing end: ReadAll on the other end, in the case's check, would
  // then never see the end of the data.
  if (scene.pipe[1] >= 0) {
    ::close(scene.pipe[1]);
    scene.pipe[1] = -1;
  }
  // Ends when the child's exit closes the last writing end of the report, so the wait after it is
  // short.
  std::string text = ReadAll(report[0]);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

TEST(FilePosixTest, ReplacementEdges) {
  const int protected_regular = Sysctl("protected_regular");
  const std::string new_content = "new,result\n";
  // More than a pipe's usual 64 KiB buffer and more than the 4096-byte limit, so a writer cannot
  // finish before a reader takes part or the limit is met.
  const std::string megabyte(std::size_t{1} << 20, 'r');
  // The checks hold new_content, megabyte and protected_regular by reference, so these are
  // declared before the table and outlive it.
  const Case cases[] = {
      {"a name of 255 bytes, the most a folder takes", As::kTest,
       [](Scene& s) { return s.dir.Write(std::string(251, 'n') + ".csv", "old"); }, new_content, "",
       [&](Scene& s, const std::string&) {
         EXPECT_EQ(s.Read(std::string(251, 'n') + ".csv"), new_content);
         // 251 letters and the 4 of ".csv" make 255, so a temporary name built by adding to the
         // target's name would not fit in the folder.
         EXPECT_EQ(Names(s.dir.Path()), std::vector<std::string>{std::string(251, 'n') + ".csv"});
       }},
      {"hard links: the other name keeps the old content", As::kTest,
       [](Scene& s) {
         const std::string out = s.dir.Write("out.csv", "old");
         // Both names lead to one inode. Writing into it would change other.csv as well, so "old"
         // there shows that a new file took over the name out.csv.
         std::filesystem::create_hard_link(out, s.Path("other.csv"));
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string&) {
         EXPECT_EQ(s.Read("out.csv"), new_content);
         EXPECT_EQ(s.Read("other.csv"), "old");
       }},
      {"the old file's ACL and user attributes go over, before it is replaced", As::kTest,
       [](Scene& s) {
         const std::string out = s.dir.Write("out.csv", "old");
         ::chmod(out.c_str(), 0660);
         // The owning group gets nothing, while user 65534 and the mask get 6.
         const std::string acl = Acl({{0x01, 6}, {0x02, 6, kNobody}, {0x04, 0}, {0x10, 6}, {0x20, 0}});
         if (::setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
           s.skip = "no POSIX ACLs on this file system";
         } else if (::setxattr(out.c_str(), "user.origin", "kept", 4, 0) != 0) {
           s.skip = "no user attributes on this file system";
         }
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         const std::string acl = Acl({{0x01, 6}, {0x02, 6, kNobody}, {0x04, 0}, {0x10, 6}, {0x20, 0}});
         EXPECT_EQ(s.Read("out.csv"), new_content);
         EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
         EXPECT_EQ(Attribute(target, "user.origin"), "kept");
         // With an ACL the mode's group digit shows the mask, so 0660 stands here although the
         // owning group has no rights. Had only the mode been carried over, that group could read
         // and write the file.
         EXPECT_EQ(Status(target).st_mode & 07777, 0660u);
       }},
      {"no ACL stays none in a folder whose default ACL would give one", As::kTest,
       [](Scene& s) {
         std::filesystem::create_directory(s.dir.Path() / "shared");
         const std::string out = s.dir.Write("shared/out.csv", "old");
         ::chmod(out.c_str(), 0640);
         const std::string acl = Acl({{0x01, 7}, {0x02, 7, kNobody}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
         // Set after out.csv is made, since a default ACL reaches only files created later. The
         // old file thus has no ACL, while a new one made in the folder inherits one.
         if (::setxattr(s.Path("shared").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
           s.skip = "no POSIX ACLs on this file system";
         }
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         EXPECT_EQ(s.Read("shared/out.csv"), new_content);
         EXPECT_EQ(Attribute(target, "system.posix_acl_access"), std::nullopt);
         EXPECT_EQ(Status(target).st_mode & 07777, 0640u);
       }},
      {"the group is kept by a writer in it; the owner becomes the writer", As::kUserInUsers,
       [](Scene& s) {
         std::filesystem::create_directory(s.dir.Path() / "team");
         ::chmod(s.Path("team").c_str(), 0777);
         const std::string out = s.dir.Write("team/out.csv", "old");
         ::chmod(out.c_str(), 0664);
         if (::chown(out.c_str(), 0, kUsers) != 0) s.skip = "only root may give a file to the group users";
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         EXPECT_EQ(s.Read("team/out.csv"), new_content);
         EXPECT_EQ(Status(target).st_gid, kUsers);
         // Only root may give a file to another user, so the writer owns its new file; an owner
         // may, however, give its file to a group it is in, and so users can be kept.
         EXPECT_EQ(Status(target).st_uid, kNobody);
         EXPECT_EQ(Status(target).st_mode & 07777, 0664u);
       }},
      {"a folder that gives new files its group does not give it to the replacement", As::kTest,
       [](Scene& s) {
         std::filesystem::create_directory(s.dir.Path() / "setgid");
         if (::chown(s.Path("setgid").c_str(), 0, kUsers) != 0 || ::chmod(s.Path("setgid").c_str(), 02775) != 0) {
           s.skip = "only root may give a folder to the group users";
         }
         const std::string out = s.dir.Write("setgid/out.csv", "old");
         ::chmod(out.c_str(), 0660);
         // The old file was made in the setgid folder and got its group, so it is first given the
         // test's own. Were that group users as well, an inherited group and a kept one would look
         // the same.
         if (::chown(out.c_str(), ::geteuid(), ::getegid()) != 0 || ::getegid() == kUsers) {
           s.skip = "the writer's own group is users";
         }
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         EXPECT_EQ(s.Read("setgid/out.csv"), new_content);
         EXPECT_EQ(Status(target).st_gid, ::getegid());
         EXPECT_EQ(Status(target).st_mode & 07777, 0660u);
       }},
      {"a group the writer may not give gets no more than others had", As::kOtherUser,
       [](Scene& s) {
         std::filesystem::create_directory(s.dir.Path() / "team");
         ::chmod(s.Path("team").c_str(), 0777);
         // The group may read it; others, the writer among them, may only write.
         const std::string out = s.dir.Write("team/out.csv", "old");
         if (::chown(out.c_str(), 0, kUsers) != 0) s.skip = "only root may give a file to the group users";
         ::chmod(out.c_str(), 0662);
         return out;
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         EXPECT_EQ(s.Read("team/out.csv"), new_content);
         EXPECT_EQ(Status(target).st_gid, kNogroup);
         // Members of group 65534 counted as others before, with 2 in 0662. The group digit must
         // therefore drop from 6 to 2, which gives 0622; left at 6, it would let them read what
         // they could not read before.
         EXPECT_EQ(Status(target).st_mode & 07777, 0622u);
       }},
      {"root keeps another user's owner and group", As::kTest,
       [](Scene& s) {
         const std::string out = s.dir.Write("out.csv", "old");
         ::chmod(out.c_str(), 0640);
         // The child stays the test's own user here, so a chown that succeeds also means that the
         // replacement runs with the rights to give a file away.
         if (::chown(out.c_str(), kNobody, kUsers) != 0) s.skip = "only root may give a file away";
         return out;
       },
       new_content, "",
       [&](Scene&, const std::string& target) {
         EXPECT_EQ(Status(target).st_uid, kNobody);
         EXPECT_EQ(Status(target).st_gid, kUsers);
         EXPECT_EQ(Status(target).st_mode & 07777, 0640u);
       }},
      {"a link is followed by the system and stays a link", As::kTest, [](Scene& s) { return s.LinkToOld(); },
       new_content, "", [&](Scene& s, const std::string&) { s.ExpectThroughLink(new_content); }},
      {"relative links through other folders", As::kTest,
       [](Scene& s) {
         for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(s.dir.Path() / folder);
         s.dir.Write("c/three.csv", "old");
         // Each link counts from its own folder: a/one.csv leads to b/two.csv, and that one to
         // c/three.csv. Resolving the second from a different folder depth would miss the file.
         std::filesystem::create_symlink("../c/three.csv", s.dir.Path() / "b/two.csv");
         std::filesystem::create_symlink("../b/two.csv", s.dir.Path() / "a/one.csv");
         return s.Path("a/one.csv");
       },
       new_content, "",
       [&](Scene& s, const std::string&) {
         EXPECT_EQ(s.Read("c/three.csv"), new_content);
         EXPECT_TRUE(std::filesystem::is_symlink(s.dir.Path() / "b/two.csv"));
         EXPECT_EQ(Names(s.dir.Path() / "c"), std::vector<std::string>{"three.csv"});
       }},
      {"a link to nothing makes the file where it points", As::kTest,
       [](Scene& s) {
         std::filesystem::create_directory(s.dir.Path() / "real");
         // The folder real exists and the file does not, so following the link has somewhere to
         // create it.
         std::filesystem::create_symlink("real/fresh.csv", s.dir.Path() / "dangling.csv");
         return s.Path("dangling.csv");
       },
       new_content, "", [&](Scene& s, const std::string&) { EXPECT_EQ(s.Read("real/fresh.csv"), new_content); }},
      {"a link another user put in a shared sticky folder is refused by the system", As::kTest,
       [](Scene& s) {
         s.dir.Write("precious.csv", "precious");
         s.SharedStickyFolder();
         std::filesystem::create_symlink("../precious.csv", s.dir.Path() / "shared/out.csv");
         // With this setting, a link in a sticky folder that all may write is followed only when
         // its owner is the one following it or the folder's owner. Root is no exception.
         if (Sysctl("protected_symlinks") != 1) s.skip = "fs.protected_symlinks is off on this machine";
         // lchown changes the link itself; chown would follow it and give precious.csv away
         // instead.
         if (::lchown(s.Path("shared/out.csv").c_str(), kNobody, kNogroup) != 0)
           s.skip = "only root may give a link away";
         return s.Path("shared/out.csv");
       },
       new_content, "open {}: Permission denied",
       [&](Scene& s, const std::string&) {
         EXPECT_EQ(s.Read("precious.csv"), "precious");
         EXPECT_TRUE(std::filesystem::is_symlink(s.dir.Path() / "shared/out.csv"));
       }},
      {"another user's file in a shared sticky folder is not replaced by a third", As::kOtherUser,
       [](Scene& s) {
         s.SharedStickyFolder();
         // Its mode becomes 0666, so the third user may write the content; what stands in the way
         // is the folder, where the sticky bit forbids renaming over another's file.
         const std::string out = s.dir.Write("shared/out.csv", "theirs");
         ::chmod(out.c_str(), 0666);
         // Neither the writer's nor the folder owner's.
         if (::chown(out.c_str(), 4242, 4242) != 0) s.skip = "only root may give a file away";
         return out;
       },
       new_content,
       // The system refuses to open it (protected_regular) or the program
       // refuses to rename over it, as the system would at the end.
       protected_regular >= 1 ? "open {}: Permission denied" : "open {}: Operation not permitted",
       [&](Scene& s, const std::string&) { s.ExpectSharedOutput("theirs"); }},
      {"a file another user put in a shared sticky folder, written by root", As::kTest,
       [](Scene& s) {
         s.SharedStickyFolder();
         const std::string out = s.dir.Write("shared/out.csv", "planted");
         // The sticky bit does not hold root back, so without protected_regular the replacement
         // goes through. With it, the open itself is refused, to root too.
         if (::chown(out.c_str(), kNobody, kNogroup) != 0) s.skip = "only root may give a file away";
         return out;
       },
       new_content, protected_regular >= 1 ? "open {}: Permission denied" : "",
       [&](Scene& s, const std::string&) { s.ExpectSharedOutput(protected_regular >= 1 ? "planted" : new_content); }},
      {"standard output that is a pipe, through /dev/stdout", As::kStdoutToPipe,
       [](Scene& s) {
         if (::pipe(s.pipe) != 0) s.skip = "no pipe";
         // /dev/stdout means the standard output of whichever process opens it. In the child that
         // is the pipe, so the check reads the pipe's other end and does not open the target.
         std::filesystem::create_symlink("/dev/stdout", s.dir.Path() / "so.csv");
         return s.Path("so.csv");
       },
       new_content, "",
       [&](Scene& s, const std::string& target) {
         // Nobody reads this pipe until the child has ended, so the content must fit in its
         // buffer. The 11 bytes of new_content do; a megabyte would leave the child waiting
         // forever.
         EXPECT_EQ(ReadAll(s.pipe[0]), new_content);
         EXPECT_TRUE(std::filesystem::is_symlink(target));
         EXPECT_EQ(Names(s.dir.Path()), std::vector<std::string>{"so.csv"});
       }},
      {"no /proc: a link followed, the file replaced whole", As::kWithoutProc, [](Scene& s) { return s.LinkToOld(); },
       megabyte, "", [&](Scene& s, const std::string&) { s.ExpectThroughLink(megabyte); }},
      {"no /proc: a link named like the token file is replaced itself",
       As::kWithoutProc,
       [](Scene& s) {
         s.dir.Write("elsewhere.txt", "not a token");
         std::filesystem::create_symlink("elsewhere.txt", s.dir.Path() / "token.txt");
         return s.Path("token.txt");
       },
       "u:t",
       "",
       [&](Scene& s, const std::string& target) {
         // With follow_links off the link itself gives way to a regular file. If it were followed,
         // token.txt would still be a link and elsewhere.txt would hold the token.
         EXPECT_FALSE(std::filesystem::is_symlink(target));
         EXPECT_EQ(s.Read("token.txt"), "u:t");
         // The mode comes from new_permissions, since keep_permissions is off for this case.
         EXPECT_EQ(Status(target).st_mode & 07777, 0600u);
         EXPECT_EQ(s.Read("elsewhere.txt"), "not a token");
       },
       false,
       {.new_permissions = 0600,
        .keep_permissions = false,
        .follow_links = false,
        .write_others_in_place = false,
        .stop = {}}},
      {"a device is written where it stands", As::kTest, [](Scene&) { return std::string("/dev/null"); }, new_content,
       "", [&](Scene&, const std::string& target) { EXPECT_TRUE(S_ISCHR(Status(target).st_mode)); }},
      {"a FIFO is written once its reader comes", As::kTest,
       [](Scene& s) {
         const std::string fifo = s.Path("fifo.csv");
         ::mkfifo(fifo.c_str(), 0600);
         s.Reader(fifo);
         return fifo;
       },
       megabyte, "",
       [&](Scene& s, const std::string& target) {
         // Joining first makes received complete and readable here; the loop's own join is then
         // passed over, as the thread is no longer joinable.
         s.reader.join();
         EXPECT_EQ(s.received, megabyte);
         EXPECT_TRUE(S_ISFIFO(Status(target).st_mode));
       }},
      {"a FIFO whose reader leaves ends the writing", As::kTest,
       [](Scene& s) {
         const std::string fifo = s.Path("fifo.csv");
         ::mkfifo(fifo.c_str(), 0600);
         // The child still has most of the megabyte to write when the reader leaves after 100
         // bytes. A content that fits in the pipe's buffer could be written without any error.
         s.Reader(fifo, 100);
         return fifo;
       },
       megabyte, "write {}: Broken pipe",
       [&](Scene& s, const std::string&) {
         s.reader.join();
         EXPECT_EQ(s.received, megabyte.substr(0, 100));
       }},
      {"a FIFO nobody reads: a stop request ends the wait", As::kTest,
       [](Scene& s) {
         const std::string fifo = s.Path("fifo.csv");
         ::mkfifo(fifo.c_str(), 0600);
         // No reader is started, so an open for writing finds no partner, and the stop request is
         // what ends the wait.
         return fifo;
       },
       new_content, "open {}: stopped",
       [&](Scene& s, const std::string&) { EXPECT_EQ(Names(s.dir.Path()), std::vector<std::string>{"fifo.csv"}); },
       true},
      {"the file-size limit fails the write and keeps the old file", As::kSizeLimited,
       [](Scene& s) { return s.dir.Write("out.csv", "old"); }, megabyte, "write {}: File too large",
       [&](Scene& s, const std::string&) {
         EXPECT_EQ(s.Read("out.csv"), "old");
         // The child ends without destroying its replacement, so this also shows that a failed
         // write leaves no file behind when that destructor has not run.
         EXPECT_EQ(Names(s.dir.Path()), std::vector<std::string>{"out.csv"});
       }},
      {"what killed runs left goes; a live run's file, other users' files, links and other names stay", As::kTest,
       [](Scene& s) {
         const std::string dead = std::to_string(DeadProcess());
         const std::string live = std::to_string(::getpid());
         // Only the first should go. The others each miss one condition: the second will be
         // locked, the third names the running test process, and the rest differ from the pattern
         // in their ending, the length of the last part, or the beginning.
         const std::vector<std::string> names = {".varnholt-" + dead + "-0000000000000000.tmp",
                                                 ".varnholt-" + dead + "-1111111111111111.tmp",
                                                 ".varnholt-" + live + "-2222222222222222.tmp",
                                                 ".varnholt-" + dead + "-3333333333333333.tmp.csv",
                                                 ".varnholt-" + dead + "-4.tmp",
                                                 ".out.csv." + dead + "-5.tmp",
                                                 "notes.tmp"};
         for (const std::string& name : names) s.dir.Write(name, "left");
         // Held by a process the program cannot see (in another namespace,
         // on another machine): held locked.
         s.held = ::open(s.Path(".varnholt-" + dead + "-1111111111111111.tmp").c_str(), O_RDONLY | O_CLOEXEC);
         // The lock belongs to this one opening of the file. The child inherits the descriptor,
         // yet a lock asked for through a fresh opening still conflicts with it.
         if (::flock(s.held, LOCK_EX | LOCK_NB) != 0) s.skip = "no file locks here";
         // A link of the pattern stays, and so does what it leads to.
         std::filesystem::create_symlink("notes.tmp", s.dir.Path() / (".varnholt-" + dead + "-6666666666666666.tmp"));
         // Another user's file of the pattern: what root could remove, it leaves.
         const std::string foreign = s.dir.Write(".varnholt-" + dead + "-7777777777777777.tmp", "theirs");
         if (::geteuid() == 0 && ::chown(foreign.c_str(), kNobody, kNogroup) != 0) s.skip = "cannot give a file away";
         return s.dir.Write("out.csv", "old");
       },
       new_content, "",
       [&](Scene& s, const std::string&) {
         auto names = Names(s.dir.Path());
         // Seven names, the link, the other user's file and out.csv make ten; the one that ends in
         // zeros goes, which leaves nine.
         EXPECT_EQ(names.size(), 9u);
         for (const auto& name : names) EXPECT_FALSE(name.ends_with("-0000000000000000.tmp")) << name;
         // Compared by their endings, as the process id in the middle differs from run to run. The
         // file that begins with .out.csv. is not in this list; the count above is what accounts
         // for it.
         for (const char* stays : {"-1111111111111111.tmp", "-2222222222222222.tmp", "-3333333333333333.tmp.csv",
                                   "-4.tmp", "-6666666666666666.tmp", "-7777777777777777.tmp"}) {
           EXPECT_EQ(
               std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(stays); }), 1)
               << stays;
         }
         EXPECT_EQ(s.Read("notes.tmp"), "left");
         EXPECT_EQ(s.Read("out.csv"), new_content);
       }},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    const std::string target = c.prepare(scene);
    if (scene.skip) {
      if (scene.reader.joinable()) scene.reader.join();
      skipped.push_back(std::string(c.name) + ": " + *scene.skip);
      continue;
    }
    const std::string text = Replace(c, scene, target);
    if (scene.reader.joinable()) {
      // A reader still waiting for a writer that never came goes on to the end.
      const int release = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // The open does not block: once the reader has left, it fails at once where a blocking one
      // would wait forever. If the reader still waits, opening and closing gives it the end of its
      // data.
      if (release >= 0) ::close(release);
    }
    if (text.starts_with("skip: ")) {
      // Drops the 6 characters of "skip: ", leaving the reason.
      skipped.push_back(std::string(c.name) + ": " + text.substr(6));
    } else {
      std::string error = c.error;
      // "open {}: stopped" becomes the same sentence with the target's full path, which differs in
      // each run. Only the first {} is filled in.
      if (const auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, target);
      EXPECT_EQ(text, error);
      // Runs even when the texts differ, so a failure also shows what became of the files.
      c.check(scene, target);
    }
    // For readers that no check has joined, as after a skip in the child; it must come before the
    // Scene is destroyed.
    if (scene.reader.joinable()) scene.reader.join();
  }
  // Printed rather than passed to GTEST_SKIP, which would leave the test function at the first
  // such case and mark the whole table as skipped.
  for (const auto& reason : skipped) std::cout << "[ SKIPPED  ] " << reason << '\n';
}

}  // namespace
}  // namespace varnholt::platform
