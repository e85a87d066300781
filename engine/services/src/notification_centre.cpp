/*
 * Keeps notification channels, scheduled notifications and displayed ones, and moves a
 * notification from scheduled to displayed once its local fire time has come.
 * BasicNotificationCentre works on the lists and the next id, and calls Changed after it alters
 * them. DesktopNotificationCentre loads them in its constructor and rewrites its JSON file at each
 * Changed. RecordingNotificationCentre logs the calls it overrides, can be set to fail them, and
 * otherwise passes them on to the basic centre. Nothing here runs on a timer: due notifications
 * wait until DeliverDue is called.
 */
#include "engine/services/notification_centre.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/data_directory.h"
#include "runtime_service.h"

namespace engine::services {

namespace {

using Json = nlohmann::ordered_json;

// Milliseconds are not stored, so a fire time of 10:00:00.500 loses its half second in the file.
std::string FormatLocal(const DateTime& d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return buffer;
}

// Reads what FormatLocal writes. The throw ends in the catch of the DesktopNotificationCentre
// constructor, so one bad time makes the whole file count as unreadable.
DateTime ParseLocal(const std::string& text) {
  DateTime d;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second) != 6)
    throw std::runtime_error("bad fire time '" + text + "'");
  return d;
}

Json ToJson(const NotificationChannel& c) {
  return Json{{"id", c.id},
              {"name", c.name},
              {"description", c.description},
              {"importance", c.importance},
              {"canBypassDnd", c.canBypassDnd},
              {"canShowBadge", c.canShowBadge},
              {"enableLights", c.enableLights},
              {"enableVibration", c.enableVibration},
              {"vibrationPattern", c.vibrationPattern}};
}

// at() throws on a missing key and get() on a wrong type, so a new key that is read this way makes
// files saved before it unreadable.
NotificationChannel ChannelFromJson(const Json& j) {
  NotificationChannel c;
  c.id = j.at("id").get<std::string>();
  c.name = j.at("name").get<std::string>();
  c.description = j.at("description").get<std::string>();
  c.importance = j.at("importance").get<int>();
  c.canBypassDnd = j.at("canBypassDnd").get<bool>();
  c.canShowBadge = j.at("canShowBadge").get<bool>();
  c.enableLights = j.at("enableLights").get<bool>();
  c.enableVibration = j.at("enableVibration").get<bool>();
  c.vibrationPattern = j.at("vibrationPattern").get<std::vector<long>>();
  return c;
}

Json ToJson(const ScheduledNotification& s) {
  const OutgoingNotification& n = s.notification;
  return Json{{"id", s.id},
              {"channel", s.channel},
              {"title", n.title},
              {"text", n.text},
              {"fireTime", FormatLocal(n.fireTime)},
              {"autoCancel", n.autoCancel},
              {"smallIcon", n.smallIcon},
              {"largeIcon", n.largeIcon}};
}

ScheduledNotification ScheduledFromJson(const Json& j) {
  ScheduledNotification s;
  s.id = j.at("id").get<int>();
  s.channel = j.at("channel").get<std::string>();
  s.notification.title = j.at("title").get<std::string>();
  s.notification.text = j.at("text").get<std::string>();
  s.notification.fireTime = ParseLocal(j.at("fireTime").get<std::string>());
  s.notification.autoCancel = j.at("autoCancel").get<bool>();
  s.notification.smallIcon = j.at("smallIcon").get<std::string>();
  s.notification.largeIcon = j.at("largeIcon").get<std::string>();
  return s;
}

}  // namespace

void BasicNotificationCentre::RegisterChannel(const NotificationChannel& channel) {
  // Registering a known id replaces that channel in place, so ids stay unique and the order holds.
  auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.id == channel.id; });
  if (it != channels_.end())
    *it = channel;
  else
    channels_.push_back(channel);
  Changed();
}

// The result points into channels_; do not keep it across a later RegisterChannel, which may move
// or overwrite the channel.
const NotificationChannel* BasicNotificationCentre::FindChannel(std::string_view id) const {
  for (const auto& c : channels_)
    if (c.id == id) return &c;
  return nullptr;
}

int BasicNotificationCentre::SendNotification(const OutgoingNotification& notification, std::string_view channelId) {
  // Checked before nextId_ is used, so a refused notification takes up no id and changes nothing.
  if (FindChannel(channelId) == nullptr)
    throw std::invalid_argument("notification centre: no channel '" + std::string(channelId) + "'");
  ScheduledNotification s{nextId_++, std::string(channelId), notification};
  scheduled_.push_back(std::move(s));
  Changed();
  return scheduled_.back().id;
}

void BasicNotificationCentre::ClearDisplayedNotifications() {
  displayed_.clear();
  Changed();
}

void BasicNotificationCentre::ClearScheduledNotifications() {
  scheduled_.clear();
  Changed();
}

// A notification is due when its fire time is now or earlier. At 10:00, ids 1 (10:00), 2 (09:30)
// and 3 (10:05) deliver 2 and then 1, return 2, and leave 3 scheduled.
int BasicNotificationCentre::DeliverDue(const Clock& clock) {
  const TimePoint now = clock.Now();
  std::vector<ScheduledNotification> due;
  std::erase_if(scheduled_, [&](const ScheduledNotification& s) {
    if (clock.FromLocal(s.notification.fireTime) > now) return false;
    due.push_back(s);
    return true;
  });
  // Stable, so notifications with the same fire time keep their order in the scheduled list.
  std::stable_sort(due.begin(), due.end(), [&](const auto& a, const auto& b) {
    return clock.FromLocal(a.notification.fireTime) < clock.FromLocal(b.notification.fireTime);
  });
  for (const auto& s : due) displayed_.push_back(s);
  if (!due.empty()) Changed();
  // Handlers run last, when the lists are settled and Changed has run. The loop reads the local
  // due list, so a handler may send or clear notifications. The intent lives only for its own
  // Invoke.
  for (const auto& s : due) {
    const NotificationIntent intent{s.id, s.channel};
    notificationReceived.Invoke(&intent);
  }
  return static_cast<int>(due.size());
}

