#include "text/memoryfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace tavrix {
namespace {

std::string ReadAll(TMemoryFileSystem& fs, int fd, std::size_t chunk) {
  std::string bytes;
  char buffer[64];
  for (;;) {
    const ssize_t n = fs.Read(fd, buffer, chunk);
    EXPECT_GE(n, 0);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(MemoryFileSystem, FilesAndDescriptors) {
  TMemoryFileSystem fs("/out/");
  fs.Put("/in/a", 5) = "hello";

  // Two descriptors of one file read it each from its own start.
  const int a = fs.Open("/in/a", O_RDONLY, 0);
  const int b = fs.Open("/in/a", O_RDONLY, 0);
  ASSERT_GE(a, 0);
  ASSERT_NE(a, b);
  EXPECT_EQ(ReadAll(fs, a, 2), "hello");
  EXPECT_EQ(ReadAll(fs, b, 64), "hello");
  // A read-only descriptor takes no write.
  errno = 0;
  EXPECT_EQ(fs.Write(a, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(fs.Close(a), 0);
  EXPECT_EQ(fs.Close(a), -1);
  EXPECT_EQ(fs.Close(b), 0);
  EXPECT_FALSE(fs.AnyOpen());

  // Missing files are created only where creating is allowed.
  errno = 0;
  EXPECT_EQ(fs.Open("/in/b", O_WRONLY | O_CREAT | O_TRUNC, 0644), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs.Open("/out/c", O_RDONLY, 0), -1);
  int c = fs.Open("/out/c", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(c, 0);
  EXPECT_EQ(fs.Write(c, "abc", 3), 3);
  EXPECT_EQ(fs.Write(c, "de", 2), 2);
  EXPECT_EQ(fs.Close(c), 0);
  EXPECT_EQ(fs.Files.at("/out/c").Bytes, "abcde");
  // Opened again with O_TRUNC it starts empty; without, writes go over the start.
  c = fs.Open("/out/c", O_WRONLY | O_TRUNC, 0);
  EXPECT_EQ(fs.Write(c, "z", 1), 1);
  fs.Close(c);
  EXPECT_EQ(fs.Files.at("/out/c").Bytes, "z");
  fs.Put("/out/c", 3) = "xyz";
  c = fs.Open("/out/c", O_WRONLY, 0);
  EXPECT_EQ(fs.Write(c, "A", 1), 1);
  fs.Close(c);
  EXPECT_EQ(fs.Files.at("/out/c").Bytes, "Ayz");

  // Each file its own inode, the same through a path and through a descriptor.
  struct stat byPath, byFd, other;
  ASSERT_EQ(fs.Stat("/in/a", &byPath), 0);
  const int again = fs.Open("/in/a", O_RDONLY, 0);
  ASSERT_EQ(fs.FStat(again, &byFd), 0);
  ASSERT_EQ(fs.Stat("/out/c", &other), 0);
  fs.Close(again);
  EXPECT_EQ(byPath.st_ino, byFd.st_ino);
  EXPECT_NE(byPath.st_ino, other.st_ino);
  EXPECT_TRUE(S_ISREG(byPath.st_mode));
  EXPECT_EQ(byPath.st_size, 5);
  EXPECT_EQ(fs.Stat("/in/none", &other), -1);
}

}  // namespace
}  // namespace tavrix
