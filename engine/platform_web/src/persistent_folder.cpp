#include "engine/platform_web/persistent_folder.h"

#include <emscripten.h>

#include <cstdlib>

namespace engine::web {
namespace {

// The folders' state lives on the JavaScript side, where IDBFS's callbacks arrive; C++ reads
// it back by the folder's number. Writes are chained there so that one runs at a time.
EM_JS(int, miniva_folder_mount, (const char* path), {
  var folders = Module["minivaFolders"] || (Module["minivaFolders"] = []);
  var f = {path: UTF8ToString(path), loaded: false, loadError: "", busy: false, again: false,
           done: 0, failed: 0, lastError: ""};
  folders.push(f);
  f.sync = function() {
    // Before the load, or after it failed, the folder in memory is not the browser's copy;
    // writing it would replace that copy with whatever this visit holds.
    if (!f.loaded || f.loadError) return;
    if (f.busy) { f.again = true; return; }
    f.busy = true;
    FS.syncfs(false, function(err) {
      f.busy = false;
      if (err) { f.failed++; f.lastError = String(err && err.message ? err.message : err); }
      else f.done++;
      if (f.again) { f.again = false; f.sync(); }
    });
  };
  try {
    FS.mkdirTree(f.path);
    FS.mount(IDBFS, {}, f.path);
  } catch (e) {
    f.loaded = true;
    f.loadError = "mounting IndexedDB storage failed: " + e;
    return folders.length - 1;
  }
  FS.syncfs(true, function(err) {
    f.loaded = true;
    if (err) f.loadError = "loading from IndexedDB failed: " + (err && err.message ? err.message : err);
  });
  return folders.length - 1;
});

EM_JS(int, miniva_folder_number, (int id, int what), {
  var f = Module["minivaFolders"][id];
  return what == 0 ? (f.loaded ? 1 : 0) : what == 1 ? f.done : f.failed;
});

EM_JS(char*, miniva_folder_text, (int id, int what), {
  var f = Module["minivaFolders"][id];
  var s = what == 0 ? f.loadError : f.lastError;
  var n = lengthBytesUTF8(s) + 1;
  var p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});

EM_JS(void, miniva_folder_sync, (int id), { Module["minivaFolders"][id].sync(); });

std::string TakeText(char* text) {
  std::string s(text);
  std::free(text);
  return s;
}

}  // namespace

std::shared_ptr<PersistentFolder> PersistentFolder::Mount(const std::string& path) {
  const int id = miniva_folder_mount(path.c_str());
  return std::shared_ptr<PersistentFolder>(new PersistentFolder(path, id));
}

PersistentFolder::~PersistentFolder() = default;

bool PersistentFolder::Loaded() const { return miniva_folder_number(id_, 0) != 0; }
std::string PersistentFolder::LoadError() const { return TakeText(miniva_folder_text(id_, 0)); }
void PersistentFolder::Sync() { miniva_folder_sync(id_); }
std::uint32_t PersistentFolder::SyncsDone() const { return static_cast<std::uint32_t>(miniva_folder_number(id_, 1)); }
std::uint32_t PersistentFolder::SyncsFailed() const {
  return static_cast<std::uint32_t>(miniva_folder_number(id_, 2));
}
std::string PersistentFolder::LastSyncError() const { return TakeText(miniva_folder_text(id_, 1)); }

}  // namespace engine::web
