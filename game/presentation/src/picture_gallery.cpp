/*
 * Fills a scrolling list with cards for the pictures kept on disk and takes it down again. Open()
 * clears what is there, lets LoadKeptPictures read the newest files, uploads their pixels through
 * the PictureTextures service and builds a card with picture and caption per file. Object handles,
 * texture handles and file paths go into parallel vectors, which Clear() uses to destroy the cards
 * and hand the textures back. Open() and Close() both go through Clear(), so reopening rebuilds
 * the list instead of doubling it.
 */
#include "game/presentation/picture_gallery.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/platform/data_directory.h"
#include "engine/ui/builders.h"
#include "engine/ui/rect_node.h"

namespace Tessarin::Miniva {

using engine::Log;
using engine::Str;
using engine::Vec2;
namespace ui = engine::ui;

void PictureGallery::Clear() {
  // Hidden at once: their textures go now, the objects at the end of the frame.
  for (auto& card : cards_)
    if (engine::SceneObject* o = card.Get()) {
      o->SetActive(false);
      GetRuntime().Destroy(*o);
    }
  cards_.clear();
  shown_.clear();
  if (auto textures = GetRuntime().Services().Shared<PictureTextures>())
    for (engine::gfx::TextureHandle t : textures_) textures->Release(t);
  textures_.clear();
}

void PictureGallery::Open() {
  Clear();
  open_ = true;
  if (engine::SceneObject* panel = settings._panel.Get()) panel->SetActive(true);
  ui::ScrollList* list = settings._list.Get();
  ui::RectNode* content = list != nullptr ? list->settings.content.Get() : nullptr;
  const auto data = GetRuntime().Services().Shared<engine::DataDirectory>();
  const auto textures = GetRuntime().Services().Shared<PictureTextures>();
  std::vector<KeptPicture> pictures;
  // The card loop below uses content and textures unchecked. That holds because pictures stays
  // empty unless this chain reaches its last branch, where data, textures and content are all
  // present.
  if (!data) {
    GetRuntime().Services().Require<engine::DataDirectory>("PictureGallery::Open()");
  } else if (!textures) {
    GetRuntime().Services().Require<PictureTextures>("PictureGallery::Open()");
  } else if (content != nullptr) {
    try {
      // A negative limit becomes 0 before the cast, since -1 as std::size_t would be a huge count.
      pictures = LoadKeptPictures(data->Folder(settings._folder), static_cast<std::size_t>(std::max(0, settings._maxPictures)));
    } catch (const engine::PathError& e) {
      Log::Error(Str("PictureGallery: ", e.what()));
    }
  }
  const engine::ui::RectNode* view = list != nullptr ? list->GetComponent<engine::ui::RectNode>() : nullptr;
  const float width = view != nullptr ? view->LocalRect().width : 0.0f;
  const float pad = settings._cardPadding;
  for (KeptPicture& k : pictures) {
    auto texture = textures->Upload(k.picture);
    // A refused upload skips the card before anything is pushed, so the vectors keep matching
    // indices.
    if (!texture) {
      Log::Error(Str("PictureGallery: ", k.file.string(), ": ", texture.Error()));
      continue;
    }
    textures_.push_back(texture.Value());
    const float pictureWidth = std::max(1.0f, width - 2.0f * pad);
    const float pictureHeight = pictureWidth * static_cast<float>(k.picture.Height()) / static_cast<float>(std::max(1, k.picture.Width()));
    // Three pads: above the picture, between picture and caption, and below the caption. With
    // width 400, pad 20, a 1000x500 picture and caption height 60, the picture is 360x180 and the
    // card 180 + 60 + 60 = 300 high.
    const float cardHeight = pictureHeight + settings._captionHeight + 3.0f * pad;
    ui::Image& card = ui::CreateImage(content->Object(), "Card " + k.file.stem().string(),
                                      ui::RectDesc::At({0.5f, 1.0f}, Vec2(0.0f), {width, cardHeight}),
                                      engine::Color(1.0f, 0.99f, 0.96f, 0.92f));
    ui::Image& picture = ui::CreateImage(card.Object(), "Picture",
                                         ui::RectDesc::At({0.5f, 1.0f}, Vec2(0.0f, -pad), {pictureWidth, pictureHeight}));
    picture.settings.picture = texture.Value();
    ui::Text& caption = ui::CreateText(card.Object(), "Caption",
                                       ui::RectDesc::At({0.5f, 0.0f}, Vec2(0.0f, pad), {pictureWidth, settings._captionHeight}),
                                       PictureCaption(k.file.stem().string()), 40.0f, engine::Color(0.30f, 0.27f, 0.25f, 1.0f));
    caption.settings.horizontalAlign = ui::HorizontalAlign::Center;
    caption.settings.verticalAlign = ui::VerticalAlign::Middle;
    caption.settings.rayCastTarget = false;
    cards_.push_back(card.Object().Handle());
    shown_.push_back(k.file);
  }
  // The label also shows when loading failed, as it depends on shown_ alone.
  if (ui::Text* empty = settings._emptyLabel.Get()) empty->Object().SetActive(shown_.empty());
  if (list != nullptr) list->SetNormalizedPosition(0.0f);
}

void PictureGallery::Close() {
  Clear();
  open_ = false;
  if (engine::SceneObject* panel = settings._panel.Get()) panel->SetActive(false);
}

}  // namespace Tessarin::Miniva
