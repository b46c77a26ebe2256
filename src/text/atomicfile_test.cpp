#include "text/atomicfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testutil.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::TemporaryFiles;
using test::TTempDir;
using test::WriteFile;

unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Writes text as a document at path through the real file system; the message of the failure,
// empty when it was put in place.
std::string WriteDocument(const std::string& path, const std::string& text,
                          TFileSystem& fs = TFileSystem::Real()) {
  try {
    TTextOutput out(fs);
    out.Create(path);
    out.WriteText(text);
    out.Close();
    return "";
  } catch (const TIOFailure& failure) {
    return failure.what();
  }
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesWholeAndKeepsTheMode) {
  TTempDir dir;
  const std::string path = dir.File("page.html");
  // A new document gets the mode of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(WriteDocument(path, "first"), "");
  EXPECT_EQ(ReadFile(path), "first");
  EXPECT_EQ(ModeOf(path), 0666u & ~mask);
  for (const unsigned mode : {0600u, 0640u, 0755u, 0604u}) {
    SCOPED_TRACE(mode);
    chmod(path.c_str(), mode);
    ASSERT_EQ(WriteDocument(path, "then " + std::to_string(mode)), "");
    EXPECT_EQ(ReadFile(path), "then " + std::to_string(mode));
    EXPECT_EQ(ModeOf(path), mode);
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"page.html"});
}

// Until it is closed the document is a temporary file of the fixed form in the final folder;
// one given up or destroyed leaves the old document, or nothing, where it was.
TEST(AtomicFile, UntilClosedTheOldDocumentStays) {
  TTempDir dir;
  const std::string path = dir.File("page.html");
  WriteFile(path, "old");
  {
    TTextOutput out(TFileSystem::Real());
    out.Create(path);
    out.WriteText(std::string(200000, 'x'));
    out.Flush();
    const std::vector<std::string> temporary = TemporaryFiles(dir.Path());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_TRUE(std::regex_match(temporary[0], std::regex(R"(\.tavrix-[A-Za-z0-9]{6})")))
        << temporary[0];
    EXPECT_EQ(ReadFile(path), "old");
    out.CloseQuietly();
  }
  EXPECT_EQ(ReadFile(path), "old");
  {
    TTextOutput out(TFileSystem::Real());
    out.Create(dir.File("new.html"));
    out.WriteText("never closed");
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"page.html"});
}

// A link at the path is followed: the file it leads to is replaced, in its own folder, and the
// link stays.
TEST(AtomicFile, LinksAreFollowed) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("docs/deeper"));
  WriteFile(dir.File("docs/deeper/page.html"), "old");
  chmod(dir.File("docs/deeper/page.html").c_str(), 0600);
  std::filesystem::create_symlink("deeper/page.html", dir.File("docs/relative.html"));
  std::filesystem::create_symlink(dir.File("docs/relative.html"), dir.File("chain.html"));
  std::filesystem::create_symlink("docs/gone.html", dir.File("dangling.html"));

  ASSERT_EQ(WriteDocument(dir.File("chain.html"), "through two links"), "");
  EXPECT_EQ(ReadFile(dir.File("docs/deeper/page.html")), "through two links");
  EXPECT_EQ(ModeOf(dir.File("docs/deeper/page.html")), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("chain.html")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("docs/relative.html")));

  ASSERT_EQ(WriteDocument(dir.File("dangling.html"), "made where the link leads"), "");
  EXPECT_EQ(ReadFile(dir.File("docs/gone.html")), "made where the link leads");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.html")));
  for (const char* folder : {"", "docs", "docs/deeper"}) {
    EXPECT_EQ(TemporaryFiles(dir.File(folder)), std::vector<std::string>{}) << folder;
  }
}

// In a folder anyone may write to but only owners delete from (/tmp), another user's link at the
// document's path is not followed: the file it leads to stays, and nothing is made. The user's own
// link, and one of the folder's owner, are followed as anywhere.
TEST(AtomicFile, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user's is made by root alone";
  TTempDir dir;
  const std::string shared = dir.File("shared");
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), 65533, 65533), 0);  // the folder of yet another user
  WriteFile(dir.File("victim"), "the victim's own");
  struct TCase {
    uid_t Owner;
    bool Followed;
  } cases[] = {{65534, false}, {::geteuid(), true}, {65533, true}};
  for (const TCase& c : cases) {
    const std::string link = shared + "/cap.html";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(dir.File("victim"), link);
    ASSERT_EQ(lchown(link.c_str(), c.Owner, c.Owner), 0);
    const std::string failure = WriteDocument(link, "the document");
    if (c.Followed) {
      EXPECT_EQ(failure, "") << c.Owner;
      EXPECT_EQ(ReadFile(dir.File("victim")), "the document") << c.Owner;
      WriteFile(dir.File("victim"), "the victim's own");
    } else {
      EXPECT_EQ(failure, "File access denied") << c.Owner;
      EXPECT_EQ(ReadFile(dir.File("victim")), "the victim's own");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TemporaryFiles(shared), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
  }
}

