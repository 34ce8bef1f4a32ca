#include "table/table.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::table {
namespace {

class GetTest : public ::testing::Test {
 protected:
  GetTest() {
    // Distinct base names: on Windows, names differing in case only are one file.
    dir_.Write("numbers.CSV", "111;a\n222;b\n");
    dir_.Write("single.Csv", "111;a\n");
    dir_.Write("numbers.TXT", "111;a\n222\n");
    dir_.Write("archive.tar.csv", "333\n");
    dir_.Write(".csv", "444\n");
    dir_.Write("list.\xC3\x84TXT", "x\n");  // "Ä": lower-cased to "ä", so no reader
    std::filesystem::create_directory(dir_.Path() / "data.old");
    dir_.Write("data.old/numbers", "555\n");
#ifndef _WIN32
    dir_.Write("bad\xFF.CSV", "666\n");  // Windows names are UTF-16: no such name there
#endif
  }

  testing::TempDir dir_;
  testing::ScopedCurrentDir cwd_{dir_.Path()};
};

TEST_F(GetTest, ChoosesTheReaderByTheLowerCasedExtensionOfTheTrimmedPath) {
  struct Case {
    const char* path;
    table::NumberList entries;
  } cases[] = {
      {"numbers.CSV", {"111", "222"}},
      {"single.Csv", {"111"}},
      {"numbers.TXT", {"111;a", "222"}},
      {"archive.tar.csv", {"333"}},
      {".csv", {"444"}},
      {"  numbers.TXT\n", {"111;a", "222"}},
      {"\t\xC2\xA0single.Csv\xE3\x80\x80\r\n", {"111"}},  // no-break and ideographic spaces
#ifndef _WIN32
      {"bad\xFF.CSV", {"666"}},  // a byte that is not UTF-8 before the extension changes nothing
#endif
  };
  for (const auto& c : cases) {
    auto list = table::Get(c.path);
    ASSERT_FALSE(list.IsError()) << c.path << ": " << list.GetError().Text();
    EXPECT_EQ(list.Value(), c.entries) << c.path;
  }
}

TEST_F(GetTest, RefusesOtherExtensionsWithoutOpeningTheFile) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"book.xlsx", "XLSX format support not implemented yet. Please convert to CSV or TXT"},
      {"book.XLS", "XLS format support not implemented yet. Please convert to CSV or TXT"},
      {" sheet.ods ", "ODS format support not implemented yet. Please convert to CSV or TXT"},
      {"data.old/numbers", "unsupported file type: "},
      {"data.old\\numbers", "unsupported file type: "},
      {"list.", "unsupported file type: ."},
      {"list.DOCX", "unsupported file type: .docx"},
      {"list.\xC3\x84TXT", "unsupported file type: .\xC3\xA4txt"},
      // The message is UTF-8 whatever the name holds: each byte that is not
      // UTF-8 shows as U+FFFD.
      {"in.\xFF", "unsupported file type: .\xEF\xBF\xBD"},
      {"in.CSV\xC3", "unsupported file type: .csv\xEF\xBF\xBD"},
      {"in.\xE2\x82TXT", "unsupported file type: .\xEF\xBF\xBD\xEF\xBF\xBDtxt"},
      {"bad\xFF.XLS", "XLS format support not implemented yet. Please convert to CSV or TXT"},
      {"numbers.csv.bak", "unsupported file type: .bak"},
      {"", "unsupported file type: "},
  };
  for (const auto& c : cases) {
    auto list = table::Get(c.path);
    ASSERT_TRUE(list.IsError()) << c.path;
    EXPECT_EQ(list.GetError().Text(), c.error) << c.path;
  }
}

TEST_F(GetTest, OpenErrorNamesTheTrimmedPath) {
  auto list = table::Get(" \nmissing.csv\t");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open missing.csv: " + testing::MissingFileReason());
  list = table::Get("\xC2\xA0missing.txt ");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open missing.txt: " + testing::MissingFileReason());
}

TEST_F(GetTest, ReadsAFixtureByAnAbsolutePath) {
  auto list = table::Get(testing::SourcePath("table/testdata/crlf.txt"));
  ASSERT_FALSE(list.IsError()) << list.GetError().Text();
  EXPECT_EQ(list.Value().size(), 4u);
}

#ifndef _WIN32
// Writes bytes into a FIFO from a thread, the way another process does, and
// closes it: the end of the list. It never waits on an open: until it is told
// to stop it keeps trying, and after the bytes it goes on opening and closing
// the FIFO without writing, so a reader that opens it a second time finds it
// ended instead of waiting for a writer that will never come.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { Run(); }) {}
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  void Run() {
    bool written = false;
    while (!stop_) {
      // Fails at once while no reader has the FIFO open.
      int descriptor = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) {
        if (!written) {
          fcntl(descriptor, F_SETFL, 0);
          for (std::string_view rest = bytes_; !rest.empty();) {
            ssize_t count = write(descriptor, rest.data(), rest.size());
            if (count <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(count));
          }
          written = true;
        }
        close(descriptor);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string path_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
#endif

TEST_F(GetTest, ReadsAFifoOnceAndWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs are a POSIX matter";
#else
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"list.txt", "+79001\n+79002\n+79003\n"},
      {"list.csv", "+79001;a\n+79002;b\n+79003;c\n"},
  };
  for (const auto& c : cases) {
    std::string path = dir_.File(c.name);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    ErrorOr<NumberList> list = NumberList{};
    {
      FifoWriter writer(path, c.bytes);
      list = table::Get(path);
    }
    ASSERT_FALSE(list.IsError()) << c.name << ": " << list.GetError().Text();
    EXPECT_EQ(list.Value(), (NumberList{"+79001", "+79002", "+79003"})) << c.name;
  }
#endif
}

}  // namespace
}  // namespace varnholt::table
