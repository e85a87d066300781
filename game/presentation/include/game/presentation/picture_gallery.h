#pragma once
// The gallery of kept pictures (the finished pieces) that the menu opens: a panel with a
// scroll list of cards, newest first, each a picture at the list's width (readable on a phone)
// with its caption. Opening reads the pictures from the data directory's "Screenshots"
// folder (a damaged file is left out with one error line) and makes their textures through
// the runtime's PictureTextures service; closing destroys the cards and the textures again.
// No GL here: the program installs the device's PictureTextures (picture_textures.h).

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/types.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_list.h"
#include "game/presentation/pictures.h"

namespace Tessarin::Miniva {

/// Textures for pictures shown in the UI (a service of the runtime).
class PictureTextures {
 public:
  virtual ~PictureTextures() = default;
  /// A texture showing picture (RGBA8 holding sRGB bytes with straight alpha) as it is.
  virtual engine::Result<engine::gfx::TextureHandle> Upload(const engine::gfx::CpuTexture& picture) = 0;
  virtual void Release(engine::gfx::TextureHandle texture) = 0;
};

class PictureGallery : public engine::ComponentBase<PictureGallery> {
 public:
  struct Settings {
    /// Shown while the gallery is open.
    engine::Ref<engine::SceneObject> _panel;
    /// The cards go into its content.
    engine::Ref<engine::ui::ScrollList> _list;
    /// Shown instead of the list when there is no picture.
    engine::Ref<engine::ui::Text> _emptyLabel;
    std::string _folder = std::string(kScreenshotFolder);
    /// The newest pictures shown at most.
    int _maxPictures = 30;
    /// Caption height and gap inside a card, canvas units.
    float _captionHeight = 64.0f;
    float _cardPadding = 16.0f;
  };
  Settings settings;

  PictureGallery() = default;
  /// The cards and textures of an open gallery are runtime state: a copy starts closed.
  PictureGallery(const PictureGallery& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._panel, settings._list, settings._emptyLabel); }

  /// Loads the pictures, fills the list (scrolled to the top) and shows the panel.
  void Open();
  /// Hides the panel and lets go of the cards and textures.
  void Close();
  bool IsOpen() const { return open_; }
  /// The files shown, newest first.
  const std::vector<std::filesystem::path>& Shown() const { return shown_; }

  void OnDestroy() override { Clear(); }

 private:
  void Clear();
  bool open_ = false;
  std::vector<std::filesystem::path> shown_;
  std::vector<engine::Ref<engine::SceneObject>> cards_;
  std::vector<engine::gfx::TextureHandle> textures_;
};

}  // namespace Tessarin::Miniva
