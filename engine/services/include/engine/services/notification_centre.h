#pragma once
// The device's notification centre: channels, notifications sent for a local fire time,
// cancelling those displayed and those scheduled, the notification whose tap opened the
// app, and a callback for notifications received while the app runs. Backends: a desktop
// centre that keeps its channels and schedule as JSON in a file of the data directory (so
// that it can be inspected), and a recording fake for tests. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/platform/clock.h"

namespace engine {
class DataDirectory;
class Runtime;
}

namespace engine::services {

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  /// 0 none .. 4 high; 3 is the platform default.
  int importance = 3;
  bool canBypassDnd = false;
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  std::vector<long> vibrationPattern;
};

struct OutgoingNotification {
  std::string title;
  std::string text;
  /// Local date and time at which it fires.
  DateTime fireTime;
  /// Removed from display when tapped.
  bool autoCancel = false;
  /// Icon resource names; empty: the platform's default icon.
  std::string smallIcon;
  std::string largeIcon;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel;
  OutgoingNotification notification;
};

/// What the platform reports of a received or tapped notification.
struct NotificationIntent {
  int id = 0;
  std::string channel;
};

class NotificationCentre {
 public:
  virtual ~NotificationCentre() = default;
  /// Registers or replaces a channel by id.
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  /// Schedules a notification on a registered channel and returns the id the centre gave it
  /// (positive, increasing). Throws std::invalid_argument for an unknown channel.
  virtual int SendNotification(const OutgoingNotification& notification, std::string_view channelId) = 0;
  virtual void ClearDisplayedNotifications() = 0;
  virtual void ClearScheduledNotifications() = 0;
  /// The notification whose tap opened the app, or nullopt.
  virtual std::optional<NotificationIntent> GetLastNotificationIntent() = 0;
  virtual std::string_view BackendName() const = 0;

  /// Raised for a notification received while the app runs; the argument is null when the
  /// platform gave no data.
  Event<const NotificationIntent*> notificationReceived;
};

/// Channels, scheduled and displayed notifications in memory.
class BasicNotificationCentre : public NotificationCentre {
 public:
  void RegisterChannel(const NotificationChannel& channel) override;
  int SendNotification(const OutgoingNotification& notification, std::string_view channelId) override;
  void ClearDisplayedNotifications() override;
  void ClearScheduledNotifications() override;
  std::optional<NotificationIntent> GetLastNotificationIntent() override { return launchIntent_; }

  const std::vector<NotificationChannel>& Channels() const { return channels_; }
  const NotificationChannel* FindChannel(std::string_view id) const;
  const std::vector<ScheduledNotification>& Scheduled() const { return scheduled_; }
  const std::vector<ScheduledNotification>& Displayed() const { return displayed_; }
  /// Moves the scheduled notifications due at localNow to the displayed ones, in fire order,
  /// and raises notificationReceived for each; returns how many.
  int DeliverDue(const Clock& clock);
  /// The intent GetLastNotificationIntent reports (the app opened from that notification).
  void SetLaunchIntent(std::optional<NotificationIntent> intent) { launchIntent_ = std::move(intent); }

 protected:
  virtual void Changed() {}
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> scheduled_;
  std::vector<ScheduledNotification> displayed_;
  std::optional<NotificationIntent> launchIntent_;
  int nextId_ = 1;
};

/// In memory only: what the game uses when no centre was set.
class MemoryNotificationCentre final : public BasicNotificationCentre {
 public:
  std::string_view BackendName() const override { return "memory"; }
};

/// Keeps its state in a JSON file, rewritten after every change and read back at
/// construction (so ids keep increasing across runs). A file that cannot be read is
/// replaced, with one warning line; one that cannot be written logs one error line.
class DesktopNotificationCentre final : public BasicNotificationCentre {
 public:
  explicit DesktopNotificationCentre(std::filesystem::path file);
  /// <data>/notifications/schedule.json.
  static std::filesystem::path DefaultFile(const DataDirectory& data);
  std::string_view BackendName() const override { return "desktop"; }
  const std::filesystem::path& File() const { return file_; }

 protected:
  void Changed() override;

 private:
  std::filesystem::path file_;
};

/// Records the calls in order ("RegisterChannel:<id>", "Send:<title>",
/// "ClearDisplayed", "ClearScheduled", "GetLastIntent") and can be told to fail.
class RecordingNotificationCentre final : public BasicNotificationCentre {
 public:
  void RegisterChannel(const NotificationChannel& channel) override;
  int SendNotification(const OutgoingNotification& notification, std::string_view channelId) override;
  void ClearDisplayedNotifications() override;
  void ClearScheduledNotifications() override;
  std::optional<NotificationIntent> GetLastNotificationIntent() override;
  std::string_view BackendName() const override { return "recording"; }

  /// Sends after the first `count` successful ones throw std::runtime_error; -1: never.
  void FailSendsAfter(int count) { failAfter_ = count; }
  /// Clear and GetLastIntent calls throw std::runtime_error.
  void FailClearAndQuery(bool fail) { failClear_ = fail; }
  /// Raises notificationReceived as the platform would.
  void Receive(const std::optional<NotificationIntent>& intent);

  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  std::vector<std::string> calls_;
  int failAfter_ = -1;
  int sent_ = 0;
  bool failClear_ = false;
};

/// The centre the game uses: a service of the runtime. The program installs one at start
/// (tests a RecordingNotificationCentre); when a runtime has none, the first call logs one
/// error line naming it and the runtime keeps notifications in memory from then on.
class NotificationCentreService {
 public:
  /// The centre of Runtime::Current().
  static NotificationCentre& Centre();
  static std::shared_ptr<NotificationCentre> SharedCentre();
  static std::shared_ptr<NotificationCentre> SharedCentre(Runtime& runtime);
  /// Makes centre runtime's notification centre (null removes it).
  static void Install(Runtime& runtime, std::shared_ptr<NotificationCentre> centre);
};

}  // namespace engine::services
