#pragma once
// The publisher's provider and the boot component that decides which providers run.

#include <string>

#include "game/shell/analytics.h"
#include "game/shell/boot.h"

namespace Tessarin {

/// Sets up the publisher's kit; it sends nothing itself.
class PLOXAnalytics final : public Mobile::IAnalyticsProvider {
 public:
  std::string ProviderKey() const override { return "PLOXAnalytics"; }
  /// Sets the kit up; a failure is logged as an error. Always returns a completed task.
  engine::services::Task Init() override;
  bool WasInited() const { return _wasInited; }

  void GameLoaded(Mobile::AnalyticsParameters&) override {}
  void ChangedSettings(const std::string&, const Mobile::AnalyticsParameters&, Mobile::AnalyticsParameters&) override {}
  void OpenedFromNotification(Mobile::AnalyticsParameters&) override {}
  void OnNotification(const std::string&, Mobile::AnalyticsParameters&) override {}
  void LevelStarted(std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void LevelFailed(std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void LevelCompleted(std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void StageStarted(std::int32_t, std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void StageFailed(std::int32_t, std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void StageCompleted(std::int32_t, std::int32_t, Mobile::AnalyticsParameters&) override { SkipUnlessInited(); }
  void ChallengeCompleted(const std::string&, Mobile::AnalyticsParameters&) override {}
  void ItemBought(const std::string&, Mobile::AnalyticsParameters&) override {}

 private:
  void SkipUnlessInited() const;
  bool _wasInited = false;
};

/// The boot component with the publisher's analytics set-up: brings the online services up
/// itself, registers PLOXAnalytics, and RuntimeAnalytics only when it brought them up and
/// the consents were given.
class PLOXGameManager : public engine::ComponentBase<PLOXGameManager, Mobile::GameManager> {
 public:
  PLOXGameManager() = default;
  PLOXGameManager(const PLOXGameManager&) = default;
  /// Starts the asynchronous set-up and returns at once.
  void AnalyticsSetup() override;

 private:
  static void Init();
};

}  // namespace Tessarin