// Paths that cannot become a document fail before anything is made.
TEST(AtomicFile, PathsThatCannotBeADocument) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_directory_symlink(dir.File("folder"), dir.File("to-folder"));
  std::filesystem::create_symlink("loop-b", dir.File("loop-a"));
  std::filesystem::create_symlink("loop-a", dir.File("loop-b"));
  WriteFile(dir.File("file"), "");
  struct TCase {
    std::string Path, Message;
  } cases[] = {
      {dir.File("folder"), "File access denied"},
      {dir.File("folder/"), "File access denied"},
      {dir.File("to-folder"), "File access denied"},
      {dir.File("loop-a"), "I/O error " + std::to_string(ELOOP)},
      {dir.File("missing/page.html"), dir.File("missing") + ": Folder not found"},
      {dir.File("file/page.html"), dir.File("file") + ": Folder not found"},
      {dir.File(std::string(300, 'n')), "Invalid filename"},
  };
  const std::vector<std::string> before = Listing(dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.substr(0, 80));
    EXPECT_EQ(WriteDocument(c.Path, "x"), c.Message);
  }
  EXPECT_EQ(Listing(dir.Path()), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
}

// Devices and FIFOs are written directly; a FIFO whose reader comes a moment after the writer
// is written, one that nobody reads fails after a short wait.
TEST(AtomicFile, DevicesAndFifosAreWrittenDirectly) {
  EXPECT_EQ(WriteDocument("/dev/null", "gone"), "");
  EXPECT_EQ(WriteDocument("/dev/full", std::string(100000, 'x')), "Disk full");

  TTempDir dir;
  const std::string fifo = dir.File("pipe.html");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes only once the writer has found none.
  class TLateReader : public TFileSystem {
   public:
    int Open(const char* path, int flags, mode_t mode) override {
      const int fd = TFileSystem::Open(path, flags, mode);
      if (fd < 0 && errno == ENXIO && Reader < 0) {
        Reader = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        errno = ENXIO;
      }
      return fd;
    }
    int Reader = -1;
  } late;
  EXPECT_EQ(WriteDocument(fifo, "through the pipe", late), "");
  ASSERT_GE(late.Reader, 0) << "the writer found a reader at once";
  // Everything is in the pipe, and its writer gone.
  char got[64];
  const ssize_t n = read(late.Reader, got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
  EXPECT_EQ(read(late.Reader, got, sizeof got), 0);
  close(late.Reader);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteDocument(fifo, "nobody reads"), "No reader on the FIFO");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, TAtomicFile::kReaderWait);
  EXPECT_LT(waited, TAtomicFile::kReaderWait + std::chrono::seconds(5));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"pipe.html"});
}

// A descriptor of the process, by any of its names or through links, is written as it is: a file
// it appends to keeps what it held, and is not replaced.
TEST(AtomicFile, TheProcesssOwnDescriptorsAreWrittenAsTheyAre) {
  TTempDir dir;
  const std::string pid = std::to_string(getpid());
  std::filesystem::create_symlink("/dev/stderr", dir.File("to-stderr"));
  std::filesystem::create_symlink(dir.File("to-fd"), dir.File("to-to-fd"));
  std::filesystem::create_symlink("/proc/self/fd/4", dir.File("to-fd"));
  struct TCase {
    std::string Path;
    std::optional<int> Fd;
  } cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/fd/7", 7},
      {"//dev/./fd//7", 7},
      {"/proc/self/fd/3", 3},
      {"/proc/thread-self/fd/3", 3},
      {"/proc/" + pid + "/fd/5", 5},
      {"/proc/" + pid + "/task/" + pid + "/fd/5", 5},
      {dir.File("to-stderr"), 2},
      {dir.File("to-to-fd"), 4},
      {"/proc/1/fd/1", std::nullopt},
      {"/dev/fd/1x", std::nullopt},
      {"/dev/fd/-1", std::nullopt},
      {"/dev/fd/", std::nullopt},
      {"/dev/stdoutx", std::nullopt},
      {"/dev/null", std::nullopt},
      {"dev/stdout", std::nullopt},
      {dir.File("page.html"), std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(OwnDescriptor(TFileSystem::Real(), c.Path), c.Fd) << c.Path;
  }

  const std::string log = dir.File("log.txt");
  WriteFile(log, "before\n");
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteDocument("/dev/fd/" + std::to_string(fd), "the document"), "");
  EXPECT_EQ(WriteDocument("/proc/self/fd/" + std::to_string(fd), ", again"), "");
  close(fd);
  EXPECT_EQ(ReadFile(log), "before\nthe document, again");
  EXPECT_EQ(Listing(dir.Path()),
            (std::vector<std::string>{"log.txt", "to-fd", "to-stderr", "to-to-fd"}));
}

// What a signal handler calls: every temporary file of the process is removed, and nothing else.
TEST(AtomicFile, RemoveTemporaryFilesNowRemovesThemAll) {
  TTempDir dir;
  WriteFile(dir.File("a.html"), "old a");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TTextOutput a(TFileSystem::Real()), b(TFileSystem::Real());
    a.Create(dir.File("a.html"));
    b.Create(dir.File("b.html"));
    a.WriteText("new a");
    a.Flush();
    if (TemporaryFiles(dir.Path()).size() != 2) _exit(3);
    RemoveTemporaryFilesNow();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"a.html"});
  EXPECT_EQ(ReadFile(dir.File("a.html")), "old a");
}

}  // namespace
}  // namespace tavrix