DesktopNotificationCentre::DesktopNotificationCentre(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  try {
    const Json j = Json::parse(in);
    for (const auto& c : j.at("channels")) channels_.push_back(ChannelFromJson(c));
    for (const auto& s : j.at("scheduled")) scheduled_.push_back(ScheduledFromJson(s));
    for (const auto& s : j.at("displayed")) displayed_.push_back(ScheduledFromJson(s));
    nextId_ = std::max(1, j.at("nextId").get<int>());
  } catch (const std::exception& e) {
    // The exception can come after some entries were loaded, so everything is reset rather than
    // left half filled. The file itself stays as it is until the next Changed.
    channels_.clear();
    scheduled_.clear();
    displayed_.clear();
    nextId_ = 1;
    Log::Warning(Str("notification centre: ", file_.string(), " is unreadable (", e.what(), "); starting empty"));
  }
}

std::filesystem::path DesktopNotificationCentre::DefaultFile(const DataDirectory& data) {
  return data.File("notifications", "schedule.json");
}

void DesktopNotificationCentre::Changed() {
  Json j = Json::object();
  j["nextId"] = nextId_;
  j["channels"] = Json::array();
  for (const auto& c : channels_) j["channels"].push_back(ToJson(c));
  j["scheduled"] = Json::array();
  for (const auto& s : scheduled_) j["scheduled"].push_back(ToJson(s));
  j["displayed"] = Json::array();
  for (const auto& s : displayed_) j["displayed"].push_back(ToJson(s));
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // Written beside and renamed, so that a reader never sees half a file.
  const std::filesystem::path temp = file_.string() + ".tmp";
  {
    // The inner block closes the stream before the rename. A write error seen here returns early
    // and leaves the previous file in place.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (!out) {
      Log::Error(Str("notification centre: cannot write ", temp.string()));
      return;
    }
  }
  std::filesystem::rename(temp, file_, ec);
  if (ec) Log::Error(Str("notification centre: cannot replace ", file_.string(), ": ", ec.message()));
}

void RecordingNotificationCentre::RegisterChannel(const NotificationChannel& channel) {
  calls_.push_back("RegisterChannel:" + channel.id);
  BasicNotificationCentre::RegisterChannel(channel);
}

int RecordingNotificationCentre::SendNotification(const OutgoingNotification& notification,
                                                  std::string_view channelId) {
  calls_.push_back("Send:" + notification.title);
  // A negative failAfter_ means no limit; with 2, two sends succeed and the third throws. sent_
  // counts successes only, while the call is logged either way.
  if (failAfter_ >= 0 && sent_ >= failAfter_) throw std::runtime_error("notification centre unavailable");
  const int id = BasicNotificationCentre::SendNotification(notification, channelId);
  ++sent_;
  return id;
}

void RecordingNotificationCentre::ClearDisplayedNotifications() {
  calls_.push_back("ClearDisplayed");
  // Throws before the base call, so the displayed list stays untouched; failClear_ also governs
  // ClearScheduledNotifications and GetLastNotificationIntent.
  if (failClear_) throw std::runtime_error("notification centre unavailable");
  BasicNotificationCentre::ClearDisplayedNotifications();
}

void RecordingNotificationCentre::ClearScheduledNotifications() {
  calls_.push_back("ClearScheduled");
  if (failClear_) throw std::runtime_error("notification centre unavailable");
  BasicNotificationCentre::ClearScheduledNotifications();
}

std::optional<NotificationIntent> RecordingNotificationCentre::GetLastNotificationIntent() {
  calls_.push_back("GetLastIntent");
  if (failClear_) throw std::runtime_error("notification centre unavailable");
  return BasicNotificationCentre::GetLastNotificationIntent();
}

// Handlers get null for an empty intent, so they must accept it. The lists are not touched.
void RecordingNotificationCentre::Receive(const std::optional<NotificationIntent>& intent) {
  notificationReceived.Invoke(intent ? &*intent : nullptr);
}

NotificationCentre& NotificationCentreService::Centre() {
  return detail::CurrentService<NotificationCentre, MemoryNotificationCentre>("NotificationCentreService::Centre()");
}

// With no runtime each call makes its own centre, so two callers share nothing, whereas Centre()
// falls back to one process-wide object.
std::shared_ptr<NotificationCentre> NotificationCentreService::SharedCentre() {
  if (Runtime* rt = Runtime::Current()) return SharedCentre(*rt);
  ENGINE_CHECK(false, "NotificationCentreService::SharedCentre(): called with no runtime alive");
  return std::make_shared<MemoryNotificationCentre>();
}

std::shared_ptr<NotificationCentre> NotificationCentreService::SharedCentre(Runtime& runtime) {
  // Called for its side effect: it installs the fallback when no centre is set, so that Shared has
  // one to return.
  detail::RuntimeService<NotificationCentre, MemoryNotificationCentre>(runtime, "NotificationCentreService::Centre()");
  return runtime.Services().Shared<NotificationCentre>();
}

void NotificationCentreService::Install(Runtime& runtime, std::shared_ptr<NotificationCentre> centre) {
  runtime.Services().Set<NotificationCentre>(std::move(centre));
}

}  // namespace engine::services
