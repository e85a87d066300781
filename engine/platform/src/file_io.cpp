/*
 * Reads a whole file under a size limit, and replaces a file so that other readers see either the
 * old content or the new, not a mixture. Both report failure through their return value, with the
 * file's name in the message. Writing goes through a temporary file that is flushed, closed and
 * then renamed over the target, and the order of these steps is what makes the replacement hold.
 */
#include "engine/platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace engine {
namespace {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Writes all of bytes to fd, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes, int& outError) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // An interrupted call wrote nothing and is repeated. For other errors the code is saved right
    // away, before another call can overwrite errno.
    if (n < 0) {
      if (errno == EINTR) continue;
      outError = errno;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const std::string name = file.string();
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) return Result<std::string>::Failure(name + ": the file does not exist");
  // Refusing other kinds first matters because opening a pipe, for instance, could block.
  if (!std::filesystem::is_regular_file(status))
    return Result<std::string>::Failure(name + ": not a regular file");
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return Result<std::string>::Failure(name + ": cannot be opened: " + ErrnoText(errno));
  std::string bytes;
  char buffer[1 << 16];
  bool tooLarge = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n > 0) {
      // Checked before appending, so no more than maxBytes are ever kept. A file of exactly
      // maxBytes is accepted.
      if (bytes.size() + n > maxBytes) {
        tooLarge = true;
        break;
      }
      bytes.append(buffer, n);
    }
    // A short read means end of file or an error; ferror below tells the two apart.
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(f);
  if (tooLarge)
    return Result<std::string>::Failure(name + ": larger than " + std::to_string(maxBytes) + " bytes");
  if (failed) return Result<std::string>::Failure(name + ": read failed: " + ErrnoText(error));
  return bytes;
}

Status WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::string name = file.string();
  // Catches paths that end in a slash, which have no name to write to.
  if (file.filename().empty()) return Status::Failure(name + ": not a file name");
  // Beside the target, so the rename never crosses file systems; a per-process counter keeps
  // two writers of the same process apart.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temp =
      file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)));
  const std::string tempName = temp.string();
  // O_TRUNC clears a leftover of the same name from an earlier process that had the same id.
  const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Failure(name + ": cannot create the temporary file: " + ErrnoText(errno));
  int error = 0;
  const char* step = nullptr;
  if (!WriteAll(fd, bytes, error))
    step = "writing";
  else if (::fsync(fd) != 0) {
    error = errno;
    step = "flushing";
  }
  // The descriptor is closed even after a failed write or flush, but a close error is recorded
  // just when nothing failed earlier, so the message names the first cause.
  if (::close(fd) != 0 && step == nullptr) {
    error = errno;
    step = "closing";
  }
  // Renaming comes after a successful flush, so that after a crash the target's name does not
  // point at content that had not reached the disk.
  if (step == nullptr && std::rename(tempName.c_str(), name.c_str()) != 0) {
    error = errno;
    step = "renaming";
  }
  if (step != nullptr) {
    ::unlink(tempName.c_str());
    return Status::Failure(name + ": " + step + " failed: " + ErrnoText(error));
  }
  // The rename itself lasts once the folder's entry is on the disk.
  const std::string folder = file.parent_path().empty() ? std::string(".") : file.parent_path().string();
  // Flushing the folder is a best effort: the file is already in place, so a failure here does not
  // fail the write.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace engine
