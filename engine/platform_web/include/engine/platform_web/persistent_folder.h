#pragma once
// A folder of the program's file system that the browser keeps in IndexedDB between visits
// (emscripten's IDBFS). The files live in memory while the page runs; Load() fills the folder
// from the browser's copy and Sync() writes the folder back. A write is not durable when the
// program's call returns but once the sync that follows it completes. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace engine::web {

class PersistentFolder {
 public:
  /// Mounts the folder at `path` (created with its parents) and starts loading what the
  /// browser kept there. One folder per path per page.
  static std::shared_ptr<PersistentFolder> Mount(const std::string& path);
  ~PersistentFolder();
  PersistentFolder(const PersistentFolder&) = delete;
  PersistentFolder& operator=(const PersistentFolder&) = delete;

  const std::string& Path() const { return path_; }
  /// True once the load finished, successfully or not; no file in the folder may be opened
  /// before (it would be replaced by the browser's copy).
  bool Loaded() const;
  /// The load's error, empty when it succeeded (the folder is then empty for this visit and
  /// the browser's copy, if any, is left as it was until the next sync).
  std::string LoadError() const;
  /// Starts writing the folder to the browser's storage. A call while a write is under way
  /// is done right after it, so the last call's state always reaches the storage; calls in
  /// between are folded into one. Does nothing before the load finished or when it failed:
  /// the write would replace the browser's copy with what this visit holds.
  void Sync();
  /// Writes completed since the mount, and those that failed.
  std::uint32_t SyncsDone() const;
  std::uint32_t SyncsFailed() const;
  /// The error of the last failed write, empty when none failed.
  std::string LastSyncError() const;

 private:
  explicit PersistentFolder(std::string path, int id) : path_(std::move(path)), id_(id) {}
  std::string path_;
  int id_;
};

}  // namespace engine::web
